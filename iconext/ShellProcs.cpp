/*
 * Tells the extension whether the client runs and whether a path lies in a sync folder. The folder
 * list comes from the registry into one cache shared by all threads under its own mutex, and
 * IsUnderSyncFolder rereads it when the last reload is more than kSyncFolderReloadMs away.
 */
#include "iconext/ShellProcs.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/Clock.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "platform/WindowEndpoint.h"

namespace vexil::osmira {
namespace {

struct TSyncFolderCache {
  std::mutex lock;
  std::vector<std::string> folders;
  std::uint32_t lastReload = 0;
};

TSyncFolderCache& Cache() {
  static TSyncFolderCache cache;
  return cache;
}

// Milliseconds of the program's clock, wrapping as a 32-bit tick count does.
std::uint32_t TickCount() {
  const auto since = Clock().SteadyNow().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

// Appends to the list without clearing it and stops at the first value that cannot be read, so
// after a false return the folders before that value are still in it.
bool ReadSyncFolders(std::vector<std::string>& folders, bool* faulted) {
  Registry user(RegRoot::CurrentUser, RegAccess::ReadOnly);
  bool whole = true;
  for (const std::string& name : user.ValueNames(kFolderPathKey)) {
    std::optional<std::string> folder = user.ReadString(kFolderPathKey, name);
    if (!folder) {
      whole = false;
      break;
    }
    folders.push_back(std::move(*folder));
  }
  if (faulted) *faulted = user.ReadFaulted();
  return whole;
}

// Both signs are required, and the window is looked for only when the mutex exists.
bool IsClientRunning() {
  return NamedMutex::Exists(kClientMutex) &&
         FindWindowEndpoint(kClientWindowClass, kClientWindowCaption);
}

// The added slash makes the match end at a name: "/a/Docs" covers "/a/Docs/x" but not
// "/a/Docs2/x".
bool IsPathInFolder(const std::string& AFolder, const std::string& APath) {
  if (AFolder.empty() || AFolder.front() != '/') return false;
  const std::string folder = AFolder.back() == '/' ? AFolder : AFolder + "/";
  return APath.size() >= folder.size() && APath.compare(0, folder.size(), folder) == 0;
}

bool IsUnderSyncFolder(const std::string& APath) {
  try {
    TSyncFolderCache& cache = Cache();
    std::lock_guard guard(cache.lock);
    const std::uint32_t now = TickCount();
    // Unsigned subtraction survives the wrap of the tick count: from 4294967290 to 4 it gives 10.
    const auto since = static_cast<std::int32_t>(now - cache.lastReload);
    if (std::abs(static_cast<std::int64_t>(since)) > kSyncFolderReloadMs) {
      // Stamped before the read, so a failing registry is not read again for every item asked
      // about.
      cache.lastReload = now;
      cache.folders.clear();
      if (!ReadSyncFolders(cache.folders)) return false;
    }
    for (const std::string& folder : cache.folders) {
      if (IsPathInFolder(folder, APath)) return true;
    }
  } catch (...) {
  }
  return false;
}

void ForgetSyncFolders() {
  TSyncFolderCache& cache = Cache();
  std::lock_guard guard(cache.lock);
  cache.folders.clear();
  cache.lastReload = 0;
}

}  // namespace vexil::osmira
