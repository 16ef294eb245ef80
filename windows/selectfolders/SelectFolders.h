#pragma once

#include <memory>
#include <span>

#include "app/controller/SecondaryWindows.h"
#include "app/forms/FormBuilder.h"
#include "app/forms/SyncForm.h"
#include "app/selectfolders/SelectFoldersController.h"
#include "app/selectfolders/SelectFoldersView.h"
#include "windows/ListWindows.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace vexil {

class TsAnimatedImage;
class TsCheckTreeView;

// The window that chooses which folders of a sync folder synchronize: the
// folder tree with a box per folder (the root without one; it cannot be
// selected or collapsed), the two radio buttons for the selected folder
// with their legend, the note, the busy text and animations, OK and Cancel.
// Shown modally by its opener, which sets the sync folder first; it refuses
// to close while its controller's worker runs. Main thread.
class TfSelectFolders : private TOwnedController<TSelectFoldersController>,
                        public TSyncForm,
                        public ISelectFoldersView,
                        public ISelectFoldersForm {
 public:
  explicit TfSelectFolders(std::shared_ptr<TSelectFoldersController> AController);
  ~TfSelectFolders() override;

  TSelectFoldersController& Controller() const { return *controller_; }

  // ISelectFoldersForm.
  void SetSFolder(TSyncFolderRef ASFolder) override;
  void SetFromLogin(bool AFromLogin) override;
  int ShowModal() override;

  // ISyncForm.
  void SetControls() override;
  void SetTranslation() override;
  void Close() override;
  using TSyncForm::Processing;

  // ISelectFoldersView.
  void SetImages() override;
  void Processing(bool AValue, TProcessingFormStatus AStatus, TProcessingControl AControl,
                  bool AOkEnabled) override;
  void ClearTree() override;
  TFolderNode* AddNode(TFolderNode* AParent, const std::string& AText) override;
  void SortNodes() override;
  void SetNodeExpandedByIndex(int AIndex, bool AExpanded) override;
  void SetNodeImage(TFolderNode* ANode, bool AIsRoot) override;
  void SetNodeChecked(TFolderNode* ANode, bool AChecked) override;
  void SetNodeCheckedByIndex(int AIndex, bool AChecked) override;
  bool GetNodeChecked(TFolderNode* ANode) override;
  bool GetNodeCheckedByIndex(int AIndex) override;
  bool GetNodePartiallyCheckedByIndex(int AIndex) override;
  void SetNodeData(TFolderNode* ANode, void* AData) override;
  void* GetNodeData(TFolderNode* ANode) override;
  void* GetNodeDataByIndex(int AIndex) override;
  int GetNodeCount() override;
  TFolderNode* GetNodeByIndex(int AIndex) override;
  int GetNodeIndex(TFolderNode* ANode) override;
  int GetNodeLevelByIndex(int AIndex) override;
  int GetFirstChildByIndex(int AIndex) override;
  int GetNextSiblingByIndex(int AIndex) override;
  TFolderNode* GetSelectedNode() override;
  void SetRadioEnabled(bool AEnabled) override;
  void SetRadioChecked(bool ASynchronize) override;
  void SetOkEnabled(bool AEnabled) override;

  // The parts, for tests that drive them.
  TsCheckTreeView* Tree() const { return ctAccount_; }
  QTreeWidget* EmptyTree() const { return ctEmpty_; }
  QRadioButton* Checked() const { return RBChecked_; }
  QRadioButton* Unchecked() const { return RBUnchecked_; }
  QPushButton* Ok() const { return bOk_; }
  QPushButton* Cancel() const { return bCancel_; }
  QLabel* Status() const { return lProcessingStatus_; }
  QWidget* ProcessingPanel() const { return PanelProcessing_; }

 protected:
  void OnCreate() override;
  void OnShow() override;
  void OnDestroy() override;
  TCloseAction OnClose() override;

 private:
  static std::span<const TFormRow<TfSelectFolders>> Controls();
  QTreeWidgetItem* ItemAt(int AIndex) const;
  void FitTexts();
  QWidget* ControlOf(TProcessingControl AControl) const;

  std::unique_ptr<TFormBuilder> builder_;
  std::unique_ptr<TFormMessages> messages_;
  QLabel* LabelTitle_ = nullptr;
  QLabel* LabelHint_ = nullptr;
  TsCheckTreeView* ctAccount_ = nullptr;
  QTreeWidget* ctEmpty_ = nullptr;
  QWidget* pRadio_ = nullptr;
  QLabel* LabelFolder_ = nullptr;
  QRadioButton* RBChecked_ = nullptr;
  QRadioButton* RBUnchecked_ = nullptr;
  QLabel* ImageChecked_ = nullptr;
  QLabel* ImageUnchecked_ = nullptr;
  QLabel* LabelNoteTitle_ = nullptr;
  QLabel* LabelNote_ = nullptr;
  QLabel* lProcessingStatus_ = nullptr;
  TsAnimatedImage* anmLoadImage_ = nullptr;
  QWidget* PanelProcessing_ = nullptr;
  TsAnimatedImage* gaLoad_ = nullptr;
  QPushButton* bOk_ = nullptr;
  QPushButton* bCancel_ = nullptr;
};

// Binds the controller under "TSelectFoldersController" and the window
// under "TfSelectFolders" (the opener's interface and the window classes):
// a new window for each opening, freed when its opener lets it go.
void RegisterSelectFoldersForm();

}  // namespace vexil
