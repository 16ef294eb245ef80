// The sync actions: what the server changed, applied on the local disk.
#include "sync/SyncActions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/FileTypes.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "platform/Clock.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncActionSteps.h"

namespace vexil {
namespace {

using namespace actions;
using P = TSyncTaskParam;
using A = TSyncHistoryTaskAction;
namespace fs = std::filesystem;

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

// Local paths compare exactly: "shared with me" in the root is another
// folder than the one the account's shared items are kept in.
bool IsRootSharedWithMe(const TSyncTask& item, const std::string& path) {
  if (item.id == kSharedWithMeId && !item.isFile) return false;
  const std::string root = ActiveRoot();
  return !root.empty() && path == TMyProc::ToPath(root, "Shared With Me");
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
        throw TAccountRenameFileException(ErrorsText("renameFileOnSite") + "(ex)" + ": " + chosen);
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
    const bool cleaned = Clean(candidate);
    // A name that is itself unusable needs a number; one whose characters
    // were replaced gets one only when its new name is taken.
    const bool unusable =
        IsReservedName(candidate) || IsRootSharedWithMe(STask, TMyProc::ToPath(dir, candidate)) ||
        (!cleaned && OtherKindExists(TMyProc::ToPath(dir, candidate), STask.isFile));
    if (!cleaned && !unusable) return;
    const std::string chosen =
        TLocalProc::RenameIfDuplicate(dir, candidate, STask.isFile, unusable);
    if (chosen.empty()) throw TSyncException("No usable local name for " + candidate);
    newName = RenameOnServerToo(SFolder, STask, dir, chosen);
  } catch (...) {
    LogCurrentException("CheckNameSiteSTask");
    throw;
  }
}

namespace {

std::mutex gAdministratorRightLock;
constexpr std::int64_t kAdministratorRightPause = 1200000;  // ms

// The file layer words an error "[<errno>]: <text>"; these numbers are
// the system's refusals of access.
bool AccessDenied(const std::string& errorText) {
  for (const int code : {EACCES, EPERM}) {
    if (errorText.rfind("[" + std::to_string(code) + "]", 0) == 0) return true;
  }
  return false;
}

std::int64_t TickCount() {
  const auto since = Clock().SteadyNow().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count() + 1;
}

}  // namespace

void CheckAdministratorRightException(const std::string& errorText, const std::string& directory) {
  try {
    if (!AccessDenied(errorText)) return;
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
