#include "platform/Thread.h"

#include <cxxabi.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <typeinfo>

#include "platform/ReusedThreads.h"

namespace vexil {
namespace {

std::mutex g_synchronizerMutex;
TThreadSynchronizer g_synchronizer;

// Set by KeepHeapSmall: a library that runs threads in another program's
// process (the file manager's extension) leaves that program's heap alone.
std::atomic<bool> g_returnFreedHeap{false};
std::atomic<std::int64_t> g_lastReturn{0};
constexpr std::chrono::nanoseconds kReturnEvery = std::chrono::milliseconds(250);

// Run as each thread ends. A trim takes every arena's lock in turn and walks
// its free blocks, so it is spaced out rather than run at every one of the
// thousands of ends of a sync up.
void ReturnFreedHeap() {
  if (!g_returnFreedHeap.load(std::memory_order_relaxed)) return;
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  std::int64_t last = g_lastReturn.load(std::memory_order_relaxed);
  if (now - last < kReturnEvery.count()) return;
  // Of threads ending at once, only the one that moves the time trims.
  if (!g_lastReturn.compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
  malloc_trim(0);
}

// Fixed and trivially destructible: a body that ends while the process
// ends still reads them, and nothing of them stays on the heap when the
// file manager's extension, which links them too, is unloaded.
constexpr int kMaxStateResets = 16;
std::atomic<void (*)()> g_stateResets[kMaxStateResets];
std::atomic<int> g_stateResetCount{0};

void ResetThreadStates() {
  const int count = std::min(g_stateResetCount.load(), kMaxStateResets);
  for (int i = 0; i < count; ++i) {
    // A slot taken but not yet filled is passed over.
    if (void (*reset)() = g_stateResets[i].load()) reset();
  }
}

}  // namespace

void AddThreadStateReset(void (*reset)()) {
  const int slot = g_stateResetCount.fetch_add(1);
  if (slot >= kMaxStateResets) throw std::length_error("Too many thread state resets");
  g_stateResets[slot].store(reset);
}

void Synchronize(const std::function<void()>& work) {
  TThreadSynchronizer synchronizer;
  {
    std::lock_guard lock(g_synchronizerMutex);
    synchronizer = g_synchronizer;
  }
  if (synchronizer) {
    synchronizer(work);
  } else {
    work();
  }
}

void SetThreadSynchronizer(TThreadSynchronizer synchronizer) {
  std::lock_guard lock(g_synchronizerMutex);
  g_synchronizer = std::move(synchronizer);
}

TThread::TThread() = default;

TThread::~TThread() {
  if (reused_) {
    // Never started, or its body (or the end of it) frees it.
    if (!job_.valid() || OnOwnThread()) return;
    Terminate();
    Join();
    return;
  }
  if (!thread_.joinable()) {
    return;
  }
  if (thread_.get_id() == std::this_thread::get_id()) {
    // The body itself dropped the last reference to its thread.
    thread_.detach();
    return;
  }
  Terminate();
  Join();
}

void TThread::Start() {
  std::lock_guard lock(startMutex_);
  if (started_) {
    throw EThread("Cannot call Start on a running or terminated thread");
  }
  started_ = true;
  if (reused_) {
    job_ = RunOnReusedThread([this] { RunReused(); });
    return;
  }
  // The heap is trimmed after Run: a self-freeing thread's object, and what it
  // held, is gone by then.
  thread_ = std::thread([this] {
    Run();
    ReturnFreedHeap();
  });
}

void TThread::RunReused() {
  runner_.store(std::this_thread::get_id());
  Run();
  // As after Run above; the object may be gone.
  ResetThreadStates();
  ReturnFreedHeap();
}

void TThread::Run() {
  {
    // Wait until Start has stored the handle: a self-freeing thread must not
    // be deleted while its starter still assigns to it.
    std::lock_guard lock(startMutex_);
  }
  try {
    Execute();
  } catch (...) {
    fatal_ = std::current_exception();
  }
  BodyEnded();
  if (OnTerminate) {
    try {
      Synchronize([this] { OnTerminate(*this); });
    } catch (...) {
      if (!fatal_) {
        fatal_ = std::current_exception();
      }
    }
  }
  bool freeItself = false;
  {
    std::lock_guard lock(endMutex_);
    endDecided_ = true;
    freeItself = FreeOnTerminate();
  }
  if (freeItself) {
    state_->finished_.store(true);
    if (!reused_) thread_.detach();
    delete this;
    return;
  }
  // The kept thread runs other bodies next: one of them may wait for this
  // thread or free it.
  runner_.store(std::thread::id());
  state_->finished_.store(true);
}

void TThread::FreeWhenEnded(std::unique_ptr<TThread> thread) {
  if (!thread) return;
  {
    std::lock_guard lock(thread->endMutex_);
    bool started = false;
    {
      std::lock_guard startLock(thread->startMutex_);
      started = thread->started_;
    }
    if (started && !thread->endDecided_) {
      thread->SetFreeOnTerminate(true);
      thread.release();  // NOLINT(bugprone-unused-return-value): it frees itself
      return;
    }
  }
  // Ended already (or never started): the destructor joins what is left of it.
  thread.reset();
}

void TThread::WaitFor() {
  if (FreeOnTerminate()) {
    throw EThread("Cannot wait for a thread that frees itself");
  }
  {
    std::lock_guard lock(startMutex_);
    if (!started_) {
      throw EThread("Cannot wait for a thread that was not started");
    }
  }
  if (OnOwnThread()) {
    throw EThread("A thread cannot wait for itself");
  }
  Join();
}

void TThread::TerminateAndWait() {
  Terminate();
  if (!OnOwnThread()) {
    Join();
  }
}

void TThread::Join() {
  std::lock_guard lock(joinMutex_);
  if (reused_) {
    if (job_.valid()) job_.wait();
    return;
  }
  if (thread_.joinable()) {
    thread_.join();
  }
}

bool TThread::OnOwnThread() const {
  const std::thread::id self = std::this_thread::get_id();
  return reused_ ? runner_.load() == self : thread_.get_id() == self;
}

std::string TThread::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Keep template arguments whole: cut only the qualification of the class.
  const auto templateStart = name.find('<');
  const auto lastScope = name.rfind("::", templateStart);
  return lastScope == std::string::npos ? name : name.substr(lastScope + 2);
}

void KeepHeapSmall() {
  // Four keep the resident size per synced item where one or two arenas
  // keep it, at less CPU: with fewer the threads wait on the arenas' locks.
  constexpr int kHeapArenas = 4;
  mallopt(M_ARENA_MAX, kHeapArenas);
  g_returnFreedHeap.store(true);
}

}  // namespace vexil
