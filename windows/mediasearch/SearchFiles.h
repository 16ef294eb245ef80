#pragma once

#include <QWidget>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/controller/SecondaryWindows.h"
#include "app/controls/CheckTreeView.h"
#include "app/forms/FormBuilder.h"
#include "app/mediasearch/SearchFilesController.h"
#include "windows/ListWindows.h"
#include "windows/mediasearch/MediaCheckTree.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace vexil {

class WindowTimer;

// The media search window: two pages in one notebook (where to search; the
// folders found in a check-box tree with the radio buttons of the selected
// node), the status line and OK, CONTINUE and BACK. Its flow is the
// controller's (TSearchFilesController); the window only shows and hands on
// clicks. Not modal; at most one exists (TSearchFiles keeps it). Main thread.
class TFormSearchFiles : public QWidget, public ISearchFilesForm {
 public:
  static constexpr WParam kFilesCountTimer = 1;

  TFormSearchFiles();
  ~TFormSearchFiles() override;

  TSearchFilesController& Controller() const { return *controller_; }
  WindowHandle MessageWindow() const;

  // ISearchFilesForm
  void ShowPage(int APage) override;
  void SetButtonVisible(TSearchFilesButton AButton, bool AVisible) override;
  void SetButtonEnabled(TSearchFilesButton AButton, bool AEnabled) override;
  bool IsTotalChecked() override;
  IMediaTree& ResultTree() override { return *media_; }
  void ClearTree() override;
  int TreeNodeCount() override;
  void AddEmptyNode(const std::string& AText) override;
  std::vector<std::string> CheckedFolders(int AIndex) override;
  TSelectedMediaNode SelectedNode() override;
  void SetSelectedNodeChecked(bool AChecked) override;
  void SetRadios(bool AEnabled, bool AChecked) override;
  void SetProcessing(bool AValue, const std::string& AStatus, bool APanel, bool AHideTree) override;
  void SetProgressTimer(bool AEnabled) override;
  void ProcessMessages() override;
  void CloseForm() override;

  // The parts, for tests that drive them.
  QStackedWidget* Notebook() const { return NB_Folders_; }
  QCheckBox* TotalBox() const { return CB_Total_; }
  QCheckBox* CustomBox() const { return CB_Custom_; }
  TsCheckTreeView* Tree() const { return FolderTree_; }
  QTreeWidget* EmptyTree() const { return ctEmpty_; }
  QWidget* ProcessingPanel() const { return PanelProcessing_; }
  QRadioButton* RadioChecked() const { return RBChecked_; }
  QRadioButton* RadioUnchecked() const { return RBUnchecked_; }
  QLabel* Status() const { return lProcessingStatus_; }
  QLabel* Title() const { return LabelTitle_; }
  QPushButton* ButtonOk() const { return ButtonOk_; }
  QPushButton* ButtonContinue() const { return ButtonContinue_; }
  QPushButton* ButtonBack() const { return ButtonBack_; }
  WindowTimer* FilesCountTimer() const { return TimerFilesCount_.get(); }
  // The tree's hint at a viewport point, as hovering sets it.
  QString HintAt(QPoint APoint);

  void SetTranslation();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's table of controls.
  static std::span<const TFormRow<TFormSearchFiles>> Controls();
  void BuildControls();
  QPushButton* Button(TSearchFilesButton AButton) const;
  void ChoiceClicked(QCheckBox* AClicked);
  void CenterProcessingPanel();

  std::shared_ptr<TSearchFilesController> controller_ = std::make_shared<TSearchFilesController>();
  std::unique_ptr<TFormBuilder> builder_;
  std::unique_ptr<TFormMessages> messages_;
  std::unique_ptr<WindowTimer> TimerFilesCount_;
  QLabel* LabelTitle_ = nullptr;
  QStackedWidget* NB_Folders_ = nullptr;
  QWidget* CheckFolders_ = nullptr;
  QWidget* Result_ = nullptr;
  QCheckBox* CB_Total_ = nullptr;
  QCheckBox* CB_Custom_ = nullptr;
  QLabel* LabelTotal_ = nullptr;
  QLabel* LabelCustom_ = nullptr;
  QLabel* LabelDesc_ = nullptr;
  TsCheckTreeView* FolderTree_ = nullptr;
  QTreeWidget* ctEmpty_ = nullptr;
  QWidget* PanelProcessing_ = nullptr;
  QProgressBar* gaSearchProcessing_ = nullptr;
  QWidget* PanelRadio_ = nullptr;
  QLabel* LabelHint_ = nullptr;
  QLabel* LabelFolder_ = nullptr;
  QLabel* ImageChecked_ = nullptr;
  QLabel* ImageUnchecked_ = nullptr;
  QRadioButton* RBChecked_ = nullptr;
  QRadioButton* RBUnchecked_ = nullptr;
  QLabel* LabelNoteTitle_ = nullptr;
  QLabel* LabelNote_ = nullptr;
  QProgressBar* anmMainLoadImage_ = nullptr;
  QLabel* lProcessingStatus_ = nullptr;
  QPushButton* ButtonOk_ = nullptr;
  QPushButton* ButtonContinue_ = nullptr;
  QPushButton* ButtonBack_ = nullptr;
  std::unique_ptr<TMediaCheckTree> media_;
};

// The media search dialog the main controller opens (bound under
// "ISearchFilesDialog"): one window at a time, kept between openings.
class TSearchFiles : public ISearchFilesDialog {
 public:
  bool SearchFilesDialogExecute(TSearchExts& ASearchExts, const std::string& ADir,
                                const std::string& ABrowseDir,
                                const std::string& AOpenURL) override;
  // The window while one exists.
  static TFormSearchFiles* Window();
};

// Binds the dialog and the main controller's look-up of the open window.
void RegisterSearchFilesDialog();

}  // namespace vexil
