/*
 * Supports the process-wide objects from start-up to shutdown: the stop and sign-in checks that
 * let work end early, the registry that answers for plain pointers, and the ordered freeing of the
 * globals. Shutdown first waits a bounded time for the self-freeing threads, then empties the
 * slots, after which the checks report stopping.
 */
#include "foundation/Globals.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "foundation/Desktop.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "platform/Clock.h"

namespace vexil {

void detail::SafeDestroy(void* obj, Destroyer destroy, const char* methodFormat) noexcept {
  try {
    destroy(obj);
  } catch (const std::exception& e) {
    if (TLog* log = gLog.Get()) {
      // The function is noexcept, so an exception from the logging itself must end here or the
      // process would terminate.
      try {
        char method[4096];
        std::snprintf(method, sizeof(method), methodFormat, GetCallStack().c_str());
        log->AddException(method, e, "", true);
      } catch (...) {
      }
    }
  } catch (...) {
  }
}

bool CheckUnjoin(bool ARaise) {
  const TDesktop* desktop = gDesktop.Get();
  const bool unjoined = !desktop || desktop->stopProcess.load() || !desktop->FLoggedIn.load();
  if (unjoined && ARaise) throw TUnjoinException();
  return unjoined;
}

bool CheckExit(bool ARaise, bool ACheckLogin) {
  const TDesktop* desktop = gDesktop.Get();
  const bool stopping = !desktop || desktop->stopProcess.load();
  // Stopping wins: the sign-in is checked only while the application runs, and then CheckUnjoin
  // raises TUnjoinException before the line below can raise TExitException.
  const bool result = ACheckLogin && !stopping ? CheckUnjoin(ARaise) : stopping;
  if (ARaise && result) throw TExitException();
  return result;
}

void CreateGlobals() {
  // A second call keeps the present registry and its registrations.
  if (!gCheckObjectList.Get()) gCheckObjectList.Set(std::make_unique<TCheckObjectListEx>());
}

namespace {
// Preview threads free themselves and give back their count in the state.
void WaitForPreviewThreads(std::chrono::milliseconds bound) {
  const TDesktop* desktop = gDesktop.Get();
  // The deadline keeps a preview thread that does not end from holding up shutdown for ever.
  const auto end = Clock().SteadyNow() + bound;
  while (desktop && desktop->previewThreadCount.load() > 0 && Clock().SteadyNow() < end) {
    Clock().Sleep(std::chrono::milliseconds(1));
  }
}
}  // namespace

void FreeGlobals() noexcept {
  // Nothing waits for the self-freeing shell and preview threads, and they read these objects.
  WaitForShellThreads(std::chrono::seconds(5));
  WaitForPreviewThreads(std::chrono::seconds(5));
  const auto freeAll = [] {
    gAccount.Free();
    gFileTypesList.Free();
    gUserOptions.Free();
    gDesktop.Free();
    gSizeManager.Free();
    gCheckObjectList.Free();
  };
  // The log's uploads read the account, the options and the desktop.
  if (TLog* log = gLog.Get()) {
    log->WithoutUploads(freeAll);
  } else {
    freeAll();
  }
}

bool TCheckObjectListEx::CheckObject(const void* obj) const {
  std::shared_lock lock(FLock);
  return objects_.Contains(obj);
}

void TCheckObjectListEx::RegObject(const void* obj) {
  std::unique_lock lock(FLock);
  objects_.Insert(obj);
}

void TCheckObjectListEx::UnRegObject(const void* obj) {
  std::unique_lock lock(FLock);
  objects_.Erase(obj);
}

void RegObject(const void* obj) {
  if (auto* list = gCheckObjectList.Get()) list->RegObject(obj);
}

void UnRegObject(const void* obj) {
  // Does nothing once the registry is freed, so an object destroyed after FreeGlobals can still
  // call it.
  if (auto* list = gCheckObjectList.Get()) list->UnRegObject(obj);
}

bool CheckObject(const void* obj) {
  const auto* list = gCheckObjectList.Get();
  if (list && list->CheckObject(obj)) return true;
  try {
    // The exception is built only to be logged, not thrown; a failure in logging still leaves the
    // answer false.
    const ECheckObject failed(GetCallStack());
    if (TLog* log = gLog.Get()) log->AddException("CheckObject", failed, "", true);
  } catch (...) {
  }
  return false;
}

void AssertObject(const void* obj) {
  if (!CheckObject(obj)) throw ECheckObject(GetCallStack());
}

std::vector<std::pair<std::string, int>> TThreadCount::Snapshot() const {
  // The counts are loaded one by one while threads may come and go, so they need not belong to one
  // moment.
  return {
#define VEXIL_THREAD_ENTRY(name) {#name, name.load()},
      VEXIL_THREAD_KINDS(VEXIL_THREAD_ENTRY)
#undef VEXIL_THREAD_ENTRY
  };
}

}  // namespace vexil
