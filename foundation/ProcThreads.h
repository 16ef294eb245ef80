#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include "platform/Thread.h"

namespace vexil {

// The frame of every worker body: the thread's (empty) debug name and COM
// initialisation, then the body, inside a handler that logs what escapes under
// `context` (silent stop exceptions are not logged). Never raises.
void RunWorkerBody(const char* context, const std::function<void()>& body) noexcept;

// A closure kept by counted reference, so the thread owns its own copy.
using TRefProc = std::function<void()>;

// Runs one closure and frees itself afterwards: the starter must not touch
// the object after Start. Threads are created suspended (SetProc, then Start).
class TThreadAnonymouseBase : public TThread {
 public:
  TThreadAnonymouseBase() { SetFreeOnTerminate(true); }
  void SetProc(TRefProc RefProc) { proc = std::move(RefProc); }

 protected:
  void Execute() final;
  virtual bool HasProc() const { return static_cast<bool>(proc); }
  // The work of the thread; calls the closure.
  virtual void RunProc();

  TRefProc proc;
};

// A self-freeing procedure thread that counts itself in the owner's counter
// (usually a field of the thread counters) from construction to destruction,
// so the owner knows how many of its threads still exist.
class TThreadAnonymouse : public TThreadAnonymouseBase {
 public:
  explicit TThreadAnonymouse(std::atomic<int>& Count) : ref(&Count) { ref->fetch_add(1); }
  ~TThreadAnonymouse() override { ref->fetch_sub(1); }

  // Creates, sets and starts one; the thread is gone once the closure ran.
  static void Run(std::atomic<int>& Count, TRefProc RefProc) {
    auto* thread = new TThreadAnonymouse(Count);
    thread->SetProc(std::move(RefProc));
    thread->Start();
  }

 private:
  std::atomic<int>* ref;
};

// As TThreadAnonymouse, with a closure that takes one value given at set-up.
// The plain closure, when set, runs instead.
template <class T>
class TThreadAnonymouseWithAddOn : public TThreadAnonymouse {
 public:
  using TAddOnProc = std::function<void(const T&)>;
  using TThreadAnonymouse::TThreadAnonymouse;
  void SetProcWithAddOn(TAddOnProc AProc, T AAddOn) {
    procWithAddOn = std::move(AProc);
    addOn = std::move(AAddOn);
  }

 protected:
  bool HasProc() const override { return proc || procWithAddOn; }
  void RunProc() override {
    if (proc) {
      proc();
    } else if (procWithAddOn) {
      procWithAddOn(addOn);
    }
  }

 private:
  TAddOnProc procWithAddOn;
  T addOn{};
};

// Runs a method of its creator once; the creator frees the thread (after
// WaitFor, or by destroying it, which waits).
class TThreadSimpleBase : public TThread {
 public:
  using TProc = std::function<void()>;
  ~TThreadSimpleBase() override { TerminateAndWait(); }
  void SetProc(TProc method) { proc = std::move(method); }

 protected:
  void Execute() final;

 private:
  TProc proc;
};

// A creator-freed procedure thread counted in the owner's counter.
class TThreadSimple : public TThreadSimpleBase {
 public:
  explicit TThreadSimple(std::atomic<int>& Count) : ref(&Count) { ref->fetch_add(1); }
  ~TThreadSimple() override {
    TerminateAndWait();
    ref->fetch_sub(1);
  }

 private:
  std::atomic<int>* ref;
};

}  // namespace vexil
