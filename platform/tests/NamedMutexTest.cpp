/*
 * Checks a mutex shared by name through a lock file in the runtime folder. Create opens the mutex
 * and tries to take it, Owned tells whether that worked, TryAcquire tries again later, and Exists
 * looks for a holder without taking the lock. The held lock is what counts, not the file, which
 * stays behind when a holder leaves.
 */
#include "platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Folders.h"
#include "tests/support/PlatformLogCapture.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

using NamedMutexTest = test::SandboxTest;

TEST_F(NamedMutexTest, SecondCreateOpensTheExistingMutex) {
  EXPECT_FALSE(NamedMutex::Exists("VexilSingleInstance"));
  auto first = NamedMutex::Create("VexilSingleInstance");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->Owned());
  EXPECT_TRUE(NamedMutex::Exists("VexilSingleInstance"));
  EXPECT_FALSE(NamedMutex::Exists("OtherMutex"));

  auto second = NamedMutex::Create("VexilSingleInstance");
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->Owned());
  // Being in the same process gives no share in the lock: the second object cannot take it until
  // the first is gone.
  EXPECT_FALSE(second->TryAcquire());

  first.reset();
  EXPECT_TRUE(second->TryAcquire());
  second.reset();
  EXPECT_FALSE(NamedMutex::Exists("VexilSingleInstance"));
}

// Looking takes no lock and makes no file: a holder starting while others
// look always gets its mutex.
TEST_F(NamedMutexTest, LookingNeitherMakesTheFileNorKeepsAStartingHolderOut) {
  const std::string lockFile = RuntimeFolder() + "/VexilSingleInstance.lock";
  EXPECT_FALSE(NamedMutex::Exists("VexilSingleInstance"));
  EXPECT_FALSE(std::filesystem::exists(lockFile));

  std::atomic<bool> stop{false};
  // Races with the holders below. If a look took the lock even briefly, some round could find it
  // taken and owned would end below 300.
  std::thread looker([&] {
    while (!stop) NamedMutex::Exists("VexilSingleInstance");
  });
  int owned = 0;
  for (int round = 0; round < 300; ++round) {
    // Destroyed at the end of each round, which frees the name for the next.
    auto mutex = NamedMutex::Create("VexilSingleInstance");
    owned += mutex && mutex->Owned();
  }
  stop = true;
  looker.join();
  EXPECT_EQ(owned, 300);
  // Left behind by the holders, the file alone is no holder.
  EXPECT_TRUE(std::filesystem::exists(lockFile));
  EXPECT_FALSE(NamedMutex::Exists("VexilSingleInstance"));
}

// The kernel lists its lock table a page at a time; while other locks come
// and go between two pages, a listing can miss a lock that is held all along.
TEST_F(NamedMutexTest, AHolderIsSeenWhileOtherLocksComeAndGo) {
  auto mutex = NamedMutex::Create("VexilSingleInstance");
  ASSERT_TRUE(mutex && mutex->Owned());
  // An flock belongs to the open file, so each name opened here gives a lock of its own.
  auto openLocked = [&](const std::string& name) {
    const int fd = open((sandbox.Root() / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << name;
    return fd;
  };
  // A table of several pages.
  std::vector<int> held;
  for (int i = 0; i < 200; ++i) {
    held.push_back(openLocked("held" + std::to_string(i)));
    EXPECT_EQ(flock(held.back(), LOCK_EX), 0);
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> churners;
  for (int t = 0; t < 4; ++t) {
    // Four threads with 20 files each add and drop up to 80 locks beside the 200 fixed ones, so
    // the table shifts while Exists reads it.
    churners.emplace_back([&, t] {
      std::vector<int> files;
      for (int i = 0; i < 20; ++i) {
        files.push_back(openLocked("churn" + std::to_string(t) + "-" + std::to_string(i)));
      }
      while (!stop) {
        for (const int fd : files) flock(fd, LOCK_EX);
        for (const int fd : files) flock(fd, LOCK_UN);
      }
      for (const int fd : files) close(fd);
    });
  }
  int missed = 0;
  // One miss is a failure: a caller told false would take the name for free.
  for (int look = 0; look < 2000; ++look) missed += !NamedMutex::Exists("VexilSingleInstance");
  stop = true;
  for (auto& churner : churners) churner.join();
  for (const int fd : held) close(fd);
  EXPECT_EQ(missed, 0);
}

TEST_F(NamedMutexTest, LockFileStaysInTheRuntimeFolder) {
  // The backslashes become underscores and the dots stay, which does no harm once no separator is
  // left to make a component of them.
  auto mutex = NamedMutex::Create("Global\\..\\..\\escape");
  ASSERT_TRUE(mutex);
  EXPECT_TRUE(std::filesystem::exists(RuntimeFolder() + "/Global_.._.._escape.lock"));
  // Even a bare pair of dots turns into an ordinary file name once the suffix is added.
  EXPECT_EQ(RuntimeFileName("..", ".sock"), "...sock");
  EXPECT_EQ(RuntimeFileName("a/b", ".lock"), "a_b.lock");
}

TEST_F(NamedMutexTest, UnusableRuntimeFolderCannotTellAndCountsAsHeld) {
  // Opens the folder to other users, which makes it unfit for locks. Create then fails, while
  // Exists leans towards true, so that a caller does not go on as if it were alone.
  std::filesystem::permissions(sandbox.Root() / "run", std::filesystem::perms::all);
  test::PlatformLogCapture log;
  EXPECT_FALSE(NamedMutex::Create("VexilSingleInstance"));
  EXPECT_TRUE(NamedMutex::Exists("VexilSingleInstance"));
  const auto lines = log.Lines();
  // Counts the one line about the doubtful answer, since the failed Create may log lines of its
  // own.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("counted as held") != std::string::npos;
                          }),
            1);
}

TEST_F(NamedMutexTest, WithoutARuntimeVariableTheFolderIsUnderTheUsersOwnHome) {
  unsetenv("XDG_RUNTIME_DIR");  // the sandbox puts it back
  const std::string cache = (sandbox.Root() / "home/.cache").string();
  EXPECT_EQ(RuntimeFolder(), cache + "/vexil-runtime/Vexil");
  auto mutex = NamedMutex::Create("VexilSingleInstance");
  ASSERT_TRUE(mutex);
  EXPECT_TRUE(mutex->Owned());
  EXPECT_TRUE(std::filesystem::exists(cache + "/vexil-runtime/Vexil/VexilSingleInstance.lock"));
  struct stat info {};
  ASSERT_EQ(stat((cache + "/vexil-runtime").c_str(), &info), 0);
  // The fallback has to be as closed as a real XDG_RUNTIME_DIR, which the standard wants open to
  // its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace vexil
