/*
 * Both thread bases run their closure through one frame, on the worker thread itself; a thread
 * without a closure skips the frame, COM set-up included.
 */
#include "foundation/ProcThreads.h"

#include "foundation/InterfaceController.h"
#include "platform/System.h"

namespace vexil {

void RunWorkerBody(const char* context, const std::function<void()>& body) noexcept {
  const auto controller = gInterfaceController.Get();
  if (controller) {
    controller->DoNameThreadForDebugging(context, CurrentThreadId());
    controller->CoInitialize();
  }
  try {
    body();
  } catch (...) {
    LogCaught(context);
  }
  // Reached after a caught exception too, so each CoInitialize gets its CoUninitialize from the
  // same controller.
  if (controller) {
    controller->CoUninitialize();
  }
}

void TThreadAnonymouseBase::Execute() {
  if (HasProc()) {
    RunWorkerBody("TThreadAnonymouseBase.Execute", [this] { RunProc(); });
  }
}

void TThreadAnonymouseBase::RunProc() {
  proc();
}

void TThreadSimpleBase::Execute() {
  if (proc) {
    RunWorkerBody("TThreadSimpleBase.Execute", proc);
  }
}

}  // namespace vexil
