#include "model/MyProcLookups.h"

#include "foundation/CatchAndLog.h"
#include "model/SyncedItemRow.h"

namespace vexil::TMyProc {
namespace {

// Holds the list read-locked for one walk, so that no writer moves its items
// between the count and the item read.
class TReading {
 public:
  explicit TReading(TMyList<TSyncTask>& list) : list_(list) {
    list_.RWLock(TLockType::ltLockForRead);
  }
  ~TReading() { list_.RWUnLock(TLockType::ltLockForRead); }
  TReading(const TReading&) = delete;
  TReading& operator=(const TReading&) = delete;

 private:
  TMyList<TSyncTask>& list_;
};

}  // namespace

TSyncTask* GetSTaskByID2(std::int64_t id, bool isFile, TMyList<TSyncTask>& STasks) {
  return CatchAndLog("TMyProc.GetSTaskByID2", static_cast<TSyncTask*>(nullptr), [&] {
    const TReading reading(STasks);
    for (int i = 0; i < STasks.Count(); ++i) {
      TSyncTask* task = STasks.GetItems(i);
      if (task && task->id == id && task->isFile == isFile &&
          task->Status != TSyncTaskStatus::stsDeleted) {
        return task;
      }
    }
    return static_cast<TSyncTask*>(nullptr);
  });
}

}  // namespace vexil::TMyProc
