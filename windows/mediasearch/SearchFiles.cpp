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

QPointer<TFormSearchFiles>& TheWindow() {
  static QPointer<TFormSearchFiles> window;
  return window;
}

std::string WithProduct(const char* key, int times = 1) {
  const std::string text = TranslatedText("FormSearchFiles", key);
  return times == 1 ? Format(text, {kProductName}) : Format(text, {kProductName, kProductName});
}

}  // namespace

TFormSearchFiles::TFormSearchFiles() {
  setObjectName("FormSearchFiles");
  BuildControls();
  media_ = std::make_unique<TMediaCheckTree>(*FolderTree_);
  messages_ = std::make_unique<TFormMessages>([this](Message& m) -> LResult {
    if (m.msg == WM_CHANGE_LANGUAGE) SetTranslation();
    if (m.msg == WM_CLOSE_SEARCH_FORM) controller_->ProgramExit();
    if (m.msg == WM_TIMER && m.wParam == kFilesCountTimer) {
      TimerFilesCount_->Handled();
      if (TimerFilesCount_->Enabled()) controller_->OnProgressTimer();
    }
    return 0;
  });
  TimerFilesCount_ = std::make_unique<WindowTimer>(messages_->Handle(), kFilesCountTimer,
                                                   std::chrono::seconds(1), false);
  SetTranslation();
}

TFormSearchFiles::~TFormSearchFiles() {
  TimerFilesCount_.reset();
  controller_->FormDestroyed();
}

WindowHandle TFormSearchFiles::MessageWindow() const {
  return messages_->Handle();
}

void TFormSearchFiles::BuildControls() {
  resize(kWidth, kHeight);
  HoldWindowSize(this, true);
  LabelTitle_ = new QLabel(this);
  LabelTitle_->setGeometry(16, 10, kWidth - 32, 36);
  LabelTitle_->setWordWrap(true);
  QFont title = LabelTitle_->font();
  title.setBold(true);
  title.setPointSizeF(title.pointSizeF() * 1.2);
  LabelTitle_->setFont(title);

  NB_Folders_ = new QStackedWidget(this);
  NB_Folders_->setGeometry(16, 54, kWidth - 32, kPageHeight);
  auto* check = new QWidget(NB_Folders_);
  check->setObjectName("CheckFolders");
  CB_Total_ = new QCheckBox(check);
  CB_Total_->setGeometry(10, 20, 400, 22);
  LabelTotal_ = new QLabel(check);
  LabelTotal_->setGeometry(32, 44, 500, 20);
  CB_Custom_ = new QCheckBox(check);
  CB_Custom_->setGeometry(10, 84, 400, 22);
  LabelCustom_ = new QLabel(check);
  LabelCustom_->setGeometry(32, 108, 500, 20);
  LabelDesc_ = new QLabel(check);
  LabelDesc_->setGeometry(10, 150, 540, 60);
  LabelDesc_->setWordWrap(true);
  for (QCheckBox* box : {CB_Total_, CB_Custom_}) {
    QObject::connect(box, &QCheckBox::clicked, this, [this, box] { ChoiceClicked(box); });
  }
  NB_Folders_->addWidget(check);

  auto* result = new QWidget(NB_Folders_);
  result->setObjectName("Result");
  FolderTree_ = new TsCheckTreeView(result);
  FolderTree_->setGeometry(0, 0, kTreeWidth, kPageHeight);
  FolderTree_->setHeaderHidden(true);
  const int box = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
  FolderTree_->SetStateImages({QImage(), BoxPicture(false, box, 0), BoxPicture(true, box, 0)});
  FolderTree_->SetImages({StylePicture(QStyle::SP_DirIcon), StylePicture(QStyle::SP_MediaVolume),
                          StylePicture(QStyle::SP_MediaPlay), StylePicture(QStyle::SP_DesktopIcon),
                          StylePicture(QStyle::SP_DirClosedIcon)});
  FolderTree_->CheckRootNodes = false;  // a kind's box follows its folders only
  FolderTree_->CheckedWhenAllChildren = true;
  FolderTree_->setMouseTracking(true);
  FolderTree_->viewport()->installEventFilter(this);
  FolderTree_->OnCheckNode = [this](TsCheckTreeView*, QTreeWidgetItem*) {
    controller_->NodeChanged();
  };
  QObject::connect(FolderTree_, &QTreeWidget::currentItemChanged, this,
                   [this] { controller_->NodeChanged(); });
  ctEmpty_ = new QTreeWidget(result);
  ctEmpty_->setGeometry(FolderTree_->geometry());
  ctEmpty_->setHeaderHidden(true);
  ctEmpty_->hide();
  PanelProcessing_ = new QWidget(result);
  PanelProcessing_->setAutoFillBackground(true);
  PanelProcessing_->setBackgroundRole(QPalette::Base);
  PanelProcessing_->resize(200, 40);
  gaSearchProcessing_ = new QProgressBar(PanelProcessing_);
  gaSearchProcessing_->setGeometry(10, 10, 180, 20);
  gaSearchProcessing_->setRange(0, 0);
  gaSearchProcessing_->setTextVisible(false);
  PanelProcessing_->hide();
  PanelRadio_ = new QWidget(result);
  const int right = kTreeWidth + 14;
  const int rightWidth = kWidth - 32 - right;
  PanelRadio_->setGeometry(right, 0, rightWidth, kPageHeight);
  LabelHint_ = new QLabel(PanelRadio_);
  LabelHint_->setGeometry(0, 0, rightWidth, 84);
  LabelHint_->setWordWrap(true);
  LabelHint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LabelFolder_ = new QLabel(PanelRadio_);
  LabelFolder_->setGeometry(0, 90, rightWidth, 18);
  ImageChecked_ = new QLabel(PanelRadio_);
  ImageChecked_->setGeometry(0, 116, 18, 18);
  ImageChecked_->setPixmap(QPixmap::fromImage(FolderTree_->StateImages()[2]));
  RBChecked_ = new QRadioButton(PanelRadio_);
  RBChecked_->setGeometry(22, 114, rightWidth - 22, 22);
  RBChecked_->setProperty("tag", 1);
  ImageUnchecked_ = new QLabel(PanelRadio_);
  ImageUnchecked_->setGeometry(0, 142, 18, 18);
  ImageUnchecked_->setPixmap(QPixmap::fromImage(FolderTree_->StateImages()[1]));
  RBUnchecked_ = new QRadioButton(PanelRadio_);
  RBUnchecked_->setGeometry(22, 140, rightWidth - 22, 22);
  for (QRadioButton* radio : {RBChecked_, RBUnchecked_}) {
    QObject::connect(radio, &QRadioButton::clicked, this,
                     [this, radio] { controller_->RadioClicked(radio == RBChecked_); });
  }
  LabelNoteTitle_ = new QLabel(PanelRadio_);
  LabelNoteTitle_->setGeometry(0, 174, rightWidth, 18);
  LabelNote_ = new QLabel(PanelRadio_);
  LabelNote_->setGeometry(0, 194, rightWidth, kPageHeight - 194);
  LabelNote_->setWordWrap(true);
  LabelNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  NB_Folders_->addWidget(result);

  const int bottom = kHeight - 46;
  anmMainLoadImage_ = new QProgressBar(this);
  anmMainLoadImage_->setGeometry(16, bottom + 8, 40, 14);
  anmMainLoadImage_->setRange(0, 0);
  anmMainLoadImage_->setTextVisible(false);
  anmMainLoadImage_->hide();
  lProcessingStatus_ = new QLabel(this);
  lProcessingStatus_->setGeometry(62, bottom, 250, 30);
  lProcessingStatus_->hide();
  ButtonBack_ = new QPushButton(this);
  ButtonBack_->setGeometry(kWidth - 16 - 2 * 100 - 8, bottom, 100, 30);
  ButtonOk_ = new QPushButton(this);
  ButtonOk_->setGeometry(kWidth - 16 - 100, bottom, 100, 30);
  ButtonContinue_ = new QPushButton(this);
  ButtonContinue_->setGeometry(ButtonOk_->geometry());
  QObject::connect(ButtonOk_, &QPushButton::clicked, this, [this] { controller_->Ok(); });
  QObject::connect(ButtonBack_, &QPushButton::clicked, this, [this] { controller_->Back(); });
  QObject::connect(ButtonContinue_, &QPushButton::clicked, this,
                   [this] { controller_->Continue(); });
  CB_Total_->setChecked(true);
  CenterProcessingPanel();
}

void TFormSearchFiles::SetTranslation() {
  setWindowTitle(QT("FormSearchFiles", "Caption"));
  LabelTitle_->setText(QString::fromStdString(WithProduct("LabelTitle")));
  LabelTotal_->setText(QT("FormSearchFiles", "LabelTotal"));
  LabelCustom_->setText(QT("FormSearchFiles", "LabelCustom"));
  LabelDesc_->setText(QT("FormSearchFiles", "LabelDesc"));
  LabelFolder_->setText(QT("FormSearchFiles", "LabelFolder"));
  RBUnchecked_->setText(QT("FormSearchFiles", "RBUnchecked"));
  RBChecked_->setText(QT("FormSearchFiles", "RBChecked"));
  LabelNoteTitle_->setText(QT("FormSearchFiles", "LabelNoteTitle"));
  ButtonContinue_->setText(QT("FormSearchFiles", "ButtonContinue"));
  CB_Total_->setText(QT("FormSearchFiles", "CB_Total"));
  CB_Custom_->setText(QT("FormSearchFiles", "CB_Custom"));
  LabelHint_->setText(QString::fromStdString(WithProduct("LabelHint")));
  LabelNote_->setText(QLines(TTranslation::ReplaceNewLine(WithProduct("LabelNote", 2))));
  ButtonOk_->setText(QString::fromStdString(TranslatedText("Common", "OK")));
  ButtonBack_->setText(QString::fromStdString(TranslatedText("Common", "Back")));
}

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
  return ButtonOk_;
}

void TFormSearchFiles::ShowPage(int APage) {
  NB_Folders_->setCurrentIndex(APage);
}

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
  media_->Clear();
  FolderTree_->clear();
}

int TFormSearchFiles::TreeNodeCount() {
  int count = 0;
  for (QTreeWidgetItemIterator it(FolderTree_); *it; ++it) ++count;
  return count;
}

void TFormSearchFiles::AddEmptyNode(const std::string& AText) {
  auto* item = new QTreeWidgetItem(FolderTree_, {QString::fromStdString(AText)});
  item->setData(0, TsCheckTreeView::kImageIndexRole, 0);
  item->setDisabled(true);
}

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
  return {true, TsCheckTreeView::NodeData(node) != nullptr, FolderTree_->IsNodeChecked(node)};
}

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

void TFormSearchFiles::SetRadios(bool AEnabled, bool AChecked) {
  RBChecked_->setEnabled(AEnabled);
  RBUnchecked_->setEnabled(AEnabled);
  (AChecked ? RBChecked_ : RBUnchecked_)->setChecked(true);
}

void TFormSearchFiles::SetProcessing(bool AValue, const std::string& AStatus, bool APanel,
                                     bool AHideTree) {
  FolderTree_->setEnabled(!AValue);
  anmMainLoadImage_->setVisible(AValue);
  lProcessingStatus_->setText(QString::fromStdString(AStatus));
  lProcessingStatus_->setVisible(AValue && !AStatus.empty());
  PanelProcessing_->setVisible(APanel);
  if (APanel) PanelProcessing_->raise();
  PanelRadio_->setEnabled(!AValue);
  RBChecked_->setEnabled(!AValue && RBChecked_->isEnabled());
  RBUnchecked_->setEnabled(!AValue && RBUnchecked_->isEnabled());
  FolderTree_->setVisible(!AHideTree);
  ctEmpty_->setVisible(AHideTree);
  if (!AValue && FolderTree_->isVisible()) FolderTree_->setFocus();
}

void TFormSearchFiles::SetProgressTimer(bool AEnabled) {
  TimerFilesCount_->SetEnabled(AEnabled);
}

void TFormSearchFiles::ProcessMessages() {
  QCoreApplication::processEvents();
}

void TFormSearchFiles::CloseForm() {
  close();
}

QString TFormSearchFiles::HintAt(QPoint APoint) {
  QTreeWidgetItem* node = FolderTree_->itemAt(APoint);
  return node && node->parent() ? QString::fromStdString(FolderTree_->GetNodeDataStr(node))
                                : QString();
}

bool TFormSearchFiles::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FolderTree_->viewport() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString hint = HintAt(help->pos());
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
  if (!may) {
    event->ignore();
    return;
  }
  event->accept();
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

void TFormSearchFiles::CenterProcessingPanel() {
  const QRect area = ctEmpty_->geometry();
  PanelProcessing_->move(area.center() -
                         QPoint(PanelProcessing_->width() / 2, PanelProcessing_->height() / 2));
}

bool TSearchFiles::SearchFilesDialogExecute(TSearchExts& ASearchExts, const std::string& ADir,
                                            const std::string& ABrowseDir,
                                            const std::string& AOpenURL) {
  QPointer<TFormSearchFiles>& window = TheWindow();
  if (window && window->isVisible()) {
    window->raise();
    window->activateWindow();
    return false;
  }
  delete window.data();
  std::error_code failed;
  std::filesystem::create_directories(ADir, failed);
  if (!std::filesystem::is_directory(ADir, failed)) return false;
  window = new TFormSearchFiles();
  window->Controller().Init(window.data(), ASearchExts, ADir, ABrowseDir, AOpenURL);
  window->show();
  return true;
}

TFormSearchFiles* TSearchFiles::Window() {
  return TheWindow().data();
}

void RegisterSearchFilesDialog() {
  if (const auto factory = gInterfaceController.Get()) {
    factory->Forms.Bind<ISearchFilesDialog>(kSearchFilesDialog,
                                            [] { return std::make_shared<TSearchFiles>(); });
  }
  MainController().MediaSearchWindow = []() -> WindowHandle {
    TFormSearchFiles* window = TSearchFiles::Window();
    return window && window->isVisible() ? window->MessageWindow() : 0;
  };
}

}  // namespace vexil
