/*
 * Shows the media search dialog: a first page that asks where to search and a second with the tree
 * of results. Clicks, ticks and timer ticks go to controller_, which drives the window back
 * through small methods such as ShowPage, SetProcessing and SetRadios. The search fills the tree
 * through media_, while ticks are read from and written to the tree itself.
 * SearchFilesDialogExecute creates the one window, hands it to its controller and only then shows
 * it.
 */
#include "windows/mediasearch/SearchFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolTip>

#include <filesystem>

#include "app/controller/MainController.h"
#include "app/forms/FormBorder.h"
#include "app/forms/QtPictures.h"
#include "app/forms/QtText.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Format.h"
#include "foundation/InterfaceController.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "platform/WindowTimer.h"
#include "windows/QtWindowHelpers.h"

namespace vexil {
namespace {

constexpr int kWidth = 700;
constexpr int kHeight = 470;
constexpr int kTreeWidth = 330;
constexpr int kPageHeight = 340;

// Holds the one dialog window. The QPointer turns null by itself when the window is deleted, and
// it is returned by reference so that a new window can be stored in it.
QPointer<TFormSearchFiles>& TheWindow() {
  static QPointer<TFormSearchFiles> window;
  return window;
}

// Pass 2 for a text that names the product in two places, so that each place has its argument.
std::string WithProduct(const char* key, int times = 1) {
  const std::string text = TranslatedText("FormSearchFiles", key);
  return times == 1 ? Format(text, {kProductName}) : Format(text, {kProductName, kProductName});
}

}  // namespace

// The order matters: media_ needs the finished tree, the timer needs the handle of messages_, and
// the texts need the controls they are set on.
TFormSearchFiles::TFormSearchFiles() : builder_(std::make_unique<TFormBuilder>(this)) {
  setObjectName("FormSearchFiles");
  BuildControls();
  media_ = std::make_unique<TMediaCheckTree>(*FolderTree_);
  messages_ = std::make_unique<TFormMessages>([this](Message& m) -> LResult {
    if (m.msg == WM_CHANGE_LANGUAGE) SetTranslation();
    if (m.msg == WM_CLOSE_SEARCH_FORM) controller_->ProgramExit();
    if (m.msg == WM_TIMER && m.wParam == kFilesCountTimer) {
      // The tick is acknowledged in either case, but one that was already on its way when the
      // timer was stopped does not reach the controller.
      TimerFilesCount_->Handled();
      if (TimerFilesCount_->Enabled()) controller_->OnProgressTimer();
    }
    return 0;
  });
  TimerFilesCount_ = std::make_unique<WindowTimer>(messages_->Handle(), kFilesCountTimer,
                                                   std::chrono::seconds(1), false);
  SetTranslation();
}

// The timer posts to the window of messages_, so it is released while that still exists. The
// controller is then told that the form it drives is going away.
TFormSearchFiles::~TFormSearchFiles() {
  TimerFilesCount_.reset();
  controller_->FormDestroyed();
}

WindowHandle TFormSearchFiles::MessageWindow() const {
  return messages_->Handle();
}

// The window's table of controls, in their stacking and focus order; the
// folder tree, a control of its own, is made between the result page and
// the panel beside it.
std::span<const TFormRow<TFormSearchFiles>> TFormSearchFiles::Controls() {
// CONTROL(CB_Total) yields the member CB_Total_ and the name "CB_Total". Rows name their parent by
// that string, so a parent's name here and the text in its children's rows must match.
#define CONTROL(field) &TFormSearchFiles::field##_, #field
  using enum TControlClass;
  constexpr const char* kTexts = "FormSearchFiles";
  // The panel beside the tree starts at 344 and is 324 wide, so it ends at 668, the width of the
  // stack that holds both pages. The bottom line starts at 424.
  constexpr int kRight = kTreeWidth + 14;
  constexpr int kRightWidth = kWidth - 32 - kRight;
  constexpr int kBottom = kHeight - 46;
  // Static, because the span returned refers to these rows long after the call has ended.
  static constexpr TFormRow<TFormSearchFiles> kRows[] = {
      {CONTROL(LabelTitle), ccLabel, nullptr, {16, 10, kWidth - 32, 36}, {}, cfWordWrap},
      {CONTROL(NB_Folders), ccStack, nullptr, {16, 54, kWidth - 32, kPageHeight}},
      // The first page: the choice of where to search.
      {CONTROL(CheckFolders), ccTabPage, "NB_Folders", {}, {}, cfNamed},
      {CONTROL(CB_Total), ccCheckBox, "CheckFolders", {10, 20, 400, 22}, {kTexts, "CB_Total"}},
      {CONTROL(LabelTotal), ccLabel, "CheckFolders", {32, 44, 500, 20}, {kTexts, "LabelTotal"}},
      {CONTROL(CB_Custom), ccCheckBox, "CheckFolders", {10, 84, 400, 22}, {kTexts, "CB_Custom"}},
      {CONTROL(LabelCustom), ccLabel, "CheckFolders", {32, 108, 500, 20}, {kTexts, "LabelCustom"}},
      {CONTROL(LabelDesc),
       ccLabel,
       "CheckFolders",
       {10, 150, 540, 60},
       {kTexts, "LabelDesc"},
       cfWordWrap},
      // The result: the folders found, and what a tick means beside them.
      {CONTROL(Result), ccTabPage, "NB_Folders", {}, {}, cfNamed},
      {CONTROL(ctEmpty), ccTree, "Result", {0, 0, kTreeWidth, kPageHeight}, {}, cfHidden},
      {CONTROL(PanelProcessing), ccPanel, "Result", {0, 0, 200, 40}},
      {CONTROL(gaSearchProcessing), ccBusyBar, "PanelProcessing", {10, 10, 180, 20}},
      {CONTROL(PanelRadio), ccPanel, "Result", {kRight, 0, kRightWidth, kPageHeight}},
      {CONTROL(LabelHint), ccLabel, "PanelRadio", {0, 0, kRightWidth, 84}, {}, cfWordWrap},
      {CONTROL(LabelFolder),
       ccLabel,
       "PanelRadio",
       {0, 90, kRightWidth, 18},
       {kTexts, "LabelFolder"}},
      {CONTROL(ImageChecked), ccLabel, "PanelRadio", {0, 116, 18, 18}},
      {CONTROL(RBChecked),
       ccRadioButton,
       "PanelRadio",
       {22, 114, kRightWidth - 22, 22},
       {kTexts, "RBChecked"}},
      {CONTROL(ImageUnchecked), ccLabel, "PanelRadio", {0, 142, 18, 18}},
      {CONTROL(RBUnchecked),
       ccRadioButton,
       "PanelRadio",
       {22, 140, kRightWidth - 22, 22},
       {kTexts, "RBUnchecked"}},
      {CONTROL(LabelNoteTitle),
       ccLabel,
       "PanelRadio",
       {0, 174, kRightWidth, 18},
       {kTexts, "LabelNoteTitle"}},
      {CONTROL(LabelNote),
       ccLabel,
       "PanelRadio",
       {0, 194, kRightWidth, kPageHeight - 194},
       {},
       cfWordWrap},
      // The bottom line.
      {CONTROL(anmMainLoadImage), ccBusyBar, nullptr, {16, kBottom + 8, 40, 14}, {}, cfHidden},
      {CONTROL(lProcessingStatus), ccLabel, nullptr, {62, kBottom, 250, 30}, {}, cfHidden},
      {CONTROL(ButtonBack),
       ccButton,
       nullptr,
       {kWidth - 16 - 2 * 100 - 8, kBottom, 100, 30},
       {"Common", "Back"}},
      {CONTROL(ButtonOk),
       ccButton,
       nullptr,
       {kWidth - 16 - 100, kBottom, 100, 30},
       {"Common", "OK"}},
      {CONTROL(ButtonContinue),
       ccButton,
       nullptr,
       {kWidth - 16 - 100, kBottom, 100, 30},
       {kTexts, "ButtonContinue"}},
  };
#undef CONTROL
  return kRows;
}

void TFormSearchFiles::BuildControls() {
  resize(kWidth, kHeight);
  SetFormBorder(this, {TFormBorderStyle::bsSingle});
  HoldWindowSize(this, true);
  // The controls that follow Result in the table do not exist until Build gets the rest further
  // down, so nothing may touch ctEmpty_, PanelRadio_ or their like before that.
  const auto rest = builder_->BuildThrough(*this, Controls(), "Result");
  FolderTree_ = new TsCheckTreeView(Result_);
  // The same rectangle as the ctEmpty row, so that SetProcessing can show one in place of the
  // other.
  FolderTree_->setGeometry(0, 0, kTreeWidth, kPageHeight);
  FolderTree_->setHeaderHidden(true);
  const int box = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
  // The place in the list is the state's number: 0 has no box, 1 the cleared box and 2 the ticked
  // one. The legend beside the tree takes its pictures from places 1 and 2.
  FolderTree_->SetStateImages({QImage(), BoxPicture(false, box, 0), BoxPicture(true, box, 0)});
  // The order counts here as well: a node's kImageIndexRole value picks its picture by place, and
  // AddEmptyNode uses 0, the folder.
  FolderTree_->SetImages({StylePicture(QStyle::SP_DirIcon), StylePicture(QStyle::SP_MediaVolume),
                          StylePicture(QStyle::SP_MediaPlay), StylePicture(QStyle::SP_DesktopIcon),
                          StylePicture(QStyle::SP_DirClosedIcon)});
  FolderTree_->CheckRootNodes = false;  // a kind's box follows its folders only
  FolderTree_->CheckedWhenAllChildren = true;
  FolderTree_->setMouseTracking(true);
  // Tooltip events of a scrolling view arrive at its viewport, so the filter has to sit there and
  // not on the tree.
  FolderTree_->viewport()->installEventFilter(this);
  // A changed tick and a move to another node both end in NodeChanged, since either may change
  // what the radio buttons have to show.
  FolderTree_->OnCheckNode = [this](TsCheckTreeView*, QTreeWidgetItem*) {
    controller_->NodeChanged();
  };
  QObject::connect(FolderTree_, &QTreeWidget::currentItemChanged, this,
                   [this] { controller_->NodeChanged(); });
  builder_->Build(*this, rest);

  QFont title = LabelTitle_->font();
  title.setBold(true);
  // Scales the point size the label already has, so the title stays in proportion to the window's
  // font.
  title.setPointSizeF(title.pointSizeF() * 1.2);
  LabelTitle_->setFont(title);
  // The clicked signal comes from the user and not from setChecked, so ChoiceClicked can set both
  // boxes without being called again.
  for (QCheckBox* box : {CB_Total_, CB_Custom_}) {
    QObject::connect(box, &QCheckBox::clicked, this, [this, box] { ChoiceClicked(box); });
  }
  ctEmpty_->setHeaderHidden(true);
  // The panel lies over the tree; without a filled background the nodes would show through it.
  PanelProcessing_->setAutoFillBackground(true);
  PanelProcessing_->setBackgroundRole(QPalette::Base);
  PanelProcessing_->hide();
  for (QLabel* label : {LabelHint_, LabelNote_}) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ImageChecked_->setPixmap(QPixmap::fromImage(FolderTree_->StateImages()[2]));
  ImageUnchecked_->setPixmap(QPixmap::fromImage(FolderTree_->StateImages()[1]));
  RBChecked_->setProperty("tag", 1);
  // Here too only a user's click is reported: SetRadios can follow the selected node without the
  // controller taking that for a new choice.
  for (QRadioButton* radio : {RBChecked_, RBUnchecked_}) {
    QObject::connect(radio, &QRadioButton::clicked, this,
                     [this, radio] { controller_->RadioClicked(radio == RBChecked_); });
  }
  QObject::connect(ButtonOk_, &QPushButton::clicked, this, [this] { controller_->Ok(); });
  QObject::connect(ButtonBack_, &QPushButton::clicked, this, [this] { controller_->Back(); });
  QObject::connect(ButtonContinue_, &QPushButton::clicked, this,
                   [this] { controller_->Continue(); });
  // One choice is ticked from the start and ChoiceClicked keeps it that way, so IsTotalChecked
  // alone tells which of the two holds.
  CB_Total_->setChecked(true);
  CenterProcessingPanel();
}

// Runs at construction and again on each language message. The texts that name the product have no
// entry in the table of controls and are set here by hand; FitTexts comes last so that it works on
// the final texts.
void TFormSearchFiles::SetTranslation() {
  setWindowTitle(QT("FormSearchFiles", "Caption"));
  builder_->ApplyTexts(Controls());
  // The texts that name the product.
  LabelTitle_->setText(QString::fromStdString(WithProduct("LabelTitle")));
  LabelHint_->setText(QString::fromStdString(WithProduct("LabelHint")));
  LabelNote_->setText(QLines(TTranslation::ReplaceNewLine(WithProduct("LabelNote", 2))));
  builder_->FitTexts(Controls());
}

// Qt has already flipped the box when this runs: a click on the ticked box arrives here with it
// cleared, and the first line ticks it again.
void TFormSearchFiles::ChoiceClicked(QCheckBox* AClicked) {
  // The two choices exclude each other, and a click never clears the clicked one.
  AClicked->setChecked(true);
  (AClicked == CB_Total_ ? CB_Custom_ : CB_Total_)->setChecked(false);
}

QPushButton* TFormSearchFiles::Button(TSearchFilesButton AButton) const {
  switch (AButton) {
    case TSearchFilesButton::Ok:
      return ButtonOk_;
    case TSearchFilesButton::Continue:
      return ButtonContinue_;
    case TSearchFilesButton::Back:
      return ButtonBack_;
  }
  // Reached only with a value outside the enumeration; callers get a button in any case and need
  // no null check.
  return ButtonOk_;
}

// Pages are numbered in the order of their rows in the table: 0 is the choice of where to search,
// 1 the result.
void TFormSearchFiles::ShowPage(int APage) {
  NB_Folders_->setCurrentIndex(APage);
}

// OK and Continue have the same place in the window, so when one is to be seen the other should be
// hidden.
void TFormSearchFiles::SetButtonVisible(TSearchFilesButton AButton, bool AVisible) {
  Button(AButton)->setVisible(AVisible);
}

void TFormSearchFiles::SetButtonEnabled(TSearchFilesButton AButton, bool AEnabled) {
  Button(AButton)->setEnabled(AEnabled);
}

bool TFormSearchFiles::IsTotalChecked() {
  return CB_Total_->isChecked();
}

void TFormSearchFiles::ClearTree() {
  // The numbered nodes go through media_ first. If the tree alone were cleared, media_ would keep
  // pointers to deleted items.
  media_->Clear();
  FolderTree_->clear();
}

// Counts nodes on all levels, the kinds as well as their folders, and also a line added by
// AddEmptyNode.
int TFormSearchFiles::TreeNodeCount() {
  int count = 0;
  for (QTreeWidgetItemIterator it(FolderTree_); *it; ++it) ++count;
  return count;
}

// Adds a line of plain information. It bypasses media_, so it gets no node number, and being
// disabled it cannot be selected by a click.
void TFormSearchFiles::AddEmptyNode(const std::string& AText) {
  auto* item = new QTreeWidgetItem(FolderTree_, {QString::fromStdString(AText)});
  item->setData(0, TsCheckTreeView::kImageIndexRole, 0);
  item->setDisabled(true);
}

// AIndex is the place of a top-level node. A place that does not exist gives an empty list, the
// same result as a kind without ticked folders. Only direct children are looked at.
std::vector<std::string> TFormSearchFiles::CheckedFolders(int AIndex) {
  std::vector<std::string> paths;
  QTreeWidgetItem* kind = FolderTree_->topLevelItem(AIndex);
  if (!kind) return paths;
  for (int i = 0; i < kind->childCount(); ++i) {
    if (FolderTree_->IsNodeChecked(kind->child(i))) {
      paths.push_back(FolderTree_->GetNodeDataStr(kind->child(i)));
    }
  }
  return paths;
}

TSelectedMediaNode TFormSearchFiles::SelectedNode() {
  QTreeWidgetItem* node = FolderTree_->currentItem();
  if (!node) return {};
  // The fields tell, in order, that there is a current node, whether it carries a record, and
  // whether it is ticked.
  return {true, TsCheckTreeView::NodeData(node) != nullptr, FolderTree_->IsNodeChecked(node)};
}

// Sets the current node and then brings the node above it in line. With three folders of which two
// are ticked, ticking the third also ticks the kind; clearing any one of them clears it. Without a
// current node nothing happens.
void TFormSearchFiles::SetSelectedNodeChecked(bool AChecked) {
  QTreeWidgetItem* node = FolderTree_->currentItem();
  if (!node) return;
  FolderTree_->SetNodeChecked(node, AChecked, true);
  if (QTreeWidgetItem* kind = node->parent()) {
    bool all = true;
    for (int i = 0; i < kind->childCount(); ++i)
      all = all && FolderTree_->IsNodeChecked(kind->child(i));
    FolderTree_->SetNodeChecked(kind, all, false);
  }
  FolderTree_->viewport()->update();
}

// The tick is set even when both buttons are disabled, so they still show the state of the node.
void TFormSearchFiles::SetRadios(bool AEnabled, bool AChecked) {
  RBChecked_->setEnabled(AEnabled);
  RBUnchecked_->setEnabled(AEnabled);
  (AChecked ? RBChecked_ : RBUnchecked_)->setChecked(true);
}

// Switches the result page between working and idle. The status text shows only while working and
// only if it is not empty; the panel over the tree and the swap for the empty tree are chosen
// separately by the last two arguments.
void TFormSearchFiles::SetProcessing(bool AValue, const std::string& AStatus, bool APanel,
                                     bool AHideTree) {
  FolderTree_->setEnabled(!AValue);
  anmMainLoadImage_->setVisible(AValue);
  lProcessingStatus_->setText(QString::fromStdString(AStatus));
  lProcessingStatus_->setVisible(AValue && !AStatus.empty());
  PanelProcessing_->setVisible(APanel);
  // Brings the panel to the front of the result page, as it shares the tree's area.
  if (APanel) PanelProcessing_->raise();
  PanelRadio_->setEnabled(!AValue);
  // A button counts as disabled while its panel is, so the panel is switched first. Work turns
  // both buttons off, and its end does not turn them on again: that takes a call of SetRadios.
  RBChecked_->setEnabled(!AValue && RBChecked_->isEnabled());
  RBUnchecked_->setEnabled(!AValue && RBUnchecked_->isEnabled());
  FolderTree_->setVisible(!AHideTree);
  ctEmpty_->setVisible(AHideTree);
  // The tree also counts as invisible while the window is hidden or the other page is up; it then
  // does not ask for the focus.
  if (!AValue && FolderTree_->isVisible()) FolderTree_->setFocus();
}

void TFormSearchFiles::SetProgressTimer(bool AEnabled) {
  TimerFilesCount_->SetEnabled(AEnabled);
}

// Handlers for clicks, timer ticks and closing can run inside this call, so the caller must expect
// the state of the window and the search to have changed when it returns.
void TFormSearchFiles::ProcessMessages() {
  QCoreApplication::processEvents();
}

// Goes through closeEvent like a click on the close button, so CloseQuery can still refuse.
void TFormSearchFiles::CloseForm() {
  close();
}

// Only nodes below a kind have a hint, their stored path. The point is in the coordinates of the
// tree's viewport.
QString TFormSearchFiles::HintAt(QPoint APoint) {
  QTreeWidgetItem* node = FolderTree_->itemAt(APoint);
  return node && node->parent() ? QString::fromStdString(FolderTree_->GetNodeDataStr(node))
                                : QString();
}

bool TFormSearchFiles::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FolderTree_->viewport() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString hint = HintAt(help->pos());
    // Over a kind or empty space a hint left from another row is taken down. The event counts as
    // handled either way, so the tree shows no tooltip of its own.
    if (hint.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), hint, FolderTree_->viewport());
    }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFormSearchFiles::closeEvent(QCloseEvent* event) {
  const bool may = CatchAndLog("TFormSearchFiles.FormCloseQuery", true,
                               [&] { return controller_->CloseQuery(); });
  // A refusal leaves everything as it was, the progress timer included.
  if (!may) {
    event->ignore();
    return;
  }
  event->accept();
  // Stopped before OnClose, so that no tick reaches the controller after it has been told of the
  // closing.
  TimerFilesCount_->SetEnabled(false);
  CatchAndLog("TFormSearchFiles.FormClose", 0, [&] {
    controller_->OnClose();
    return 0;
  });
}

void TFormSearchFiles::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  CenterProcessingPanel();
}

// Uses the place of ctEmpty_, which is also the tree's. For an area of 330 by 340 the centre is
// (164, 169), and a panel of 200 by 40 lands at (64, 149).
void TFormSearchFiles::CenterProcessingPanel() {
  const QRect area = ctEmpty_->geometry();
  PanelProcessing_->move(area.center() -
                         QPoint(PanelProcessing_->width() / 2, PanelProcessing_->height() / 2));
}

// Returns true only when a new window was opened. If one is already visible it is brought to the
// front, the arguments are ignored and the result is false.
bool TSearchFiles::SearchFilesDialogExecute(TSearchExts& ASearchExts, const std::string& ADir,
                                            const std::string& ABrowseDir,
                                            const std::string& AOpenURL) {
  QPointer<TFormSearchFiles>& window = TheWindow();
  if (window && window->isVisible()) {
    window->raise();
    window->activateWindow();
    return false;
  }
  // Removes a window that was closed earlier but still exists; with none there this does nothing.
  delete window.data();
  std::error_code failed;
  std::filesystem::create_directories(ADir, failed);
  // The folder's existence decides, not the result of creating it, so a folder that was already
  // there is accepted. With the error code passed in, neither call throws for a file system error.
  if (!std::filesystem::is_directory(ADir, failed)) return false;
  window = new TFormSearchFiles();
  window->Controller().Init(window.data(), ASearchExts, ADir, ABrowseDir, AOpenURL);
  window->show();
  return true;
}

// May return a window that is closed but not yet deleted, so callers have to check its visibility;
// null when there is none.
TFormSearchFiles* TSearchFiles::Window() {
  return TheWindow().data();
}

void RegisterSearchFilesDialog() {
  if (const auto factory = gInterfaceController.Get()) {
    // Each TSearchFiles made here works on the same window, because that is kept in TheWindow and
    // not in the object.
    factory->Forms.Bind<ISearchFilesDialog>(kSearchFilesDialog,
                                            [] { return std::make_shared<TSearchFiles>(); });
  }
  // Set even without a factory. The window is looked up at each call, so a handle is given only
  // while the dialog is visible, and 0 otherwise.
  MainController().MediaSearchWindow = []() -> WindowHandle {
    TFormSearchFiles* window = TSearchFiles::Window();
    return window && window->isVisible() ? window->MessageWindow() : 0;
  };
}

}  // namespace vexil
