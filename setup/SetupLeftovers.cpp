/*
 * Clears the empty folders and empty hive keys a removal leaves behind. Folders are climbed
 * upwards from each removed item, bounded by three top folders and the standing list; keys are
 * pruned from the deepest level up. The folder globals must be filled first, since the bounds and
 * the working folder's name come from them.
 */
#include "setup/SetupLeftovers.h"

#include <unistd.h>

#include <algorithm>

#include "setup/SetupFiles.h"
#include "setup/SetupPaths.h"
#include "setup/SetupRegistry.h"

namespace vexil::setup {

namespace {

// Strict, so a top folder is not inside itself. `folder` must end in "/": "/opt/" matches
// "/opt/Vexil/" but not "/optional/". An empty one would be a prefix of every path, so it matches
// nothing.
bool Inside(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.starts_with(folder);
}

// True when `key` holds nothing after its empty sub-keys went.
bool PruneKey(Registry& hive, const std::string& key) {
  bool empty = true;
  for (const std::string& sub : hive.SubKeyNames(key)) {
    const std::string path = key.empty() ? sub : key + "\\" + sub;
    // Children go first, so a key that held only empty sub-keys is found empty in the same pass.
    if (PruneKey(hive, path)) {
      hive.DeleteKey(path);
    } else {
      empty = false;
    }
  }
  return empty && hive.ValueNames(key).empty();
}

}  // namespace

std::vector<std::string> StandingFolders() {
  const TSetupFolders& f = Folders();
  const std::string root = InstallRoot();
  std::vector<std::string> standing = {f.progFiles,
                                       root + "usr/local/share/",
                                       f.fileManagerExt,
                                       f.profile,
                                       f.config,
                                       f.appData,
                                       f.desktop,
                                       f.favorites,
                                       f.config + "autostart/"};
  for (const char* own : {".local/", ".local/share/", ".cache/", ".config/"})
    standing.push_back(f.profile + own);
  return standing;
}

void RemoveEmptiedFolders(const std::vector<std::string>& removed) {
  const std::string root = InstallRoot();
  const std::vector<std::string> within = {Folders().progFiles, root + "usr/local/share/",
                                           Folders().profile};
  const std::vector<std::string> standing = StandingFolders();
  for (const std::string& item : removed) {
    std::string folder = item;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    while (true) {
      // With root "/", "/opt/Vexil/bin/a" tries "/opt/Vexil/bin", then "/opt/Vexil", and stops at
      // "/opt/", which is not inside itself. The item's own name is cut off before the first try.
      const std::size_t slash = folder.rfind('/');
      if (slash == std::string::npos || slash == 0) break;
      folder.resize(slash);
      const std::string dir = WithDelimiter(folder);
      const bool inside = std::any_of(within.begin(), within.end(),
                                      [&](const std::string& top) { return Inside(dir, top); });
      // rmdir is the test for emptiness: it refuses a folder that still holds something.
      // IsDeletableDir also refuses "..", which the textual prefix test would let through.
      if (!inside || std::find(standing.begin(), standing.end(), dir) != standing.end() ||
          !IsDeletableDir(folder) || rmdir(folder.c_str()) != 0)
        break;
    }
  }
}

void RemoveWorkingFolder() {
  const std::string working = GetTempInstDir();
  if (working.empty()) return;
  DeleteDirTreeOrDelay(working, true);
}

void RemoveEmptyKeys(std::uint32_t root) {
  const TSetupHive hive = OpenSetupHive(root, RegAccess::ReadWrite);
  // The result is dropped, so the hive's root key itself stays.
  if (hive) PruneKey(*hive, "");
}

}  // namespace vexil::setup
