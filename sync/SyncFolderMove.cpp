// The move of a sync folder's local folder to another place on disk.
#include "sync/SyncFolderMove.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/LocalProcListings.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcFiles.h"
#include "sync/LocalPaths.h"
#include "sync/SyncFolderPath.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncFolderRun.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

constexpr int kWorkWaitMs = 500;

// What keeps the move from starting; nothing on disk or of the folder has
// been touched yet.
void CheckTarget(const std::string& oldPath, const std::string& newDir, const std::string& target,
                 bool rename) {
  // A copy into the folder itself would copy itself without end.
  if (TMyProc::PathIsAtOrBelow(target, oldPath)) {
    throw TMyException(ErrorsText("moveFolderToSubfolder"));
  }
  if (!rename && InterfaceController()->GetFreeSpace(newDir) < TLocalProc::GetDirSize(oldPath)) {
    throw TMyException(ErrorsText("spaceNotEnough"));
  }
  if (NameTaken(target)) {
    throw TMyException(
        Format(ErrorsText("newFolderExists"), {fs::path(target).filename().string()}));
  }
}

// The folder is moving and paused for the life of the object, and then
// gets its status back and is resumed.
class TMovingState {
 public:
  explicit TMovingState(TSyncFolder& folder) : folder_(folder) {
    folder_.prevStatus = folder_.Status();
    folder_.SetStatus(TSyncFolderStatus::sfsMoving);
    Pause(folder_);
  }
  ~TMovingState() {
    folder_.SetStatus(folder_.prevStatus.load());
    Resume(folder_);
  }
  TMovingState(const TMovingState&) = delete;
  TMovingState& operator=(const TMovingState&) = delete;

 private:
  TSyncFolder& folder_;
};

// Until no queue pass and no history check runs on the folder; raises the
// silent stop once the program stops.
void WaitForWork(const TSyncFolder& folder) {
  while (folder.QueueInProcess.load() || folder.CheckHistoryInProcess.load()) {
    TMyProc::MySleep(kWorkWaitMs);
  }
}

void SetPathOrFail(TSyncFolder& folder, const std::string& target) {
  const std::string failed = SetPath(folder, target);
  if (!failed.empty()) throw TMyException(failed);
}

void MoveByRename(TSyncFolder& folder, const std::string& target) {
  UnEmbed(folder);
  if (!TLocalProc::MyMoveDir3(folder.PCFolder, target).empty()) {
    // UnEmbed took the folder out of the shell: it is placed again as it was.
    Embed(folder, false, true);
    throw TMoveFolderException(folder.PCFolder);
  }
  SetPathOrFail(folder, target);
}

void MoveByCopy(TSyncFolder& folder, const std::string& target) {
  const auto controller = InterfaceController();
  const WindowHandle window = controller->MainHandle();
  const std::string failed = TLocalProc::MyCopyDir(folder.PCFolder, target, window, true, true);
  if (window != 0) controller->PostMessage(window, WM_SET_MOVE_PROGRESS, 0, 0);
  if (!failed.empty()) {
    // The target was free before: what the copy left there is only in the way.
    TLocalProc::MyDeleteDir(target, nullptr, false);
    throw TCopyFolderException(folder.PCFolder);
  }
  const std::string old = folder.PCFolder;
  UnEmbed(folder);
  SetPathOrFail(folder, target);
  TLocalProc::MyDeleteDir(old, nullptr, false);
}

}  // namespace

void Move(TSyncFolder& folder, const std::string& newDir,
          std::function<void(TThread&)> FOnTerminate) {
  try {
    auto thread = std::make_unique<TMoveSFolderThread>(&folder, newDir);
    thread->OnTerminate = std::move(FOnTerminate);
    thread->SetFreeOnTerminate(true);
    thread.release()->Start();
  } catch (...) {
    LogCaught("TSyncFolder.Move");
  }
}

TMoveSFolderThread::TMoveSFolderThread(TSyncFolder* folder, std::string newDir)
    : SFolder(folder), newDir(std::move(newDir)) {}

void TMoveSFolderThread::Execute() {
  resultText.clear();
  try {
    TSyncFolder& folder = *SFolder.get();
    const std::string oldPath = folder.PCFolder;
    const std::string target = TMyProc::ToPath(newDir, fs::path(oldPath).filename().string());
    const bool rename = LocalDisk::SameFileSystem(oldPath, newDir);
    CheckTarget(oldPath, newDir, target, rename);
    const TMovingState moving(folder);
    WaitForWork(folder);
    if (rename) {
      MoveByRename(folder, target);
    } else {
      MoveByCopy(folder, target);
    }
  } catch (...) {
    LogCaught("TMoveSFolderThread.Execute");
    resultText = FailureText();
  }
}

}  // namespace vexil
