#include "foundation/MyCriticalSection.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/tests/LockTestSupport.h"
#include "tests/support/FakeClock.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' own count of the heap in use (their malloc replaces glibc's).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // NOLINT
#else
#include <malloc.h>
#endif

namespace vexil {
namespace {

using test::Eventually;
using test::IsWaiting;
using test::NodeOf;
using test::ThreadActor;
constexpr auto R = TRWNodeState::nsReader;
constexpr auto W = TRWNodeState::nsWriter;

// One step of a single thread and the state of its node afterwards
// (readers -1: no node).
enum class Op { Lock, TryLock, UnLock };
struct Step {
  Op op;
  TRWNodeState state;
  int readers;
  int writers;
  TRWNodeState after;
};

void RunSteps(TRWLock& lock, const std::vector<Step>& steps, const char* name) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    if (s.op == Op::Lock) {
      lock.Lock(s.state);
    } else if (s.op == Op::TryLock) {
      EXPECT_TRUE(lock.TryLock(s.state)) << name << " step " << i;
    } else {
      lock.UnLock();
    }
    const auto node = NodeOf(lock, std::this_thread::get_id());
    if (s.readers < 0) {
      EXPECT_FALSE(node.has_value()) << name << " step " << i;
      EXPECT_EQ(lock.NodeCount(), 0) << name << " step " << i;
      continue;
    }
    ASSERT_TRUE(node.has_value()) << name << " step " << i;
    EXPECT_EQ(node->ReaderAcquires(), s.readers) << name << " step " << i;
    EXPECT_EQ(node->WriterAcquires(), s.writers) << name << " step " << i;
    EXPECT_EQ(node->State(), s.after) << name << " step " << i;
    EXPECT_FALSE(node->IsWait()) << name << " step " << i;
  }
}

TEST(RWLockTest, OneThreadCountsAndReleasesByItsState) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"read x3, release x3",
       {{Op::Lock, R, 1, 0, R},
        {Op::Lock, R, 2, 0, R},
        {Op::Lock, R, 3, 0, R},
        {Op::UnLock, R, 2, 0, R},
        {Op::UnLock, R, 1, 0, R},
        {Op::UnLock, R, -1, 0, R}}},
      {"read, write (upgrade), release x2",
       {{Op::Lock, R, 1, 0, R},
        {Op::Lock, W, 1, 1, W},
        {Op::UnLock, R, 1, 0, R},
        {Op::UnLock, R, -1, 0, R}}},
      {"write, read counts as writer",
       {{Op::Lock, W, 0, 1, W},
        {Op::Lock, R, 0, 2, W},
        {Op::UnLock, R, 0, 1, W},
        {Op::UnLock, R, -1, 0, R}}},
      {"write, read, write, then reader again",
       {{Op::Lock, W, 0, 1, W},
        {Op::Lock, R, 0, 2, W},
        {Op::Lock, W, 0, 3, W},
        {Op::UnLock, R, 0, 2, W},
        {Op::UnLock, R, 0, 1, W},
        {Op::UnLock, R, -1, 0, R},
        {Op::Lock, R, 1, 0, R},
        {Op::UnLock, R, -1, 0, R}}},
      {"try read, try write on own read, try read on own write",
       {{Op::TryLock, R, 1, 0, R},
        {Op::TryLock, W, 1, 1, W},
        {Op::TryLock, R, 1, 2, W},
        {Op::UnLock, R, 1, 1, W},
        {Op::UnLock, R, 1, 0, R},
        {Op::UnLock, R, -1, 0, R}}},
      {"release without lock", {{Op::UnLock, R, -1, 0, R}, {Op::UnLock, R, -1, 0, R}}},
  };
  for (const Case& c : cases) {
    TRWLock lock;
    RunSteps(lock, c.steps, c.name);
  }
}

TEST(RWLockTest, TryLockAgainstAnotherThread) {
  struct Case {
    const char* name;
    TRWNodeState otherHolds;
    bool callerHoldsRead;
    TRWNodeState tried;
    bool granted;
  };
  const Case cases[] = {
      {"write against a reader", R, false, W, false},
      {"upgrade against a reader", R, true, W, false},
      {"read against a writer", W, false, R, false},
      {"write against a writer", W, false, W, false},
      {"read against a reader", R, false, R, true},
  };
  for (const Case& c : cases) {
    TRWLock lock;
    ThreadActor other;
    ASSERT_TRUE(other.Run([&] { lock.Lock(c.otherHolds); }));
    if (c.callerHoldsRead) {
      lock.Lock(R);
    }
    EXPECT_EQ(lock.TryLock(c.tried), c.granted) << c.name;
    const auto self = NodeOf(lock, std::this_thread::get_id());
    const int held = (c.callerHoldsRead ? 1 : 0) + (c.granted ? 1 : 0);
    if (held == 0) {
      EXPECT_FALSE(self.has_value()) << c.name << ": a failed try leaves no node";
    } else {
      ASSERT_TRUE(self.has_value()) << c.name;
      EXPECT_EQ(self->Acquires(), held) << c.name;
      EXPECT_EQ(self->State(), R) << c.name << ": a failed try keeps the state";
    }
    for (int i = 0; i < held; ++i) {
      lock.UnLock();
    }
    const auto mine = NodeOf(lock, other.Id());
    ASSERT_TRUE(mine.has_value()) << c.name;
    EXPECT_EQ(mine->Acquires(), 1) << c.name;
    ASSERT_TRUE(other.Run([&] { lock.UnLock(); }));
    EXPECT_EQ(lock.NodeCount(), 0) << c.name;
  }
}

TEST(RWLockTest, ReleaseOnAThreadThatHoldsNothingChangesNothing) {
  TRWLock lock;
  ThreadActor reader;
  ThreadActor writer;
  ASSERT_TRUE(reader.Run([&] { lock.Lock(R); }));
  auto granted = writer.Post([&] { lock.Lock(W); });
  ASSERT_TRUE(Eventually([&] { return IsWaiting(lock, writer.Id()); }));

  lock.UnLock();  // this thread holds nothing; the woken writer must keep waiting

  EXPECT_FALSE(NodeOf(lock, std::this_thread::get_id()).has_value());
  EXPECT_EQ(NodeOf(lock, reader.Id())->ReaderAcquires(), 1);
  EXPECT_TRUE(ThreadActor::IsPending(granted));
  ASSERT_TRUE(reader.Run([&] { lock.UnLock(); }));
  ASSERT_TRUE(ThreadActor::Finishes(granted));
  ASSERT_TRUE(writer.Run([&] { lock.UnLock(); }));
  EXPECT_EQ(lock.NodeCount(), 0);
}

TEST(RWLockTest, GetRWNodeOutsideTheListRaises) {
  TRWLock lock;
  EXPECT_THROW(lock.GetRWNode(0), std::out_of_range);
  lock.Lock(R);
  EXPECT_NO_THROW(lock.GetRWNode(0));
  EXPECT_THROW(lock.GetRWNode(1), std::out_of_range);
  EXPECT_THROW(lock.GetRWNode(-1), std::out_of_range);
  lock.UnLock();
}

// A writer waits for the readers; readers that arrive meanwhile are not held
// back; the writer is woken by the last release.
// A thread that uses the lock alone keeps its counts without the mutex; the
// first other thread that asks finds them in that thread's node, and the
// rules hold across the move, also after the lock was idle again.
TEST(RWLockTest, ALoneHoldersCountsMoveIntoItsNodeWhenAnotherThreadAsks) {
  TRWLock lock;
  ThreadActor lone;
  ThreadActor other;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(lone.Run([&] {
      lock.Lock(R);
      lock.Lock(W);
      lock.Lock(R);
    }));
    auto read = other.Post([&] { lock.Lock(R); });
    ASSERT_TRUE(Eventually([&] { return IsWaiting(lock, other.Id()); }));
    const auto node = NodeOf(lock, lone.Id());
    ASSERT_TRUE(node.has_value());
    EXPECT_EQ(node->State(), W);
    EXPECT_EQ(node->ReaderAcquires(), 1);
    EXPECT_EQ(node->WriterAcquires(), 2);
    ASSERT_TRUE(lone.Run([&] {
      lock.UnLock();
      lock.UnLock();
    }));
    ASSERT_TRUE(ThreadActor::Finishes(read)) << "the writer state ended, a reader remains";
    auto write = lone.Post([&] { lock.Lock(W); });
    ASSERT_TRUE(Eventually([&] { return IsWaiting(lock, lone.Id()); }));
    ASSERT_TRUE(other.Run([&] { lock.UnLock(); }));
    ASSERT_TRUE(ThreadActor::Finishes(write));
    ASSERT_TRUE(lone.Run([&] {
      lock.UnLock();
      lock.UnLock();
    }));
    EXPECT_EQ(lock.NodeCount(), 0) << round;
  }
}

TEST(RWLockTest, WriterWaitsForEveryReaderAndWakesOnTheLastRelease) {
  TRWLock lock;
  ThreadActor first;
  ThreadActor writer;
  ThreadActor second;
  ASSERT_TRUE(first.Run([&] { lock.Lock(R); }));
  auto written = writer.Post([&] { lock.Lock(W); });
  ASSERT_TRUE(Eventually([&] { return IsWaiting(lock, writer.Id()); }));

  EXPECT_TRUE(second.Run([&] { lock.Lock(R); })) << "a waiting writer holds back no reader";
  ASSERT_TRUE(first.Run([&] { lock.UnLock(); }));
  EXPECT_TRUE(ThreadActor::IsPending(written));
  ASSERT_TRUE(second.Run([&] { lock.UnLock(); }));
  ASSERT_TRUE(ThreadActor::Finishes(written));

  auto read = first.Post([&] { lock.Lock(R); });
  ASSERT_TRUE(Eventually([&] { return IsWaiting(lock, first.Id()); }));
  ASSERT_TRUE(writer.Run([&] { lock.Lock(R); })) << "the writer reads again at once";
  ASSERT_TRUE(writer.Run([&] { lock.UnLock(); }));
  EXPECT_TRUE(ThreadActor::IsPending(read));
  ASSERT_TRUE(writer.Run([&] { lock.UnLock(); }));
  ASSERT_TRUE(ThreadActor::Finishes(read));
  ASSERT_TRUE(first.Run([&] { lock.UnLock(); }));
  EXPECT_EQ(lock.NodeCount(), 0);
}

// Two readers that both ask to write: the second to ask is granted first,
// the first after the second has let go of everything; neither deadlocks.
TEST(RWLockTest, TwoUpgradingReadersAreGrantedLastAskerFirst) {
  TRWLock lock;
  ThreadActor a;
  ThreadActor b;
  ASSERT_TRUE(a.Run([&] { lock.Lock(R); }));
  ASSERT_TRUE(b.Run([&] { lock.Lock(R); }));
  auto aWrites = a.Post([&] { lock.Lock(W); });
  ASSERT_TRUE(Eventually([&] { return IsWaiting(lock, a.Id()); }));

  ASSERT_TRUE(b.Run([&] { lock.Lock(W); }));
  EXPECT_TRUE(ThreadActor::IsPending(aWrites));
  ASSERT_TRUE(b.Run([&] { lock.UnLock(); }));
  EXPECT_TRUE(ThreadActor::IsPending(aWrites)) << "b still holds its read";
  ASSERT_TRUE(b.Run([&] { lock.UnLock(); }));
  ASSERT_TRUE(ThreadActor::Finishes(aWrites));

  const auto node = NodeOf(lock, a.Id());
  ASSERT_TRUE(node.has_value());
  EXPECT_EQ(node->ReaderAcquires(), 1);
  EXPECT_EQ(node->WriterAcquires(), 1);
  ASSERT_TRUE(a.Run([&] { lock.UnLock(); }));
  ASSERT_TRUE(a.Run([&] { lock.UnLock(); }));
  EXPECT_EQ(lock.NodeCount(), 0);
}

// The lock's waits are not timed: they neither sleep on the program's clock
// nor need it to move, so a test that stops time cannot hang a lock.
TEST(RWLockTest, WaitsDoNotGoThroughTheClock) {
  test::FakeClock clock(test::FakeClock::Mode::Manual);
  TRWLock lock;
  lock.Lock(W);
  ThreadActor reader;
  auto read = reader.Post([&] { lock.Lock(R); });
  ASSERT_TRUE(Eventually([&] { return IsWaiting(lock, reader.Id()); }));
  lock.UnLock();
  ASSERT_TRUE(ThreadActor::Finishes(read));
  ASSERT_TRUE(reader.Run([&] { lock.UnLock(); }));
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST(MyCriticalSectionTest, EnterTakesTheLockByTypeAndLeaveGivesBackByState) {
  struct Case {
    const char* name;
    std::vector<TLockType> enters;
    int readers;
    int writers;
  };
  constexpr auto Rd = TLockType::ltLockForRead;
  constexpr auto Wr = TLockType::ltLockForWrite;
  const Case cases[] = {
      {"read", {Rd}, 1, 0},
      {"write", {Wr}, 0, 1},
      {"read then write", {Rd, Wr}, 1, 1},
      {"write then read", {Wr, Rd}, 0, 2},
  };
  for (const Case& c : cases) {
    // Leave is given the opposite type on purpose: the state decides.
    for (const bool reversed : {false, true}) {
      TMyCriticalSection section;
      for (const TLockType t : c.enters) {
        section.Enter(t);
      }
      const TRWThreadNode node = section.RWLock().GetRWNode(0);
      EXPECT_EQ(node.ReaderAcquires(), c.readers) << c.name;
      EXPECT_EQ(node.WriterAcquires(), c.writers) << c.name;
      for (std::size_t i = 0; i < c.enters.size(); ++i) {
        const TLockType t = c.enters[reversed ? i : c.enters.size() - 1 - i];
        section.Leave(t);
      }
      EXPECT_EQ(section.RWLock().NodeCount(), 0) << c.name << (reversed ? " reversed" : "");
    }
  }
}

TEST(MyCriticalSectionTest, ScopedLockLeavesOnUnwind) {
  TMyCriticalSection section;
  try {
    const TScopedLock guard(section, TLockType::ltLockForWrite);
    throw std::runtime_error("failure inside the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(section.RWLock().NodeCount(), 0);
  ThreadActor other;
  EXPECT_TRUE(other.Run([&] { const TScopedLock guard(section, TLockType::ltLockForWrite); }));
}

// Many threads mixing reads, writes and upgrades: writers are alone, readers
// never see a writer, and nobody deadlocks.
TEST(MyCriticalSectionTest, MixedLoadKeepsWritersExclusive) {
  TMyCriticalSection section;
  std::atomic<int> readers{0};
  std::atomic<int> writers{0};
  std::atomic<int> violations{0};
  long long total = 0;  // written only under the write lock
  constexpr int kThreads = 6;
  constexpr int kRounds = 300;

  auto write = [&] {
    if (writers.fetch_add(1) != 0 || readers.load() != 0) {
      ++violations;
    }
    ++total;
    writers.fetch_sub(1);
  };
  auto read = [&] {
    readers.fetch_add(1);
    if (writers.load() != 0) {
      ++violations;
    }
    readers.fetch_sub(1);
  };
  auto worker = [&](unsigned seed) {
    std::minstd_rand random(seed);
    for (int i = 0; i < kRounds; ++i) {
      switch (random() % 3) {
        case 0: {
          const TScopedLock guard(section, TLockType::ltLockForRead);
          read();
          break;
        }
        case 1: {
          const TScopedLock guard(section, TLockType::ltLockForWrite);
          write();
          break;
        }
        default: {
          const TScopedLock reading(section, TLockType::ltLockForRead);
          read();
          const TScopedLock upgraded(section, TLockType::ltLockForWrite);
          write();
        }
      }
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back(worker, static_cast<unsigned>(t + 1));
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(violations.load(), 0);
  EXPECT_GT(total, 0);
  EXPECT_EQ(section.RWLock().NodeCount(), 0);
}

// The heap in use by the whole process, from whichever allocator is linked.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
#endif
}

// A client starts a few threads for every file it transfers, for as long as
// it runs: what a lock keeps of a thread must go when the thread ends.
TEST(MyCriticalSectionTest, EndedThreadsLeaveNothingBehind) {
  TMyCriticalSection section;
  auto oneThread = [&] {
    std::thread([&] { const TScopedLock guard(section, TLockType::ltLockForWrite); }).join();
  };
  oneThread();  // whatever the first thread sets up once
  constexpr std::size_t kThreads = 500;
  const std::size_t before = HeapInUse();
  for (std::size_t i = 0; i < kThreads; ++i) oneThread();
  const std::size_t after = HeapInUse();
  EXPECT_LT(after > before ? after - before : 0, kThreads * 8)
      << "bytes kept for " << kThreads << " ended threads";
  EXPECT_EQ(section.RWLock().NodeCount(), 0);
}

// What runs at the very end of a thread, after the thread's own lock
// bookkeeping is gone (the destructor of a thread-specific key made later),
// still takes and holds a lock that others then find held by that thread.
struct TAtThreadEnd {
  TRWLock* lock = nullptr;
  std::promise<std::thread::id> held;
  std::future<void> checked;
};

void LockAtThreadEnd(void* value) {
  auto* end = static_cast<TAtThreadEnd*>(value);
  end->lock->Lock(W);
  end->held.set_value(std::this_thread::get_id());
  end->checked.wait_for(std::chrono::seconds(30));
  end->lock->UnLock();
}

TEST(RWLockTest, ALockTakenAsAThreadEndsIsHeldByThatThread) {
  TRWLock lock;
  lock.Lock(R);  // the lock bookkeeping exists before the key below
  lock.UnLock();
  pthread_key_t key{};
  ASSERT_EQ(pthread_key_create(&key, &LockAtThreadEnd), 0);
  TAtThreadEnd end;
  end.lock = &lock;
  std::promise<void> checked;
  end.checked = checked.get_future();
  std::future<std::thread::id> held = end.held.get_future();
  std::thread ending([&] {
    lock.Lock(R);
    lock.UnLock();
    pthread_setspecific(key, &end);
  });
  ASSERT_EQ(held.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const std::thread::id holder = held.get();
  EXPECT_FALSE(lock.TryLock(W));
  ASSERT_EQ(lock.NodeCount(), 1);
  EXPECT_EQ(lock.GetRWNode(0).ThreadID(), holder);
  checked.set_value();
  ending.join();
  pthread_key_delete(key);
  EXPECT_TRUE(lock.TryLock(W));
  lock.UnLock();
}

// A thread that ended while it held the lock (against the lock's contract)
// left its acquisition behind: the others find it held by no thread, as it
// was held, instead of an error from their own request.
TEST(RWLockTest, ALockAThreadStillHeldWhenItEndedIsFoundHeldByNoThread) {
  TRWLock lock;
  std::thread([&] { lock.Lock(R); }).join();
  bool written = true;
  ASSERT_NO_THROW(written = lock.TryLock(W));
  EXPECT_FALSE(written) << "the ended reader still counts";
  ASSERT_EQ(lock.NodeCount(), 1);
  EXPECT_EQ(lock.GetRWNode(0).ThreadID(), std::thread::id{});
  EXPECT_EQ(lock.GetRWNode(0).ReaderAcquires(), 1);
  EXPECT_TRUE(lock.TryLock(R)) << "readers still read alongside";
  lock.UnLock();
}

}  // namespace
}  // namespace vexil
