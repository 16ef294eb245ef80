#include "foundation/MainThreadWait.h"

#include <mutex>

#include "foundation/Globals.h"
#include "foundation/Log.h"

namespace vexil {
namespace {

thread_local int gWaitDepth = 0;

// Counts the thread's waits in progress, also when the wait throws.
class TWaitScope {
 public:
  TWaitScope() { ++gWaitDepth; }
  ~TWaitScope() { --gWaitDepth; }
  TWaitScope(const TWaitScope&) = delete;
  TWaitScope& operator=(const TWaitScope&) = delete;
};

void ReportEmptySlot() {
  static std::once_flag reported;
  std::call_once(reported, [] {
    if (TLog* log = gLog.Get()) {
      log->AddText("The wait outside transactions is not set", "WaitForMainThread");
    }
  });
}

}  // namespace

Seam<TWaitOutsideTransactions>& WaitOutsideTransactionsSlot() {
  static Seam<TWaitOutsideTransactions> slot("WaitOutsideTransactions");
  return slot;
}

void WaitForMainThread(const std::function<void()>& wait) {
  if (gWaitDepth > 0) return wait();
  const TWaitOutsideTransactions outside = WaitOutsideTransactionsSlot().Get();
  if (!outside) {
    ReportEmptySlot();
    return wait();
  }
  const TWaitScope scope;
  outside(wait);
}

}  // namespace vexil
