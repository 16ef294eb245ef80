#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vexil {

namespace detail {
// The error of every index outside a list of the program (std::out_of_range).
[[noreturn]] void ThrowListIndexError(std::int64_t index);
}  // namespace detail

// What a thread's node currently counts.
enum class TRWNodeState : int { nsReader = 0, nsWriter = 1 };

// The argument of every lock request made by lock type.
enum class TLockType : int { ltLockForWrite = 0, ltLockForRead = 1 };

// The bookkeeping of one thread that holds or waits for one TRWLock. Nodes are
// only read and changed under the lock's mutex.
class TRWThreadNode {
 public:
  explicit TRWThreadNode(std::thread::id threadId) : FThreadID(threadId) {}

  std::thread::id ThreadID() const { return FThreadID; }
  int ReaderAcquires() const { return FReaderAcquires; }
  int WriterAcquires() const { return FWriterAcquires; }
  int Acquires() const { return FReaderAcquires + FWriterAcquires; }
  TRWNodeState State() const { return FState; }
  void SetState(TRWNodeState state) { FState = state; }
  bool IsWait() const { return FIsWait; }
  void SetIsWait(bool isWait) { FIsWait = isWait; }

  // Counts one acquisition of the node's current state.
  void Acquire();
  // Gives back one acquisition of the node's current state; the last writer
  // acquisition turns the node back into a reader.
  void Release();
  void SetCounts(int readers, int writers) {
    FReaderAcquires = readers;
    FWriterAcquires = writers;
  }

  // The wake-up flag is sticky: set by every release of the lock, consumed by
  // the node's next wait.
  void WakeUp() { FWakeUp = true; }
  bool IsWokenUp() const { return FWakeUp; }
  void ConsumeWakeUp() { FWakeUp = false; }

 private:
  std::thread::id FThreadID;
  int FReaderAcquires = 0;
  int FWriterAcquires = 0;
  bool FWakeUp = false;
  bool FIsWait = false;
  TRWNodeState FState = TRWNodeState::nsReader;
};

// The nodes of one lock in the order their threads first asked; a node
// removed from it is gone at once.
using TWaitersList = std::vector<TRWThreadNode>;

// Reader/writer lock for the threads of one process. Any number of threads
// may read, or one may write; a thread may take it again in either mode while
// it holds it, and a reader may become a writer without letting go. Requests
// never time out and never fail.
//
// While one thread alone uses the lock, its counts live in one atomic word
// and no mutex is taken. The first other thread that asks (or an inspection)
// moves them into that thread's node under the mutex; the next taker with no
// node listed takes it in the word again. The grant rules are the nodes'.
class TRWLock {
 public:
  TRWLock();
  ~TRWLock() = default;
  TRWLock(const TRWLock&) = delete;
  TRWLock& operator=(const TRWLock&) = delete;
  TRWLock(TRWLock&&) = delete;
  TRWLock& operator=(TRWLock&&) = delete;

  // Waits until the calling thread may hold the lock in `state`, then counts
  // one acquisition.
  void Lock(TRWNodeState state);
  // The same test once, without waiting; true when the acquisition was counted.
  bool TryLock(TRWNodeState state);
  // Gives back one acquisition of the calling thread, whatever its kind.
  void UnLock();

  // A copy of the node at `index` of the node list (std::out_of_range outside it).
  TRWThreadNode GetRWNode(int index) const;
  int NodeCount() const;

 private:
  using Guard = std::unique_lock<std::mutex>;

  // The one-thread path; false when the caller must take the mutex.
  bool FastLock(TRWNodeState state);
  bool FastUnLock();
  // Under the mutex: the word's holder becomes a node, and the word says so.
  void MoveToNodes() const;
  // Under the mutex: with no node listed the calling thread takes the lock
  // in the word; false when others hold or wait.
  bool TakeWordWhenIdle(TRWNodeState state);

  // Index of the calling thread's node, created at the end when missing.
  std::size_t FindOrAddNode(std::thread::id id);
  // Index of the node of `id`, or FWaiters.size() when it has none.
  std::size_t FindNode(std::thread::id id) const;
  bool HasReaderConflict(std::size_t node) const;
  bool HasWriterConflict(std::size_t node) const;
  bool HasConflict(std::size_t node, TRWNodeState state) const;
  // Sleeps until the node of `id` has been woken; returns its (new) index.
  std::size_t WaitStep(Guard& guard, std::thread::id id);

  mutable std::mutex FLock;
  std::condition_variable FWoken;
  int FSleepers = 0;
  mutable TWaitersList FWaiters;
  // 0: free; kInNodes: the nodes count; otherwise the tag of the one holding
  // thread, its state and its reader and writer acquisitions.
  mutable std::atomic<std::uint64_t> FWord{0};
};

// TRWLock with the names of a classic reader/writer interface.
class TRWLockEx : public TRWLock {
 public:
  void BeginRead() { Lock(TRWNodeState::nsReader); }
  void BeginWrite() { Lock(TRWNodeState::nsWriter); }
  void EndRead() { UnLock(); }
  void EndWrite() { UnLock(); }
};

// The lock that the program's shared objects own and take by lock type.
// Every Enter is paired with one Leave on the same thread (TScopedLock does
// that); what Leave gives back is decided by the thread's state, not by the
// type passed.
class TMyCriticalSection {
 public:
  TMyCriticalSection() = default;
  ~TMyCriticalSection() = default;
  TMyCriticalSection(const TMyCriticalSection&) = delete;
  TMyCriticalSection& operator=(const TMyCriticalSection&) = delete;
  TMyCriticalSection(TMyCriticalSection&&) = delete;
  TMyCriticalSection& operator=(TMyCriticalSection&&) = delete;

  void Enter(TLockType lockType);
  void Leave(TLockType lockType);

  // The lock itself, for inspection of its nodes.
  const TRWLockEx& RWLock() const { return FLock; }

 private:
  TRWLockEx FLock;
};

// The locks know each thread by a tag given on its first lock and given
// back when the thread ends. A module that links this lock and is unloaded
// before its process ends calls this last, when no lock of it is in use:
// it frees the tags of the module's own copy.
void EndThreadTags();

// Enter on construction, Leave on destruction: the pairing every caller needs.
class TScopedLock {
 public:
  TScopedLock(TMyCriticalSection& section, TLockType lockType)
      : FSection(section), FLockType(lockType) {
    FSection.Enter(FLockType);
  }
  ~TScopedLock() { FSection.Leave(FLockType); }
  TScopedLock(const TScopedLock&) = delete;
  TScopedLock& operator=(const TScopedLock&) = delete;
  TScopedLock(TScopedLock&&) = delete;
  TScopedLock& operator=(TScopedLock&&) = delete;

 private:
  TMyCriticalSection& FSection;
  TLockType FLockType;
};

}  // namespace vexil
