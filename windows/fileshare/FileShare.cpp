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

QLineEdit* ReadOnlyEdit(QWidget* parent, int y) {
  auto* edit = new QLineEdit(parent);
  edit->setReadOnly(true);
  edit->setGeometry(kMargin, y, kWidth - 4 * kMargin, 24);
  return edit;
}

}  // namespace

TFileShareForm::TFileShareForm(std::shared_ptr<TFileShareController> AController)
    : TOwnedController(std::move(AController)), TSyncForm(controller_.get()) {
  setObjectName("FileShareForm");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  lShare = new QLabel(this);
  QFont bold = lShare->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  lShare->setFont(bold);
  lShare->setGeometry(kMargin, kMargin, kWidth - 2 * kMargin, 24);
  spgcntrlAll = new QTabWidget(this);
  spgcntrlAll->setGeometry(kMargin, 44, kWidth - 2 * kMargin, 240);
  tsLinks = new QWidget();
  tsSend = new QWidget();
  tsMoreOptions = new QWidget();
  spgcntrlAll->addTab(tsLinks, QString());
  spgcntrlAll->addTab(tsSend, QString());
  spgcntrlAll->addTab(tsMoreOptions, QString());
  ilTabs = new TImageList("ilTabs", TImageList::TKind::ikAlpha, QSize(kTabIcon, kTabIcon), this);
  LoadTabIcons(TImageLibrary(ImageLibraryPath()));

  iPreview = new QLabel(tsLinks);
  iPreview->setGeometry(kMargin, kMargin, 64, 64);
  iPreview->setAlignment(Qt::AlignCenter);
  lDownloadLink = new QLabel(tsLinks);
  lDownloadLink->setGeometry(kMargin, 86, 300, 18);
  eDownloadLink = ReadOnlyEdit(tsLinks, 104);
  lDirectLink = new QLabel(tsLinks);
  lDirectLink->setGeometry(kMargin, 134, 300, 18);
  eDirectLink = ReadOnlyEdit(tsLinks, 152);
  lbPremium = new QLabel(tsLinks);
  lbPremium->setGeometry(kMargin, 180, 200, 18);
  lbPremium->setCursor(Qt::PointingHandCursor);
  QPalette link = lbPremium->palette();
  link.setColor(QPalette::WindowText, QColor(0x00, 0x66, 0xCC));
  lbPremium->setPalette(link);

  lAddPeople = new QLabel(tsSend);
  lAddPeople->setGeometry(kMargin, kMargin, 300, 18);
  eAddPeople = new QLineEdit(tsSend);
  eAddPeople->setGeometry(kMargin, 30, kWidth - 4 * kMargin, 24);
  iMessage = new QLabel(QStringLiteral("\u2709"), tsSend);
  iMessage->setGeometry(kMargin, 64, 16, 18);
  lAddMessage = new QLabel(tsSend);
  lAddMessage->setGeometry(kMargin + 20, 64, 300, 18);
  lAddMessage->setCursor(Qt::PointingHandCursor);
  lAddMessage->setPalette(link);
  mMessage = new QPlainTextEdit(tsSend);
  mMessage->setGeometry(kMargin, 86, kWidth - 4 * kMargin, 100);

  lHTML = new QLabel(tsMoreOptions);
  lHTML->setGeometry(kMargin, kMargin, 300, 18);
  eHTML = ReadOnlyEdit(tsMoreOptions, 30);
  lForum = new QLabel(tsMoreOptions);
  lForum->setGeometry(kMargin, 62, 300, 18);
  eForum = ReadOnlyEdit(tsMoreOptions, 80);

  bClose = new QPushButton(this);
  pProcessing = std::make_unique<TBusyPanel>(this);

  connect(bClose, &QPushButton::clicked, this, [this] { controller_->bCloseClick(); });
  connect(spgcntrlAll, &QTabWidget::currentChanged, this,
          [this](int index) { controller_->OnChangePage(index); });
  connect(eAddPeople, &QLineEdit::textEdited, this, [this] { ShowSaveBtn(true); });
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  OpenMessages();
  setFixedSize(kWidth, 332);
  CentreOnPrimaryScreen(this);
}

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

TCloseAction TFileShareForm::OnClose() {
  TCloseAction action = caHide;
  controller_->OnFormClose(action);
  return action;
}

void TFileShareForm::Show(eFilePropertiesTab CurrentTab, TOwnedRef<TSyncTask> FileItem) {
  controller_->Show(
      {eFilePropertiesTab::efpLinks, eFilePropertiesTab::efpSend, eFilePropertiesTab::efpOther},
      CurrentTab, std::move(FileItem));
}

void TFileShareForm::Show() {
  TSyncForm::Show();
}

void TFileShareForm::BringToFront(bool ASetFocus) {
  vexil::BringToFront(this, ASetFocus);
}

void TFileShareForm::SetControls() {
  try {
    const std::string name = controller_->MyItem ? controller_->MyItem->name : "";
    SetLongCaption(Format(TranslatedText("FilePropertiesForm", "shareFile"), {name}), lShare,
                   kWidth - kMargin);
    SetMessageHeight(controller_->AddMessageFlag == 1);
    bClose->setGeometry(kWidth - kMargin - 100, spgcntrlAll->geometry().bottom() + 10, 100, 28);
  } catch (...) {
    LogCaught("TFileShareForm.SetControls");
  }
}

void TFileShareForm::SetTranslation() {
  setWindowTitle(QT("FilePropertiesForm", "captionShare"));
  spgcntrlAll->setTabText(0, QT("FilePropertiesForm", "links"));
  spgcntrlAll->setTabText(1, QT("FilePropertiesForm", "send"));
  spgcntrlAll->setTabText(2, QT("FilePropertiesForm", "moreOptions"));
  lDownloadLink->setText(QTWithColon("FilePropertiesForm", "DownloadLink"));
  lDirectLink->setText(QTWithColon("FilePropertiesForm", "DirectLink"));
  lAddPeople->setText(QTWithColon("FilePropertiesForm", "addPeople"));
  lAddMessage->setText(QTWithColon("FilePropertiesForm", "addCustomMessage"));
  lHTML->setText(QTWithColon("FilePropertiesForm", "HTMLcode"));
  lForum->setText(QTWithColon("FilePropertiesForm", "forumCode"));
  lbPremium->setText(QT("STaskPropertiesForm", "buyPremium"));
  {
    const QSignalBlocker quiet(eAddPeople);
    eAddPeople->clear();
  }
  AddPeopleExit();
  MessageExit();
  ShowSaveBtn(false);
}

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
  QSignalBlocker quiet(spgcntrlAll);
  spgcntrlAll->setCurrentIndex(static_cast<int>(current));
  quiet.unblock();
  if (spgcntrlAll->currentIndex() == static_cast<int>(current)) {
    controller_->OnChangePage(static_cast<int>(current));
  }
}

void TFileShareForm::Processing(bool InProcess) {
  spgcntrlAll->setEnabled(!pProcessing->Switch(InProcess));
}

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
  mMessage->setVisible(Value);
  const int bottom = Value ? mMessage->geometry().bottom() : lAddMessage->geometry().bottom();
  spgcntrlAll->resize(spgcntrlAll->width(), std::max(bottom + 40, 240));
}

void TFileShareForm::AlignLinks() {
  iPreview->setGeometry(kMargin, kMargin, 64, 64);
}

void TFileShareForm::ShowSaveBtn(bool AShow) {
  bClose->setText(QT("Common", AShow ? "Save" : "Close"));
}

std::string TFileShareForm::SetPreviewFromStream(const std::string& AStream, TImgType AImgType) {
  static const char* const kFormats[] = {"JPEG", "BMP", "GIF", "PNG"};
  QByteArray bytes(AStream.data(), static_cast<qsizetype>(AStream.size()));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, kFormats[static_cast<int>(AImgType)]);
  reader.setDecideFormatFromContent(true);
  const QImage picture = reader.read();
  if (picture.isNull()) return S(reader.errorString());
  iPreview->setPixmap(
      QPixmap::fromImage(picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  preview_ = TPreview::pvPreview;
  return {};
}

void TFileShareForm::AddPeopleEnter() {
  TextFieldEnter(eAddPeople, TranslatedText("FolderPropertiesForm", "enterEmail"));
}

void TFileShareForm::AddPeopleExit() {
  TextFieldLeave(eAddPeople, TranslatedText("FolderPropertiesForm", "enterEmail"));
}

void TFileShareForm::MessageEnter() {
  if (controller_->MyItem) TextFieldEnter(mMessage, controller_->MessagePlaceholder());
}

void TFileShareForm::MessageExit() {
  if (controller_->MyItem) TextFieldLeave(mMessage, controller_->MessagePlaceholder());
}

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
        return std::shared_ptr<IFileShareOpener>(window, [](IFileShareOpener*) {});
      });
}

}  // namespace vexil
