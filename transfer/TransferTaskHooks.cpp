/*
 * Gives the transfer code one place to reach its hooks object, which can be exchanged at run time.
 * TransferTaskHooks returns the installed object, or a fallback whose thread starts answer false
 * and whose other operations do nothing. Both come as shared pointers, so the object a caller
 * holds lives on even if another is set meanwhile.
 */
#include "transfer/TransferTaskHooks.h"

#include <atomic>

#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/ServiceSlot.h"

namespace vexil {
namespace {

// Answers the safe defaults; each operation says once that nothing answers it.
class TUnwiredHooks : public ITransferTaskHooks {
 public:
  bool StartFileThread(TDownloadTask&, TProcessType, WindowHandle) override {
    return Missing(file_, "StartFileThread");
  }
  bool StartSegmentThread(TDownloadTask&, const TSegment&, TThread*, const std::string&) override {
    return Missing(segment_, "StartSegmentThread");
  }
  void UpdateTaskWindows() override {}
  void MoveErrorIcon(const std::string&, const std::string&) override {}
  void SyncItemOutcome(TSyncTask&, TSyncItemOutcome, const std::exception&, bool) override {}
  void RemoveFromActiveLists(TDownloadTask&) override {}

 private:
  static bool Missing(std::atomic<bool>& said, const char* operation) {
    // Each flag belongs to one operation, so file and segment starts are each logged at most once.
    if (!said.exchange(true)) {
      if (TLog* log = gLog.Get()) {
        log->AddText(std::string("No transfer threads are installed for ") + operation,
                     "TTransferTaskHooks", false);
      }
    }
    return false;
  }
  std::atomic<bool> file_{false}, segment_{false};
};

TServiceSlot<ITransferTaskHooks>& Slot() {
  static TServiceSlot<ITransferTaskHooks> slot("TransferTaskHooks");
  return slot;
}

}  // namespace

void SetTransferTaskHooks(std::shared_ptr<ITransferTaskHooks> hooks) {
  Slot().Set(std::move(hooks));
}

std::shared_ptr<ITransferTaskHooks> TransferTaskHooks() {
  if (auto hooks = Slot().Get()) return hooks;
  // Static, so that the flags outlast a single call.
  static const auto unwired = std::make_shared<TUnwiredHooks>();
  return unwired;
}

}  // namespace vexil
