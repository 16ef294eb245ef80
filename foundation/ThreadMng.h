#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/Thread.h"

namespace vexil {

// A registry of running worker threads that its owner stops together.
class IThreadMng {
 public:
  // The result of TerminateAllThreads when some thread did not end in time.
  static constexpr int kWaitTimeout = 258;
  // The most threads one TerminateAllThreads waits for.
  static constexpr size_t kMaxWaited = 64;

  virtual ~IThreadMng() = default;
  // Lists `Item` (once) and returns it; a new thread at the address of a
  // listed one that has finished takes over its slot.
  virtual TThread* Add(TThread* Item) = 0;
  // Tells every listed thread that has not finished to terminate and waits
  // up to `Timeout` ms for them: 0 when all ended (or none ran), else
  // kWaitTimeout, and then the slots of the threads still running are
  // emptied. Threads that ended stay listed until their owners remove them.
  virtual int TerminateAllThreads(int Timeout) = 0;
  virtual void Remove(TThread* Item) = 0;
};

// The manager keeps each thread's shared state, never touching the thread
// object after Add, so threads that free themselves may end at any time.
// A thread that ignores the stop is left to end by itself: none is killed.
class TThreadMng : public IThreadMng {
 public:
  TThread* Add(TThread* Item) override;
  int TerminateAllThreads(int Timeout) override;
  void Remove(TThread* Item) override;

  // Whether a listed thread has not finished yet.
  bool Running() const;
  // The listed threads in order; an emptied slot is nullptr.
  std::vector<TThread*> Items() const;

 private:
  struct TSlot {
    TThread* thread = nullptr;
    std::shared_ptr<TThreadState> state;
  };
  mutable std::mutex lock_;
  std::vector<TSlot> slots_;
};

}  // namespace vexil
