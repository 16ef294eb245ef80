// A sync folder's local path: a new place, and what happens when the folder
// is found missing (a linked folder follows its shortcut or asks the user, a
// sync root ends its synchronization and reports the missing folder).
#include "sync/SyncFolderPath.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcLinks.h"
#include "model/SyncFolderRow.h"
#include "sync/LocalPaths.h"
#include "sync/SyncFolderBreak.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncTaskLinks.h"
#include "sync/SyncTaskOperationsPlace.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

std::string WithoutTrailingDelimiter(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void SendToMain(std::uint32_t msg, WParam high, LParam low, std::any payload = {}) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->SendMessage(controller->MainHandle(), msg, high, low, std::move(payload));
  }
}

// Stopping, or nobody signed in: nobody is asked.
bool NobodyToAsk() {
  return CheckExit(false, true);
}

// Where the shortcut of a linked folder points now, when that is another
// existing folder than the one it was linked to; else empty.
std::string MovedTarget(TSyncFolder& folder) {
  const TOwnedRef<TSyncTask> root = GetRoot(folder);
  if (!root) return {};
  const std::string target =
      TLocalProc::GetShortcutTarget(TMyProc::ToPath(root->directory, root->name), true);
  if (target.empty() || target == root->shortcutTarget || !IsDirectory(target)) return {};
  return target;
}

void LinkedFolderMissing(TSyncFolder& folder) {
  const std::string moved = MovedTarget(folder);
  if (!moved.empty()) {
    HandleNewPath(folder, moved);
    return;
  }
  Pause(folder);
  if (NobodyToAsk()) return;
  Desktop().Pause(true);
  if (NobodyToAsk()) return;
  const auto id = static_cast<std::uint64_t>(folder.ID);
  SendToMain(WM_SYNC_FOLDER_MISSING, static_cast<WParam>(id >> 32),
             static_cast<LParam>(id & 0xFFFFFFFFu));
}

void RootMissing(TSyncFolder& folder) {
  if (NobodyToAsk()) return;
  const std::string old = folder.PCFolder;
  Log().AddText(old + ": The sync folder is missing", "TSyncFolder.CheckExist");
  BreakSynchronization(folder, true);
  // The path travels as the message's own UTF-8 text, valid until handled.
  SendToMain(WM_OPEN_LOGIN_FORM, 8, 0, old);
}

}  // namespace

std::string FailureText() {
  try {
    throw;
  } catch (const TEmptyException&) {
    return TranslatedText("Errors", "cancelled");
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return TranslatedText("Errors", "programExecution");
  }
}

std::string SetPath(TSyncFolder& folder, const std::string& newPath) {
  try {
    folder.PCFolder = WithoutTrailingDelimiter(newPath);
    folder.Name = fs::path(folder.PCFolder).filename().string();
    Embed(folder, false, true);
    if (TOwnedRef<TSyncTask> root = GetRoot(folder)) {
      if (folder.ParentID != 0) {
        SetShortcutTarget(*root, folder.PCFolder);
      } else {
        Rename(*root, TMyProc::MyExtractFileDir(folder.PCFolder), folder.Name);
      }
      folder.UpdateRootSTask();
    }
    if (!Save(folder, false)) throw TDBException(TranslatedText("Errors", "saveToDB"));
    return {};
  } catch (...) {
    LogCaught("TSyncFolder.SetPath");
    return FailureText();
  }
}

bool HandleNewPath(TSyncFolder& folder, const std::string& newPath) {
  try {
    const std::lock_guard guard(folder.CS);
    Pause(folder);
    UnEmbed(folder);
    SetPath(folder, newPath);
    Resume(folder);
    return true;
  } catch (...) {
    LogCaught("TSyncFolder.HandleNewPath");
    return false;
  }
}

bool CheckExist(TSyncFolder& folder) {
  try {
    {
      const std::lock_guard guard(folder.CS);
      if (IsDirectory(folder.PCFolder)) return true;
    }
    if (folder.ParentID != 0) {
      LinkedFolderMissing(folder);
    } else {
      RootMissing(folder);
    }
  } catch (...) {
    LogCaught("TSyncFolder.CheckExist");
  }
  return false;
}

}  // namespace vexil
