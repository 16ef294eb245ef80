/*
 * Drives the media search window from the choice of roots through search, tree fill and shortcut
 * writing to the close. Continue starts a search that ends in OnSearchComplete, which starts the
 * fill thread; OnFillTreeComplete then enables OK, and Ok starts four structure threads, the last
 * of which closes the window. FForm is null once the window is gone, and FCancelFlag, shared with
 * the structure threads, marks work no longer wanted. ProcessMessages and the wait in StopSearch
 * let other handlers run in between, so the order of the flag changes matters.
 */
#include "app/mediasearch/SearchFilesController.h"

#include <filesystem>

#include "app/mediasearch/StructureLinks.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcShell.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "platform/Folders.h"

namespace vexil {
namespace {

// The kinds of the four top-level nodes, in tree order.
constexpr int kKindOfNode[4] = {1, 2, 3, 0};

// Leaves an empty path empty, so it does not turn into the file system root.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

void TSearchFilesController::TTreeProxy::BeginUpdate() {
  if (FOwner.FForm) FOwner.FForm->ResultTree().BeginUpdate();
}
void TSearchFilesController::TTreeProxy::EndUpdate() {
  if (FOwner.FForm) FOwner.FForm->ResultTree().EndUpdate();
}
// Without a form it returns -1, which FillTree then passes on as a parent without harm, since each
// later call tests the form again.
int TSearchFilesController::TTreeProxy::AddNode(int Parent, const TMediaNode& Node,
                                                int ImageIndex) {
  return FOwner.FForm ? FOwner.FForm->ResultTree().AddNode(Parent, Node, ImageIndex) : -1;
}
void TSearchFilesController::TTreeProxy::Expand(int Node) {
  if (FOwner.FForm) FOwner.FForm->ResultTree().Expand(Node);
}
void TSearchFilesController::TTreeProxy::Select(int Node) {
  if (FOwner.FForm) FOwner.FForm->ResultTree().Select(Node);
}
void TSearchFilesController::TTreeProxy::MakeSelectionVisible() {
  if (FOwner.FForm) FOwner.FForm->ResultTree().MakeSelectionVisible();
}

// Waits for the search threads to end. No completion can arrive from here on, because the
// callback's weak reference has already expired.
TSearchFilesController::~TSearchFilesController() {
  if (FSearchMan) FSearchMan->TerminateSearches();
}

void TSearchFilesController::Init(ISearchFilesForm* AForm, const TSearchExts& ASearchExts,
                                  const std::string& ADir, const std::string& ABrowseDir,
                                  const std::string& AOpenURL) {
  FForm = AForm;
  FSearchExts = ASearchExts;
  FSDir = WithSlash(ADir);
  FBrowseDir = ABrowseDir;
  FOpenURL = AOpenURL;
  // FSearchNumber is not reset with these, so search numbers keep rising over repeated calls.
  FUserFlag = FProcessingFlag = FSearchingComplete = FTerminated = FForceClose = FClosed = false;
  FCancelFlag = false;
  FStructureThreadsCount = FFilesToCreateShortcutsCount = 0;
  FFilesToCreateShortcutsDone = 0;
  FSearchMan.reset();
  ShowPage(0);
  Processing(false, TProcessingFormStatus::pfsNone, true);
  FForm->SetProgressTimer(false);
}

void TSearchFilesController::FormDestroyed() {
  // The form is cleared before StopSearch, because that call handles messages while it waits and
  // those handlers must already find no window.
  FForm = nullptr;
  FCancelFlag = true;
  StopSearch();
}

void TSearchFilesController::NodeImage(const TMediaNode& ANode, bool, int& AImageIndex) {
  // Kind nodes carry their kind, 0 to 3, as EmptyID and use it as the picture; a folder node has
  // -1 and gets picture 4.
  AImageIndex = ANode.EmptyID >= 0 ? static_cast<int>(ANode.EmptyID) : 4;
}

std::vector<std::string> TSearchFilesController::UsualRoots() {
  // The documents, the desktop, the documents once more, music, pictures and
  // videos: the search merges what is found twice.
  std::vector<std::string> roots;
  for (const KnownFolder folder :
       {KnownFolder::Documents, KnownFolder::Desktop, KnownFolder::Documents, KnownFolder::Music,
        KnownFolder::Pictures, KnownFolder::Videos}) {
    const std::string path = KnownFolderPath(folder);
    if (!path.empty()) roots.push_back(path);
  }
  return roots;
}

void TSearchFilesController::ShowPage(int APage) {
  if (!FForm) return;
  FForm->ShowPage(APage);
  FForm->SetButtonVisible(TSearchFilesButton::Continue, APage == 0);
  FForm->SetButtonVisible(TSearchFilesButton::Ok, APage == 1);
  FForm->SetButtonVisible(TSearchFilesButton::Back, APage == 1);
  // OK stays off until OnFillTreeComplete turns it on, so page 1 cannot be confirmed while its
  // tree is still being filled.
  if (APage == 0) FForm->SetButtonEnabled(TSearchFilesButton::Ok, false);
}

void TSearchFilesController::Processing(bool AValue, TProcessingFormStatus AStatus, bool AView) {
  if (!FForm) return;
  CatchAndLog("TFormSearchFiles.Processing", 0, [&] {
    std::string status;
    if (AValue) {
      status = TMyProc::GetStatusText(AStatus);
      if (AStatus == TProcessingFormStatus::pfsCreateStructureLinks &&
          FFilesToCreateShortcutsCount > 0) {
        // The done counter is atomic because the structure threads hold its address while the main
        // thread reads it here.
        status += " (" +
                  std::to_string(
                      PercentOf(FFilesToCreateShortcutsDone.load(), FFilesToCreateShortcutsCount)) +
                  "%)";
      }
    }
    const bool searching = AStatus == TProcessingFormStatus::pfsSearchingMedia ||
                           AStatus == TProcessingFormStatus::pfsUpdateSearchTreeItems;
    // The tree is hidden only while busy with the search or the fill; during shortcut writing it
    // stays in view, without the panel.
    const bool viewRule = AView && (searching || AStatus == TProcessingFormStatus::pfsNone);
    FForm->SetProcessing(AValue, status, AValue && searching, viewRule && AValue);
    FForm->ProcessMessages();
    return 0;
  });
}

void TSearchFilesController::StopSearch() {
  if (FSearchMan) FSearchMan->TerminateSearches();
}

void TSearchFilesController::Continue() {
  if (!FForm) return;
  FCancelFlag = false;
  FSearchingComplete = false;
  FForm->ClearTree();
  // The previous search has to end before FSearchMan is replaced; TerminateSearches also drops its
  // completion.
  StopSearch();
  Processing(true, TProcessingFormStatus::pfsSearchingMedia, true);
  // An empty list stands for the whole computer, limited to fixed drives by the set passed below.
  const std::vector<std::string> roots =
      FForm->IsTotalChecked() ? std::vector<std::string>{} : UsualRoots();
  const int number = ++FSearchNumber;
  // The callback is kept by the manager, which this controller owns, so a strong reference here
  // would form a cycle and keep both alive.
  const std::weak_ptr<TSearchFilesController> self = weak_from_this();
  // Must be set before the start: with nothing to search, the completion runs inside the
  // StartFileSearch call, and OnSearchComplete would take a cleared flag for a cancelled search.
  FProcessingFlag = true;
  StartFileSearch(FSearchExts, roots, FSDir, FSearchMan,
                  [self, number](TZFileSearchMan&, TFSItems Results) {
                    if (const auto controller = self.lock();
                        controller && number == controller->FSearchNumber) {
                      controller->OnSearchComplete(std::move(Results));
                    }
                  },
                  {sdFixed});
  ShowPage(1);
}

void TSearchFilesController::OnSearchComplete(TFSItems Results) {
  // BACK sets FCancelFlag without ending the search, so a late result arrives here and is dropped,
  // and the busy state is taken back.
  if (!FProcessingFlag || FCancelFlag.load() || !FForm) {
    FCancelFlag = true;
    Processing(false, TProcessingFormStatus::pfsNone, true);
    return;
  }
  FProcessingFlag = false;
  Processing(true, TProcessingFormStatus::pfsUpdateSearchTreeItems, true);
  auto* fill = new TZFillListThread(&FTreeProxy, std::move(Results), &NodeImage, false);
  // The captured reference keeps the controller, and with it FTreeProxy, alive until the fill
  // thread has ended.
  fill->OnTerminate = [self = shared_from_this()](TThread&) { self->OnFillTreeComplete(); };
  fill->Start();
}

void TSearchFilesController::OnFillTreeComplete() {
  if (!FForm) return;
  CatchAndLog("TFormSearchFiles.OnFillTreeComplete", 0, [&] {
    Processing(false, TProcessingFormStatus::pfsNone, true);
    // FillTree adds no node at all when no folder was picked, so a count of zero means an empty
    // result.
    if (FForm->TreeNodeCount() == 0) FForm->AddEmptyNode("No media content found");
    FForm->SetButtonEnabled(TSearchFilesButton::Ok, true);
    RefreshRadios();
    return 0;
  });
}

void TSearchFilesController::Back() {
  // Only marks the result as unwanted; the search threads are stopped by the next Continue or by
  // the close.
  FCancelFlag = true;
  Processing(false, TProcessingFormStatus::pfsNone, false);
  ShowPage(0);
}

void TSearchFilesController::Ok() {
  if (FTerminated || FCancelFlag.load() || !FForm) return;
  // One node is the "No media content found" line, as a real result has at least the four kind
  // nodes. With nothing to write, the count of 1 lets the shared end routine drop to zero and
  // close the window at once.
  if (FForm->TreeNodeCount() <= 1) {
    FStructureThreadsCount = 1;
    OnStructureThreadTerminate();
    return;
  }
  Processing(true, TProcessingFormStatus::pfsCreateStructureLinks, true);
  FForm->SetButtonEnabled(TSearchFilesButton::Ok, false);
  FForm->SetButtonEnabled(TSearchFilesButton::Back, false);
  // The ticked folders are read on the main thread before any structure thread starts, so the
  // threads never touch the tree.
  std::vector<std::vector<std::string>> lists;
  for (int node = 0; node < 4; ++node) {
    lists.push_back(FForm->CheckedFolders(node));
    FForm->ProcessMessages();
    // The messages just handled may have cancelled the work or destroyed the window, so both are
    // tested before the next node is read.
    if (FCancelFlag.load() || !FForm) return;
  }
  FFilesToCreateShortcutsCount = 0;
  for (const auto& list : lists) FFilesToCreateShortcutsCount += static_cast<int>(list.size());
  FFilesToCreateShortcutsDone = 0;
  FForm->SetProgressTimer(true);
  // Set to the full count before the first Start. Each kind gets a thread even when its list is
  // empty, so four ends are always counted.
  FStructureThreadsCount = 4;
  for (int node = 0; node < 4; ++node) {
    const int kind = kKindOfNode[node];
    auto* thread = new TZCreateStructureThread(
        FSDir + MediaKindFolderName(kind), lists[static_cast<size_t>(node)], &FCancelFlag,
        &FFilesToCreateShortcutsDone, MediaKindFolderIcon(kind));
    // Also keeps the controller alive while the thread holds pointers to its cancel flag and its
    // counter.
    thread->OnTerminate = [self = shared_from_this()](TThread&) {
      self->OnStructureThreadTerminate();
    };
    thread->Start();
  }
}

void TSearchFilesController::OnProgressTimer() {
  // Sets the same status again so that the percentage is worked out anew.
  Processing(true, TProcessingFormStatus::pfsCreateStructureLinks, true);
}

void TSearchFilesController::OnStructureThreadTerminate() {
  if (--FStructureThreadsCount > 0) return;
  // The window closed while the shortcuts were written: it is done with.
  if (!FForm || FClosed) return;
  // The timer stops first, since Processing handles messages and a tick there would bring the busy
  // state back.
  FForm->SetProgressTimer(false);
  Processing(false, TProcessingFormStatus::pfsNone, false);
  // Must precede CloseForm, or CloseQuery would ask whether to break off a finished job.
  FSearchingComplete = true;
  FForm->CloseForm();
}

void TSearchFilesController::RefreshRadios() {
  if (!FForm) return;
  // Setting the radio buttons from code may raise their click handler; the flag makes RadioClicked
  // ignore it, so the tree is not ticked by its own refresh.
  FUserFlag = true;
  const TSelectedMediaNode node = FForm->SelectedNode();
  FForm->SetRadios(node.HasRecord, node.HasRecord && node.Checked);
  FUserFlag = false;
}

void TSearchFilesController::NodeChanged() {
  RefreshRadios();
}

void TSearchFilesController::RadioClicked(bool AChecked) {
  if (FUserFlag || !FForm || !FForm->SelectedNode().Exists) return;
  FForm->SetSelectedNodeChecked(AChecked);
  RefreshRadios();
}

bool TSearchFilesController::CloseQuery() {
  if (!FSearchingComplete && !FForceClose) {
    if (TMyProc::MessageBox(TranslatedText("Confirms", "breakSearch"), kProductName, mtConfirmation,
                            {mbYes, mbNo}) != mrYes) {
      return false;
    }
    // FProcessingFlag is still set only when the search has not delivered its result; FTerminated
    // then blocks a later Ok.
    if (FProcessingFlag) FTerminated = true;
  }
  StopSearch();
  // Tested again because StopSearch handles messages while it waits.
  if (FForm) FForm->ClearTree();
  return true;
}

void TSearchFilesController::OnClose() {
  // Set before anything else, so a structure thread that ends later does not call CloseForm again.
  FClosed = true;
  FCancelFlag = true;
  Processing(false, TProcessingFormStatus::pfsNone, false);
  if (!FBrowseDir.empty()) TLocalProc::BrowseFolder(FBrowseDir, true, false);
  if (!FOpenURL.empty()) TShellExecuteThread::Open(FOpenURL);
  if (TDesktop* desktop = gDesktop.Get()) desktop->Resume();
}

void TSearchFilesController::ProgramExit() {
  // The paths are emptied and the force flag set before CloseForm, because CloseQuery and OnClose
  // read them during the close.
  FBrowseDir.clear();
  FOpenURL.clear();
  FForceClose = true;
  if (FForm) FForm->CloseForm();
}

}  // namespace vexil
