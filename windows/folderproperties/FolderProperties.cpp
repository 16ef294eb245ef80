/*
 * Builds and drives the window for a folder's sharing, links and description, showing what its
 * controller holds and handing the user's input back through getters. The constructor builds the
 * controls from a table and connects them, InitForm makes the access menu once, and DoFormShow
 * prepares a showing, into which FillFolderProperties and DoFillInvites put the data. The access
 * chosen lives both in the menu and in two hidden radio buttons, which are kept in step;
 * SetControls and UpdateLayout arrange the window by it. Edits turn the bottom button from Close
 * to Save, and one event filter serves keys, focus and link clicks.
 */
#include "windows/folderproperties/FolderProperties.h"
#include "windows/QtFileIcon.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/controller/GUI.h"
#include "app/controls/AnimatedImage.h"
#include "app/controls/HintMenu.h"
#include "app/controls/Image.h"
#include "app/controls/ImageList.h"
#include "app/controls/PageControlEx.h"
#include "app/forms/DataModule.h"
#include "app/forms/FormBorder.h"
#include "app/forms/ImageResourceNames.h"
#include "app/forms/ImageResources.h"
#include "app/forms/QtFonts.h"
#include "app/forms/QtText.h"
#include "foundation/BuildSettings.h"
#include "foundation/CaseFold.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/HtmlText.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcClipboard.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "windows/ListWindows.h"
#include "windows/QtFormHelpers.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

constexpr int kWidth = 460;
constexpr int kMargin = 12;
// The two states of the bottom button, kept in saveTag_. IsCloseMode compares the tag and not the
// caption, which changes with the language.
constexpr int kSaveTag = 61;
constexpr int kCloseTag = 65;
// Counted in code points by CodePoints, not in the UTF-16 units of QString.
constexpr int kMaxDescription = 255;
// Stands for a stored password the client does not know.
constexpr const char* kPasswordFiller = "0123456789";
// The members list: address, state, right, remove icon.
constexpr int kColumnWidths[] = {200, 53, 100, 20};
// Less than the icon column's 20, so a press on the last pixels of that column removes nobody.
constexpr int kRemoveZone = 16;
constexpr int kInfoPicture = 32;
constexpr int kMemberRole = Qt::UserRole + 1;  // the row is a member's (not the owner's)

// The window's table of controls, in their stacking and focus order. Places
// that the window's rules set (the access hint, the sub-domain row, the
// bottom line, the folder's name) are given again by those rules below.
#define CONTROL(field) &TfFolderProperties::field, #field
using enum TControlClass;
constexpr const char* kTexts = "FolderPropertiesForm";
// The width between the two margins: 460 - 2 * 12 = 436.
constexpr int kPanel = kWidth - 2 * kMargin;
// The first five rows set the order of the tabs, whose index pcFolderPropertiesChange casts to
// TTabFolderProperty. A parent is given by its field's name, and its row stands above those of its
// children.
constexpr TFormRow<TfFolderProperties> kControls[] = {
    {CONTROL(tsGeneral), ccTabPage, "pcFolderProperties", {}, {kTexts, "General"}},
    {CONTROL(tsPermissions), ccTabPage, "pcFolderProperties", {}, {kTexts, "Permissions"}},
    {CONTROL(tsFileLinks), ccTabPage, "pcFolderProperties", {}, {kTexts, "fileLinks"}},
    {CONTROL(tsEmbed), ccTabPage, "pcFolderProperties", {}, {kTexts, "embed"}},
    {CONTROL(tsDescription), ccTabPage, "pcFolderProperties", {}, {kTexts, "Description"}},
    // The sharing face.
    {CONTROL(bFolderSharing), ccToolButton, "tsGeneral", {kMargin, kMargin, 180, 44}, {}, cfNamed},
    {CONTROL(LabelAccessHint), ccLabel, "tsGeneral", {}, {}, cfWordWrap | cfOwnFit},
    {CONTROL(LabelPermissions),
     ccLabel,
     "tsGeneral",
     {kMargin, 66, 150, 22},
     {kTexts, "LabelPermissions"}},
    {CONTROL(CB_Permissions), ccComboBox, "tsGeneral", {166, 64, 160, 24}},
    {CONTROL(rbDoNotShare), ccRadioButton, "tsGeneral", {}, {}, cfHidden},
    {CONTROL(rbShare), ccRadioButton, "tsGeneral", {}, {}, cfHidden | cfChecked},
    {CONTROL(PanelLinks), ccPanel, "tsGeneral", {0, 96, kWidth, 70}},
    {CONTROL(lSharingLink),
     ccLabel,
     "PanelLinks",
     {kMargin, 0, 300, 18},
     {kTexts, "sharingLink", true}},
    {CONTROL(eSharingLink), ccEdit, "PanelLinks", {kMargin, 20, 356, 24}, {}, cfReadOnly},
    {CONTROL(bGo), ccButton, "PanelLinks", {374, 20, 74, 24}},
    {CONTROL(LabelMoreOptions),
     ccLinkLabel,
     "PanelLinks",
     {kMargin, 48, 200, 18},
     {kTexts, "TSMoreOptions"}},
    // More options, in place of the links and the members.
    {CONTROL(TS_MoreOptions), ccPanel, "tsGeneral", {0, 96, kWidth, 300}, {}, cfHidden},
    {CONTROL(lHTMLCode), ccLabel, "TS_MoreOptions", {kMargin, 0, 380, 18}, {kTexts, "lHTMLCode"}},
    {CONTROL(eHTMLCode), ccEdit, "TS_MoreOptions", {kMargin, 18, 376, 24}, {}, cfReadOnly},
    {CONTROL(lCopyHTMLCode),
     ccLinkLabel,
     "TS_MoreOptions",
     {396, 22, 54, 18},
     {kTexts, "copyLowerCase"}},
    {CONTROL(lForumsCode),
     ccLabel,
     "TS_MoreOptions",
     {kMargin, 46, 380, 18},
     {kTexts, "lForumsCode"}},
    {CONTROL(eForumsCode), ccEdit, "TS_MoreOptions", {kMargin, 64, 376, 24}, {}, cfReadOnly},
    {CONTROL(lCopyForumsCode),
     ccLinkLabel,
     "TS_MoreOptions",
     {396, 68, 54, 18},
     {kTexts, "copyLowerCase"}},
    {CONTROL(LabelBack),
     ccLinkLabel,
     "TS_MoreOptions",
     {kMargin, 94, 200, 18},
     {kTexts, "BackToMain"}},
    {CONTROL(PC_MoreOptions), ccTabs, "TS_MoreOptions", {kMargin, 116, kPanel, 180}},
    {CONTROL(TS_Subdomain), ccTabPage, "PC_MoreOptions", {}, {kTexts, "subdomain"}},
    {CONTROL(TS_Password), ccTabPage, "PC_MoreOptions", {}, {kTexts, "TS_Password"}},
    {CONTROL(TS_Embed), ccTabPage, "PC_MoreOptions", {}, {kTexts, "TSEmbed"}},
    {CONTROL(lSubdomainName),
     ccLabel,
     "TS_Subdomain",
     {8, 10, 110, 20},
     {kTexts, "subdomainName", true},
     cfCaption},
    {CONTROL(eSubdomainName), ccEdit, "TS_Subdomain", {120, 8, 150, 24}, {}, cfOwnFit},
    {CONTROL(lCorvanecom), ccLabel, "TS_Subdomain", {272, 10, 84, 20}, {}, cfOwnFit},
    {CONTROL(bCheck), ccButton, "TS_Subdomain", {356, 8, 72, 24}, {kTexts, "Check"}, cfOwnFit},
    {CONTROL(bChange), ccButton, "TS_Subdomain", {}, {"Common", "Change"}, cfOwnFit},
    {CONTROL(bRemove), ccButton, "TS_Subdomain", {}, {kTexts, "Remove"}, cfOwnFit},
    {CONTROL(lCheckSubdomainResult),
     ccLabel,
     "TS_Subdomain",
     {8, 38, 420, 36},
     {},
     cfWordWrap | cfHidden},
    {CONTROL(cbAddPassword), ccCheckBox, "TS_Password", {8, 8, 300, 22}, {kTexts, "addPassword"}},
    {CONTROL(lPassword), ccLabel, "TS_Password", {8, 38, 130, 20}, {kTexts, "Password", true}},
    {CONTROL(ePassword), ccEdit, "TS_Password", {140, 36, 200, 24}, {}, cfPassword},
    {CONTROL(lConfirmPassword),
     ccLabel,
     "TS_Password",
     {8, 66, 130, 20},
     {kTexts, "confirmPassword", true}},
    {CONTROL(eConfirmPassword), ccEdit, "TS_Password", {140, 64, 200, 24}, {}, cfPassword},
    {CONTROL(lAddCode), ccLabel, "TS_Embed", {8, 4, 420, 32}, {}, cfWordWrap},
    {CONTROL(PC_Embed), ccTabs, "TS_Embed", {8, 38, 420, 124}},
    {CONTROL(TS_Folder), ccTabPage, "PC_Embed", {}, {kTexts, "TSFolder"}},
    {CONTROL(TS_Widget), ccTabPage, "PC_Embed", {}, {kTexts, "TSWidget"}},
    {CONTROL(lEmbedFolder), ccLabel, "TS_Folder", {4, 2, 400, 18}, {kTexts, "embedFolder"}},
    {CONTROL(mEmbedFolder), ccMemo, "TS_Folder", {4, 20, 404, 66}, {}, cfReadOnly},
    {CONTROL(lWidget), ccLabel, "TS_Widget", {4, 2, 400, 18}, {kTexts, "widget"}},
    {CONTROL(lWidth), ccLabel, "TS_Widget", {4, 22, 50, 20}, {kTexts, "Width", true}},
    {CONTROL(eWidth), ccEdit, "TS_Widget", {56, 20, 50, 22}},
    {CONTROL(lHeight), ccLabel, "TS_Widget", {116, 22, 50, 20}, {kTexts, "Height", true}},
    {CONTROL(eHeight), ccEdit, "TS_Widget", {168, 20, 50, 22}},
    {CONTROL(mWidget), ccMemo, "TS_Widget", {4, 46, 404, 42}, {}, cfReadOnly},
    {CONTROL(lCopyEmbed), ccLinkLabel, "TS_Embed", {8, 166, 80, 18}, {kTexts, "copyLowerCase"}},
    {CONTROL(lPreviewEmbed), ccLinkLabel, "TS_Embed", {96, 166, 120, 18}},
    {CONTROL(lCopyWidget), ccLinkLabel, "TS_Embed", {8, 166, 80, 18}, {kTexts, "copyLowerCase"}},
    {CONTROL(lPreviewWidget), ccLinkLabel, "TS_Embed", {96, 166, 120, 18}},
    // The people who can access the folder and the invitation.
    {CONTROL(PanelMembers), ccPanel, "tsGeneral", {0, 170, kWidth, 290}},
    {CONTROL(gbMembersList),
     ccGroupBox,
     "PanelMembers",
     {kMargin, 0, kPanel, 120},
     {kTexts, "membersList"}},
    {CONTROL(lvMembersList), ccTree, "gbMembersList", {8, 20, kPanel - 16, 92}},
    {CONTROL(lInviteMembers),
     ccLabel,
     "PanelMembers",
     {kMargin, 128, 300, 18},
     {kTexts, "inviteMembers", true}},
    {CONTROL(mInviteMembers), ccMemo, "PanelMembers", {kMargin, 148, 300, 52}},
    {CONTROL(CB_PermissionsMemberNew), ccComboBox, "PanelMembers", {318, 148, 130, 24}},
    {CONTROL(lCustomizeMessage),
     ccLabel,
     "PanelMembers",
     {kMargin, 206, 300, 18},
     {kTexts, "customizeMessage", true}},
    {CONTROL(mCustomizeMessage), ccMemo, "PanelMembers", {kMargin, 226, kPanel, 56}},
    // The file links page.
    {CONTROL(lvPlainLinks), ccList, "tsFileLinks", {kMargin, 12, kPanel, 70}, {}, cfMultiSelect},
    {CONTROL(lvHTMLTags), ccList, "tsFileLinks", {kMargin, 92, kPanel, 70}, {}, cfMultiSelect},
    {CONTROL(lvIMGCode), ccList, "tsFileLinks", {kMargin, 172, kPanel, 70}, {}, cfMultiSelect},
    {CONTROL(rbIMGCode),
     ccRadioButton,
     "tsFileLinks",
     {kMargin, 252, 150, 20},
     {kTexts, "imgCode"},
     cfChecked},
    {CONTROL(rbIMGCode2), ccRadioButton, "tsFileLinks", {170, 252, 150, 20}, {kTexts, "imgCode2"}},
    // The embed page.
    {CONTROL(ImageInfo),
     ccImage,
     "tsEmbed",
     {kMargin, kMargin, kInfoPicture, kInfoPicture},
     {},
     cfNamed,
     "information"},
    {CONTROL(lYouShouldShare),
     ccLinkLabel,
     "tsEmbed",
     {2 * kMargin + kInfoPicture, kMargin, kWidth - 3 * kMargin - kInfoPicture, 40},
     {kTexts, "youShouldShare"},
     cfWordWrap},
    // The description face.
    {CONTROL(ImageIcon), ccLabel, "tsDescription", {kMargin, kMargin, 32, 32}},
    {CONTROL(lFolderName), ccLabel, "tsDescription", {56, 18, 300, 20}, {}, cfBold | cfOwnFit},
    {CONTROL(bFolderName), ccButton, "tsDescription", {0, 0, 26, 22}, {}, cfFixedSize | cfOwnFit},
    {CONTROL(eFolderName), ccEdit, "tsDescription", {56, 15, 320, 24}, {}, cfHidden | cfOwnFit},
    {CONTROL(lDescribeFolder),
     ccLabel,
     "tsDescription",
     {kMargin, 56, 400, 18},
     {kTexts, "describeYourFolder", true}},
    {CONTROL(mDescription), ccMemo, "tsDescription", {kMargin, 76, kPanel, 120}},
    {CONTROL(cbMakeDefault),
     ccCheckBox,
     "tsDescription",
     {kMargin, 202, 200, 20},
     {kTexts, "makeDefault"},
     cfHidden},
    {CONTROL(cbApplyToAllFolders),
     ccCheckBox,
     "tsDescription",
     {220, 202, 220, 20},
     {kTexts, "applyToAllFolders"},
     cfHidden},
    // Below the pages; their line is placed by UpdateLayout.
    {CONTROL(lError), ccLabel, nullptr, {}, {}, cfNamed | cfHidden | cfOwnFit},
    {CONTROL(bSave), ccButton, nullptr, {}, {}, cfNamed | cfOwnFit},
};
#undef CONTROL

// A character outside the basic plane, such as an emoji, is two QChars in the string but counts
// once here.
std::size_t CodePoints(const QString& text) {
  return static_cast<std::size_t>(text.toUcs4().size());
}

// A red cross drawn in code, so the remove column has a picture even without the picture library.
QPixmap RemovePicture() {
  QPixmap picture(12, 12);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xC6, 0x28, 0x28), 2));
  p.drawLine(2, 2, 10, 10);
  p.drawLine(10, 2, 2, 10);
  return picture;
}

// The right of a member row painted as a link.
class TRightLinkDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Takes over the right's column in member rows; the owner's row has no kMemberRole and is
  // painted as usual. The cell is first drawn with its text cleared, which keeps the selection's
  // background, and the underlined text is then put on top.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.column() != 2 || !index.siblingAtColumn(0).data(kMemberRole).toBool()) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter);
    // Saving and restoring keeps this font and pen away from the cells painted next.
    painter->save();
    QFont font = option.font;
    font.setUnderline(true);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Highlight));
    painter->drawText(option.rect.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      index.data().toString());
    painter->restore();
  }
};

}  // namespace

// The base that holds controller_ must be made first: TSyncForm takes its pointer from there, as
// the parameter has been moved away by then.
TfFolderProperties::TfFolderProperties(std::shared_ptr<TFolderShareController> AController)
    : TOwnedController(std::move(AController)),
      TSyncForm(controller_.get()),
      builder_(std::make_unique<TFormBuilder>(this)) {
  setObjectName(kFolderPropertiesFormName);
  SetFormBorder(this, {TFormBorderStyle::bsSingle});
  // Closing may just hide the window, see OnClose, so Qt must not free it then.
  setAttribute(Qt::WA_DeleteOnClose, false);
  pcFolderProperties = new TsPageControlEx(this);
  pcFolderProperties->setObjectName("pcFolderProperties");
  pcFolderProperties->setDocumentMode(true);
  // The rows of the pages name this control as their parent, so the builder has to know it before
  // the table is built.
  builder_->AddPlace("pcFolderProperties", pcFolderProperties);
  // The members list's own editor comes right after the list, in the focus order.
  const auto rest = builder_->BuildThrough(*this, Controls(), "lvMembersList");
  BuildMembersList();
  builder_->Build(*this, rest);
  pmSharing = new QMenu(this);
  pmDoNotShare = pmSharing->addAction(QString());
  pmShare = pmSharing->addAction(QString());
  bFolderSharing->setMenu(pmSharing);
  bFolderName->setText("...");
  BuildBottom();
  LoadLibraryPictures(TImageLibrary(ImageLibraryPath()));
  Connect();
  // findChildren goes down through all levels, so the viewports inside lists and memos are covered
  // too. A child made after this line would need the filter installed by hand.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // Without tracking, moves arrive only while a button is held, and the hand cursor would not
  // follow the mouse.
  lvMembersList->viewport()->setMouseTracking(true);
  // The bus window hears the language change of the program.
  busWindow_ = Bus().CreateWindow(MainLoop(), [this](Message& message) -> LResult {
    if (message.msg == WM_CHANGE_LANGUAGE) OnChangeLang();
    return 0;
  });
  SetHandle(busWindow_);
  resize(kWidth, 520);
  CentreOnPrimaryScreen(this);
}

TfFolderProperties::~TfFolderProperties() {
  // The bus window's handler holds this, so it has to go no later than the form.
  if (busWindow_ != 0) Bus().DestroyWindow(busWindow_);
}

std::span<const TFormRow<TfFolderProperties>> TfFolderProperties::Controls() {
  return kControls;
}

// The members list: fixed columns without headers, whole rows, the right
// drawn as a link and edited by a drop-down over its cell.
void TfFolderProperties::BuildMembersList() {
  lvMembersList->setColumnCount(4);
  lvMembersList->header()->hide();
  lvMembersList->header()->setStretchLastSection(false);
  // Qt's own minimum may be wider than the icon column's 20 pixels and would then stretch it.
  lvMembersList->header()->setMinimumSectionSize(kColumnWidths[3]);
  for (int i = 0; i < 4; ++i) {
    lvMembersList->header()->setSectionResizeMode(i, QHeaderView::Fixed);
    lvMembersList->setColumnWidth(i, kColumnWidths[i]);
  }
  lvMembersList->setRootIsDecorated(false);
  lvMembersList->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvMembersList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvMembersList->setItemDelegate(new TRightLinkDelegate(lvMembersList));
  // A child of the viewport, so a cell's rectangle from visualItemRect is in the same coordinates
  // as the box.
  CB_PermissionsMember = new QComboBox(lvMembersList->viewport());
  CB_PermissionsMember->hide();
}

void TfFolderProperties::BuildBottom() {
  QPalette red = lError->palette();
  red.setColor(QPalette::WindowText, QColor(0xCC, 0x00, 0x00));
  lError->setPalette(red);
  // Made after the pages and the button and therefore stacked above them, which lets it cover the
  // window while busy.
  pProcessing = new QWidget(this);
  pProcessing->hide();
  ImageProcessing = new QLabel(pProcessing);
  gaUpdatingHolder = new QLabel(pProcessing);
  gaUpdatingHolder->resize(50, 50);
  gaUpdating = new TsAnimatedImage(gaUpdatingHolder);
  gaUpdating->setGeometry(0, 0, 50, 50);
  // The shared animation serves until LoadLibraryPictures finds one for this window and puts
  // AIL_Updating in its place.
  gaUpdating->SetImages(DataModule().ilLoad);
  ilFolderProperties =
      new TImageList("ilFolderProperties", TImageList::TKind::ikAlpha, QSize(12, 12), this);
  // Index 0 is the icon that DoFillInvites gives to member rows.
  ilFolderProperties->Add(RemovePicture().toImage());
  AIL_Updating = new TImageList("AIL_Updating", TImageList::TKind::ikAlpha, QSize(50, 50), this);
}

void TfFolderProperties::LoadLibraryPictures(const TImageLibrary& Library) {
  LoadComponentImages(Library, kFolderPropertiesFormName, ImageInfo, false);
  LoadComponentImages(Library, kFolderPropertiesFormName, ilFolderProperties, false);
  LoadComponentImages(Library, kFolderPropertiesFormName, AIL_Updating, true);
  if (AIL_Updating->Count() > 0) gaUpdating->SetImages(AIL_Updating);
}

// The signals decide what counts as an edit. activated, clicked and textEdited do not come from
// setCurrentIndex, setChecked or setText, so filling those controls from code leaves the button
// alone. textChanged of the width and height does come from setText, and the widget code follows
// it. The description's textChanged does so too, hence the blocker in SetDescriptionText.
void TfFolderProperties::Connect() {
  connect(pcFolderProperties, &QTabWidget::currentChanged, this,
          [this] { pcFolderPropertiesChange(); });
  connect(bSave, &QPushButton::clicked, this, [this] { bSaveClick(); });
  connect(CB_Permissions, &QComboBox::activated, this, [this] { SetSaveMode(); });
  connect(CB_PermissionsMemberNew, &QComboBox::activated, this, [this] { SetSaveMode(); });
  connect(bGo, &QPushButton::clicked, this,
          [this] { InterfaceController()->OpenInternetExplorer(S(eSharingLink->text()), true); });
  connect(PC_MoreOptions, &QTabWidget::currentChanged, this, [this] { UpdateLayout(MenuIndex()); });
  // The copy and preview links of the two inner pages lie at the same places, so one pair must be
  // hidden while the other shows.
  connect(PC_Embed, &QTabWidget::currentChanged, this, [this] {
    const bool folder = PC_Embed->currentWidget() == TS_Folder;
    lCopyEmbed->setVisible(folder);
    lPreviewEmbed->setVisible(folder);
    lCopyWidget->setVisible(!folder);
    lPreviewWidget->setVisible(!folder);
    UpdateLayout(MenuIndex());
  });
  connect(bCheck, &QPushButton::clicked, this, [this] { controller_->bCheckClick(); });
  connect(bChange, &QPushButton::clicked, this, [this] { bChangeClick(); });
  connect(bRemove, &QPushButton::clicked, this, [this] { bRemoveClick(); });
  connect(cbAddPassword, &QCheckBox::clicked, this, [this] { cbAddPasswordClick(); });
  connect(ePassword, &QLineEdit::textEdited, this, [this] { SetSaveMode(); });
  connect(eConfirmPassword, &QLineEdit::textEdited, this, [this] { SetSaveMode(); });
  connect(eWidth, &QLineEdit::textChanged, this, [this] { eHeightChange(); });
  connect(eHeight, &QLineEdit::textChanged, this, [this] { eHeightChange(); });
  connect(CB_PermissionsMember, &QComboBox::activated, this,
          [this] { CB_PermissionsMemberChange(); });
  connect(bFolderName, &QPushButton::clicked, this, [this] { bFolderNameClick(); });
  connect(mDescription, &QPlainTextEdit::textChanged, this, [this] { OnDescriptionEdited(); });
  connect(cbMakeDefault, &QCheckBox::clicked, this, [this] { SetSaveMode(); });
  connect(cbApplyToAllFolders, &QCheckBox::clicked, this, [this] { SetSaveMode(); });
  // Both radios hand over the state of rbIMGCode, so a single flag tells which of the two code
  // lists to show.
  connect(rbIMGCode, &QRadioButton::clicked, this,
          [this] { controller_->FillIMGCodes(rbIMGCode->isChecked()); });
  connect(rbIMGCode2, &QRadioButton::clicked, this,
          [this] { controller_->FillIMGCodes(rbIMGCode->isChecked()); });
}

// ---- Creation, showing, closing ----

void TfFolderProperties::OnCreate() {
  try {
    controller_->OnFormCreate(this);
  } catch (...) {
    LogCaught("TfFolderProperties.FormCreate");
  }
}

// From here MenuIndex gives -1, as it does before InitForm.
void TfFolderProperties::OnDestroy() {
  HintMenu.reset();
}

void TfFolderProperties::OnShow() {
  // bSaveClick may have left the button off when the window was last hidden.
  bSave->setEnabled(true);
}

void TfFolderProperties::Show() {
  TSyncForm::Show();
}

void TfFolderProperties::BringToFront(bool ASetFocus) {
  vexil::BringToFront(this, ASetFocus);
}

// The controller is asked twice: first whether the window may close at all, then how. The window
// is hidden unless OnFormClose changes the action.
TCloseAction TfFolderProperties::OnClose() {
  bool canClose = true;
  controller_->OnFormCloseQuery(canClose);
  if (!canClose) return caNone;
  TCloseAction action = caHide;
  controller_->OnFormClose(action);
  return action;
}

// Does its work once, however often it is called. SetTranslation comes before the menu is made,
// because it gives the actions of pmSharing their captions and hints.
void TfFolderProperties::InitForm() {
  if (initialized_) return;
  initialized_ = true;
  firstProcessing_ = true;
  SetTranslation();
  const std::shared_ptr<IFonts> fonts = WindowFonts();
  const TFont& caption = fonts->boldControlFont();
  const TFont& hint = fonts->controlFont();
  HintMenu = CreateHintMenu(pmSharing, bFolderSharing->width(), PanelLinks->width() - 200,
                            caption.Size(), caption.Style, caption.Color, hint.Size(), hint.Style,
                            hint.Color, bFolderSharing, -1);
  if (HintMenu) HintMenu->OnChange = [this] { CB_FolderSharingChange(); };
  // Measured while the tabs are still shown, and kept in PCTabsHeight after they are hidden.
  const int before = pcFolderProperties->tabBar()->sizeHint().height();
  pcFolderProperties->SetShowTabs(false);
  PCTabsHeight = before;
}

// Prepares one showing by ShowType, either the description face or the sharing face.
// SetTranslation resets several inputs, so the steps that put something into the controls come
// after it.
void TfFolderProperties::DoFormShow() {
  try {
    const bool description = controller_->ShowType == TPropShowType::psDescription;
    CallService(AccountServices().SendUsageEvent,
                std::string(description ? "Folder properties" : "Folder share"));
    {
      // The page is set without its signal and the handler is called directly, so the controller
      // is told even if the page was already the current one, when Qt sends nothing.
      const QSignalBlocker quiet(pcFolderProperties);
      pcFolderProperties->setCurrentWidget(description ? tsDescription : tsGeneral);
    }
    pcFolderPropertiesChange();
    PC_MoreOptions->setCurrentWidget(TS_Subdomain);
    SetTranslation();
    SetControls();
    if (HintMenu) HintMenu->ProcCaptions();
    // Emptying the box first makes mCustomizeMessageExit write the example anew, with the name of
    // the present folder.
    mCustomizeMessage->clear();
    mCustomizeMessageExit();
    eWidth->setText("200");
    eHeight->setText("200");
    // setText sends no signal when a field already reads 200, so the codes are made here
    // regardless.
    FillCodes();
    // With a locked account the file links page is taken away. gAccount is tested before Account()
    // is used.
    if (gAccount.Get() != nullptr && Account().Locked.load()) {
      pcFolderProperties->setTabVisible(pcFolderProperties->indexOf(tsFileLinks), false);
    }
    pcFolderPropertiesChange();
  } catch (...) {
    LogCaught("TfFolderProperties.DoFormShow");
  }
}

// The tab's index becomes the enum's value. The range test keeps out -1, which Qt gives when there
// is no current page.
void TfFolderProperties::pcFolderPropertiesChange() {
  const int index = pcFolderProperties->currentIndex();
  if (index >= 0 && index < 5) controller_->OnTabChanged(static_cast<TTabFolderProperty>(index));
}

// ---- Texts, controls, layout ----

void TfFolderProperties::SetTranslation() {
  const bool description = controller_->ShowType == TPropShowType::psDescription;
  setWindowTitle(QT(kTexts, description ? "Caption" : "CaptionShare"));
  // Item 0 is View and item 1 is Edit in all three boxes; the getters and the members list rely on
  // that order.
  for (QComboBox* box : {CB_Permissions, CB_PermissionsMember, CB_PermissionsMemberNew}) {
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(QT(kTexts, "PermissionsView"));
    box->addItem(QT(kTexts, "PermissionsEdit"));
    box->setCurrentIndex(0);
  }
  // Stays off until the user enters the invitation box, see mInviteMembersEnter.
  CB_PermissionsMemberNew->setEnabled(false);
  builder_->ApplyTexts(Controls());
  // The texts composed of several pieces.
  bGo->setText(QT(kTexts, "go") + " >");
  lAddCode->setText(Q(Format(TranslatedText(kTexts, "addCode"), {kProductName})));
  lPreviewEmbed->setText(QT("TaskHint", "PreView") + "...");
  lPreviewWidget->setText(QT("TaskHint", "PreView") + "...");
  pmDoNotShare->setText(QT(kTexts, "onlyMe") + "|" + QT(kTexts, "onlyMeHint"));
  pmShare->setText(QT(kTexts, "everyOne") + "|" + QT(kTexts, "everyOneHint"));
  {
    const QSignalBlocker quiet(mInviteMembers);
    mInviteMembers->clear();
  }
  mInviteMembersExit();
  builder_->FitTexts(Controls());
  // isHidden reads the label's own flag, so this also works before the window or the page is
  // shown, when isVisible would be false.
  if (!lSubdomainName->isHidden()) PlaceSubdomainInput();
  // Comes last, as texts put in by code are nothing to save.
  SetCloseMode();
}

// Brings the sharing face in line with the menu's choice: first what is visible, then the places
// that depend on other controls, and last the sizes through UpdateLayout.
void TfFolderProperties::SetControls() {
  try {
    lError->hide();
    TS_MoreOptions->move(PanelLinks->pos());
    const int index = MenuIndex();
    LabelAccessHint->setText(
        QT("FolderPropertiesForm", index == 0 ? "PrivateAccess2" : "PublicAccess"));
    // right() is the last pixel inside the button. With the table's places that is 191, so the
    // hint starts at 203 and is 460 - 12 - 203 = 245 wide.
    const int hintLeft = bFolderSharing->geometry().right() + 12;
    const int hintWidth = PanelLinks->width() - kMargin - hintLeft;
    const int hintHeight = LabelAccessHint->heightForWidth(hintWidth);
    // Centred on the button, whose middle is at 33 by the table: a hint 40 high starts at 13.
    LabelAccessHint->setGeometry(hintLeft, bFolderSharing->geometry().center().y() - hintHeight / 2,
                                 hintWidth, hintHeight);
    const bool open = index != 0;
    CB_Permissions->setVisible(index == 1);
    LabelPermissions->setVisible(index == 1);
    LabelMoreOptions->setVisible(index == 1);
    // With index 0 the link to More options is hidden, so an open More options face gives way to
    // the main one.
    if (!open && TS_MoreOptions->isVisible()) LabelBackClick();
    HideMemberEditor();
    lCorvanecom->setText(Q(std::string(".") + build::kServiceDomain));
    if (!lSubdomainName->isHidden()) PlaceSubdomainInput();
    // ShowSubdomain shows either Check or Change, so both can have the same place.
    bChange->setGeometry(bCheck->geometry());
    // With Check at 356, Remove runs from 280 to 352 and leaves a gap of 4.
    bRemove->setGeometry(bCheck->x() - 76, bCheck->y(), 72, bCheck->height());
    // Sends the signal although the page did not change, so its handler in Connect shows the right
    // pair of links.
    emit PC_Embed->currentChanged(PC_Embed->currentIndex());
  } catch (...) {
    LogCaught("TfFolderProperties.SetControls");
  }
  UpdateLayout(MenuIndex());
}

// Works from the inside out: the inner tabs end below their lowest visible part, the More options
// panel below the tabs, the page below its panel, and the button's line below the page. It
// measures by what is visible, so it has to be called after controls are shown or hidden.
void TfFolderProperties::UpdateLayout(int AMenuIndex) {
  try {
    builder_->FitTexts(Controls());
    const bool description = controller_->ShowType == TPropShowType::psDescription;
    // The More options pages end below their lowest visible part.
    int content = 0;
    QWidget* page = PC_MoreOptions->currentWidget();
    if (page == TS_Subdomain) {
      content = eSubdomainName->geometry().bottom();
      // isVisibleTo tells whether the label would show if its page did, so the height is also
      // right while the window is hidden.
      if (lCheckSubdomainResult->isVisibleTo(TS_Subdomain)) {
        content = std::max(content, lCheckSubdomainResult->geometry().bottom());
      }
      if (bRemove->isVisibleTo(TS_Subdomain)) {
        content = std::max(content, bRemove->geometry().bottom());
      }
    } else if (page == TS_Password) {
      content = eConfirmPassword->geometry().bottom();
    } else {
      // The widget's copy link has the same place, so this one serves for both inner pages.
      content = lCopyEmbed->geometry().bottom();
    }
    PC_MoreOptions->resize(PC_MoreOptions->width(),
                           content + 16 + PC_MoreOptions->tabBar()->sizeHint().height());
    TS_MoreOptions->resize(TS_MoreOptions->width(), PC_MoreOptions->geometry().bottom() + 8);

    // The present height stays on the sharing face while no access is chosen, when the index is -1
    // and no branch below applies.
    int pageHeight = pcFolderProperties->height();
    if (description) {
      // By the table the memo ends at 195, which makes the page 207 high, puts the button's line
      // at 215 and the window's height at 255.
      pageHeight = mDescription->geometry().bottom() + kMargin;
    } else if (AMenuIndex == 0) {
      pageHeight = PanelMembers->geometry().bottom() + 4;
    } else if (AMenuIndex == 1) {
      // The members' panel is hidden while More options is open, so the height follows the panel
      // that is in view.
      pageHeight = (TS_MoreOptions->isVisibleTo(tsGeneral) ? TS_MoreOptions : PanelMembers)
                       ->geometry()
                       .bottom() +
                   4;
    }
    pcFolderProperties->setGeometry(0, 0, kWidth, pageHeight);
    const int line = pageHeight + 8;
    bSave->setGeometry(kWidth - kMargin - 110, line, 110, 28);
    // The button starts at 338, so the error gets 314 pixels, from 12 to 326, and keeps one margin
    // before the button.
    lError->setGeometry(kMargin, line, bSave->x() - 2 * kMargin, 28);
    setFixedSize(kWidth, line + 28 + kMargin);
    // A layout change during a load must not leave part of the window outside the overlay.
    if (pProcessing->isVisible()) pProcessing->setGeometry(rect());
  } catch (...) {
    LogCaught("TfFolderProperties.UpdateLayout");
  }
}

// -1 also stands for a menu that is not made yet or already released.
int TfFolderProperties::MenuIndex() const {
  return HintMenu ? HintMenu->ItemIndex() : -1;
}

// The way from data to menu. It goes straight to SetControls and not through
// CB_FolderSharingChange, which would turn the button to Save.
void TfFolderProperties::SyncMenuFromRadios() {
  const int index = rbDoNotShare->isChecked() ? 0 : rbShare->isChecked() ? 1 : -1;
  if (HintMenu) HintMenu->SetItemIndex(index);
  SetControls();
}

// Sets the access from code but as the user would: it goes through CB_FolderSharingChange and so
// counts as an edit. Without the menu it does nothing.
void TfFolderProperties::ChooseAccess(int AIndex) {
  if (!HintMenu) return;
  HintMenu->SetItemIndex(AIndex);
  CB_FolderSharingChange();
}

// The radios are hidden, yet GetDoNotShare reads the choice from them, so the menu's pick has to
// be copied into them.
void TfFolderProperties::CB_FolderSharingChange() {
  const int index = MenuIndex();
  if (index == 0) rbDoNotShare->setChecked(true);
  if (index == 1) rbShare->setChecked(true);
  SetSaveMode();
  SetControls();
}

// ---- Busy state and the Save button ----

void TfFolderProperties::Processing(bool InProcess) {
  try {
    controller_->FInProcess += InProcess ? 1 : -1;
    const bool busy = controller_->FInProcess > 0;
    if (busy != pProcessing->isVisible()) {
      ShowAnimation(busy, this, pProcessing, gaUpdatingHolder, ImageProcessing, firstProcessing_);
      if (busy) {
        gaUpdating->Animate();
      } else {
        gaUpdating->Stop(false);
      }
    }
    firstProcessing_ = false;
    pcFolderProperties->setEnabled(!busy);
    bSave->setEnabled(!busy);
    // Once the last load has ended, the button reads Close.
    if (bSave->isEnabled()) SetCloseMode();
  } catch (...) {
    LogCaught("TfFolderProperties.Processing");
  }
}

// Called wherever the user's input counts as an edit. Tag and caption must change together, since
// IsCloseMode reads the tag and the user the caption.
void TfFolderProperties::SetSaveMode() {
  saveTag_ = kSaveTag;
  bSave->setText(QT("Common", "Save"));
}

void TfFolderProperties::SetCloseMode() {
  saveTag_ = kCloseTag;
  bSave->setText(QT("Common", "Close"));
}

bool TfFolderProperties::IsCloseMode() {
  return saveTag_ == kCloseTag;
}

// The button goes off first, so a second click cannot start the same work again. Whether the click
// saves or closes is left to the controller, which may have let go of the form by the time it
// returns; hence the test of Form.
void TfFolderProperties::bSaveClick() {
  bSave->setEnabled(false);
  controller_->bSaveClick();
  // A save that stopped at a message (or started nothing) leaves the
  // button usable at once.
  if (controller_->Form != nullptr && controller_->FInProcess <= 0) bSave->setEnabled(true);
}

// An empty text hides the line.
void TfFolderProperties::ShowError(const std::string& Value) {
  lError->setText(Q(Value));
  lError->setVisible(!Value.empty());
}

// ---- Properties display ----

void TfFolderProperties::FillFolderProperties() {
  try {
    const TFolderProperties* p = controller_->SFProperties.get();
    if (p == nullptr) return;
    const QSignalBlocker quietPassword(ePassword);
    const QSignalBlocker quietConfirm(eConfirmPassword);
    if (p->passwordProtected || !p->Password.empty()) {
      cbAddPassword->setChecked(true);
      // For a protected folder both fields get the filler, and randomPass marks it as not typed by
      // the user. GetPassword then returns an empty text instead of the filler.
      randomPass = p->passwordProtected;
      const QString shown = p->passwordProtected ? QString(kPasswordFiller) : Q(p->Password);
      ePassword->setText(shown);
      eConfirmPassword->setText(shown);
    } else {
      cbAddPassword->setChecked(false);
    }
    cbAddPasswordClick();
    SetCloseMode();
    // Without an item the link and the name are empty, and the codes are still made from them.
    const std::string link = controller_->MyItem ? controller_->MyItem->downloadLink : "";
    const std::string name = controller_->MyItem ? controller_->MyItem->name : "";
    eSharingLink->setText(Q(link));
    // The link stands in an attribute and the name in the element's text, where a quote or an
    // angle bracket could break the tag, hence EscapeHtml for both.
    eHTMLCode->setText(
        Q("<a href=\"" + EscapeHtml(link) + "\" target=_blank>" + EscapeHtml(name) + "</a>"));
    eForumsCode->setText(Q("[URL=" + link + "]" + name + "[/URL]"));
    FillCodes();
    ShowSubdomain(p->SubDomain);
    // Mode 1 is shared and mode 0 is not; checking one radio clears the other.
    rbShare->setChecked(p->ShareMode == 1);
    rbDoNotShare->setChecked(p->ShareMode == 0);
    if (p->ShareMode != 0 && p->ShareMode != 1) {
      // Neither: the radios of a group cannot all be cleared by setChecked.
      rbShare->setAutoExclusive(false);
      rbDoNotShare->setAutoExclusive(false);
      rbShare->setChecked(false);
      rbDoNotShare->setChecked(false);
      rbShare->setAutoExclusive(true);
      rbDoNotShare->setAutoExclusive(true);
    }
    // Index 1 is Edit; an access other than 1 is shown as View.
    CB_Permissions->setCurrentIndex(p->Access == 1 ? 1 : 0);
    lvMembersList->setVisible(true);
    SyncMenuFromRadios();
  } catch (...) {
    LogCaught("TfFolderProperties.FillFolderProperties");
  }
}

// Switches one row between two faces: a stored name with Change and Remove, or an empty input with
// its caption, suffix and Check. It measures from bRemove and bCheck, and bRemove gets its place
// in SetControls, which must have run before.
void TfFolderProperties::ShowSubdomain(const std::string& S) {
  const std::string suffix = std::string(".") + build::kServiceDomain;
  const bool stored = !S.empty();
  if (stored) {
    // Taking off the scheme or the suffix changes a text that has one of them, which marks it as
    // full, and it is shown as it is. A bare "team" is changed by neither and gets the scheme
    // before it and the suffix after it.
    const bool full = TMyProc::NoHTTPPrefix(S) != S || TMyProc::NoDomain(S, suffix) != S;
    eSubdomainName->setText(Q(full ? S : "http://" + S + suffix));
    // With Remove at 280 the field is 268 wide and ends at 276, a gap of 4 before the button.
    eSubdomainName->setGeometry(8, 8, bRemove->x() - 12, 24);
  } else {
    eSubdomainName->setText(QString());
    PlaceSubdomainInput();
  }
  lSubdomainName->setVisible(!stored);
  lCorvanecom->setVisible(!stored);
  bCheck->setVisible(!stored);
  bChange->setVisible(stored);
  bRemove->setVisible(stored);
  UpdateLayout(MenuIndex());
}

void TfFolderProperties::PlaceSubdomainInput() {
  // The caption (a column of its own, fitted with the texts) and the suffix
  // keep their room; the input gives it up.
  const int suffix = RoomyTextWidth(lCorvanecom, lCorvanecom->text());
  // With a suffix 84 wide and Check at 356 the suffix starts at 272. A caption whose last pixel is
  // 117 lets the input start at 120, and 272 - 2 - 120 leaves it 150.
  lCorvanecom->setGeometry(bCheck->x() - suffix, lCorvanecom->y(), suffix, lCorvanecom->height());
  const int left = lSubdomainName->geometry().right() + 3;
  eSubdomainName->setGeometry(left, 8, lCorvanecom->x() - 2 - left, 24);
}

// Opens the stored name for editing. The controls are switched here and not through ShowSubdomain,
// which would empty the field.
void TfFolderProperties::bChangeClick() {
  bChange->hide();
  bRemove->hide();
  PlaceSubdomainInput();
  lSubdomainName->show();
  lCorvanecom->show();
  bCheck->show();
  UpdateLayout(MenuIndex());
  SetSaveMode();
}

// Nothing is sent to the service here: the field is emptied, the button turns to Save, and the
// message is about saving the changes.
void TfFolderProperties::bRemoveClick() {
  ShowSubdomain("");
  SetSaveMode();
  TMyProc::MessageBox(TranslatedText("Infos", "SaveChanges"),
                      TranslatedText("Captions", "SaveChanges"), mtInformation, {mbOK});
}

// Swaps the links and the members for the More options panel, which SetControls has laid at the
// links' place. The layout comes last, because it measures by visibility.
void TfFolderProperties::LabelMoreOptionsClick() {
  PanelMembers->hide();
  PanelLinks->hide();
  TS_MoreOptions->show();
  UpdateLayout(MenuIndex());
}

// SetControls calls this too, when the access goes to index 0 while More options is open.
void TfFolderProperties::LabelBackClick() {
  TS_MoreOptions->hide();
  PanelMembers->show();
  PanelLinks->show();
  UpdateLayout(MenuIndex());
}

// Turns the button to Save even when called from code, so FillFolderProperties sets Close after
// it.
void TfFolderProperties::cbAddPasswordClick() {
  const bool on = cbAddPassword->isChecked();
  for (QWidget* part :
       std::initializer_list<QWidget*>{lPassword, ePassword, lConfirmPassword, eConfirmPassword}) {
    part->setEnabled(on);
  }
  SetSaveMode();
}

// The first press in either field clears the filler from both, since a mix of filler and typed
// characters would be no password anyone chose. From then on GetPassword returns what the field
// holds.
void TfFolderProperties::ePasswordClick() {
  if (!randomPass) return;
  const QSignalBlocker quietPassword(ePassword);
  const QSignalBlocker quietConfirm(eConfirmPassword);
  ePassword->clear();
  eConfirmPassword->clear();
  randomPass = false;
}

// The old code stays while one of the fields does not read as a number, for example when it is
// empty during typing.
void TfFolderProperties::eHeightChange() {
  bool wide = false, high = false;
  const int width = eWidth->text().toInt(&wide);
  const int height = eHeight->text().toInt(&high);
  if (wide && high) mWidget->setPlainText(Q(controller_->GetWidgetCode(width, height)));
}

// The link may come only with the properties (an item that had none is
// refreshed first), so the codes are made again whenever the link is shown.
void TfFolderProperties::FillCodes() {
  mEmbedFolder->setPlainText(Q(controller_->GetEmbedCode()));
  eHeightChange();
}

// Copies the text, then selects it, so the user sees what was taken. A control that is neither a
// line edit nor a memo is left alone.
void TfFolderProperties::CopyTextOf(QWidget* AControl) {
  if (auto* edit = qobject_cast<QLineEdit*>(AControl)) {
    TMyProc::CopyToClipboard(S(edit->text()));
    edit->setFocus();
    edit->selectAll();
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(AControl)) {
    TMyProc::CopyToClipboard(S(memo->toPlainText()));
    memo->setFocus();
    memo->selectAll();
  }
}

// ---- The interface's getters and setters ----

void TfFolderProperties::HideFolderNameEdit() {
  eFolderName->hide();
}

// Ends a rename that CommitRename gave to the controller: success takes the typed name into the
// label, failure puts the old name back into the field. The lines after the try run in either case
// and after an exception too; without them the field would stay open and Esc and Enter would not
// reach the window.
void TfFolderProperties::FinishRename(bool ASuccess) {
  try {
    if (ASuccess) {
      lFolderName->setText(eFolderName->text());
      lFolderName->adjustSize();
      bFolderName->move(lFolderName->geometry().right() + 6, lFolderName->y() - 1);
    } else {
      eFolderName->setText(lFolderName->text());
    }
  } catch (...) {
    LogCaught("TfFolderProperties.FinishRename");
  }
  renaming_ = false;
  eFolderName->hide();
  lFolderName->show();
  bFolderName->show();
  keyPreview_ = true;
}

// With no name there is nothing to check, so a result left from an earlier check is taken away.
std::string TfFolderProperties::GetSubdomainToCheck() {
  const std::string name = TMyProc::Trim(S(eSubdomainName->text()));
  if (name.empty() && lCheckSubdomainResult->isVisible()) {
    lCheckSubdomainResult->hide();
    UpdateLayout(MenuIndex());
  }
  return name;
}

// The prompt stands in the box as ordinary text and is told from real input by comparing. It must
// be the same text that mInviteMembersExit hands to TextFieldLeave.
bool TfFolderProperties::HasInviteEmails() {
  return S(mInviteMembers->toPlainText()) != TranslatedText("FolderPropertiesForm", "enterEmail");
}

// Returns the box as it is, prompt included, so ask HasInviteEmails first.
std::string TfFolderProperties::GetInviteEmails() {
  return S(mInviteMembers->toPlainText());
}

// Gives the example when the user left the message alone, because that too is ordinary text in the
// box.
std::string TfFolderProperties::GetCustomMessage() {
  return S(mCustomizeMessage->toPlainText());
}

bool TfFolderProperties::GetNewMembersCanEdit() {
  return CB_PermissionsMemberNew->currentIndex() == 1;
}

// 255 code points pass and 256 do not. OnDescriptionEdited cuts what is typed, but a text from
// SetDescriptionText has not gone through that cut, so the test is still needed. On failure the
// page comes up with the focus in the memo.
bool TfFolderProperties::IsDescriptionValid() {
  if (CodePoints(mDescription->toPlainText()) <= kMaxDescription) return true;
  pcFolderProperties->setCurrentWidget(tsDescription);
  mDescription->setFocus();
  return false;
}

std::string TfFolderProperties::GetDescriptionText() {
  return TMyProc::Trim(S(mDescription->toPlainText()));
}

// The blocker keeps OnDescriptionEdited out: a text set from code is no edit and is not cut.
void TfFolderProperties::SetDescriptionText(const std::string& Value) {
  const QSignalBlocker quiet(mDescription);
  mDescription->setPlainText(Q(Value));
}

bool TfFolderProperties::GetMakeDefault() {
  return cbMakeDefault->isChecked();
}

bool TfFolderProperties::GetApplyToAllFolders() {
  return cbApplyToAllFolders->isChecked();
}

bool TfFolderProperties::GetDoNotShare() {
  return rbDoNotShare->isChecked();
}

bool TfFolderProperties::GetAddPassword() {
  return cbAddPassword->isChecked();
}

// Also writes the check box's state into the properties. An empty result can mean that no password
// is wanted or that the stored one was left alone; GetAddPassword tells the two apart.
std::string TfFolderProperties::GetPassword() {
  if (controller_->SFProperties) {
    controller_->SFProperties->passwordProtected = cbAddPassword->isChecked();
  }
  if (!cbAddPassword->isChecked() || randomPass) return "";
  return S(ePassword->text());
}

// On a mismatch the focus goes to the second field, ready for typing it again. The filler is the
// same in both fields and passes.
bool TfFolderProperties::PasswordsMatch() {
  if (ePassword->text() == eConfirmPassword->text()) return true;
  eConfirmPassword->setFocus();
  return false;
}

// An empty Value means that the name is available, shown in green; another text is shown as it is,
// in red.
void TfFolderProperties::ShowSubdomainCheckResult(const std::string& Value) {
  QPalette palette = lCheckSubdomainResult->palette();
  palette.setColor(QPalette::WindowText, Value.empty() ? QColor(0x00, 0x80, 0x00) : Qt::red);
  lCheckSubdomainResult->setPalette(palette);
  lCheckSubdomainResult->setText(Value.empty() ? QT("FolderPropertiesForm", "available")
                                               : Q(Value));
  lCheckSubdomainResult->show();
  UpdateLayout(MenuIndex());
}

std::string TfFolderProperties::GetSubdomainName() {
  return TMyProc::Trim(S(eSubdomainName->text()));
}

void TfFolderProperties::SetFolderName(const std::string& Value) {
  lFolderName->setText(Q(Value));
  lFolderName->adjustSize();
  // The label may be 460 - 56 - 48 = 356 wide; the 48 hold the gap of 6 and the rename button of
  // 26. Set after adjustSize, the limit cuts a longer label at once.
  lFolderName->setMaximumWidth(kWidth - lFolderName->x() - 48);
  eFolderName->setText(Q(Value));
  bFolderName->move(lFolderName->geometry().right() + 6, lFolderName->y() - 1);
}

// Null properties leave the present icon.
void TfFolderProperties::SetImageIcon(const TFolderProperties* AProperties) {
  try {
    if (AProperties == nullptr) return;
    ImageIcon->setPixmap(
        QPixmap::fromImage(FolderIconPicture(AProperties->ShareMode == 1, ImageIcon->width())));
  } catch (...) {
    LogCaught("TfFolderProperties.SetImageIcon");
  }
}

int TfFolderProperties::GetPermissionIndex() {
  return CB_Permissions->currentIndex();
}

std::string TfFolderProperties::GetSharingLink() {
  return S(eSharingLink->text());
}

// Shows one of two lists that the controller already holds, so switching between the radios needs
// no new load here.
void TfFolderProperties::FillIMGCodes(bool AUseCodeV1) {
  lvIMGCode->clear();
  for (const std::string& code : AUseCodeV1 ? controller_->IMGCode : controller_->IMGCode2) {
    lvIMGCode->addItem(Q(code));
  }
}

void TfFolderProperties::FillFileLinks() {
  lvPlainLinks->clear();
  lvHTMLTags->clear();
  for (const std::string& link : controller_->PlainLinks) lvPlainLinks->addItem(Q(link));
  for (const std::string& code : controller_->HTMLTags) lvHTMLTags->addItem(Q(code));
  // The image codes follow the radio that is checked, so a refill keeps the kind of code the user
  // chose.
  FillIMGCodes(rbIMGCode->isChecked());
}

// ---- Members list ----

void TfFolderProperties::DoFillInvites(std::unique_ptr<TInvitedMemberList> AList) {
  try {
    lvMembersList->setUpdatesEnabled(false);
    // The editor remembers its row by number, which means nothing after clear().
    HideMemberEditor();
    lvMembersList->clear();
    rowMembers_.clear();
    TFolderProperties* p = controller_->SFProperties.get();
    if (AList) {
      auto* owner = new QTreeWidgetItem(lvMembersList);
      owner->setText(0, Q(gAccount.Get() ? Account().Login() : std::string()));
      owner->setText(1, QT("FolderPropertiesForm", "owner"));
      rowMembers_.emplace_back();
      if (p) p->HasInvites = !AList->empty();
      // The names stand in the order of the status values. GetInvitedMemberList has the same table
      // to turn a row's text back into the status, so the two must stay alike.
      static const char* const kStates[] = {"waiting", "accepted", "uninvited", "pending"};
      for (const RInvitedMember& member : *AList) {
        auto* row = new QTreeWidgetItem(lvMembersList);
        row->setData(0, kMemberRole, true);
        row->setText(0, Q(member.email));
        const int state = static_cast<int>(member.status);
        // A status outside 0 to 3 has no name here and gets a space.
        row->setText(
            1, state >= 0 && state < 4 ? QT("FolderPropertiesForm", kStates[state]) : QString(" "));
        // The row keeps the right as text; the drop-down and GetInvitedMemberList find out what it
        // is by comparing it with a box's Edit text.
        row->setText(2, CB_Permissions->itemText(member.Access == 1 ? 1 : 0));
        row->setText(3, " ");
        row->setIcon(3, ilFolderProperties->Icon(0));
        rowMembers_.push_back(member);
      }
    } else if (p) {
      p->HasInvites = false;
    }
    // The Part's widths stay where the texts fit in them.
    FitListColumns(lvMembersList, 0);
  } catch (...) {
    LogCaught("TfFolderProperties.DoFillInvites");
  }
  lvMembersList->setUpdatesEnabled(true);
}

// Adds up the widths of the columns before n. With the starting widths column 2 begins at 253 and
// column 3 at 353.
int TfFolderProperties::ColumnLeft(int n) const {
  int left = 0;
  try {
    for (int i = 0; i < n; ++i) left += lvMembersList->columnWidth(i);
  } catch (...) {
    LogCaught("TfFolderProperties.ColumnLeft");
  }
  return left;
}

// The column edges count from the start of the content, so the scroll position is added to the
// point. The edges themselves belong to no zone: with the starting widths the right covers 254 to
// 352 and the icon 354 to 368.
TfFolderProperties::TMemberZone TfFolderProperties::MemberZoneAt(const QPoint& APoint) const {
  const int x = APoint.x() + lvMembersList->horizontalScrollBar()->value();
  if (x > ColumnLeft(2) && x < ColumnLeft(3)) return TMemberZone::mzRight;
  if (x > ColumnLeft(3) && x < ColumnLeft(3) + kRemoveZone) return TMemberZone::mzRemove;
  return TMemberZone::mzNone;
}

// The role is asked as well as the zone, so the owner's row, which has neither a right nor an
// icon, keeps the arrow.
void TfFolderProperties::lvMembersListMouseMove(const QPoint& APoint) {
  const QTreeWidgetItem* row = lvMembersList->itemAt(APoint);
  const bool member = row != nullptr && row->data(0, kMemberRole).toBool();
  const TMemberZone zone = MemberZoneAt(APoint);
  const bool hand = member && (zone == TMemberZone::mzRight || zone == TMemberZone::mzRemove);
  lvMembersList->viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TfFolderProperties::lvMembersListMouseDown(const QPoint& APoint) {
  try {
    QTreeWidgetItem* row = lvMembersList->itemAt(APoint);
    if (row == nullptr || !row->data(0, kMemberRole).toBool()) return;
    const int index = lvMembersList->indexOfTopLevelItem(row);
    switch (MemberZoneAt(APoint)) {
      case TMemberZone::mzRight: {
        // Tells CB_PermissionsMemberChange which row to write to. Presetting the box below does
        // not come back as a change, because setCurrentIndex does not send activated.
        memberEditorRow_ = index;
        CB_PermissionsMember->setCurrentIndex(
            SameText(S(row->text(2)), S(CB_Permissions->itemText(1))) ? 1 : 0);
        const QRect cell = lvMembersList->visualItemRect(row);
        CB_PermissionsMember->setGeometry(ColumnLeft(2), cell.y(), lvMembersList->columnWidth(2),
                                          std::max(cell.height(), 22));
        CB_PermissionsMember->show();
        CB_PermissionsMember->setFocus();
        CB_PermissionsMember->showPopup();
        return;
      }
      // Takes back the invitation of this one address. The busy count goes up before the call, so
      // the end of the work has to bring the matching Processing(false).
      case TMemberZone::mzRemove:
        controller_->AEMails = {S(row->text(0))};
        Processing(true);
        controller_->UnInvite();
        return;
      case TMemberZone::mzNone:
        return;
    }
  } catch (...) {
    LogCaught("TfFolderProperties.lvMembersListMouseDown");
  }
}

// Runs on the user's pick in the drop-down: the new right goes into the row as text, and
// InvitesAccessChanged marks it for the controller. A row number below 0 means that no cell is
// being edited.
void TfFolderProperties::CB_PermissionsMemberChange() {
  if (memberEditorRow_ >= 0) {
    QTreeWidgetItem* row = lvMembersList->topLevelItem(memberEditorRow_);
    if (row != nullptr && row->data(0, kMemberRole).toBool()) {
      row->setText(2, CB_PermissionsMember->currentText());
      controller_->InvitesAccessChanged = true;
      SetSaveMode();
    }
    memberEditorRow_ = -1;
  }
  HideMemberEditor();
}

// The row number is dropped together with the box, or a later pick could go to a row that is no
// longer the same member's.
void TfFolderProperties::HideMemberEditor() {
  CB_PermissionsMember->hide();
  memberEditorRow_ = -1;
}

// Turns the rows back into records and appends them to AList, which it does not clear. The owner's
// row and rows without an address are left out.
void TfFolderProperties::GetInvitedMemberList(TInvitedMemberList& AList) {
  try {
    static const char* const kStates[] = {"waiting", "accepted", "uninvited", "pending"};
    for (int i = 0; i < lvMembersList->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = lvMembersList->topLevelItem(i);
      if (!row->data(0, kMemberRole).toBool()) continue;
      RInvitedMember member;
      // Starting from the record the row was made of keeps the fields that the list does not show;
      // the address, the right and the status are then taken from the row.
      if (i < static_cast<int>(rowMembers_.size()) && rowMembers_[i]) member = *rowMembers_[i];
      member.email = S(row->text(0));
      if (member.email.empty()) continue;
      member.Access = SameText(S(row->text(2)), S(CB_PermissionsMemberNew->itemText(1))) ? 1 : 0;
      // A text that matches none of the names leaves the status of the record.
      for (int s = 0; s < 4; ++s) {
        if (S(row->text(1)) == TranslatedText("FolderPropertiesForm", kStates[s])) {
          member.status = static_cast<eSharedEntityInviteStatus>(s);
        }
      }
      AList.push_back(member);
    }
  } catch (...) {
    LogCaught("TfFolderProperties.GetInvitedMemberList");
  }
}

// ---- Invitation boxes ----

void TfFolderProperties::mInviteMembersEnter() {
  TextFieldEnter(mInviteMembers, TranslatedText("FolderPropertiesForm", "enterEmail"));
  if (mInviteMembers->toPlainText().isEmpty()) CB_PermissionsMemberNew->setEnabled(true);
  SetSaveMode();
}

// Leaves the button alone, because SetTranslation calls this as well; the event filter sets Save
// itself when the focus leaves.
void TfFolderProperties::mInviteMembersExit() {
  // Asked before TextFieldLeave, since a prompt put in there would make the box look filled.
  const bool empty = TMyProc::Trim(S(mInviteMembers->toPlainText())).empty();
  TextFieldLeave(mInviteMembers, TranslatedText("FolderPropertiesForm", "enterEmail"));
  if (empty) CB_PermissionsMemberNew->setEnabled(false);
}

// Clears the box just while it still holds the example, so the user's own message stays. Without
// an item there is no folder name to make the example from, and nothing is done.
void TfFolderProperties::mCustomizeMessageEnter() {
  if (!controller_->MyItem) return;
  if (SameText(S(mCustomizeMessage->toPlainText()), CustomMessageExample())) {
    mCustomizeMessage->clear();
    SetSaveMode();
  }
}

// A box left empty or with nothing but spaces gets the example again.
void TfFolderProperties::mCustomizeMessageExit() {
  if (!controller_->MyItem) return;
  if (TMyProc::Trim(S(mCustomizeMessage->toPlainText())).empty()) SetCustomMessageExample();
}

// The example names the folder, as the file's sharing message names the file.
std::string TfFolderProperties::CustomMessageExample() const {
  // The controller or its item may be missing; the example then has an empty name.
  const TMyItem* item = controller_ ? controller_->MyItem.get() : nullptr;
  return Format(TranslatedText("FolderPropertiesForm", "customizeMessageExample"),
                {item != nullptr ? item->name : std::string()});
}

void TfFolderProperties::SetCustomMessageExample() {
  mCustomizeMessage->setPlainText(Q(CustomMessageExample()));
}

// ---- Description page ----

void TfFolderProperties::OnDescriptionEdited() {
  const QString text = mDescription->toPlainText();
  // The cut is made in code points: of 256 the first 255 stay, and a character made of two QChars
  // is not split.
  if (CodePoints(text) > kMaxDescription) {
    const QList<uint> points = text.toUcs4().mid(0, kMaxDescription);
    // setPlainText sends textChanged and would call this method again. It also puts the cursor at
    // the start, hence the move to the end.
    const QSignalBlocker quiet(mDescription);
    mDescription->setPlainText(
        QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size()));
    mDescription->moveCursor(QTextCursor::End);
  }
  SetSaveMode();
}

// keyPreview_ is off during the rename, so Enter and Esc end the rename in the event filter
// instead of saving or closing the window.
void TfFolderProperties::bFolderNameClick() {
  keyPreview_ = false;
  renaming_ = true;
  lFolderName->hide();
  bFolderName->hide();
  eFolderName->show();
  eFolderName->selectAll();
  eFolderName->setFocus();
}

// renaming_ is cleared before the call, so a loss of focus while the controller works does not
// cancel the rename. The field stays open until FinishRename.
void TfFolderProperties::CommitRename() {
  if (!renaming_) return;
  renaming_ = false;
  controller_->TryRenameFolder(S(eFolderName->text()));
}

// The flag is cleared before the field is hidden: hiding takes the focus away, and the event
// filter would call this again.
void TfFolderProperties::CancelRename() {
  if (!renaming_) return;
  renaming_ = false;
  eFolderName->hide();
  lFolderName->show();
  bFolderName->show();
  keyPreview_ = true;
}

// ---- Language ----

void TfFolderProperties::OnChangeLang() {
  try {
    SetTranslation();
    if (HintMenu) HintMenu->ProcCaptions();
  } catch (...) {
    LogCaught("TfFolderProperties.OnChangeLang");
  }
}

// ---- Events of the controls ----

bool TfFolderProperties::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plain =
        (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
        Qt::NoModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // With Shift, Ctrl or Alt held, Enter and Esc do not end the rename and are passed on.
    if (watched == eFolderName && renaming_ && plain) {
      if (enter) {
        CommitRename();
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        CancelRename();
        return true;
      }
    }
    // Esc takes away just the drop-down; without this branch it would go on to close the window.
    if (watched == CB_PermissionsMember && key->key() == Qt::Key_Escape && plain) {
      HideMemberEditor();
      return true;
    }
    if (keyPreview_ && key->key() == Qt::Key_Escape) {
      close();
      return true;
    }
    // Holds for the memos too, where Enter therefore makes no new line. With the button off the
    // key is still swallowed.
    if (keyPreview_ && enter) {
      if (bSave->isEnabled()) bSaveClick();
      return true;
    }
  } else if (type == QEvent::FocusIn) {
    if (watched == mInviteMembers) mInviteMembersEnter();
    if (watched == mCustomizeMessage) mCustomizeMessageEnter();
  } else if (type == QEvent::FocusOut) {
    if (watched == mInviteMembers) {
      mInviteMembersExit();
      SetSaveMode();
    }
    if (watched == mCustomizeMessage) mCustomizeMessageExit();
    // The spaces go when the field is left, so the user sees the same name that GetSubdomainName
    // returns.
    if (watched == eSubdomainName) eSubdomainName->setText(eSubdomainName->text().trimmed());
    if (watched == eFolderName && renaming_ && eFolderName->isVisible()) {
      // Qt has already moved the focus when this event comes, so focusWidget() is the control that
      // gets it. Going to the Save button keeps the new name; going elsewhere drops it.
      const QWidget* next = QApplication::focusWidget();
      if (next == bSave && bSave->isVisible()) {
        CommitRename();
      } else {
        CancelRename();
      }
    }
    // The box also loses the focus when its own list opens, and hiding it then would take the list
    // away.
    if (watched == CB_PermissionsMember && !CB_PermissionsMember->view()->isVisible()) {
      HideMemberEditor();
    }
  } else if (type == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if ((watched == ePassword || watched == eConfirmPassword)) ePasswordClick();
    // An item view gets its mouse events through its viewport, so that is the widget to compare
    // with, and the point is already in its coordinates.
    if (watched == lvMembersList->viewport() && mouse->button() == Qt::LeftButton) {
      lvMembersListMouseDown(mouse->position().toPoint());
    }
  } else if (type == QEvent::MouseMove) {
    if (watched == lvMembersList->viewport()) {
      lvMembersListMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
  } else if (type == QEvent::MouseButtonRelease) {
    // The link labels are served here, by the release of a mouse button over them, and not in
    // Connect.
    if (watched == LabelMoreOptions) LabelMoreOptionsClick();
    if (watched == LabelBack) LabelBackClick();
    if (watched == lCopyEmbed) CopyTextOf(mEmbedFolder);
    if (watched == lCopyWidget) CopyTextOf(mWidget);
    if (watched == lCopyHTMLCode) CopyTextOf(eHTMLCode);
    if (watched == lCopyForumsCode) CopyTextOf(eForumsCode);
    if (watched == lPreviewEmbed) controller_->PreviewEmbedFolder();
    if (watched == lPreviewWidget) controller_->PreviewWidget();
    if (watched == mEmbedFolder->viewport()) mEmbedFolder->selectAll();
    if (watched == mWidget->viewport()) mWidget->selectAll();
    if (watched == lYouShouldShare) pcFolderProperties->setCurrentWidget(tsGeneral);
  }
  return TSyncForm::eventFilter(watched, event);
}

// The caller receives the controller and not the window. Make is given a copy of the pointer,
// because the controller itself is moved out in the return.
void RegisterFolderPropertiesForm() {
  BindWindow<IFolderShareController, TFolderShareController>(
      kFolderPropertiesWindow, [](std::shared_ptr<TFolderShareController> controller) {
        TSyncForm::Make<TfFolderProperties>(controller);
        return std::shared_ptr<IFolderShareController>(std::move(controller));
      });
}

}  // namespace vexil
