#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vexil {

// Who may run statements on a connection shared by several threads. A
// transaction belongs to the thread that began it: while it is open, other
// threads wait with their transactions and with their single statements, so
// that a rollback never takes back work another thread saw as done. Levels
// nest per thread.
class TTransactionGate {
 public:
  // Waits until the calling thread may begin; returns its new nesting level
  // (1 for the outermost transaction).
  int Enter();
  // Leaves one level of the calling thread; returns the levels left (0: the
  // transaction is over and others may begin). -1 when the thread has none.
  int Leave();
  // Levels held by the calling thread.
  int OwnLevels() const;
  // Levels of the open transaction, whoever holds it.
  int Levels() const;

  // A single statement (or a prepared view's use) of the calling thread:
  // waits while another thread's transaction is open and keeps new
  // transactions of other threads out until Release.
  void Hold();
  void Release();

  // Threads waiting in Enter or Hold right now.
  int Waiting() const;

 private:
  bool ForeignTransaction(std::thread::id self) const;
  bool ForeignHolds(std::thread::id self) const;
  template <class Ready>
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, int& waiting,
                 Ready ready);

  mutable std::mutex FMutex;
  // The end of a transaction concerns every waiter; the end of a statement
  // only those about to begin a transaction. Statements of an open
  // transaction end often while many threads wait for it, so those threads
  // wait apart and are not woken by each of its statements.
  std::condition_variable FTransactionEnded;  // waiters in Hold
  std::condition_variable FGateChanged;       // waiters in Enter
  std::thread::id FOwner;
  int FLevels = 0;
  // Statement holds per thread: a handful of threads at most, and every
  // statement takes and gives one, so a vector that keeps its room spares
  // the allocation a map node would cost per statement.
  std::vector<std::pair<std::thread::id, int>> FHolds;
  int FHoldWaiting = 0;
  int FEnterWaiting = 0;
};

// Hold and Release of a gate for one scope.
class TStatementHold {
 public:
  explicit TStatementHold(TTransactionGate& gate) : FGate(gate) { FGate.Hold(); }
  ~TStatementHold() { FGate.Release(); }
  TStatementHold(const TStatementHold&) = delete;
  TStatementHold& operator=(const TStatementHold&) = delete;

 private:
  TTransactionGate& FGate;
};

}  // namespace vexil
