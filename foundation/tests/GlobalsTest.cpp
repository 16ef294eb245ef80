/*
 * Checks the life of the program's global objects: the guards that tell work to stop, accessors
 * that raise once an object is gone, freeing that survives a failing destructor, the registry of
 * live objects, the thread counters, and the order in which everything is freed at the end. The
 * globals are shared by the whole process, so tests free what they need absent and compare
 * counters with their starting value. Tests that read the log file call StopLog first.
 */
#include "foundation/Globals.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "foundation/Desktop.h"
#include "foundation/Log.h"
#include "foundation/tests/LogTestSupport.h"

namespace vexil {
namespace {

// Folds a guard's two ways of answering, a returned bool or a raised exception, into one value
// that a table can hold.
enum class Outcome { False, True, Exit, Unjoin };

// Only the two expected exceptions are translated; another type passes through and fails the test.
Outcome Evaluate(const std::function<bool()>& guard) {
  try {
    return guard() ? Outcome::True : Outcome::False;
  } catch (const TUnjoinException&) {
    return Outcome::Unjoin;
  } catch (const TExitException&) {
    return Outcome::Exit;
  }
}

// Frees the application state so that a sign-in or stop flag set by one test is not seen by the
// next.
class GlobalsTest : public ::testing::Test {
 protected:
  void TearDown() override { gDesktop.Free(); }
};

// The checkLogin argument matters only while signed out: CheckExit(false, false) is then false and
// CheckExit(false, true) is true. With raise set, being signed out gives TUnjoinException, while a
// stop or a missing desktop gives TExitException. CheckUnjoin takes no such argument and treats
// being signed out as a reason in itself.
TEST_F(GlobalsTest, CheckExitAndCheckUnjoinMatrix) {
  enum class State { NoDesktop, SignedOut, SignedIn, Stopping };
  struct Case {
    State state;
    bool raise, checkLogin;
    Outcome exit, unjoin;
  };
  const Case cases[] = {
      {State::NoDesktop, false, false, Outcome::True, Outcome::True},
      {State::NoDesktop, true, true, Outcome::Exit, Outcome::Unjoin},
      {State::SignedOut, false, false, Outcome::False, Outcome::True},
      {State::SignedOut, false, true, Outcome::True, Outcome::True},
      {State::SignedOut, true, false, Outcome::False, Outcome::Unjoin},
      {State::SignedOut, true, true, Outcome::Unjoin, Outcome::Unjoin},
      {State::SignedIn, false, true, Outcome::False, Outcome::False},
      {State::SignedIn, true, true, Outcome::False, Outcome::False},
      {State::Stopping, false, true, Outcome::True, Outcome::True},
      {State::Stopping, true, true, Outcome::Exit, Outcome::Unjoin},
      {State::Stopping, true, false, Outcome::Exit, Outcome::Unjoin},
  };
  for (const auto& c : cases) {
    // Drops the desktop of the previous row, so that NoDesktop really runs without one.
    gDesktop.Free();
    if (c.state != State::NoDesktop) {
      auto desktop = std::make_unique<TDesktop>();
      // Stopping is signed in as well, so its result can only come from stopProcess.
      desktop->FLoggedIn = c.state == State::SignedIn || c.state == State::Stopping;
      desktop->stopProcess = c.state == State::Stopping;
      gDesktop.Set(std::move(desktop));
    }
    // The row number, from the distance between the element and the start of the array; it works
    // because c is a reference and not a copy.
    const int index = static_cast<int>(&c - cases);
    EXPECT_EQ(Evaluate([&] { return CheckExit(c.raise, c.checkLogin); }), c.exit) << index;
    EXPECT_EQ(Evaluate([&] { return CheckUnjoin(c.raise); }), c.unjoin) << index;
  }
}

// The desktop accessor is checked before, during and after the object's life; the account and sync
// objects are not set at all in this test.
TEST_F(GlobalsTest, GuardedAccessorsRaiseExitOnceTheObjectIsGone) {
  EXPECT_THROW(Desktop(), TExitException);
  gDesktop.Set(std::make_unique<TDesktop>());
  EXPECT_NO_THROW(Desktop());
  gDesktop.Free();
  EXPECT_THROW(Desktop(), TExitException);
  EXPECT_THROW(Account(), TExitException);
  EXPECT_THROW(Sync(), TExitException);
}

}  // namespace
}  // namespace vexil

namespace vexil {
namespace {

using test::LogTest;

struct Failing {
  // Destructors are noexcept by default, so without noexcept(false) the throw would end the
  // program instead of reaching SafeFreeAndNil.
  explicit Failing(Failing** seen = nullptr) : seen_(seen) {}
  // Reports what the variable held while it ran, then fails.
  ~Failing() noexcept(false) {
    if (seen_) seenDuringDestruction = *seen_;
    throw TMyException("destructor failed");
  }
  Failing** seen_;
  // Starts as a value that is neither null nor a real object; finding null afterwards proves that
  // the destructor ran and saw the variable already cleared.
  static inline Failing* seenDuringDestruction = reinterpret_cast<Failing*>(1);
};

std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Clearing first means that code run by the destructor cannot reach the dying object through the
// variable. The single expected log line comes from the failing object: freeing null and dropping
// the shared reference write nothing.
TEST_F(LogTest, SafeFreeAndNilClearsTheVariableFirstAndLogsAFailingDestructor) {
  desktop->FLoggedIn = true;  // the log names the class only while signed in
  Log().SetLogFileName(logFile);
  Failing* nothing = nullptr;
  SafeFreeAndNil(nothing);
  EXPECT_EQ(nothing, nullptr);

  Failing* obj = nullptr;
  // Assigned in a separate step, since the object needs the address of the variable that will hold
  // it.
  obj = new Failing(&obj);
  EXPECT_NO_THROW(SafeFreeAndNil(obj));
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(Failing::seenDuringDestruction, nullptr);

  // A reference counted object cannot fail its destruction; the reference is dropped.
  auto intf = std::make_shared<int>(1);
  // Does not count as a reference, so its expiry shows that the last one was dropped.
  const std::weak_ptr<int> watch = intf;
  SafeFreeAndNilIntf(intf);
  EXPECT_EQ(intf, nullptr);
  EXPECT_TRUE(watch.expired());
  StopLog();
  const auto lines = ReadLines(logFile);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(LinesWith(lines, "|||SafeFreeAndNil [").size(), 1u);
  EXPECT_EQ(LinesWith(lines, "|||TMyException|||destructor failed|||").size(), 1u);
}

TEST_F(LogTest, TheLiveObjectRegistryAnswersForRegisteredObjectsOnly) {
  desktop->FLoggedIn = true;
  Log().SetLogFileName(logFile);
  int a = 0, b = 0;
  // Begins without a registry, whatever was set up before this point.
  gCheckObjectList.Free();
  RegObject(&a);  // no registry yet: nothing happens
  EXPECT_FALSE(CheckObject(&a));
  CreateGlobals();
  RegObject(&a);
  RegObject(&a);
  RegObject(&b);
  EXPECT_TRUE(CheckObject(&a));
  UnRegObject(&a);
  EXPECT_FALSE(CheckObject(&a)) << "registered twice, unregistered once: gone";
  EXPECT_TRUE(CheckObject(&b));
  EXPECT_NO_THROW(AssertObject(&b));
  EXPECT_THROW(AssertObject(&a), ECheckObject);
  gCheckObjectList.Free();
  EXPECT_FALSE(CheckObject(&b));
  // The four logged failures are the check without a registry, the one after UnRegObject, the one
  // inside AssertObject, and the one after the registry is freed.
  StopLog();
  // One line per failed check (AssertObject's check included), never one for a good one.
  EXPECT_EQ(LinesWith(ReadLines(logFile), "|||CheckObject|||ECheckObject|||").size(), 4u);
}

TEST(ThreadCountTest, CountersChangeAtomicallyWhenThreadsComeAndGoOnOtherThreads) {
  constexpr int kThreads = 8, kPerThread = 2000;
  const int before = gThreadCount.UploadSegment.load();
  // Sized before the threads start, so each thread fills only its own element and the outer vector
  // does not move; no lock is needed.
  std::vector<std::vector<std::unique_ptr<TThreadCounter>>> made(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&made, t] {
      for (int i = 0; i < kPerThread; ++i) {
        made[t].push_back(std::make_unique<TThreadCounter>(&TThreadCount::UploadSegment));
      }
    });
  }
  for (auto& w : workers) w.join();
  // 8 threads with 2000 counters each add 16000. The joins above have to come first, or the count
  // would still be changing.
  EXPECT_EQ(gThreadCount.UploadSegment.load(), before + kThreads * kPerThread);
  // Discards the joined threads, as joining them a second time would raise an error.
  workers.clear();
  // Each batch ends on a thread other than the one that made it.
  for (int t = 0; t < kThreads; ++t) {
    // Thread 0 clears batch 1 and so on, with thread 7 wrapping round to batch 0, so no two
    // threads touch the same batch.
    workers.emplace_back([&made, t] { made[(t + 1) % kThreads].clear(); });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(gThreadCount.UploadSegment.load(), before);
  const auto snapshot = gThreadCount.Snapshot();
  // The kinds in their order of declaration, with the local file update of
  // the file properties window after the others.
  ASSERT_EQ(snapshot.size(), 105u);
  EXPECT_EQ(snapshot.front().first, "MoveSFolder");
  EXPECT_EQ(snapshot[103].first, "LastUpdatedFiles");
  EXPECT_EQ(snapshot.back().first, "UpdateLocalFile");
}

// Stands in for each global object: records when it is freed.
struct FreeRecorder {
  const char* name;
  static inline std::vector<std::string> freed;
};
template <class T>
void Plant(TGlobal<T>& global, FreeRecorder& recorder) {
  // The recorder is never used as a T: its address only travels through the global to the deleter,
  // which casts it back and notes the name. Nothing is deleted, since the recorder belongs to the
  // test's stack.
  global.Adopt(reinterpret_cast<T*>(&recorder),
               [](void* p) { FreeRecorder::freed.push_back(static_cast<FreeRecorder*>(p)->name); });
}
// The program's end reads the application state (its preview-thread count),
// so it is a real one, recorded as it is freed.
void PlantDesktop() {
  gDesktop.Adopt(new TDesktop(), [](void* p) {
    FreeRecorder::freed.push_back("application state");
    delete static_cast<TDesktop*>(p);
  });
}

TEST(FreeGlobalsTest, TheObjectsOfProgramStartAreFreedInTheirOrder) {
  FreeRecorder account{"account"}, fileTypes{"file types"}, options{"user options"},
      sizeManager{"free-space guard"}, registry{"registry"};
  // Planted out of order, so only FreeGlobals gives the order.
  Plant(gCheckObjectList, registry);
  Plant(gSizeManager, sizeManager);
  PlantDesktop();
  Plant(gUserOptions, options);
  Plant(gFileTypesList, fileTypes);
  Plant(gAccount, account);
  // Leaves only what FreeGlobals itself releases in the list that is compared.
  FreeRecorder::freed.clear();
  FreeGlobals();
  EXPECT_EQ(FreeRecorder::freed,
            (std::vector<std::string>{"account", "file types", "user options", "application state",
                                      "free-space guard", "registry"}));
  // Afterwards the globals are null, so a late access through an accessor raises TExitException
  // instead of using a freed object.
  EXPECT_EQ(gAccount.Get(), nullptr);
  EXPECT_EQ(gCheckObjectList.Get(), nullptr);
  EXPECT_THROW(Account(), TExitException);
  EXPECT_THROW(UserOptions(), TExitException);
  EXPECT_THROW(SizeManager(), TExitException);
}

}  // namespace
}  // namespace vexil
