#pragma once

#include <string>
#include <vector>

#include "app/mediasearch/MediaTree.h"

namespace vexil {

enum class TSearchFilesButton { Ok, Continue, Back };

// The node the result tree has selected, as the radio buttons follow it.
struct TSelectedMediaNode {
  bool Exists = false;
  bool HasRecord = false;  // a kind or folder node (not the "nothing found" line)
  bool Checked = false;
};

// The media search window as its controller sees it. Main thread.
class ISearchFilesForm {
 public:
  virtual ~ISearchFilesForm() = default;

  // Page 0 the choice of where to search, page 1 the result.
  virtual void ShowPage(int APage) = 0;
  virtual void SetButtonVisible(TSearchFilesButton AButton, bool AVisible) = 0;
  virtual void SetButtonEnabled(TSearchFilesButton AButton, bool AEnabled) = 0;
  // Whether "whole computer" is ticked (else "usual media folders" is).
  virtual bool IsTotalChecked() = 0;

  // The result tree: filled by the search's fill; cleared with its records.
  virtual IMediaTree& ResultTree() = 0;
  virtual void ClearTree() = 0;
  virtual int TreeNodeCount() = 0;
  // The one disabled line of an empty result (picture 0).
  virtual void AddEmptyNode(const std::string& AText) = 0;
  // The paths of the ticked folders under the top-level node AIndex.
  virtual std::vector<std::string> CheckedFolders(int AIndex) = 0;
  virtual TSelectedMediaNode SelectedNode() = 0;
  // Ticks or unticks the selected node with its children; its kind follows.
  virtual void SetSelectedNodeChecked(bool AChecked) = 0;
  // Both radio buttons enabled or not; "synchronize" checked or the other.
  virtual void SetRadios(bool AEnabled, bool AChecked) = 0;

  // The busy state: AStatus the status line (empty: none), APanel the
  // processing panel over the empty tree, AHideTree the result tree
  // replaced by the empty one; the tree and radio buttons off while busy.
  virtual void SetProcessing(bool AValue, const std::string& AStatus, bool APanel,
                             bool AHideTree) = 0;
  virtual void SetProgressTimer(bool AEnabled) = 0;
  virtual void ProcessMessages() = 0;
  // Closes the window; the controller's CloseQuery decides first.
  virtual void CloseForm() = 0;
};

}  // namespace vexil
