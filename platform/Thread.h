#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace vexil {

// Raised by a thread operation that the thread's state does not allow, such
// as waiting for a thread that frees itself or starting a thread twice.
class EThread : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a thread shares with those who watch it. Watchers hold it by a counted
// reference, so they may ask after (or stop) a thread that has already freed
// itself without touching the freed object.
class TThreadState {
 public:
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }
  bool Finished() const { return finished_.load(); }

 private:
  friend class TThread;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
};

// The program's thread class: a body (`Execute`) run once on its own thread.
// A thread is always created suspended, since a base constructor cannot start
// a body whose class is not built yet; `Start` runs it. With FreeOnTerminate
// the object deletes itself after its body and `OnTerminate` have run, so the
// starter must not touch it after `Start`. Destroying a thread that still
// runs first tells it to terminate and waits for it.
//
// A class whose threads start by the thousand and live short (one per
// transferred file or range) runs its bodies on the kept threads of
// RunOnReusedThread instead (RunOnReusedThreads, in its constructor): the
// same contract, but the body's thread may have run other bodies before and
// runs more after, with the states registered by AddThreadStateReset reset
// in between. Never for code of a module that can be unloaded: the kept
// threads outlive a body until StopReusedThreads.
class TThread {
 public:
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();
  void Terminate() { state_->Terminate(); }
  bool Terminated() const { return state_->Terminated(); }
  bool Finished() const { return state_->Finished(); }
  // Waits for the end of the body; raises EThread for a thread that frees
  // itself (it may be gone by then) or one that was never started.
  void WaitFor();

  void SetFreeOnTerminate(bool value) { freeOnTerminate_.store(value); }
  // Gives a started thread's object to the thread itself: it frees itself as
  // its body ends, or is freed here at once when its body has ended already
  // (a FreeOnTerminate set after that end would never be read, and the
  // object would live on with all it counts). For an owner that stops
  // waiting for its thread. Any thread but the thread itself.
  static void FreeWhenEnded(std::unique_ptr<TThread> thread);
  bool FreeOnTerminate() const { return freeOnTerminate_.load(); }
  const std::shared_ptr<TThreadState>& State() const { return state_; }
  // The exception that escaped `Execute`, if one did.
  std::exception_ptr FatalException() const { return fatal_; }
  // The class name without namespace, for thread names and log contexts.
  std::string ClassName() const;

  // Runs after the body, through the thread synchronizer (see below).
  std::function<void(TThread&)> OnTerminate;

 protected:
  virtual void Execute() = 0;
  // Runs on the thread right after the body, before OnTerminate: a class
  // lets go here of what only its body needed (never raises).
  virtual void BodyEnded() {}
  // For destructors of derived classes whose body uses their own members:
  // stop and wait before those members go.
  void TerminateAndWait();
  // The body runs on a kept thread (see above); before Start.
  void RunOnReusedThreads() { reused_ = true; }

 private:
  void Run();
  void RunReused();
  void Join();
  // The calling thread runs (or ran last) this thread's body.
  bool OnOwnThread() const;

  std::shared_ptr<TThreadState> state_ = std::make_shared<TThreadState>();
  std::atomic<bool> freeOnTerminate_{false};
  // Orders FreeWhenEnded against the body's end reading FreeOnTerminate.
  std::mutex endMutex_;
  bool endDecided_ = false;
  std::mutex startMutex_;
  std::mutex joinMutex_;
  std::thread thread_;
  // A reused thread's run, and the kept thread its body runs on.
  bool reused_ = false;
  std::future<void> job_;
  std::atomic<std::thread::id> runner_{};
  bool started_ = false;
  std::exception_ptr fatal_;
};

// End handlers of threads run through the synchronizer: a function that runs
// the given work on the main thread and returns once it has run. The main
// loop installs one; without it end handlers run on the ending thread.
using TThreadSynchronizer = std::function<void(const std::function<void()>& work)>;
void SetThreadSynchronizer(TThreadSynchronizer synchronizer);
// Runs `work` through the installed synchronizer (directly without one).
void Synchronize(const std::function<void()>& work);

// Registers a reset of state that a thread keeps for itself (thread_local)
// and that one body must not hand to the next on a reused thread; the resets
// run on the thread after each reused body, in the order registered. For
// the static initialisation of the unit that owns the state; any thread.
void AddThreadStateReset(void (*reset)());

// Keeps the C library's heap small for the whole process. Called by a
// program's main before its first thread starts.
// - It bounds the heap to a few arenas. By default each new thread that
//   allocates while the others hold their arenas gets one of its own (up to
//   eight per core): with dozens of transfer threads the freed memory kept in
//   each arena made the resident size grow several times faster than the heap
//   in use as the synced items grew.
// - From then on, the end of a TThread gives the heap's free pages back to
//   the system, at most once every 250 ms (whichever thread ends first does
//   it). The per-file threads free their blocks between the long-lived rows
//   of other threads; those pages stay resident without it, about 250 B more
//   per synced item at the peak of a sync up.
void KeepHeapSmall();

}  // namespace vexil
