#pragma once

#include <string>

#include "app/forms/SyncFormController.h"
#include "foundation/MyObjects.h"

namespace vexil {

// A node of the window's folder tree, as the controller holds it: only
// handed back to the window that gave it.
struct TFolderNode;

// Where the window's large busy animation goes while a worker runs.
enum class TProcessingControl { pcNone, pcTree, pcOk };

// The folder choice window as its controller and workers see it. Nodes are
// numbered in tree order (pre-order, node 0 the root); an index out of range
// answers nil, -1, false or 0, and a nil node does nothing. Each operation
// catches and logs its own failures under "TfSelectFolders.<operation>".
// Main thread: the workers hand every call over to it.
class ISelectFoldersView : public virtual ISyncForm {
 public:
  using ISyncForm::Processing;
  // The legend pictures.
  virtual void SetImages() = 0;
  // Busy: the tree, the choice panel, OK and the radio buttons disabled, the
  // status text of AStatus with the small animation, the large animation
  // over AControl. Not busy: all of that undone, OK enabled when AOkEnabled.
  virtual void Processing(bool AValue, TProcessingFormStatus AStatus, TProcessingControl AControl,
                          bool AOkEnabled) = 0;
  // Removes every node.
  virtual void ClearTree() = 0;
  // A new last child of AParent (a root for nil) with that text, unticked.
  virtual TFolderNode* AddNode(TFolderNode* AParent, const std::string& AText) = 0;
  // Sorts every level by text.
  virtual void SortNodes() = 0;
  virtual void SetNodeExpandedByIndex(int AIndex, bool AExpanded) = 0;
  // The root's pictures (no check box) or a folder's.
  virtual void SetNodeImage(TFolderNode* ANode, bool AIsRoot) = 0;
  // The node and all its descendants take the state.
  virtual void SetNodeChecked(TFolderNode* ANode, bool AChecked) = 0;
  virtual void SetNodeCheckedByIndex(int AIndex, bool AChecked) = 0;
  // The node's own box.
  virtual bool GetNodeChecked(TFolderNode* ANode) = 0;
  virtual bool GetNodeCheckedByIndex(int AIndex) = 0;
  // The node has descendants of mixed states.
  virtual bool GetNodePartiallyCheckedByIndex(int AIndex) = 0;
  // The node's item (the controller's; the window never frees it).
  virtual void SetNodeData(TFolderNode* ANode, void* AData) = 0;
  virtual void* GetNodeData(TFolderNode* ANode) = 0;
  virtual void* GetNodeDataByIndex(int AIndex) = 0;
  virtual int GetNodeCount() = 0;
  virtual TFolderNode* GetNodeByIndex(int AIndex) = 0;
  virtual int GetNodeIndex(TFolderNode* ANode) = 0;
  // 0 for a root.
  virtual int GetNodeLevelByIndex(int AIndex) = 0;
  // -1 when there is none.
  virtual int GetFirstChildByIndex(int AIndex) = 0;
  virtual int GetNextSiblingByIndex(int AIndex) = 0;
  virtual TFolderNode* GetSelectedNode() = 0;
  // The radio buttons: both enabled or disabled; "synchronize" or "do not
  // synchronize" checked.
  virtual void SetRadioEnabled(bool AEnabled) = 0;
  virtual void SetRadioChecked(bool ASynchronize) = 0;
  virtual void SetOkEnabled(bool AEnabled) = 0;
};

}  // namespace vexil
