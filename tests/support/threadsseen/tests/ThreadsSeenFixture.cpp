// The test program that ThreadsSeenTest runs: each test runs threads in one
// way, or none.
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

void RunChild(const char* how) {
  ASSERT_EQ(std::system((std::string("'") + VEXIL_THREADS_SEEN_CHILD + "' " + how).c_str()), 0);
}

TEST(Fixture, MainThreadOnly) {}

TEST(Fixture, JoinsAThread) {
  std::thread([] {}).join();
}

TEST(Fixture, StartsAProcessThatStartsAThread) {
  RunChild("thread");
}

TEST(Fixture, StartsAProcessWithoutThreads) {
  RunChild("alone");
}

}  // namespace
