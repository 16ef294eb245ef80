// What a program can stumble over: a service that stops answering for a
// while, a file another program keeps locked, and names with quotes,
// non-ASCII characters or that differ only in case.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "sync/tests/acceptance/AcceptanceTest.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

TEST_F(AcceptanceTest, AFileLockedByAnotherProgramWaitsWhileTheOthersGoOn) {
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged());
  WriteFile(alpha.Root(), "locked.txt", "kept open by another program");
  const int fd = ::open((alpha.Root() / "locked.txt").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  WriteFile(alpha.Root(), "free/one.txt", "not locked");
  WriteFile(alpha.Root(), "free/two.txt", "not locked either");
  const bool othersWent = Eventually(
      [&] {
        const Tree service = ServiceNow();
        return service.contains("free/one.txt") && service.contains("free/two.txt");
      },
      120s);
  EXPECT_TRUE(othersWent);
  EXPECT_FALSE(ServiceNow().contains("locked.txt")) << "its row waits";
  ::close(fd);
  ASSERT_TRUE(Converged());
  EXPECT_TRUE(beta.Local().contains("locked.txt"));
}

TEST_F(AcceptanceTest, NamesWithQuotesNonAsciiAndCaseOnlyDifferencesLoseNothing) {
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged());
  WriteFile(alpha.Root(), "it's \"quoted\".txt", "quotes");
  WriteFile(alpha.Root(), "Grüße/日本語 – ünïcode.txt", "non-ASCII");
  WriteFile(beta.Root(), "Case/Report.txt", "upper");
  WriteFile(beta.Root(), "Case/report.txt", "lower, and longer");
  const Tree made = [&] {
    Tree both = alpha.Local();
    both.merge(beta.Local());
    return both;
  }();
  ASSERT_TRUE(Converged());
  const Tree service = ServiceNow();
  EXPECT_TRUE(service.contains("Grüße/日本語 – ünïcode.txt")) << "non-ASCII names stay";
  for (const char* path : {"it's \"quoted\".txt", "Grüße/日本語 – ünïcode.txt", "Case/Report.txt",
                           "Case/report.txt"}) {
    SCOPED_TRACE(path);
    const auto found = PathsWithMd5(service, made.at(path).md5);
    ASSERT_EQ(found.size(), 1u) << "nothing lost";
    // A character the service cannot keep may be replaced; the rest stays.
    EXPECT_EQ(found[0].substr(0, 4), std::string(path).substr(0, 4));
  }
}

TEST_F(AcceptanceTest, BothComputersWaitWhileTheServiceIsStoppedAndConvergeOnceItIsBack) {
  WriteFile(alpha.Root(), "before.txt", "before the service stopped");
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged());
  ASSERT_EQ(::kill(Service().Pid(), SIGSTOP), 0);
  WriteFile(alpha.Root(), "from alpha.txt", "made while the service was stopped");
  WriteFile(beta.Root(), "from beta/inner.txt", "made on beta meanwhile");
  std::this_thread::sleep_for(30s);  // the outage itself, not a wait for the hosts
  ASSERT_EQ(::kill(Service().Pid(), SIGCONT), 0);
  // A call that went out during the stop may wait its whole read time-out
  // before it is tried again: 300 s for a batch of upload starts, and for
  // every call of its web object meanwhile.
  ASSERT_TRUE(Converged(420s));
  const Tree service = ServiceNow();
  EXPECT_TRUE(service.contains("from alpha.txt"));
  EXPECT_TRUE(service.contains("from beta/inner.txt"));
}

// A folder whose listing the service cannot give (a child named with a
// character its listing cannot carry) is stopped with that error, and the
// rest of the first sync goes on. The computer holds files of its own in
// that folder: nothing below it counts as deleted on either side or as new
// here, so nothing is deleted anywhere and nothing uploaded twice.
TEST_F(AcceptanceTest, AFolderTheServiceCannotListIsStoppedAndTheRestOfTheFirstSyncGoesOn) {
  for (int i = 1; i <= 4; ++i) {
    WebFile("", "root " + std::to_string(i) + ".txt", ContentOf("root", 100 + i));
  }
  WebFolder("", "Odd");
  WebFile("Odd", "inside.txt", "on the service before");
  WebFile("Odd", std::string("bad\x01name.txt"), "the listing cannot carry its name");
  WebFolder("", "Fine");
  WebFile("Fine", "fine.txt", "listed");
  WriteFile(alpha.Root(), "Odd/inside.txt", "on the service before");
  WriteFile(alpha.Root(), "Odd/mine.txt", "only on alpha");
  const Tree made = ServiceNow();

  alpha.Start();
  EXPECT_TRUE(Eventually(
      [&] {
        const Tree local = alpha.Local();
        return alpha.Status() == "idle=1\nerrors=1\n" && local.contains("root 4.txt") &&
               local.contains("Fine/fine.txt");
      },
      150s))
      << alpha.Status() << alpha.Log();
  const Tree local = alpha.Local();
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(local.contains("root " + std::to_string(i) + ".txt"));
  EXPECT_TRUE(local.contains("Odd/mine.txt"));
  EXPECT_TRUE(local.contains("Odd/inside.txt"));
  const Tree service = ServiceNow();
  for (const auto& [path, entry] : made) {
    EXPECT_TRUE(service.contains(path) && service.at(path) == entry) << path << " stays";
  }
  for (const auto& [path, entry] : service) {
    EXPECT_TRUE(!path.starts_with("Odd/") || made.contains(path)) << path << " was uploaded";
  }
  EXPECT_TRUE(NoDuplicatesOnService(Service(), login));

  // Later changes elsewhere still go up.
  WriteFile(alpha.Root(), "after.txt", "made on alpha afterwards");
  EXPECT_TRUE(Eventually([&] { return ServiceNow().contains("after.txt"); }, 150s));
}

}  // namespace
}  // namespace vexil::test
