// The form's design: every control of the main window under its name, at
// its place and with its design text; the texts the user reads come later
// from the text table (SetTranslation).
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/controls/AnimatedImage.h"
#include "app/controls/BalloonHint.h"
#include "app/controls/CollapseMan.h"
#include "app/controls/CollapseWidget.h"
#include "app/controls/GaugeEx.h"
#include "app/controls/Image.h"
#include "app/controls/ImageList.h"
#include "app/controls/OneShotTimer.h"
#include "app/controls/PNGButton.h"
#include "app/controls/PageControlEx.h"
#include "app/controls/UpDown.h"
#include "app/controls/WebLabel.h"
#include "app/controls/WinSevenConnect.h"
#include "app/forms/DataModule.h"
#include "app/forms/QtFonts.h"
#include "app/mainwindow/Main.h"
#include "app/mainwindow/MainDesign.h"
#include "app/mainwindow/MainFormEvents.h"
#include "app/mainwindow/MainFormHelpers.h"
#include "app/mainwindow/MainPictures.h"

namespace vexil {
namespace {

namespace pictures = MainPictures;
using main_form::SetLooks;
using main_form::StackLines;

// Makes a control of the window under its design name at its place; a size
// of 0 keeps the control's own.
template <class T>
T* Place(QWidget* parent, const char* name, int left, int top, int width = 0, int height = 0) {
  // The parent owns the control and deletes it, so the raw pointers kept in the form's fields are
  // not freed by hand. The place is counted from the parent's top left corner.
  T* control = new T(parent);
  control->setObjectName(name);
  control->move(left, top);
  // Both sizes must be positive: a width given without a height is ignored.
  if (width > 0 && height > 0) control->resize(width, height);
  return control;
}

// A label that takes the size of its text.
QLabel* Label(QWidget* parent, const char* name, int left, int top, const char* text) {
  auto* label = Place<QLabel>(parent, name, left, top);
  // Plain text keeps a name or path with characters like "<" from being read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  // Has to follow the text and the font. Whoever changes either of them later must size the label
  // again.
  label->adjustSize();
  return label;
}

TsWebLabel* WebLabel(QWidget* parent, const char* name, int left, int top, const char* text) {
  auto* label = Place<TsWebLabel>(parent, name, left, top);
  label->setText(text);
  label->adjustSize();
  return label;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, int left, int top, const char* text) {
  auto* box = Place<QCheckBox>(parent, name, left, top);
  box->setText(text);
  box->adjustSize();
  return box;
}

// The width is the caller's, while the height is the same for each edit of the design.
QLineEdit* Edit(QWidget* parent, const char* name, int left, int top, int width) {
  return Place<QLineEdit>(parent, name, left, top, width, kMainDesign.editHeight);
}

// The size is fixed by the design and does not follow the text, so a longer caption does not widen
// the button.
QPushButton* Button(QWidget* parent, const char* name, int left, int top, const char* text) {
  auto* button = Place<QPushButton>(parent, name, left, top, kMainDesign.buttonWidth,
                                    kMainDesign.buttonHeight);
  button->setText(text);
  return button;
}

// Takes the size of the picture and starts at the parent's corner. An empty picture measures 0,
// and Place then leaves the control at its own size.
TImage* Picture(QWidget* parent, const char* name, const QImage& picture) {
  auto* image = Place<TImage>(parent, name, 0, 0, picture.width(), picture.height());
  image->SetPicture(picture);
  return image;
}

// An up-down for the edit: range, step and start as the design has them.
TUpDown* UpDown(QWidget* parent, const char* name, QLineEdit* edit, int min, int max, int step,
                int start) {
  // Stands flush against the edit's right side and takes its height, so the edit needs its final
  // place and size before this call. An edit at 200 that is 64 wide puts the up-down at 264.
  auto* upDown = Place<TUpDown>(parent, name, edit->x() + edit->width(), edit->y(),
                                kMainDesign.upDownWidth, edit->height());
  upDown->SetRange(min, max);
  upDown->SetIncrement(step);
  upDown->SetAssociate(edit);
  // The position comes last, when the range, the step and the edit that shows the value are set.
  upDown->SetPosition(start);
  return upDown;
}

// The number is kept as a dynamic property, so whoever reads it must ask for the same name, "Tag".
void SetTag(QObject* control, int tag) {
  control->setProperty("Tag", tag);
}

void Bold(QWidget* control) {
  // Works on a copy of the control's font, so the family and size stay as they were and the weight
  // alone changes.
  QFont font = control->font();
  font.setBold(true);
  control->setFont(font);
}

QFrame* GroupFrame(QWidget* parent, const char* name, int top, int height) {
  auto* frame = Place<QFrame>(parent, name, 0, top, kMainDesign.pageWidth, height);
  frame->setFrameShape(QFrame::StyledPanel);
  // The frame paints its own background, so what lies under it on the page does not show through.
  frame->setAutoFillBackground(true);
  return frame;
}

}  // namespace

// Builds the whole window once, from the outside in. The order matters: the font and the form
// builder come before the controls that need them, the page widgets before the methods that fill
// them, and the Account page before the bottom panel, which hands its frames to gaUnlinkLoad. The
// collapse managers are not made here but in MakeCollapseManagers.
void TfMain::MakeControls() {
  // The children inherit this font and the labels size themselves to their text, so it has to be
  // set before the first of them is made.
  setFont(ToQFont(WindowFonts()->textFont()));
  builder_ = std::make_unique<TFormBuilder>(this);
  MakeLeftColumn();
  // Takes the width that the left column leaves and ends 5 pixels above the bottom panel.
  PanelBack = Place<QWidget>(this, "PanelBack", kMainDesign.columnWidth, 0,
                             kWidth - kMainDesign.columnWidth, kMainDesign.bottomTop - 5);
  gSpace = Place<TsGaugeEx>(PanelBack, "gSpace", 9, 18, kMainDesign.gaugeWidth, 18);
  // The gauge counts in percent and stays hidden here, like the history link beside it.
  gSpace->setRange(0, 100);
  gSpace->hide();
  // The gauge starts at 9, so the link begins 13 pixels after the gauge's right edge.
  lHistory = WebLabel(PanelBack, "lHistory", kMainDesign.gaugeWidth + 22, 20, "History");
  lHistory->hide();
  // Fills PanelBack from pagesTop to its bottom and leaves 6 pixels free at the right.
  pcMain =
      Place<TsPageControlEx>(PanelBack, "pcMain", 0, kMainDesign.pagesTop, PanelBack->width() - 6,
                             PanelBack->height() - kMainDesign.pagesTop);
  pcMain->setDocumentMode(true);
  // The order of the pages is fixed here. The two arrays run in parallel, and MakeLeftColumn lists
  // its page buttons in the same order, so a new or moved page has to be changed in both methods.
  const char* sheets[kPageCount] = {"tsAccount", "tsGeneral", "tsBandwidth",
                                    "tsProxy",   "tsAbout",   "tsMobile"};
  // Addresses of the form's fields, so that the loop can store each new page in its own field.
  QWidget** pages[kPageCount] = {&tsAccount, &tsGeneral, &tsBandwidth,
                                 &tsProxy,   &tsAbout,   &tsMobile};
  for (int i = 0; i < kPageCount; ++i) {
    *pages[i] = new QWidget;
    (*pages[i])->setObjectName(sheets[i]);
    // The page is made without a parent, and the page control takes it over here. The sheet name
    // serves as the tab's text, which SetShowTabs(false) keeps out of sight after the loop.
    pcMain->addTab(*pages[i], sheets[i]);
    // The page has its size before it is first shown: the captions that
    // fit themselves to it read it.
    (*pages[i])->resize(pcMain->size());
  }
  pcMain->SetShowTabs(false);
  // Each of these methods puts its controls on the page widget made in the loop above, so none can
  // run earlier.
  MakeAccountPage();
  MakeGeneralPage();
  MakeBandwidthPage();
  MakeProxyPage();
  MakeAboutPage();
  MakeMobilePage();
  MakeBottomPanel();
  // The form is the parent and so the owner of the hint.
  bhErrorHint = new TBalloonHint(this);
  // The taskbar's overlays: in sync, error and the two busy frames of the
  // tray icon.
  ilTaskbar = new TImageList("ilTaskbar", TImageList::TKind::ikAlpha, QSize(16, 16), this);
  // The place in the list follows the order of adding: icon 102 becomes picture 0 and icon 105
  // picture 3. Another order would change which overlay an index stands for.
  for (int icon = 102; icon <= 105; ++icon) ilTaskbar->Add(ProgramTrayPicture(icon));
  taskbarImages_ = std::make_unique<TImageListTaskbarImages>(*ilTaskbar);
}

// Makes the caption panel at the top and the column of page buttons under it. The controls get
// their design texts here and sizes measured in the form's font.
void TfMain::MakeLeftColumn() {
  PanelTop = Place<QWidget>(this, "PanelTop", 0, 0, kMainDesign.columnWidth, kMainDesign.topHeight);
  lFormCaption = Label(PanelTop, "lFormCaption", 11, 8, "Preferences");
  QFont caption = lFormCaption->font();
  caption.setBold(true);
  // A Qt font is given either in pixels or in points, and pixelSize() is -1 in the second case.
  // The caption grows in the unit in use: 12 pixels become 15, 9 points become 11.
  if (caption.pixelSize() > 0) {
    caption.setPixelSize(caption.pixelSize() + 3);
  } else {
    caption.setPointSizeF(caption.pointSizeF() + 2);
  }
  lFormCaption->setFont(caption);
  // The label was measured in the smaller regular font when it was made, so it is sized again for
  // the new one.
  lFormCaption->adjustSize();
  lMainAccount = Label(PanelTop, "lMainAccount", 11, 34, "Not yet synchronized");
  // Fills the column between the top panel and the line where the bottom panel begins.
  tbrMain = Place<QWidget>(this, "tbrMain", 0, kMainDesign.topHeight, kMainDesign.columnWidth,
                           kMainDesign.bottomTop - kMainDesign.topHeight);
  tbExpandFreeSpace = Place<TsPNGButton>(tbrMain, "tbExpandFreeSpace", 3, 4);
  SetLooks(tbExpandFreeSpace, pictures::ExpandButton());
  tbExpandFreeSpace->SetShowCaption(true);
  tbExpandFreeSpace->SetFontColor(Qt::white);
  // Stays hidden until SetExpandFreeSpaceVisible shows it, which also places the page buttons
  // again.
  tbExpandFreeSpace->hide();
  const char* names[kPageCount] = {"tbAccount", "tbGeneral", "tbBandwidth",
                                   "tbProxy",   "tbAbout",   "tbMobile"};
  const char* captions[kPageCount] = {"Account", "General", "Bandwidth",
                                      "Proxy",   "About",   "Mobile apps"};
  // Fetched once and shared, since the page buttons all look alike.
  const pictures::TButtonLooks looks = pictures::PageButton();
  // The tag is the button's index in pageButtons and, by the common order of the arrays, also the
  // index of its page. The buttons are all made at the same spot; this loop does not spread them
  // down the column.
  for (int tag = 0; tag < kPageCount; ++tag) {
    TsPNGButton* button = Place<TsPNGButton>(tbrMain, names[tag], 3, 4);
    SetLooks(button, looks);
    SetTag(button, tag);
    button->SetShowCaption(true);
    button->SetCaption(captions[tag]);
    button->SetFont(font());
    button->SetFontColor(QColor(0x33, 0x33, 0x33));
    pageButtons[tag] = button;
  }
}

void TfMain::MakeAccountPage() {
  QWidget* page = tsAccount;
  lLinked = Label(page, "lLinked", 5, 4, "This computer is linked to the account:");
  // Starts empty, as do the other labels for account values; ShowAccountStatus fills this one when
  // the computer is joined.
  lAccount = Label(page, "lAccount", 5, 22, "");
  Bold(lAccount);
  lFromComputer = Label(page, "lFromComputer", 5, 40, "from this computer:");
  // The left edge of 120 holds only until ShowAccountStatus moves the label behind the real width
  // of lFromComputer.
  lComputerName = Label(page, "lComputerName", 120, 40, "");
  lUnlink = WebLabel(page, "lUnlink", 5, 58, "Unlink this computer");
  // Made without pictures: MakeBottomPanel gives it the frames it shares with the main animation.
  // CentreOver later moves it to the control it covers and, if need be, to another parent.
  gaUnlinkLoad = Place<TsAnimatedImage>(page, "gaUnlinkLoad", 0, 0, 16, 16);
  gaUnlinkLoad->hide();
  lState = Label(page, "lState", 5, 80, "State:");
  lSFolderStatus = Label(page, "lSFolderStatus", 50, 80, "Not set");
  // Shares the line of the folder status at y 80 and stays hidden until there is progress to tell.
  lAnalyzeProgress = Label(page, "lAnalyzeProgress", 110, 80, "");
  lAnalyzeProgress->hide();
  // The order of these names fixes the indexes that the status getters and setters use, 0 for
  // upload up to 3 for error. The handlers below have to keep the same order, or a click would
  // reach the wrong one.
  const char* lines[4] = {"lUploadStatus", "lDownloadStatus", "lOtherStatus", "lErrorStatus"};
  // Pointers to members of the events interface: they are stored with the label and name the
  // method to call, without an events object being needed yet.
  void (IMainFormEvents::*clicks[4])() = {
      &IMainFormEvents::OnUploadStatusClick, &IMainFormEvents::OnDownloadStatusClick,
      &IMainFormEvents::OnOtherStatusClick, &IMainFormEvents::OnErrorStatusClick};
  for (std::size_t i = 0; i < statusLines.size(); ++i) {
    // The design places are 19 pixels apart: 100, 119, 138 and 157. ValignStatuses replaces them
    // by places that depend on which lines are shown.
    statusLines[i].label = WebLabel(page, lines[i], 5, 100 + static_cast<int>(i) * 19, "");
    statusLines[i].label->hide();
    statusLines[i].click = clicks[i];
  }
  MakeAccountGroups();
}

// Makes one collapsible group: the frame with its title, its button and its two pictures, all
// stored in the caller's TGroup. The title has no text yet, and the caller adds the group's own
// controls to group.frame afterwards.
void TfMain::MakeGroup(TGroup& group, QWidget* parent, const char* name, const char* title,
                       const char* button, const char* shown, const char* hidden, int top) {
  // The frame starts at its smallest height. Qt clips children to their parent, so controls placed
  // below that height come into view only when the frame grows.
  group.frame = GroupFrame(parent, name, top, kMainDesign.groupMinHeight);
  group.title = Label(group.frame, title, 10, 9, "");
  Bold(group.title);
  group.button = Place<TsPNGButton>(group.frame, button, kMainDesign.pageWidth - 30, 7);
  SetLooks(group.button, pictures::GroupButton(true));
  group.shown = Picture(group.frame, shown, pictures::GroupShown());
  group.hidden = Picture(group.frame, hidden, pictures::GroupHidden());
  // Of the two pictures one is visible at a time, and a new group begins with the hidden one.
  group.shown->hide();
  // Made from the frame, so it has to come after it; the group owns this object itself, while the
  // widgets belong to their Qt parents.
  group.control = std::make_unique<TWidgetCollapseControl>(group.frame);
}

// Fills the Account page's two groups. The places given here are a first layout, which StackLines
// then goes over line by line.
void TfMain::MakeAccountGroups() {
  MakeGroup(gbAdvanced, tsAccount, "gbAdvanced", "lAdvanced", "bAdvanced", "ImageShown",
            "ImageHidden", kMainDesign.advancedTop);
  QWidget* advanced = gbAdvanced.frame;
  // Puts the buttons' right edge 10 pixels inside the frame, whatever the two widths are.
  const int buttonLeft = kMainDesign.pageWidth - kMainDesign.buttonWidth - 10;
  lFolderLocationCaption = Label(advanced, "lFolderLocationCaption", 10, 36, "Folder location");
  Bold(lFolderLocationCaption);
  lMoveProgress = Label(advanced, "lMoveProgress", 120, 36, "");
  lFolderLocation = Label(advanced, "lFolderLocation", 10, 51, "");
  bChange = Button(advanced, "bChange", buttonLeft, 38, "Change...");
  lSelectFoldersCaption = Label(advanced, "lSelectFoldersCaption", 10, 70, "Selective sync");
  Bold(lSelectFoldersCaption);
  lSelectFolders = Label(advanced, "lSelectFolders", 10, 85, "Select folders to sync");
  bSelectFolders = Button(advanced, "bSelectFolders", buttonLeft, 72, "Select...");
  lRecycle = Label(advanced, "lRecycle", 10, 104, "Recycle Bin");
  Bold(lRecycle);
  lRecycleDesc = Label(advanced, "lRecycleDesc", 10, 119, "");
  bOpenRecycle = Button(advanced, "bOpenRecycle", buttonLeft, 106, "Open...");
  // The lines are listed from top to bottom, each with the controls beside it in the inner braces.
  // It runs when the labels have their texts and bold fonts, so that their final look can be taken
  // into account. A control added to this group needs its place in the list as well.
  StackLines({{lFolderLocationCaption, {lMoveProgress, bChange}},
              {lFolderLocation},
              {lSelectFoldersCaption, {bSelectFolders}},
              {lSelectFolders},
              {lRecycle, {bOpenRecycle}},
              {lRecycleDesc}});

  // Starts one pixel below the Advanced group at its smallest height.
  MakeGroup(gbAccount, tsAccount, "gbAccount", "lcmAccount", "bAccount", "iAccountShown",
            "iAccountHidden", kMainDesign.advancedTop + kMainDesign.groupMinHeight + 1);
  QWidget* account = gbAccount.frame;
  // Lies at the height of the group's title, so it belongs to the header and not to the lines
  // below.
  wlChangePassword = WebLabel(account, "wlChangePassword", 250, 9, "Change password");
  // Per row the caption's name, the value's name and the caption's text. The rows have to match
  // those of labels below, which says in which fields the two labels are stored.
  const char* captions[4][3] = {{"lName", "lNameValue", "Name"},
                                {"lLastLogin", "lLastLoginValue", "Last login"},
                                {"lExpirationDate", "lExpirationDateValue", "Expiration date"},
                                {"lAccountType", "lAccountTypeValue", "Account type"}};
  QLabel** labels[4][2] = {{&lName, &lNameValue},
                           {&lLastLogin, &lLastLoginValue},
                           {&lExpirationDate, &lExpirationDateValue},
                           {&lAccountType, &lAccountTypeValue}};
  for (int row = 0; row < 4; ++row) {
    // The rows are 15 pixels apart, at 35, 50, 65 and 80. The value column starts empty and is
    // filled through setters such as SetAccountNameText.
    const int top = 35 + row * 15;
    *labels[row][0] = Label(account, captions[row][0], 10, top, captions[row][2]);
    *labels[row][1] = Label(account, captions[row][1], kMainDesign.valueLeft, top, "");
  }
  StackLines({{lName, {lNameValue}},
              {lLastLogin, {lLastLoginValue}},
              {lExpirationDate, {lExpirationDateValue}},
              {lAccountType, {lAccountTypeValue}}});
}

// Sets up three groups 36 pixels apart, at 4, 40 and 76. The places of the boxes and lists inside
// are counted from their group's frame and not from the page.
void TfMain::MakeGeneralPage() {
  QWidget* page = tsGeneral;
  MakeGroup(gbGeneral, page, "gbGeneral", "lGeneral", "bGeneral", "iGeneralShown", "iGeneralHidden",
            4);
  QWidget* general = gbGeneral.frame;
  cbShowBalloonHint = CheckBox(general, "cbShowBalloonHint", 16, 40, "Show notifications");
  cbRunOnWinStartup = CheckBox(general, "cbRunOnWinStartup", 16, 60, "Run at start-up");
  cbOpenFolderOnStartup =
      CheckBox(general, "cbOpenFolderOnStartup", 16, 80, "Open the folder on start-up");
  cbUseSSL = CheckBox(general, "cbUseSSL", 16, 100, "Use SSL");
  cbHandleScreenshots = CheckBox(general, "cbHandleScreenshots", 16, 120, "Save screenshots");
  MakeGroup(gbSync, page, "gbSync", "lSync", "bSync", "iSyncShown", "iSyncHidden", 40);
  lWhendeleted = Label(gbSync.frame, "lWhendeleted", 16, 38, "When files are deleted");
  // This list and cbLanguage are made without entries; nothing is chosen in them here.
  cbSync = Place<QComboBox>(gbSync.frame, "cbSync", 16, 56, 300, kMainDesign.editHeight);
  MakeGroup(gbLanguage, page, "gbLanguage", "lLanguage", "bLanguage", "iLanguageShown",
            "iLanguageHidden", 76);
  cbLanguage =
      Place<QComboBox>(gbLanguage.frame, "cbLanguage", 16, 36, 300, kMainDesign.editHeight);
  // Lies on the page itself at 0, 0 and stays hidden, so it needs both a place and a show before
  // the user sees it.
  lViewLog = WebLabel(page, "lViewLog", 0, 0, "View log");
  lViewLog->hide();
}

// Upload and download get the same set of controls, so a table names the fields and one loop
// builds both.
void TfMain::MakeBandwidthPage() {
  QWidget* page = tsBandwidth;
  // Leaves 8 pixels on both sides of the page. The boxes are 70 high and start at 8 and 90, which
  // leaves 12 pixels between them.
  const int boxWidth = kMainDesign.pageWidth - 16;
  gbUpload = Place<QGroupBox>(page, "gbUpload", 8, 8, boxWidth, 70);
  gbDownload = Place<QGroupBox>(page, "gbDownload", 8, 90, boxWidth, 70);
  // The controls do not exist when the table is written, so it holds the addresses of the form's
  // fields and the loop stores the new controls through them. The box alone is a plain pointer.
  struct TLimit {
    QGroupBox* box;
    QCheckBox** check;
    const char* checkName;
    QLineEdit** edit;
    const char* editName;
    TUpDown** upDown;
    const char* upDownName;
    QLabel** unit;
    const char* unitName;
  };
  // Copies the two box pointers, so both boxes have to be made before this table.
  const TLimit limits[] = {
      {gbUpload, &cbUToLimitSpeed, "cbUToLimitSpeed", &eUMaxSpeed, "eUMaxSpeed", &udUMaxSpeed,
       "udUMaxSpeed", &lUMaxSpeed, "lUMaxSpeed"},
      {gbDownload, &cbDToLimitSpeed, "cbDToLimitSpeed", &eDMaxSpeed, "eDMaxSpeed", &udDMaxSpeed,
       "udDMaxSpeed", &lDMaxSpeed, "lDMaxSpeed"},
  };
  for (const TLimit& limit : limits) {
    *limit.check = CheckBox(limit.box, limit.checkName, 12, 30, "Limit speed");
    *limit.edit = Edit(limit.box, limit.editName, kMainDesign.speedLeft, 28, 64);
    *limit.upDown = UpDown(limit.box, limit.upDownName, *limit.edit, kMainDesign.minSpeed,
                           kMainDesign.maxSpeed, kMainDesign.speedStep, kMainDesign.startSpeed);
    *limit.unit = Label(limit.box, limit.unitName, (*limit.upDown)->x() + 22, 32, "KB/sec");
    // The edit, the up-down and the unit start disabled to match the limit's box, which is
    // unchecked when it is made. The box itself stays enabled, as it is what turns the limit on.
    for (QWidget* control :
         {static_cast<QWidget*>(*limit.edit), static_cast<QWidget*>(*limit.upDown),
          static_cast<QWidget*>(*limit.unit)})
      control->setEnabled(false);
  }
  // The segment sizes are kept for older option files; they are never shown.
  lUSegmentSize = Label(page, "lUSegmentSize", 20, 180, "Upload segment size:");
  eUSegmentSize = Edit(page, "eUSegmentSize", 200, 176, 64);
  // Both segment sizes run from 64 to 5120 in steps of 10 and start at 200.
  udUSegmentSize = UpDown(page, "udUSegmentSize", eUSegmentSize, 64, 5120, 10, 200);
  lUSegmentKB = Label(page, "lUSegmentKB", 290, 180, "KB");
  lDSegmentSize = Label(page, "lDSegmentSize", 20, 210, "Download segment size:");
  eDataToDisk = Edit(page, "eDataToDisk", 200, 206, 64);
  udDataToDisk = UpDown(page, "udDataToDisk", eDataToDisk, 64, 5120, 10, 200);
  lDSegmentKB = Label(page, "lDSegmentKB", 290, 210, "KB");
  for (QWidget* control :
       {static_cast<QWidget*>(lUSegmentSize), static_cast<QWidget*>(eUSegmentSize),
        static_cast<QWidget*>(udUSegmentSize), static_cast<QWidget*>(lUSegmentKB),
        static_cast<QWidget*>(lDSegmentSize), static_cast<QWidget*>(eDataToDisk),
        static_cast<QWidget*>(udDataToDisk), static_cast<QWidget*>(lDSegmentKB)})
    control->hide();
}

// The Proxy page's controls; the edits start after the widest caption of
// their column (PlaceProxyEdits), the user's and password's start disabled.
std::span<const TFormRow<TfMain>> TfMain::ProxyControls() {
// Gives a row both the pointer to the field and the field's name as text, so the two cannot drift
// apart: CONTROL(eProxyPort) becomes &TfMain::eProxyPort, "eProxyPort".
#define CONTROL(field) &TfMain::field, #field
  using enum TControlClass;
  constexpr const char* kTexts = "OptionsForm";
  // Must be the name under which MakeProxyPage registers the page with AddPlace.
  constexpr const char* kPage = "tsProxy";
  // Rows with these flags take their size from their text, which is why their width and height are
  // 0; the edits give a size of their own.
  constexpr unsigned kText = cfNamed | cfSizeToText;
  constexpr int kEdit = kMainDesign.editHeight;
  // Static, because the caller gets a span into this array and uses it after the method has
  // returned. The left edges of 12, 32 and 52 show what depends on what: the server, the port and
  // the authentication on the proxy, the user and the password on the authentication.
  static constexpr TFormRow<TfMain> kRows[] = {
      {CONTROL(cbUseProxy), ccCheckBox, kPage, {12, 12, 0, 0}, {kTexts, "UseProxy"}, kText},
      {CONTROL(lProxyServer), ccLabel, kPage, {32, 46, 0, 0}, {kTexts, "server", true}, kText},
      {CONTROL(eProxyServer), ccEdit, kPage, {140, 42, 220, kEdit}, {}, cfNamed},
      {CONTROL(lProxyPort), ccLabel, kPage, {32, 76, 0, 0}, {kTexts, "Port", true}, kText},
      {CONTROL(eProxyPort), ccEdit, kPage, {140, 72, 80, kEdit}, {}, cfNamed},
      {CONTROL(cbAuthenticate),
       ccCheckBox,
       kPage,
       {32, 104, 0, 0},
       {kTexts, "authenticate"},
       kText},
      {CONTROL(lProxyUser), ccLabel, kPage, {52, 136, 0, 0}, {kTexts, "User", true}, kText},
      {CONTROL(eProxyUser), ccEdit, kPage, {160, 132, 200, kEdit}, {}, cfNamed},
      {CONTROL(lProxyPassword), ccLabel, kPage, {52, 166, 0, 0}, {kTexts, "Password", true}, kText},
      {CONTROL(eProxyPassword), ccEdit, kPage, {160, 162, 200, kEdit}, {}, cfNamed | cfPassword},
      // Kept for older option files; never shown.
      {CONTROL(cbUseIESettings),
       ccCheckBox,
       kPage,
       {12, 200, 0, 0},
       {kTexts, "useIESettings"},
       kText | cfHidden},
  };
#undef CONTROL
  return kRows;
}

void TfMain::MakeProxyPage() {
  // The rows name their parent as text, so the page must be known to the builder before Build. The
  // texts follow last, when the controls exist.
  builder_->AddPlace("tsProxy", tsProxy);
  builder_->Build(*this, ProxyControls());
  builder_->ApplyTexts(ProxyControls());
  // The captions are disabled together with their edits. The server and port are left as the
  // builder made them.
  for (QWidget* control :
       {static_cast<QWidget*>(lProxyUser), static_cast<QWidget*>(eProxyUser),
        static_cast<QWidget*>(lProxyPassword), static_cast<QWidget*>(eProxyPassword)})
    control->setEnabled(false);
}

void TfMain::MakeAboutPage() {
  QWidget* page = tsAbout;
  // Leaves 10 pixels at both sides of the page width.
  pAbout = Place<QFrame>(page, "pAbout", 10, 10, kMainDesign.pageWidth - 20, 300);
  pAbout->setFrameShape(QFrame::StyledPanel);
  lAboutVersion = Label(pAbout, "lAboutVersion", 14, 14, "v");
  Bold(lAboutVersion);
  const QImage about = pictures::AboutPicture();
  // Placed from the right: the picture's right edge lies 16 pixels inside the frame, whatever its
  // width.
  iAbout = Place<TImage>(pAbout, "iAbout", pAbout->width() - about.width() - 16, 12, about.width(),
                         about.height());
  iAbout->SetPicture(about);
  // These three labels are children of the page and not of the frame, though they lie over it: it
  // reaches from 10 to 310. Being made later, they stand above it in Qt's order of siblings.
  lOstrelan = Label(page, "lOstrelan", 24, 250, "Made by Corvane");
  lCopyright = Label(page, "lCopyright", 24, 268, "Copyright");
  lHttp = WebLabel(page, "lHttp", 24, 286, "");
  lUpgradeToGet100 = WebLabel(page, "lUpgradeToGet100", 0, 96, "Upgrade");
  lCheckForUpdates = WebLabel(page, "lCheckForUpdates", 0, 112, "Check for updates");
  lFeatures = WebLabel(page, "lFeatures", 0, 128, "Features");
  lBlog = WebLabel(page, "lBlog", 0, 144, "Blog");
  for (QLabel* link :
       {static_cast<QLabel*>(lUpgradeToGet100), static_cast<QLabel*>(lCheckForUpdates),
        static_cast<QLabel*>(lFeatures), static_cast<QLabel*>(lBlog)}) {
    // The text ends at the label's right edge, so links of different length line up at the right
    // once their labels have equal right edges.
    link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Keeps the links above the frame, which would otherwise take the clicks where they overlap.
    link->raise();
  }
}

// Lays out the four platforms in two columns and two rows, a picture button with a link label
// under each.
void TfMain::MakeMobilePage() {
  QWidget* page = tsMobile;
  const char* buttons[4] = {"wbApple", "wbAndroid", "wbSymbian", "wbBlackberry"};
  const char* labels[4] = {"wlApple", "wlAndroid", "wlSymbian", "wlBlackberry"};
  const char* platforms[4] = {"iPhone\niPad", "Android", "Symbian", "BlackBerry"};
  for (int tag = 0; tag < 4; ++tag) {
    // The remainder picks the column and the quotient the row: tag 1 goes to 240, 30, tag 2 to 40,
    // 180.
    const int left = 40 + (tag % 2) * 200;
    const int top = 30 + (tag / 2) * 150;
    TsPNGButton* button = Place<TsPNGButton>(page, buttons[tag], left, top);
    SetLooks(button, pictures::MobileButton(platforms[tag]));
    SetTag(button, tag);
    mobileButtons[tag] = button;
    // The label's top depends on the button's height, so it is made after SetLooks has given the
    // button its look.
    TsWebLabel* label = WebLabel(page, labels[tag], left, top + button->height() + 6, "");
    // The same tag as on the button, so both lead to the same platform and to the same index in
    // their arrays.
    SetTag(label, tag);
    mobileLabels[tag] = label;
  }
}

void TfMain::MakeBottomPanel() {
  // Leaves 6 pixels at the left, the right and the bottom of the window.
  PanelBottom = Place<QWidget>(this, "PanelBottom", 6, kMainDesign.bottomTop, kWidth - 12,
                               kHeight - kMainDesign.bottomTop - 6);
  anmMainLoadImage = Place<TsAnimatedImage>(PanelBottom, "anmMainLoadImage", 4, 0, 16, 16);
  AIL_Anim = new TImageList("AIL_Anim", TImageList::TKind::ikAlpha, QSize(16, 16), this);
  // The frames are copied from the data module's list into one that the form owns, so the data
  // module has to be ready before the window is built.
  const TImageList* frames = DataModule().ilLoad;
  for (int i = 0; i < frames->Count(); ++i) AIL_Anim->Add(frames->Image(i));
  anmMainLoadImage->SetImages(AIL_Anim);
  anmMainLoadImage->hide();
  // Both animations use the same list. This line is why the Account page has to be made before
  // this panel.
  gaUnlinkLoad->SetImages(AIL_Anim);
  // Begins 6 pixels after the animation, which ends at 20; its right limit is the OK button.
  lProcessingStatus = Label(PanelBottom, "lProcessingStatus", 26, 0, "");
  // The three buttons are made on top of each other at 0, 0; their places in the panel are not set
  // here.
  bOk = Button(PanelBottom, "bOk", 0, 0, "OK");
  bCancel = Button(PanelBottom, "bCancel", 0, 0, "Cancel");
  bApply = Button(PanelBottom, "bApply", 0, 0, "Apply");
  // The default button is the one Enter presses in a Qt dialog.
  bOk->setDefault(true);
}

// Gives each of the five groups a collapse manager of its own, so one group's movement is kept
// apart from the others'. The two one-shot timers have the same delay, autoCollapse, but run
// separately.
void TfMain::MakeCollapseManagers() {
  // Called once per group, so each call makes a new manager; StepTimerSource supplies the timing
  // for the managers and for the one-shot timers alike.
  const auto manager = [] { return std::make_unique<TCollapseMan>(StepTimerSource()); };
  cmAdvanced = manager();
  _cmGeneral = manager();
  _cmLanguage = manager();
  _cmSync = manager();
  _cmAccount = manager();
  tmrCollapse = std::make_unique<TOneShotTimer>(kMainDesign.autoCollapse, StepTimerSource());
  tcmAccount = std::make_unique<TOneShotTimer>(kMainDesign.autoCollapse, StepTimerSource());
}

}  // namespace vexil
