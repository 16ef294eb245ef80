/*
 * Applies queued read-only changes to files and to the files of folders. TAttribQueueMan adds
 * requests; ProcessList takes all waiting ones at once, keeps the last for each path and applies
 * them in order. A failed file is logged and does not hold up the rest.
 */
#include "sync/AttribQueue.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/LocalDisk.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "sync/LocalPaths.h"

namespace vexil {
namespace {

// The last request of each path, in the order of those last requests.
std::vector<TAttribActionInfoRec> LastPerPath(std::vector<TAttribActionInfoRec> records) {
  std::unordered_set<std::string> seen;
  std::vector<TAttribActionInfoRec> last;
  // Walks backwards so that the first sight of a path is its last request. "a" on, "b" on, "a" off
  // becomes "b" on, "a" off.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (seen.insert(it->Path).second) last.push_back(std::move(*it));
  }
  std::reverse(last.begin(), last.end());
  return last;
}

}  // namespace

TAttribQueueThread::~TAttribQueueThread() {
  // Stopped here, before this class's part of the object is gone.
  Stop();
}

void TAttribQueueThread::ProcessList() {
  for (const TAttribActionInfoRec& rec : LastPerPath(TakeAll())) {
    // Requests already taken but not yet applied are dropped on exit.
    if (CheckExit(false)) return;
    if (IsFile(rec.Path)) {
      SetFileAttrib(rec.Path, rec.ReadOnly, "TAttribQueueThread.Execute");
    } else {
      // Whatever is not an existing file is treated as a folder.
      SetFilesAttrib(rec.Path, rec.ReadOnly);
    }
  }
}

void TAttribQueueThread::SetFilesAttrib(const std::string& ADirectory, bool AReadOnly) {
  CatchAndLog("TAttribQueueThread.Execute->SetFilesAttrib", false, [&] {
    const auto items = TLocalProc::GetAllFiles(ADirectory, false, false, 0, "*.*", false);
    // The listing may be null, and then nothing is changed.
    for (int i = 0; items && i < items->Count(); ++i) {
      const TLocalItem* item = items->GetItems(i);
      if (item->isFile) {
        SetFileAttrib(item->Path(), AReadOnly, "TAttribQueueThread.Execute->SetFilesAttrib");
      }
    }
    return true;
  });
}

bool TAttribQueueThread::SetFileAttrib(const std::string& APath, bool AReadOnly,
                                       const char* AContext) {
  const int code = LocalDisk::SetReadOnly(APath, AReadOnly);
  if (code != 0) Log().AddText(APath + ": " + LocalDisk::ErrorText(code), AContext);
  return code == 0;
}

bool TAttribQueueMan::SetReadOnly(const std::string& APath, bool AReadOnly) {
  return Queue(TAttribActionInfoRec{APath, AReadOnly});
}

}  // namespace vexil
