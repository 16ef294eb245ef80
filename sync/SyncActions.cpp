// The sync actions: what the server changed, applied on the local disk.
#include "sync/SyncActions.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/FileTypes.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcFiles.h"
#include "foundation/LocalProcNames.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/Sync.h"
#include "foundation/TextTable.h"
#include "platform/Clock.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncActionSteps.h"

namespace vexil {
namespace {

using namespace actions;
using P = TSyncTaskParam;
using A = TSyncHistoryTaskAction;
namespace fs = std::filesystem;

void Debug(const std::string& text) {
  if (TLog* log = gLog.Get()) log->AddDbgText(text);
}

// Names Windows keeps for devices and the shell; other clients of the
// account cannot hold them, so they are changed here too.
constexpr std::array<const char*, 24> kReservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",        "COM4",
    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",        "LPT3",
    "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "desktop.ini", "Icon"};

bool IsReservedName(const std::string& name) {
  return std::any_of(kReservedNames.begin(), kReservedNames.end(),
                     [&](const char* reserved) { return SameText(name, reserved); });
}

// The longest start of `text` of at most `bytes` bytes that ends between
// two characters.
std::string CutAtCharacter(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Room left for the " (n)" a free name may get.
constexpr std::size_t kFreeNameRoom = 8;

// A name the local file system can hold inside its folder: NUL and the
// names "", "." and ".." become "_", a name too long is shortened before
// its extension. Usable names stay as they are.
std::string UsableName(std::string name) {
  std::replace(name.begin(), name.end(), '\0', '_');
  if (name.empty() || name == "." || name == "..") return "_";
  if (name.size() <= TLocalProc::kMaxFileNameBytes) return name;
  std::string ext(ExtractFileExt(name));
  if (ext.size() > TLocalProc::kMaxFileNameBytes / 2) ext.clear();
  const std::string stem = name.substr(0, name.size() - ext.size());
  return CutAtCharacter(stem, TLocalProc::kMaxFileNameBytes - kFreeNameRoom - ext.size()) + ext;
}

// Replaces what other systems refuse and what this one cannot hold; true
// when the name changed.
bool Clean(std::string& name) {
  const std::string before = name;
  TLocalProc::ValidateShortFileName(name);
  name = UsableName(name);
  if (!TLocalProc::IsLocalFileName(name)) name = "_";
  return name != before;
}

bool OtherKindExists(const std::string& path, bool isFile) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return false;
  return isFile ? fs::is_directory(status) : !fs::is_directory(status);
}

bool ExistsLocal(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

std::string ActiveRoot() {
  const TSyncFolderRef active = Sync().GetActiveSFolderRef();
  return active.get() ? active.get()->PCFolder : std::string();
}

bool IsRootSharedWithMe(const TSyncTask& item, const std::string& path) {
  if (item.id == kSharedWithMeId && !item.isFile) return false;
  const std::string root = ActiveRoot();
  return !root.empty() && SameText(path, TMyProc::ToPath(root, "Shared With Me"));
}

// A server that keeps answering other names is not asked forever.
constexpr int kMaxRenamePasses = 10;

// Renames the server item to the local name chosen for it, reserving that
// name on the disk meanwhile; the name both sides hold at the end.
std::string RenameOnServerToo(TSyncFolder* folder, TSyncTask& item, const std::string& directory,
                              std::string chosen) {
  const IMyWeb web = AcquireMyWeb();
  std::string requested = chosen;
  for (int pass = 0; pass < kMaxRenamePasses; ++pass) {
    const std::string reserved = TMyProc::ToPath(directory, requested);
    const int handle = TLocalProc::LockMyFile(reserved, folder);
    std::string siteName;
    bool again = false;
    try {
      siteName = web->renameEx(item.id, item.isFile, requested);
      if (siteName.empty()) {
        throw TAccountRenameFileException(ErrorText("renameFileOnSite") + "(ex)" + ": " + chosen);
      }
      std::string cleaned = siteName;
      if (siteName == requested) {
        Debug("Changed: renamed on site" + item.name + " to " + requested);
      } else if (ExistsLocal(TMyProc::ToPath(directory, siteName))) {
        requested = TLocalProc::RenameIfDuplicate(directory, siteName, item.isFile, false);
        again = true;
      } else if (Clean(cleaned)) {
        requested = TLocalProc::RenameIfDuplicate(directory, cleaned, item.isFile, false);
        again = true;
      }
    } catch (...) {
      TLocalProc::UnLockMyFile(reserved, handle, folder);
      throw;
    }
    TLocalProc::UnLockMyFile(reserved, handle, folder);
    chosen = again ? requested : siteName;
    if (!again || requested.empty()) break;
  }
  return chosen;
}

}  // namespace

void CheckNameSiteSTask(TSyncFolder* SFolder, TSyncTask& STask, const std::string& name,
                        std::string& newName, const std::string& directory) {
  try {
    std::string candidate = name.empty() ? STask.name : name;
    const std::string dir = directory.empty() ? STask.directory : directory;
    newName = candidate;
    bool mustChange =
        IsReservedName(candidate) || IsRootSharedWithMe(STask, TMyProc::ToPath(dir, candidate));
    mustChange = Clean(candidate) || mustChange;
    mustChange = mustChange || OtherKindExists(TMyProc::ToPath(dir, candidate), STask.isFile);
    if (!mustChange) return;
    const std::string chosen = TLocalProc::RenameIfDuplicate(dir, candidate, STask.isFile, true);
    if (chosen.empty()) throw TSyncException("No usable local name for " + candidate);
    newName = RenameOnServerToo(SFolder, STask, dir, chosen);
  } catch (...) {
    LogCurrentException("CheckNameSiteSTask");
    throw;
  }
}

bool CheckConflictSiteSTask(TSyncTask& STask, std::string& newName, const std::string& targetDir) {
  for (;;) {
    const TOwnedRef<TSyncTask> other =
        Sync().List.GetSTask(newName, targetDir, STask.isFile || STask.FolderShortcut(),
                             TSyncAnalysisType::satBoth, true);
    if (!other || (other->id == STask.id && other->isFile == STask.isFile)) return false;
    if (Stopped(*other)) {
      return Ask(SyncTaskWork().UnifyWithSite, "UnifyWithSite", false, *other, STask), true;
    }
    if (targetDir != STask.directory) {
      bool isError = false;
      const TOwnedRef<TMyItem> site = AcquireMyWeb()->getItemInfo(STask.id, STask.isFile, isError);
      if (isError) Abort();
      if (!site) return true;
      if (site->name != STask.name) {
        newName = site->name;
        continue;
      }
    }
    const std::string copy = TLocalProc::RenameToConflictedCopy(targetDir, newName, STask.isFile);
    Log().AddText("Renamed to " + copy, "OnRenameSiteSTask");
    const std::string failed = STask.isFile || STask.FolderShortcut()
                                   ? TLocalProc::MyRenameFile(STask.Path(), copy, nullptr)
                                   : TLocalProc::MyRenameDir(STask.Path(), copy, nullptr);
    if (!failed.empty() || copy.empty()) {
      CheckAdministratorRightException(failed, targetDir);
      if (STask.isFile) throw TRenameFileException(STask.Path());
      throw TRenameFolderException(STask.Path());
    }
    return true;
  }
}

namespace {

struct TRenameSite {
  TSyncTask& item;
  std::string newName;
  std::string oldName;
  const std::string& computerName;

  bool Run() {
    if (oldName.empty()) oldName = item.name;
    const std::string oldPath = TMyProc::ToPath(item.directory, oldName);
    FollowShortcut();
    const TSyncFolderRef folder = item.GetSFolder();
    std::string name;
    CheckNameSiteSTask(folder.get(), item, newName, name);
    if (CheckConflictSiteSTask(item, name, item.directory)) return true;
    item.SetParentUpdated(true);
    const bool changed = item.name != name;
    if (!Stopped(item)) RenameOnDisk(oldPath, TMyProc::ToPath(item.directory, name));
    if (changed) {
      Tell(SyncTaskWork().Rename, "Rename", item, item.directory, name);
      AddHistory(item, A::shtaRenamedOld, TSyncQueueSource::sqsSite, oldName, computerName);
      if (item.parentId == 0 && !item.isFile) Sync().List.Save(false);
    }
    if (!Stopped(item)) item.ResetRetry();
    item.CheckIfParentSynced(true);
    return true;
  }

  // A linked item keeps its own extension locally.
  void FollowShortcut() {
    const std::string oldExt(ExtractFileExt(oldName));
    if (item.FileShortcut()) {
      if (SameText(ExtractFileExt(item.shortcutTarget), ExtractFileExt(newName))) {
        newName = TMyProc::ChangeFileExt(newName, oldExt);
      } else {
        item.shortcutTarget.clear();
        item.Save({P::stpShortcutTarget});
      }
    } else if (item.FolderShortcut()) {
      newName += oldExt;
    }
  }

  // Case-only changes too: on this system they name another file.
  void RenameOnDisk(const std::string& oldPath, const std::string& newPath) {
    if (oldPath == newPath || !ExistsLocal(oldPath)) return;
    const bool asFile = item.isFile || item.FolderShortcut();
    const std::string failed = asFile ? TLocalProc::MyRenameFile(oldPath, newPath, item.SFolder_id)
                                      : TLocalProc::MyRenameDir(oldPath, newPath, item.SFolder_id);
    if (failed.empty()) return;
    CheckAdministratorRightException(failed, item.directory);
    if (asFile) throw TRenameFileException(oldPath);
    throw TRenameFolderException(oldPath);
  }
};

}  // namespace

bool OnRenameSiteSTask(TSyncTask& STask, const std::string& newName, const std::string& oldName,
                       const std::string& computerName) {
  try {
    return TRenameSite{STask, newName, oldName, computerName}.Run();
  } catch (const TEmptyException&) {
    return false;
  } catch (const std::exception& e) {
    LogCurrentException("OnRenameSiteSTask: ");
    if (CountsAgainst(e, false)) STask.IncRetry(e);
    return false;
  }
}

namespace {

std::mutex gAdministratorRightLock;
constexpr std::int64_t kAdministratorRightPause = 1200000;  // ms

std::int64_t TickCount() {
  const auto since = Clock().SteadyNow().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count() + 1;
}

}  // namespace

void CheckAdministratorRightException(const std::string& errorText, const std::string& directory) {
  try {
    if (CaseFold(errorText).rfind("[5]", 0) != 0) return;
    const std::lock_guard guard(gAdministratorRightLock);
    TSyncFolderRef owner = Sync().List.GetSFolderRef(directory);
    if (!owner.get()) owner = Sync().GetActiveSFolderRef();
    const TSyncFolderRef active = Sync().GetActiveSFolderRef();
    if (!owner.get() || !active.get()) return;
    TSyncFolder& state = *active.get();
    const std::int64_t last = state.lastTimeAdministratorRightShown.load();
    const std::int64_t now = TickCount();
    const bool due = last == 0 || (!state.isNeedAdministratorRightShown.load() &&
                                   now - last > kAdministratorRightPause);
    if (!due) return;
    state.isNeedAdministratorRightShown = false;
    state.lastTimeAdministratorRightShown = now;
    TMyProc::MessageBox(
        Format(TranslatedText("SyncTranslation", "needAdministratorRight"), {directory}), "Vexil",
        TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, true);
  } catch (...) {
    LogCurrentException("CheckAdministratorRightException");
  }
}

}  // namespace vexil
