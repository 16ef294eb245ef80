#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/mediasearch/FileSearch.h"
#include "app/mediasearch/ISearchFilesForm.h"
#include "foundation/MyObjects.h"

namespace vexil {

// The flow of the media search window: page 0 chooses where to search
// (the whole computer's fixed drives, or the user's usual media folders);
// CONTINUE starts the search and shows page 1, where the folders found wait
// ticked in the tree; OK writes a shortcut to each ticked folder into the
// sync folder's "My Music", "My Video", "My Photo" and "My Media" (four
// threads, progress every second) and closes. Closing before that asks
// once; on close the sync folder and the page given are opened and the
// synchronization goes on. One per window, made and held by it.
//
// Threads: everything here runs on the main thread; the search's
// completion, the fill and the structure threads' ends come back there.
// Each of them holds the controller by counted reference, so a window that
// went meanwhile leaves a controller without form, which then changes
// nothing.
class TSearchFilesController : public std::enable_shared_from_this<TSearchFilesController> {
 public:
  ~TSearchFilesController();

  // The window was made for the sync folder ADir (existing).
  void Init(ISearchFilesForm* AForm, const TSearchExts& ASearchExts, const std::string& ADir,
            const std::string& ABrowseDir, const std::string& AOpenURL);
  // The window goes: nothing reaches it any more.
  void FormDestroyed();

  void Continue();
  void Back();
  void Ok();
  void OnProgressTimer();
  // Selecting or ticking a node in the tree.
  void NodeChanged();
  // A radio button: ticked for "synchronize".
  void RadioClicked(bool AChecked);
  // May the window close? Asks while the shortcuts are not done.
  bool CloseQuery();
  void OnClose();
  // The program ends: the window closes without asking and opens nothing.
  void ProgramExit();

  // For the window's picture of a node: kind nodes their kind, folders 4.
  static void NodeImage(const TMediaNode& ANode, bool AIsDrive, int& AImageIndex);

  // What a test looks at.
  bool SearchingComplete() const { return FSearchingComplete; }
  bool Terminated() const { return FTerminated; }
  const std::shared_ptr<TZFileSearchMan>& SearchMan() const { return FSearchMan; }
  int FilesToCreate() const { return FFilesToCreateShortcutsCount; }
  int FilesDone() const { return FFilesToCreateShortcutsDone.load(); }
  int StructureThreads() const { return FStructureThreadsCount; }

 private:
  // The user's usual media folders, in the order they are searched.
  static std::vector<std::string> UsualRoots();
  void Processing(bool AValue, TProcessingFormStatus AStatus, bool AView);
  void ShowPage(int APage);
  void StopSearch();
  void OnSearchComplete(TFSItems Results);
  void OnFillTreeComplete();
  void OnStructureThreadTerminate();
  void RefreshRadios();

  // The fill reaches the window's tree through this, so a window gone
  // meanwhile is left alone.
  class TTreeProxy : public IMediaTree {
   public:
    explicit TTreeProxy(TSearchFilesController& AOwner) : FOwner(AOwner) {}
    void BeginUpdate() override;
    void EndUpdate() override;
    int AddNode(int Parent, const TMediaNode& Node, int ImageIndex) override;
    void Expand(int Node) override;
    void Select(int Node) override;
    void MakeSelectionVisible() override;

   private:
    TSearchFilesController& FOwner;
  };

  ISearchFilesForm* FForm = nullptr;
  TTreeProxy FTreeProxy{*this};
  TSearchExts FSearchExts;
  std::string FSDir;
  std::string FBrowseDir;
  std::string FOpenURL;
  std::shared_ptr<TZFileSearchMan> FSearchMan;
  bool FUserFlag = false;
  std::atomic<bool> FCancelFlag{false};
  bool FProcessingFlag = false;
  bool FSearchingComplete = false;
  bool FTerminated = false;
  bool FForceClose = false;
  bool FClosed = false;  // OnClose ran: the folder and the page were opened once
  int FStructureThreadsCount = 0;
  int FFilesToCreateShortcutsCount = 0;
  std::atomic<int> FFilesToCreateShortcutsDone{0};
  // A search whose completion is still wanted; a later search or BACK
  // makes the earlier one's result stale.
  int FSearchNumber = 0;
};

}  // namespace vexil
