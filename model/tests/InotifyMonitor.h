#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/SyncFolderRow.h"
#include "platform/DirectoryChanges.h"

namespace vexil::test {

// A sync folder's monitor as far as the ignore list goes: the folder monitor's
// own change records (TDirectoryChanges over the folder's whole tree), each
// consuming one ignore event of its action, as the monitor consumes them.
class InotifyMonitor {
 public:
  explicit InotifyMonitor(TSyncFolder& folder) : folder_(folder), changes_(folder.PCFolder) {}

  // Takes every record up to now, also the report still due for a file
  // written to without a close; the records no ignore event matched, as
  // "<action> <path>".
  std::vector<std::string> Drain() {
    // A marker made now is reported after everything before it.
    const std::string marker = ".drain-marker-" + std::to_string(++markers_);
    const std::string markerPath = folder_.PCFolder + "/" + marker;
    close(open(markerPath.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    std::vector<TDirectoryChange> changes;
    while (changes_.AwaitsQuiet() ||
           std::none_of(changes.begin(), changes.end(),
                        [&](const TDirectoryChange& c) { return c.Name == marker; })) {
      if (changes_.Read(changes) == TDirectoryChanges::TReadResult::rrRootGone) break;
    }
    std::filesystem::remove(markerPath);
    std::vector<std::string> unmatched;
    for (const auto& c : changes) {
      if (c.Name.rfind(".drain-marker-", 0) == 0) continue;
      const std::string path = folder_.PCFolder + "/" + c.Name;
      const auto action = IgnoreActionOf(c.Action);
      if (!folder_.IgnoreEvents.DeleteEvent(path, action)) {
        unmatched.push_back(std::to_string(static_cast<int>(action)) + " " + path);
      }
    }
    return unmatched;
  }

 private:
  TSyncFolder& folder_;
  TDirectoryChanges changes_;
  int markers_ = 0;
};

}  // namespace vexil::test
