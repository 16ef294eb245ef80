/*
 * Builds the fixed-size share window from a table of controls and relays what the user does in it
 * to the controller. The constructor makes the controls, hooks their signals and installs itself
 * as the event filter of its child widgets, which is how focus changes and label clicks arrive.
 * Opening with an item passes through the controller, while the setters below put texts, pictures
 * and page choices on screen. The table's page order, the tab enumeration and the page indexes
 * given to the controller must agree, since they are converted by plain casts.
 */
#include "windows/fileshare/FileShare.h"
#include "windows/QtFileIcon.h"

#include <QBuffer>
#include <QEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>

#include <algorithm>
#include <utility>

#include "app/controller/GUI.h"
#include "app/controls/AnimatedImage.h"
#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "app/forms/FormBorder.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/ImageResources.h"
#include "app/forms/QtText.h"
#include "foundation/Format.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"
#include "windows/QtFormHelpers.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

constexpr int kWidth = 440;
constexpr int kMargin = 12;
constexpr int kErrorPicture = 21;
constexpr int kTabIcon = 16;

// The width between the window's side margins: 440 - 2 * 12 = 416. A field on a page loses a
// second margin on each side, which gives 392.
constexpr int kInside = kWidth - 2 * kMargin;
// A page's fields, inside the page control's frame.
constexpr int kField = kWidth - 4 * kMargin;
constexpr int kTabsTop = 44;
// The page control keeps one height, which holds the open message box.
constexpr int kTabsHeight = 240;

// The window's table of controls, in their stacking and focus order.
#define CONTROL(field) &TFileShareForm::field, #field
using enum TControlClass;
constexpr const char* kTexts = "FilePropertiesForm";
// The third entry of a row names the parent control, and nullptr places the control on the window
// itself. A parent's row stands before those of its children. Positions on a page count from that
// page's corner, not the window's.
constexpr TFormRow<TFileShareForm> kControls[] = {
    // Its text is cut to the window by SetControls.
    {CONTROL(lShare), ccLabel, nullptr, {kMargin, kMargin, kInside, 24}, {}, cfBold | cfOwnFit},
    {CONTROL(spgcntrlAll), ccTabs, nullptr, {kMargin, kTabsTop, kInside, kTabsHeight}},
    {CONTROL(tsLinks), ccTabPage, "spgcntrlAll", {}, {kTexts, "links"}},
    {CONTROL(tsSend), ccTabPage, "spgcntrlAll", {}, {kTexts, "send"}},
    {CONTROL(tsMoreOptions), ccTabPage, "spgcntrlAll", {}, {kTexts, "moreOptions"}},
    // Links.
    {CONTROL(iPreview), ccLabel, "tsLinks", {kMargin, kMargin, 64, 64}},
    {CONTROL(lDownloadLink),
     ccLabel,
     "tsLinks",
     {kMargin, 86, 300, 18},
     {kTexts, "DownloadLink", true}},
    {CONTROL(eDownloadLink), ccEdit, "tsLinks", {kMargin, 104, kField, 24}, {}, cfReadOnly},
    {CONTROL(lDirectLink),
     ccLabel,
     "tsLinks",
     {kMargin, 134, 300, 18},
     {kTexts, "DirectLink", true}},
    {CONTROL(eDirectLink), ccEdit, "tsLinks", {kMargin, 152, kField, 24}, {}, cfReadOnly},
    {CONTROL(lbPremium),
     ccLabel,
     "tsLinks",
     {kMargin, 180, 200, 18},
     {"STaskPropertiesForm", "buyPremium"}},
    // Send.
    {CONTROL(lAddPeople),
     ccLabel,
     "tsSend",
     {kMargin, kMargin, 300, 18},
     {kTexts, "addPeople", true}},
    {CONTROL(eAddPeople), ccEdit, "tsSend", {kMargin, 30, kField, 24}},
    {CONTROL(iMessage), ccLabel, "tsSend", {kMargin, 64, 16, 18}},
    {CONTROL(lAddMessage),
     ccLabel,
     "tsSend",
     {kMargin + 20, 64, 300, 18},
     {kTexts, "addCustomMessage", true}},
    {CONTROL(mMessage), ccMemo, "tsSend", {kMargin, 86, kField, 100}},
    // More Options.
    {CONTROL(lHTML),
     ccLabel,
     "tsMoreOptions",
     {kMargin, kMargin, 300, 18},
     {kTexts, "HTMLcode", true}},
    {CONTROL(eHTML), ccEdit, "tsMoreOptions", {kMargin, 30, kField, 24}, {}, cfReadOnly},
    {CONTROL(lForum),
     ccLabel,
     "tsMoreOptions",
     {kMargin, 62, 300, 18},
     {kTexts, "forumCode", true}},
    {CONTROL(eForum), ccEdit, "tsMoreOptions", {kMargin, 80, kField, 24}, {}, cfReadOnly},
    // Ten pixels below the page control, at the right edge.
    {CONTROL(bClose),
     ccButton,
     nullptr,
     {kWidth - kMargin - 100, kTabsTop + kTabsHeight + 9, 100, 28}},
};
#undef CONTROL

// A label clicked as a link: blue, with a hand cursor.
void LinkLook(QLabel* label) {
  label->setCursor(Qt::PointingHandCursor);
  // The palette is copied, changed and set again because a widget hands out its own as read-only.
  // WindowText is the role a label draws its text in.
  QPalette link = label->palette();
  link.setColor(QPalette::WindowText, QColor(0x00, 0x66, 0xCC));
  label->setPalette(link);
}

}  // namespace

// AController is moved into the first base, so from there on only controller_ may be read. The
// control pointers can be used only after Build has run.
TFileShareForm::TFileShareForm(std::shared_ptr<TFileShareController> AController)
    : TOwnedController(std::move(AController)),
      TSyncForm(controller_.get()),
      builder_(std::make_unique<TFormBuilder>(this)) {
  setObjectName("FileShareForm");
  SetFormBorder(this, {TFormBorderStyle::bsSingle});
  builder_->Build(*this, Controls());
  QFont title = lShare->font();
  title.setPointSize(title.pointSize() + 2);
  lShare->setFont(title);
  ilTabs = new TImageList("ilTabs", TImageList::TKind::ikAlpha, QSize(kTabIcon, kTabIcon), this);
  LoadTabIcons(TImageLibrary(ImageLibraryPath()));
  iPreview->setAlignment(Qt::AlignCenter);
  LinkLook(lbPremium);
  iMessage->setText(QStringLiteral("\u2709"));
  LinkLook(lAddMessage);
  pProcessing = std::make_unique<TBusyPanel>(this);

  connect(bClose, &QPushButton::clicked, this, [this] { controller_->bCloseClick(); });
  // Qt emits this for a page change made by code as well as by the user, which is why SetTabs
  // blocks it while it selects a page.
  connect(spgcntrlAll, &QTabWidget::currentChanged, this, [this](int index) {
    // A page's controls fit their texts once it is shown.
    builder_->FitTexts(Controls());
    controller_->OnChangePage(index);
  });
  // textEdited reports typing only, not text set by code, so putting a hint in the field does not
  // turn the button into Save.
  connect(eAddPeople, &QLineEdit::textEdited, this, [this] { ShowSaveBtn(true); });
  // The search goes through all levels, so controls inside the pages are covered too. A widget
  // created after this loop would not have its focus and clicks seen by eventFilter.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  OpenMessages();
  // The button ends at 44 + 240 + 9 + 28 = 321, which leaves 11 pixels below it.
  setFixedSize(kWidth, 332);
  CentreOnPrimaryScreen(this);
}

std::span<const TFormRow<TFileShareForm>> TFileShareForm::Controls() {
  return kControls;
}

// Image n goes to page n. The loop stops at the shorter of the two, so with two images and three
// pages the last page gets no icon here.
void TFileShareForm::LoadTabIcons(const TImageLibrary& Library) {
  LoadComponentImages(Library, kFileShareFormName, ilTabs, true);
  spgcntrlAll->setIconSize(QSize(kTabIcon, kTabIcon));
  for (int page = 0; page < std::min(ilTabs->Count(), spgcntrlAll->count()); ++page) {
    spgcntrlAll->setTabIcon(page, ilTabs->Icon(page));
  }
}

TFileShareForm::~TFileShareForm() = default;

void TFileShareForm::ChangeLanguage() {
  controller_->OnChangeLanguage();
}

void TFileShareForm::OnCreate() {
  controller_->OnFormCreate(this);
}

// Hiding is the default offered to the controller, and whatever the variable holds after the call
// is the result.
TCloseAction TFileShareForm::OnClose() {
  TCloseAction action = caHide;
  controller_->OnFormClose(action);
  return action;
}

// Offers all three pages and hands the item's reference on, so FileItem must not be used after
// this call.
void TFileShareForm::Show(eFilePropertiesTab CurrentTab, TOwnedRef<TSyncTask> FileItem) {
  controller_->Show(
      {eFilePropertiesTab::efpLinks, eFilePropertiesTab::efpSend, eFilePropertiesTab::efpOther},
      CurrentTab, std::move(FileItem));
}

// The qualifier is needed: a plain Show() would call this same method without end.
void TFileShareForm::Show() {
  TSyncForm::Show();
}

void TFileShareForm::BringToFront(bool ASetFocus) {
  vexil::BringToFront(this, ASetFocus);
}

// Without an item the title is formatted with an empty name. The message box is open only while
// AddMessageFlag is 1. An exception is logged and goes no further, so the caller gets no sign of
// it.
void TFileShareForm::SetControls() {
  try {
    const std::string name = controller_->MyItem ? controller_->MyItem->name : "";
    SetLongCaption(Format(TranslatedText("FilePropertiesForm", "shareFile"), {name}), lShare,
                   kWidth - kMargin);
    SetMessageHeight(controller_->AddMessageFlag == 1);
  } catch (...) {
    LogCaught("TFileShareForm.SetControls");
  }
}

// Works as a reset as well as a translation: the address field is emptied and the button goes back
// to Close. Texts are applied before they are fitted, since the fit depends on their length.
void TFileShareForm::SetTranslation() {
  setWindowTitle(QT("FilePropertiesForm", "captionShare"));
  builder_->ApplyTexts(Controls());
  builder_->FitTexts(Controls());
  {
    const QSignalBlocker quiet(eAddPeople);
    eAddPeople->clear();
  }
  // Comes after the clearing, so the field is treated as one left empty and the hint is in the new
  // language.
  AddPeopleExit();
  MessageExit();
  ShowSaveBtn(false);
}

// Shows the pages in ShownTab and selects CurrentTab. If CurrentTab is not among them, the links
// page is shown and selected instead: asked for efpSend with only efpOther in the set, both the
// links and the last page are visible and links is in front.
void TFileShareForm::SetTabs(const SFilePropertiesTab& ShownTab, eFilePropertiesTab CurrentTab) {
  for (const eFilePropertiesTab tab :
       {eFilePropertiesTab::efpLinks, eFilePropertiesTab::efpSend, eFilePropertiesTab::efpOther}) {
    spgcntrlAll->setTabVisible(static_cast<int>(tab), ShownTab.contains(tab));
  }
  eFilePropertiesTab current = CurrentTab;
  if (!ShownTab.contains(CurrentTab)) {
    current = eFilePropertiesTab::efpLinks;
    spgcntrlAll->setTabVisible(0, true);
  }
  // Qt stays silent when the index does not change, so the controller is told by hand below.
  // Blocking the signal keeps it from being told twice when the index does change.
  QSignalBlocker quiet(spgcntrlAll);
  spgcntrlAll->setCurrentIndex(static_cast<int>(current));
  quiet.unblock();
  if (spgcntrlAll->currentIndex() == static_cast<int>(current)) {
    controller_->OnChangePage(static_cast<int>(current));
  }
}

// The pages are disabled while Switch returns true. The close button sits outside the page control
// and stays usable.
void TFileShareForm::Processing(bool InProcess) {
  spgcntrlAll->setEnabled(!pProcessing->Switch(InProcess));
}

// Returns the translated caption last set by ShowSaveBtn, so a comparison with it must use the
// text of the same language.
std::string TFileShareForm::GetBtnCloseCaption() {
  return S(bClose->text());
}

std::string TFileShareForm::GetMessageText() {
  return S(mMessage->toPlainText());
}

std::string TFileShareForm::GetAddPeopleText() {
  return S(eAddPeople->text());
}

void TFileShareForm::SetDownloadLinkText(const std::string& Value) {
  eDownloadLink->setText(Q(Value));
}
void TFileShareForm::SetDirectLinkText(const std::string& Value) {
  eDirectLink->setText(Q(Value));
}
void TFileShareForm::SetDirectLinkEnabled(bool Value) {
  eDirectLink->setEnabled(Value);
}
void TFileShareForm::SetPremiumVisible(bool Value) {
  lbPremium->setVisible(Value);
}
void TFileShareForm::SetHTMLText(const std::string& Value) {
  eHTML->setText(Q(Value));
}
void TFileShareForm::SetForumText(const std::string& Value) {
  eForum->setText(Q(Value));
}

// A null type leaves the present picture alone. Without an item the type's extension stands in for
// the file name when the icon is chosen.
void TFileShareForm::SetFileBitmap(const TFileType* AFileType) {
  if (AFileType == nullptr) return;
  const std::string name = controller_->MyItem ? controller_->MyItem->name : AFileType->ext;
  iPreview->setPixmap(QPixmap::fromImage(FileIconPicture(name, AFileType, kFileIconSize)));
  preview_ = TPreview::pvIcon;
  AlignLinks();
}

void TFileShareForm::SetErrorBitmap() {
  iPreview->setPixmap(QPixmap::fromImage(DataModule().ilItems->Image(kErrorPicture)));
  preview_ = TPreview::pvError;
  AlignLinks();
}

void TFileShareForm::SetMessageHeight(bool Value) {
  // The page control keeps its height either way (the window's size is
  // fixed): folded, the box is hidden below the message label.
  mMessage->setVisible(Value);
}

void TFileShareForm::AlignLinks() {
  iPreview->setGeometry(kMargin, kMargin, 64, 64);
}

void TFileShareForm::ShowSaveBtn(bool AShow) {
  bClose->setText(QT("Common", AShow ? "Save" : "Close"));
}

// Returns an empty string on success. If the bytes can't be read it returns the reader's error
// text and leaves the old picture and preview_ as they were. AImgType must have a value from 0 to
// 3 in the order of the names below.
std::string TFileShareForm::SetPreviewFromStream(const std::string& AStream, TImgType AImgType) {
  static const char* const kFormats[] = {"JPEG", "BMP", "GIF", "PNG"};
  QByteArray bytes(AStream.data(), static_cast<qsizetype>(AStream.size()));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, kFormats[static_cast<int>(AImgType)]);
  // Makes the reader go by the bytes and not by the stated format, so a PNG announced as JPEG
  // still loads.
  reader.setDecideFormatFromContent(true);
  const QImage picture = reader.read();
  if (picture.isNull()) return S(reader.errorString());
  // The longer side becomes 64 and the proportions are kept: 640 x 320 becomes 64 x 32, and a
  // small picture is enlarged.
  iPreview->setPixmap(
      QPixmap::fromImage(picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  preview_ = TPreview::pvPreview;
  return {};
}

// Enter and exit must pass the same hint text, because it is the only thing that tells a hint from
// an address typed by the user.
void TFileShareForm::AddPeopleEnter() {
  TextFieldEnter(eAddPeople, TranslatedText("FolderPropertiesForm", "enterEmail"));
}

void TFileShareForm::AddPeopleExit() {
  TextFieldLeave(eAddPeople, TranslatedText("FolderPropertiesForm", "enterEmail"));
}

// The message hint is asked of the controller only while it has an item; without one the box is
// left untouched.
void TFileShareForm::MessageEnter() {
  if (controller_->MyItem) TextFieldEnter(mMessage, controller_->MessagePlaceholder());
}

void TFileShareForm::MessageExit() {
  if (controller_->MyItem) TextFieldLeave(mMessage, controller_->MessagePlaceholder());
}

// Gets the keys that the focused control did not use. The message box takes Enter itself for a new
// line, while a single-line field lets it through, so there it acts like the button.
void TFileShareForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    controller_->bCloseClick();
    return;
  }
  TSyncForm::keyPressEvent(event);
}

// Labels have no click signal of their own, so releases are caught here. The event is always
// passed on to the base, so the controls still handle it themselves.
bool TFileShareForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == eAddPeople) AddPeopleEnter();
    if (watched == mMessage) MessageEnter();
  } else if (event->type() == QEvent::FocusOut) {
    if (watched == eAddPeople) AddPeopleExit();
    if (watched == mMessage) MessageExit();
  } else if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == lAddMessage || watched == iMessage) controller_->lAddMessageClick();
    if (watched == lbPremium) controller_->lPremiumClick();
    // Selecting on release rather than on press matters: the press places the caret and would drop
    // the selection. A click thus leaves the whole link ready to copy.
    for (QLineEdit* edit : {eDownloadLink, eDirectLink, eForum, eHTML}) {
      if (watched == edit) edit->selectAll();
    }
  }
  return TSyncForm::eventFilter(watched, event);
}

void RegisterFileShareForm() {
  BindWindow<IFileShareOpener, TFileShareController>(
      kFileShareWindow, [](std::shared_ptr<TFileShareController> controller) {
        auto* window = TSyncForm::Make<TFileShareForm>(std::move(controller));
        // The empty deleter means the shared pointer does not own the window: dropping the last
        // copy does not free it, and holding one does not keep it alive.
        return std::shared_ptr<IFileShareOpener>(window, [](IFileShareOpener*) {});
      });
}

}  // namespace vexil
