/*
 * Checks TMyList, a list of raw pointers with a reader/writer lock of its own. The single-threaded
 * tests compare the ids read back by Ids with the expected order after adds, removals, copies and
 * clears, and several let IsFree prove from a second thread that no lock was left behind. The
 * concurrent tests move ThreadActor threads step by step: one thread takes the lock, another is
 * posted into a call that blocks, Eventually polls until the lock shows it as waiting, and then
 * the first thread lets go. The thread that locked is also the one that unlocks, because the lock
 * keeps its nodes by thread id.
 */
#include "foundation/MyList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/tests/LockTestSupport.h"
#include "foundation/tests/LogTestSupport.h"

namespace vexil {
namespace {

using test::Eventually;
using test::ThreadActor;
using Dup = TDuplicates;

struct Thing {
  int id = 0;
};

using Things = TMyList<Thing>;

// The items are fetched by separate calls, so the result is a consistent snapshot only while no
// other thread changes the list. A null entry would be dereferenced, which is why the list must
// not have been grown through SetCount before.
std::vector<int> Ids(const Things& list) {
  std::vector<int> ids;
  ids.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    ids.push_back(list.GetItems(i)->id);
  }
  return ids;
}

// The node comes back by value, so it does not follow later changes of the lock. An empty optional
// means the thread has no node there.
std::optional<TRWThreadNode> NodeOf(const Things& list, std::thread::id id) {
  return test::NodeOf(list.Section().RWLock(), id);
}

bool IsWaiting(const Things& list, std::thread::id id) {
  return test::IsWaiting(list.Section().RWLock(), id);
}

// True when another thread can take the list for writing right now.
bool IsFree(Things& list) {
  // A second thread is needed because the thread that holds the list can enter it again, so asking
  // from the test's own thread would succeed even with a lock left behind.
  ThreadActor other;
  return other.Run([&] {
    list.Lock();
    list.UnLock();
  });
}

TEST(MyListTest, DuplicateModesOfAdd) {
  struct Case {
    Dup mode;
    int secondIndex;  // -1: the second Add raises
    int count;
  };
  // The same pointer is added twice. dupIgnore answers with the index of the entry already listed,
  // 0, and the count stays 1; dupAccept appends at index 1; dupError raises and the count stays 1.
  const Case cases[] = {
      {Dup::dupIgnore, 0, 1},
      {Dup::dupAccept, 1, 2},
      {Dup::dupError, -1, 1},
  };
  for (const Case& c : cases) {
    Things list;
    EXPECT_EQ(list.Duplicates(), Dup::dupIgnore) << "default";
    list.SetDuplicates(c.mode);
    Thing a;
    EXPECT_EQ(list.Add(&a), 0);
    if (c.secondIndex < 0) {
      // A try block instead of EXPECT_THROW, because the message is compared too. ADD_FAILURE
      // covers the path on which Add returns normally.
      try {
        list.Add(&a);
        ADD_FAILURE() << "no exception";
      } catch (const EMyListException& e) {
        EXPECT_STREQ(e.what(), "Add duplicate item to list");
      }
    } else {
      EXPECT_EQ(list.Add(&a), c.secondIndex);
    }
    EXPECT_EQ(list.Count(), c.count);
    // Holds for the raising mode as well: the exception must not leave the list locked.
    EXPECT_TRUE(IsFree(list));
  }
}

TEST(MyListTest, RemoveByMode) {
  struct Case {
    const char* name;
    Dup mode;
    std::vector<int> listed;  // indexes into things
    int removed;              // index into things
    int result;
    std::vector<int> left;
  };
  // In dupIgnore mode Remove returns the index the item had. In dupAccept mode it takes out every
  // occurrence and returns -1 even when it found some, so -1 does not mean "not listed" there: {1,
  // 0, 1, 2, 1} without item 1 becomes {0, 2} with the result -1.
  const Case cases[] = {
      {"first occurrence", Dup::dupIgnore, {0, 1, 2}, 1, 1, {0, 2}},
      {"not listed", Dup::dupIgnore, {0, 2}, 1, -1, {0, 2}},
      {"every duplicate", Dup::dupAccept, {1, 0, 1, 2, 1}, 1, -1, {0, 2}},
      {"single in accept mode", Dup::dupAccept, {0, 1}, 0, -1, {1}},
      {"empty list", Dup::dupAccept, {}, 0, -1, {}},
  };
  Thing things[] = {{0}, {1}, {2}};
  for (const Case& c : cases) {
    Things list;
    list.SetDuplicates(c.mode);
    for (const int i : c.listed) {
      list.Add(&things[i]);
    }
    EXPECT_EQ(list.Remove(&things[c.removed]), c.result) << c.name;
    EXPECT_EQ(Ids(list), c.left) << c.name;
  }
}

TEST(MyListTest, IndexOutOfRangeRaisesAndLeavesTheLockFree) {
  Thing a{7};
  Thing b{8};
  // One loop applies each operation to a fresh list of one item. Count is 1 there, so index 1 is
  // the first one past the end, and a capacity of 0 lies below the count.
  const std::pair<const char*, std::function<void(Things&)>> operations[] = {
      {"GetItems -1", [](Things& l) { l.GetItems(-1); }},
      {"GetItems Count", [](Things& l) { l.GetItems(l.Count()); }},
      {"SetItems Count", [&](Things& l) { l.SetItems(l.Count(), &b); }},
      {"SetItems -1", [&](Things& l) { l.SetItems(-1, &b); }},
      {"Delete Count", [](Things& l) { l.Delete(l.Count()); }},
      {"Delete -1", [](Things& l) { l.Delete(-1); }},
      {"SetCount -1", [](Things& l) { l.SetCount(-1); }},
      {"SetCapacity below Count", [](Things& l) { l.SetCapacity(0); }},
  };
  for (const auto& [name, operation] : operations) {
    Things list;
    list.Add(&a);
    EXPECT_THROW(operation(list), std::out_of_range) << name;
    // A refused call must have changed nothing: 7 is still the one id, so b with id 8 was not
    // stored.
    EXPECT_EQ(Ids(list), std::vector<int>{7}) << name;
    // No node left means that the raising call gave its lock back on the way out; IsFree confirms
    // this from another thread.
    EXPECT_EQ(list.Section().RWLock().NodeCount(), 0) << name;
    EXPECT_TRUE(IsFree(list)) << name;
  }
}

TEST(MyListTest, InnerListOperations) {
  Thing a{1};
  Thing b{2};
  Thing c{3};
  Things list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  // SetItems writes by index without the duplicate check, although the list is in its default
  // dupIgnore mode: {1, 2, 3} becomes {1, 3, 3}, and Delete(0) then leaves {3, 3}.
  list.SetItems(1, &c);
  EXPECT_EQ(list.GetItems(1), &c);
  list.Delete(0);
  EXPECT_EQ(Ids(list), (std::vector<int>{3, 3}));
  // Growing the count from 2 to 4 pads the list with null entries, checked on the last slot. From
  // here on Ids cannot be used.
  list.SetCount(4);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetItems(3), nullptr);
  list.SetCapacity(32);
  EXPECT_EQ(list.Capacity(), 32);
  EXPECT_EQ(list.List().size(), 4U);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Counts destructions; optionally looks itself up in a list while it goes.
struct Owned {
  std::atomic<int>* destroyed = nullptr;
  TMyList<Owned>* list = nullptr;
  // Not copyable or movable, since a second object with the same counter would count one item
  // twice.
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&&) = delete;
  Owned& operator=(Owned&&) = delete;
  Owned(std::atomic<int>* d, TMyList<Owned>* l, std::vector<int>* log)
      : destroyed(d), list(l), FLog(log) {}
  ~Owned() {
    // The list pointer is optional. The result of Remove is logged so that the test can see
    // whether the list still held the item at that moment.
    if (list != nullptr) {
      FLog->push_back(list->Remove(this));
    }
    destroyed->fetch_add(1);
  }

 private:
  // Not owned. It must outlive the item and be set whenever list is, as the destructor writes
  // through it without a check.
  std::vector<int>* FLog;
};

TEST(MyListTest, ClearItemsFreesEveryItem) {
  for (const int count : {0, 1, 3}) {
    std::atomic<int> destroyed{0};
    std::vector<int> removed;
    TMyList<Owned> list;
    for (int i = 0; i < count; ++i) {
      // Every item removes itself from the list while it is freed: its slot
      // is already empty then.
      list.Add(new Owned(&destroyed, &list, &removed));
    }
    list.ClearItems();
    EXPECT_EQ(destroyed.load(), count);
    EXPECT_EQ(list.Count(), 0);
    // The list is in dupIgnore mode, where -1 does mean that the item was not found. In dupAccept
    // mode this check would prove nothing, because Remove gives -1 there either way.
    EXPECT_EQ(removed, std::vector<int>(static_cast<std::size_t>(count), -1));
  }
}

// An item whose clean-up may fail.
struct Fragile {
  std::atomic<int>* destroyed = nullptr;
  bool fails = false;
  // Destructors are noexcept by default, so without noexcept(false) the throw would end in
  // std::terminate and could not be caught by the list.
  ~Fragile() noexcept(false) {
    // Counted before the throw, so that a failing item is part of the total as well.
    destroyed->fetch_add(1);
    if (fails) {
      throw TMyException("cannot close the item");
    }
  }
  Fragile(const Fragile&) = delete;
  Fragile& operator=(const Fragile&) = delete;
  Fragile(Fragile&&) = delete;
  Fragile& operator=(Fragile&&) = delete;
  Fragile(std::atomic<int>* d, bool f) : destroyed(d), fails(f) {}
};

using MyListLogTest = test::LogTest;

TEST_F(MyListLogTest, ClearItemsLogsAFailingDestructorAndGoesOn) {
  Log().SetLogFileName(logFile);
  std::atomic<int> destroyed{0};
  TMyList<Fragile> list;
  list.Add(new Fragile(&destroyed, false));
  // The failing item stands in the middle: the third destruction proves that clearing went on
  // after the exception.
  list.Add(new Fragile(&destroyed, true));
  list.Add(new Fragile(&destroyed, false));
  EXPECT_NO_THROW(list.ClearItems());
  EXPECT_EQ(destroyed.load(), 3);
  EXPECT_EQ(list.Count(), 0);
  // The log is stopped before the file is read, so that the number of lines is final. One line is
  // expected, as the two normal destructions log nothing.
  StopLog();
  const auto lines = ReadLines(logFile);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NE(lines[0].find("|||SafeFreeAndNil ["), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("cannot close the item"), std::string::npos) << lines[0];
}

// Destroyed through Free like every shared object.
// NOLINTNEXTLINE(cppcoreguidelines-virtual-class-destructor,cppcoreguidelines-special-member-functions)
class SharedThing : public TSharedObject {
 public:
  explicit SharedThing(std::atomic<int>& destroyed) : FDestroyed(destroyed) {}

 protected:
  // Protected, so a plain delete from outside does not compile and the object has to be released
  // through Free.
  ~SharedThing() override { FDestroyed.fetch_add(1); }

 private:
  std::atomic<int>& FDestroyed;
};

TEST(MyListTest, ClearItemsGivesBackTheReferenceOfASharedItem) {
  std::atomic<int> destroyed{0};
  auto* kept = new SharedThing(destroyed);
  auto* dropped = new SharedThing(destroyed);
  TMyList<SharedThing> list;
  kept->AddRef();  // one reference for the list, one kept here
  list.Add(kept);
  list.Add(dropped);
  // A new object starts with one reference, so kept stands at 2 and dropped at 1. Clearing gives
  // back one of each: kept stays alive with 1, dropped is destroyed.
  list.ClearItems();
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(kept->RefCount(), 1);
  kept->Free();
  EXPECT_EQ(destroyed.load(), 2);
}

TEST(MyListTest, CopyToAddsWhatTheDestinationModeAllows) {
  struct Case {
    Dup destMode;
    std::vector<int> expected;
    bool raises;
  };
  // The destination starts as {2} and receives 1, 2, 3 in turn. dupIgnore skips the second 2 and
  // dupAccept appends it. dupError raises on it, so 3 is not reached, while the 1 added before
  // stays: a failed copy is not rolled back.
  const Case cases[] = {
      {Dup::dupIgnore, {2, 1, 3}, false},
      {Dup::dupAccept, {2, 1, 2, 3}, false},
      {Dup::dupError, {2, 1}, true},
  };
  Thing one{1};
  Thing two{2};
  Thing three{3};
  for (const Case& c : cases) {
    Things source;
    source.Add(&one);
    source.Add(&two);
    source.Add(&three);
    Things dest;
    dest.SetDuplicates(c.destMode);
    dest.Add(&two);
    if (c.raises) {
      EXPECT_THROW(source.CopyTo(&dest), EMyListException);
    } else {
      source.CopyTo(&dest);
    }
    EXPECT_EQ(Ids(dest), c.expected);
    EXPECT_EQ(dest.GetItems(1), &one) << "items are shared, not copied";
    EXPECT_EQ(Ids(source), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(IsFree(source));
    EXPECT_TRUE(IsFree(dest));
  }
  Things source;
  source.Add(&one);
  // A null destination is accepted and nothing happens. Copying the list to itself in dupAccept
  // mode turns {1} into {1, 1} and stops there, so entries added during the copy are not copied in
  // turn.
  source.CopyTo(nullptr);
  source.SetDuplicates(Dup::dupAccept);
  source.CopyTo(&source);
  EXPECT_EQ(Ids(source), (std::vector<int>{1, 1}));
}

// A derived list's Add is the one CopyTo goes through.
class EvenThings : public Things {
 public:
  // Refused items answer -1 and leave the list as it was. The item is dereferenced, so null cannot
  // be added here.
  int Add(Thing* item) override { return item->id % 2 == 0 ? Things::Add(item) : -1; }
};

TEST(MyListTest, CopyToGoesThroughTheDestinationsAdd) {
  Thing things[] = {{1}, {2}, {3}, {4}};
  Things source;
  for (Thing& t : things) {
    source.Add(&t);
  }
  EvenThings dest;
  source.CopyTo(&dest);
  EXPECT_EQ(Ids(dest), (std::vector<int>{2, 4}));
}

TEST(MyListTest, CopyToTakesTheSourceBeforeTheDestination) {
  Thing a{1};
  Things source;
  Things dest;
  source.Add(&a);
  ThreadActor holder;
  ThreadActor copier;
  ASSERT_TRUE(holder.Run([&] { dest.Lock(); }));
  // Posted and not run to its end, because CopyTo blocks on dest until the holder lets go, and the
  // holder is released further down by this same test.
  auto copied = copier.Post([&] { source.CopyTo(&dest); });

  ASSERT_TRUE(Eventually([&] { return IsWaiting(dest, copier.Id()); }));
  const auto held = NodeOf(source, copier.Id());
  ASSERT_TRUE(held.has_value()) << "the source is held while the destination is awaited";
  // One writer acquire shows that CopyTo takes the source for writing, not just for reading.
  EXPECT_EQ(held->WriterAcquires(), 1);

  ASSERT_TRUE(holder.Run([&] { dest.UnLock(); }));
  ASSERT_TRUE(ThreadActor::Finishes(copied));
  EXPECT_EQ(Ids(dest), std::vector<int>{1});
}

TEST(MyListTest, LocksByTypeAndName) {
  Things list;
  ThreadActor first;
  ThreadActor second;
  ThreadActor writer;
  std::int64_t lockId = 42;
  ASSERT_TRUE(first.Run([&] { list.RWLock(TLockType::ltLockForRead, "first"); }));
  ASSERT_TRUE(second.Run([&] {
    list.RWLock(lockId, TLockType::ltLockForRead, "second", "list of things");
  })) << "readers share the list";
  EXPECT_EQ(lockId, 42);
  // The writer blocks while the two readers hold the list, so both have to let go before its call
  // can finish.
  auto written = writer.Post([&] { list.RWLock(TLockType::ltLockForWrite, "writer"); });
  ASSERT_TRUE(Eventually([&] { return IsWaiting(list, writer.Id()); }));
  ASSERT_TRUE(first.Run([&] { list.RWUnLock(TLockType::ltLockForRead, "first"); }));
  ASSERT_TRUE(second.Run([&] { list.RWUnLock(lockId, TLockType::ltLockForRead, "second"); }));
  ASSERT_TRUE(ThreadActor::Finishes(written));
  ASSERT_TRUE(writer.Run([&] { list.RWUnLock(TLockType::ltLockForWrite, "writer"); }));
  EXPECT_TRUE(IsFree(list));
}

TEST(MyListTest, TryLockHoldsTheListUntilUnLock) {
  Things list;
  Thing a{1};
  EXPECT_TRUE(list.TryLock());
  list.Add(&a);  // the list's own operations inside its lock
  ThreadActor reader;
  auto read = reader.Post([&] { EXPECT_EQ(list.GetItems(0), &a); });
  ASSERT_TRUE(Eventually([&] { return IsWaiting(list, reader.Id()); }));
  list.UnLock();
  EXPECT_TRUE(ThreadActor::Finishes(read));
}

TEST(MyListTest, DestructionWaitsForTheCurrentUser) {
  auto* list = new Things;
  ThreadActor user;
  ThreadActor destroyer;
  ASSERT_TRUE(user.Run([&] { list->RWLock(TLockType::ltLockForRead); }));
  auto destroyed = destroyer.Post([&] { delete list; });
  // The destroyer waits inside the destructor, so the list still exists and can be inspected. Once
  // the user has unlocked it may be gone, and the test does not touch it after that.
  ASSERT_TRUE(Eventually([&] { return IsWaiting(*list, destroyer.Id()); }));
  ASSERT_TRUE(user.Run([&] { list->RWUnLock(TLockType::ltLockForRead); }));
  EXPECT_TRUE(ThreadActor::Finishes(destroyed));
}

// Count is read without the lock while other threads add: it only grows and
// ends at the number of adds.
TEST(MyListTest, CountIsSafeToReadWhileOthersWrite) {
  constexpr int kWriters = 4;
  constexpr int kAdds = 250;
  Things list;
  // The writers add one and the same pointer, so without dupAccept the count would stop at 1 and
  // not reach 4 * 250 = 1000.
  list.SetDuplicates(Dup::dupAccept);
  Thing item{5};
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    int last = 0;
    while (!done.load()) {
      const int now = list.Count();
      EXPECT_GE(now, last);
      last = now;
    }
  });
  std::vector<std::thread> writers;
  writers.reserve(kWriters);
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < kAdds; ++i) {
        list.Add(&item);
      }
    });
  }
  for (std::thread& t : writers) {
    t.join();
  }
  // Set after the writers have been joined, so that the watcher reads during the whole of the
  // adding and its loop then ends.
  done.store(true);
  watcher.join();
  EXPECT_EQ(list.Count(), kWriters * kAdds);
}

}  // namespace
}  // namespace vexil
