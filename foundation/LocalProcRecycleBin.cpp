/*
 * Looks up deleted items by the path they had and puts back the latest of them. Both searches
 * normalise the given path first and then scan the whole list of trash entries, since one path may
 * have been deleted several times.
 */
#include "foundation/LocalProcRecycleBin.h"

#include <optional>

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/MyProcPaths.h"
#include "platform/Trash.h"

namespace vexil::TLocalProc {
namespace {

// Closing slashes are cut so that a folder given as "docs/" is still found; a lone "/" is kept.
std::string Normalised(const std::string& path) {
  std::string normal = TMyProc::ExtFileName(path);
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

bool IsFSObjInOSRecycleBin(const std::string& path, bool IsDir, const std::string& PathToFind) {
  (void)IsDir;
  (void)PathToFind;
  return CatchAndLog("TLocalProc.IsFileInOSRecycleBin", false, [&] {
    const std::string wanted = Normalised(path);
    for (const auto& entry : TrashEntries()) {
      if (entry.originalPath == wanted) return true;  // local paths compare exactly
    }
    return false;
  });
}

bool RestoreFSObjFromRecycleBin(const std::string& path, bool IsDir, const std::string& md5) {
  (void)IsDir;
  (void)md5;
  return CatchAndLog("TLocalProc.RestoreFSObjFromRecycleBin", false, [&] {
    const std::string wanted = Normalised(path);
    std::optional<TrashEntry> latest;
    for (auto& entry : TrashEntries()) {
      // The dates are local ISO texts: their order is their time order.
      if (entry.originalPath == wanted && (!latest || entry.deletionDate > latest->deletionDate)) {
        latest = std::move(entry);
      }
    }
    // No match is an ordinary false; a restore that fails is thrown, so that its text goes through
    // CatchAndLog before the caller gets false.
    if (!latest) return false;
    std::string error;
    if (!RestoreFromTrash(*latest, error)) throw TLocalException(error);
    return true;
  });
}

std::string FindFSObjInOSRecycleBin(const std::string& path, bool IsDir,
                                    const std::string& PathToFind) {
  (void)path;
  (void)IsDir;
  (void)PathToFind;
  return {};
}

}  // namespace vexil::TLocalProc
