// Notes which tests ran more than one thread, for the thread checker's pass
// of a small machine (test.sh): that pass builds and runs those tests alone.
//
// Linked into every test program, and active only when VEXIL_THREADS_SEEN
// names a file. A test program appends "<program>\t<Suite.Test>\n" to it at
// the end of a test once the program, or a process it started that counts
// its threads (ThreadStarts.h: the test host does), has started a thread.
// CTest runs one test per process, so a thread started before the test (a
// static object, a suite's set-up) counts for the test, as it runs beside
// it. A started process cannot know the test: the program hands it a mark
// file of its own (VEXIL_THREADS_SEEN_MARK, set before anything starts).
// Each line is one append, so programs that CTest runs side by side write
// whole lines; a test run twice (a retry) writes its line twice. A failure
// to write is ignored: the list then misses the test, and the pass that
// reads it runs one test fewer, which shows in its count.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/threadsseen/ThreadStarts.h"

namespace {

class TThreadsSeen : public ::testing::EmptyTestEventListener {
 public:
  TThreadsSeen(std::string list, std::string mark)
      : list_(std::move(list)), mark_(std::move(mark)) {}

 private:
  void OnTestEnd(const ::testing::TestInfo& test) override {
    if (vexil::test::ThreadsStarted() == 0 && ::access(mark_.c_str(), F_OK) != 0) {
      return;
    }
    const std::string line = std::string(program_invocation_short_name) + '\t' +
                             test.test_suite_name() + '.' + test.name() + '\n';
    const int fd = ::open(list_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, line.data(), line.size());
      ::close(fd);
    }
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override { ::unlink(mark_.c_str()); }

  std::string list_;
  std::string mark_;
};

[[maybe_unused]] const bool g_listening = [] {
  const char* list = std::getenv("VEXIL_THREADS_SEEN");
  if (list == nullptr || *list == '\0') {
    return false;
  }
  std::string mark = std::string(list) + ".mark." + std::to_string(::getpid());
  ::setenv("VEXIL_THREADS_SEEN_MARK", mark.c_str(), 1);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TThreadsSeen(list, std::move(mark)));
  return true;
}();

}  // namespace
