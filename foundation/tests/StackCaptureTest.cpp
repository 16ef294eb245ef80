/*
 * Checks the call stacks that go with raised exceptions and with crash lines in the log.
 * Exceptions are raised from a known depth and their stacks read back, the frame walk is run on
 * frames built by hand, and real faults happen in forked children whose log file the parent then
 * reads. A stack is captured only while the hook is installed, the user is signed in and the
 * program is not stopping. It holds at most 17 addresses.
 */
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <regex>

#include "foundation/Exceptions.h"
#include "foundation/LogFormat.h"
#include "foundation/tests/LogTestSupport.h"

namespace vexil {
namespace {

using test::LogTest;

// Raises from `depth` nested calls, so the stack is deeper than the capture.
[[gnu::noinline]] void RaiseFrom(int depth) {
  if (depth == 0) throw TMyException("deep");
  RaiseFrom(depth - 1);
  asm volatile("");  // no tail call: every level keeps its frame
}

// Returns the addresses by value, as the exception that holds them is gone once the handler ends.
// A `raise` that throws nothing fails the test and gives an empty stack.
std::vector<std::uintptr_t> CapturedBy(const std::function<void()>& raise) {
  try {
    raise();
  } catch (const Exception& e) {
    return e.StackInfo();
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

// dladdr answers nonzero when the address lies inside a loaded program or library, so stray stack
// values are told from code.
bool InLoadedCode(std::uintptr_t address) {
  Dl_info info{};
  return dladdr(reinterpret_cast<void*>(address), &info) != 0;
}

class StackCaptureTest : public LogTest {
 protected:
  StackCaptureTest() { InstallStackHook(); }
  // One test has already removed the hook when this runs, so removing it twice must do no harm.
  ~StackCaptureTest() override { RemoveStackHook(); }
};

TEST_F(StackCaptureTest, SignedInARaiseCarriesAtMostSeventeenCodeAddresses) {
  desktop->FLoggedIn = true;
  ASSERT_TRUE(StackHookInstalled());
  for (const int depth : {0, 3, 40}) {
    const auto stack = CapturedBy([&] { RaiseFrom(depth); });
    ASSERT_GE(stack.size(), 2u) << depth;
    EXPECT_LE(stack.size(), 17u) << depth;
    for (const auto address : stack) EXPECT_TRUE(InLoadedCode(address)) << std::hex << address;
  }
  // Depth 40 puts 41 frames of RaiseFrom on the stack, more than the bound, so the capture must be
  // exactly full.
  EXPECT_EQ(CapturedBy([] { RaiseFrom(40); }).size(), 17u);
  // Two hex digits a byte make 16 per address on a 64-bit build. One address plus 1 to 16 more
  // matches the range of 2 to 17 checked above.
  const std::string digits = std::to_string(2 * sizeof(void*));
  const std::regex text("[0-9A-F]{" + digits + "}( [0-9A-F]{" + digits + "}){1,16}");
  EXPECT_TRUE(std::regex_match(GetCallStack(), text)) << GetCallStack();
}

TEST_F(StackCaptureTest, NothingIsCapturedSignedOutStoppingOrWithoutTheHook) {
  // The states build on each other, so their order matters. Each leaves one reason for an empty
  // stack: signed out, then signed in but stopping, then running without the hook.
  const std::function<void()> states[] = {
      [] {},
      [this] {
        desktop->FLoggedIn = true;
        desktop->stopProcess = true;
      },
      [this] {
        desktop->stopProcess = false;
        RemoveStackHook();
      },
  };
  for (const auto& enter : states) {
    enter();
    EXPECT_TRUE(CapturedBy([] { RaiseFrom(3); }).empty());
    EXPECT_EQ(GetCallStack(), "");
  }
}

// A hand-made chain of frames (saved frame pointer, return address) on this
// thread's stack, walked from its first frame.
struct FakeFrames {
  // Two slots a frame make room for 32 frames. Frames that are not linked stay zero.
  std::uintptr_t slots[64] = {};
  std::uintptr_t At(int frame) const { return reinterpret_cast<std::uintptr_t>(&slots[2 * frame]); }
  void Link(int frame, std::uintptr_t next, std::uintptr_t returnAddress) {
    slots[2 * frame] = next;
    slots[2 * frame + 1] = returnAddress;
  }
};

TEST(StackWalkTest, TheWalkStopsAtLoopsForeignAddressesAndTheBound) {
  // The walk gives each return address minus one, which lies inside the call instruction. Starting
  // 4 bytes into RaiseFrom keeps that value within the function.
  const auto code = reinterpret_cast<std::uintptr_t>(&RaiseFrom) + 4;
  // This is no code address, yet it is expected as the first entry: the walk takes its start as
  // given.
  const std::uintptr_t start = 0x1000;
  struct Case {
    const char* name;
    std::function<void(FakeFrames&)> build;
    size_t expected;
  };
  const Case cases[] = {
      {"loop", [&](FakeFrames& f) { f.Link(0, f.At(1), code), f.Link(1, f.At(1), code); }, 2},
      {"not code", [&](FakeFrames& f) { f.Link(0, f.At(1), code), f.Link(1, f.At(2), 0x10); }, 2},
      {"going down", [&](FakeFrames& f) { f.Link(0, f.At(0) - 64, code); }, 2},
      {"off the stack", [&](FakeFrames& f) { f.Link(0, ~std::uintptr_t{0} - 64, code); }, 2},
      {"bound",
       [&](FakeFrames& f) {
         // Links 31 frames, more than the walk may take: the start and 16 return addresses make
         // 17. Frame i returns to code + i, so entry 1 is code - 1 and entry 16 is code + 14.
         for (int i = 0; i < 31; ++i) f.Link(i, f.At(i + 1), code + i);
       },
       17},
  };
  for (const auto& c : cases) {
    FakeFrames frames;
    c.build(frames);
    const auto stack = WalkStack(start, frames.At(0));
    ASSERT_EQ(stack.size(), c.expected) << c.name;
    EXPECT_EQ(stack[0], start) << c.name;
    for (size_t i = 1; i < stack.size(); ++i) EXPECT_EQ(stack[i], code + i - 2) << c.name;
  }
  EXPECT_EQ(WalkStack(start, 0), std::vector<std::uintptr_t>{start});
}

// Faults inside a function of its own, so the fault address is known.
[[gnu::noinline]] void WriteToAGuardPage() {
  // A page mapped without any access makes the write below raise SIGSEGV.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

// Being volatile, it must be read on each call, so the compiler cannot treat the recursion as
// endless.
volatile bool gNever = false;

// Recurses until the stack is gone.
[[gnu::noinline]] int OverflowTheStack(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (gNever) return frame[0];
  // Adding to the result after the call rules out a tail call, so each level keeps its 512 bytes
  // of stack.
  return OverflowTheStack(depth + 1) + frame[0];
}

class CrashLineTest : public StackCaptureTest {
 protected:
  // Runs `die` in a child process with the hook installed there; returns
  // the signal the child died of (0: it did not die of one).
  int RunChild(const std::function<void()>& die) {
    Log().SetLogFileName(logFile);
    Log().AddText("before", "T.M");
    // The line has to be on disk before the fork. The child has only the thread that called fork,
    // so its crash line cannot depend on another thread to write it.
    WaitForLines(1);
    const pid_t child = fork();
    if (child == 0) {
      die();
      // Leaves without exit handlers or static destructors, which belong to the parent's test run.
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  std::vector<std::string> CrashLines() {
    std::vector<std::string> crash;
    for (const auto& line : ReadLines(logFile)) {
      if (line.find("|||FatalSignal|||") != std::string::npos) crash.push_back(line);
    }
    return crash;
  }
};

TEST_F(CrashLineTest, AFaultWritesOneLineWithTheStackFromTheFaultingAddress) {
  desktop->FLoggedIn = true;
  ASSERT_EQ(RunChild(WriteToAGuardPage), SIGSEGV);
  const auto lines = CrashLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];
  EXPECT_TRUE(ParseLogDate(line.substr(0, line.find("|||")))) << line;
  const std::regex shape(
      R"(.*\|\|\|\[c\]\|\|\|FatalSignal\|\|\|SIGSEGV\|\|\|Fatal signal 11 at ([0-9A-F]+) \[([0-9A-F ]*)\]\|\|\|)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
  std::vector<std::uintptr_t> stack;
  std::istringstream addresses(m[2].str());
  for (std::string a; addresses >> a;) stack.push_back(std::stoull(a, nullptr, 16));
  ASSERT_GE(stack.size(), 2u);
  EXPECT_LE(stack.size(), 17u);
  const auto function = reinterpret_cast<std::uintptr_t>(&WriteToAGuardPage);
  // The function's size is not known, so one page from its start serves as the upper limit for the
  // faulting instruction.
  EXPECT_GE(stack[0], function);
  EXPECT_LT(stack[0], function + 4096) << "the first address is the faulting instruction";
}

TEST_F(CrashLineTest, SignedOutTheCrashLineHasNoStackAndAbortsAndOverflowsAreReportedToo) {
  ASSERT_EQ(RunChild(WriteToAGuardPage), SIGSEGV);
  ASSERT_EQ(RunChild(std::abort), SIGABRT);
  // Set in the parent before the fork, so the third child inherits it and only its line carries a
  // stack.
  desktop->FLoggedIn = true;
  ASSERT_EQ(RunChild([] {
              // Whatever signal stack the test runner set up is not counted on.
              stack_t none{};
              none.ss_flags = SS_DISABLE;
              sigaltstack(&none, nullptr);
              // A handler cannot run on a stack that is used up. With the alternate stack switched
              // off, installing the hook again has to provide one, or the overflow would leave no
              // line.
              RemoveStackHook();
              InstallStackHook();
              OverflowTheStack(0);
            }),
            SIGSEGV);
  const auto lines = CrashLines();
  // The children ran one after another and added to the same file, so the lines stand in the order
  // of the calls above.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("|||SIGSEGV|||Fatal signal 11 at "), std::string::npos);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 6), " []|||");
  EXPECT_NE(lines[1].find("|||SIGABRT|||Fatal signal 6 at "), std::string::npos);
  EXPECT_NE(lines[2].find("|||SIGSEGV|||Fatal signal 11 at "), std::string::npos);
  EXPECT_EQ(lines[2].find(" []|||"), std::string::npos) << "the overflowed stack is walked";
}

}  // namespace
}  // namespace vexil
