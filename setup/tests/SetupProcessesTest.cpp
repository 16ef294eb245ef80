#include "setup/SetupProcesses.h"

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <numeric>

#include "platform/WindowEndpoint.h"
#include "setup/tests/SetupTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"

extern char** environ;

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;
using vexil::test::Eventually;
using vexil::test::FakeClock;

constexpr uid_t kNobody = 65534;

// A program started under a name of its own (its argv[0]), optionally as
// another user, with more environment and under another root (`otherRoot`:
// in a mount namespace of its own, the whole tree bound there and made its
// root, as a machine built in a folder runs); killed and reaped when it goes.
// The names are unique to the test's process, so no other test's client
// (the program scenarios run real ones beside these tests) is ever touched.
class TestProcess {
 public:
  TestProcess(const std::string& program, const std::string& name,
              std::vector<std::string> args = {}, uid_t uid = getuid(),
              std::vector<std::string> environment = {}, const std::string& otherRoot = {}) {
    std::vector<std::string> argv{name};
    argv.insert(argv.end(), args.begin(), args.end());
    for (char** entry = environ; *entry; ++entry) {
      environment.emplace_back(*entry);  // the first entry of a name wins
    }
    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    for (auto& e : environment) envp.push_back(e.data());
    argp.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      vexil::test::PrepareChild(parent);
      if (!otherRoot.empty() &&
          (unshare(CLONE_NEWNS) != 0 ||
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
           mount("/", otherRoot.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
           chroot(otherRoot.c_str()) != 0 || chdir("/") != 0)) {
        _exit(125);
      }
      if (uid != getuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
        _exit(126);
      }
      execve(program.c_str(), argp.data(), envp.data());
      _exit(127);
    }
  }
  ~TestProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  // True once it has ended (it is reaped then); `status` says how.
  bool Ended() {
    if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
      reaped_ = true;
    }
    return reaped_;
  }
  bool ExitedCleanly() const { return reaped_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }
  bool Killed() const { return reaped_ && WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL; }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

std::string UniqueName(const std::string& stem) {
  return stem + std::to_string(getpid());
}

// Programs found by name wherever they run from.
class SetupProcessesTest : public SetupTest {
 protected:
  SetupProcessesTest() { SetProductFolderOnly(false); }
  ~SetupProcessesTest() override { SetProductFolderOnly(true); }
  const std::string name = UniqueName("VexilT");
  const std::string exe = name + ".exe";
};

TEST_F(SetupProcessesTest, ProgramNamesDropTheirExeAndFolder) {
  EXPECT_EQ(ProgramNameOf("Vexil.exe"), "Vexil");
  EXPECT_EQ(ProgramNameOf("VEXIL.EXE"), "VEXIL");
  EXPECT_EQ(ProgramNameOf("/opt/Vexil/Vexil"), "Vexil");
  EXPECT_EQ(ProgramNameOf(".exe"), ".exe");
}

TEST_F(SetupProcessesTest, KillingByNameEndsOnlyThatNameOfTheUserInstalledFor) {
  TestProcess own("/bin/sleep", name, {"60"});
  TestProcess longer("/bin/sleep", name + "Helper", {"60"});
  TestProcess stranger("/bin/sleep", name, {"60"}, kNobody);
  ASSERT_TRUE(Eventually([&] { return FindSetupUserProcesses(exe).size() == 1; }));
  EXPECT_EQ(FindSetupUserProcesses(exe), std::vector<int>{own.Pid()});
  EXPECT_TRUE(ProcessExists(exe));
  EXPECT_TRUE(ProcessExists(name));

  EXPECT_TRUE(KillProcessesByName(exe));
  EXPECT_TRUE(Eventually([&] { return own.Ended(); }));
  EXPECT_TRUE(own.Killed());
  EXPECT_FALSE(ProcessExists(exe));
  EXPECT_FALSE(longer.Ended()) << "a longer name with the same beginning";
  EXPECT_FALSE(stranger.Ended()) << "another user's client";

  // Elevated for that user (root started by pkexec), its client is the one.
  setenv("PKEXEC_UID", std::to_string(kNobody).c_str(), 1);
  EXPECT_EQ(SetupUserUid(), kNobody);
  EXPECT_TRUE(ProcessExists(exe));
  EXPECT_TRUE(KillProcessesByName(exe));
  EXPECT_TRUE(Eventually([&] { return stranger.Ended(); }));
  EXPECT_FALSE(longer.Ended());
  unsetenv("PKEXEC_UID");
  EXPECT_TRUE(KillProcessesByName(exe)) << "none running";
}

TEST_F(SetupProcessesTest, SetupPidsAreWholeAndANewInstanceIsSeen) {
  TestProcess first("/bin/sleep", name, {"60"});
  ASSERT_TRUE(Eventually([&] { return ProcessExists(exe); }));
  std::vector<int> ids;
  CollectSetupPids(exe, ids);
  EXPECT_EQ(ids, std::vector<int>{first.Pid()});
  EXPECT_FALSE(NewSetupProcessRuns(exe, ids));
  TestProcess elevated("/bin/sleep", name, {"60"}, kNobody);
  EXPECT_TRUE(Eventually([&] { return NewSetupProcessRuns(exe, ids); }));
}

// The client takes the close request (its window hides, as it always does
// on WM_CLOSE unless it is exiting) and is stopped after the 2000 ms.
void CloseAndExpectEnd(TestProcess& client, const std::string& exe) {
  FakeClock clock;
  EXPECT_TRUE(CloseRunningApp("TfMain", exe));
  EXPECT_TRUE(Eventually([&] { return client.Ended(); }));
  EXPECT_TRUE(client.Killed());
  const auto sleeps = clock.Sleeps();
  EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(0)),
            std::chrono::milliseconds(2000));
}

TEST_F(SetupProcessesTest, AClientThatIgnoresTheCloseRequestIsStoppedAfterTwoSeconds) {
  TestProcess client(VEXIL_STUBBORN_CLIENT, name);
  ASSERT_TRUE(Eventually([] { return FindWindowEndpoint("TfMain"); }, std::chrono::seconds(30)));
  CloseAndExpectEnd(client, exe);
}

TEST_F(SetupProcessesTest, WithoutAWindowARunningClientIsStoppedAfterTheWait) {
  TestProcess client("/bin/sleep", name, {"60"});
  ASSERT_TRUE(Eventually([&] { return ProcessExists(exe); }));
  FakeClock clock;
  EXPECT_TRUE(CloseRunningApp("TfMain", exe));
  EXPECT_TRUE(Eventually([&] { return client.Ended(); }));
  EXPECT_TRUE(client.Killed());
  // The whole wait of 2 s passed before the kill; a busy machine may need a
  // few more steps until the killed process has left.
  EXPECT_GE(clock.Sleeps().size(), 20u);
  clock.ClearSleeps();
  EXPECT_TRUE(CloseRunningApp("TfMain", exe)) << "nothing runs";
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(SetupProcessesTest, TheRealClientClosesOnTheRequest) {
  TestProcess client(VEXIL_PROGRAM, name);
  ASSERT_TRUE(
      Eventually([] { return FindWindowEndpoint("TfMain", "Vexil"); }, std::chrono::seconds(60)));
  EXPECT_TRUE(SendCloseRequest("TfMain"));
  EXPECT_FALSE(client.Ended()) << "its window only hides";
  CloseAndExpectEnd(client, exe);
}

// The elevated installer runs as root; the client is the invoking user's,
// with its runtime folder where that user's environment puts it.
TEST_F(SetupProcessesTest, TheRealClientOfTheInvokingUserClosesOnTheRequestOfRoot) {
  if (getuid() != 0) {
    GTEST_SKIP() << "needs root to start a client as another user";
  }
  const fs::path user = sandbox.Root() / "user";
  for (const char* dir : {"", "/home", "/run", "/tmp", "/machine"}) {
    fs::create_directories(user.string() + dir);
    ASSERT_EQ(chown((user.string() + dir).c_str(), kNobody, kNobody), 0);
    chmod((user.string() + dir).c_str(), 0700);
  }
  chmod(sandbox.Root().c_str(), 0711);
  const std::string u = user.string();
  TestProcess client(
      VEXIL_PROGRAM, name, {}, kNobody,
      {"HOME=" + u + "/home", "XDG_CONFIG_HOME=" + u + "/home/.config",
       "XDG_DATA_HOME=" + u + "/home/.local/share", "XDG_CACHE_HOME=" + u + "/home/.cache",
       "XDG_STATE_HOME=" + u + "/home/.state", "XDG_RUNTIME_DIR=" + u + "/run",
       "TMPDIR=" + u + "/tmp", "VEXIL_MACHINE_DIR=" + u + "/machine"});
  // The socket's file exists before the client listens on it: wait until a
  // probe connects, which root may make (it asks nothing).
  ASSERT_TRUE(Eventually([&] { return FindWindowEndpoint("TfMain", "", u + "/run/Vexil"); },
                         std::chrono::seconds(60)));
  EXPECT_FALSE(FindWindowEndpoint("TfMain")) << "not in root's own runtime folder";
  // Root may ask the user's window to close, and nothing else.
  EXPECT_TRUE(SendCloseRequest("TfMain", u + "/run/Vexil"));
  EXPECT_FALSE(FindWindowEndpoint("TfMain", "Vexil", u + "/run/Vexil")) << "a caption request";
  setenv("PKEXEC_UID", std::to_string(kNobody).c_str(), 1);
  CloseAndExpectEnd(client, exe);
  chmod(sandbox.Root().c_str(), 0700);
}

// A client under another root (a chroot in a mount namespace of its own)
// reads in /proc as its path from the top of that namespace, not as the
// installation folder's: it is still found by its program file and closed,
// and a program of its name from another folder there is still left alone.
TEST_F(SetupProcessesTest, AClientUnderAnotherRootIsFoundByItsProgramFile) {
  if (getuid() != 0) {
    GTEST_SKIP() << "needs root for a mount namespace and a root of its own";
  }
  SetProductFolderOnly(true);
  const fs::path installed = fs::path(Folders().installDir) / name;
  const fs::path elsewhere = sandbox.Dir("elsewhere") / name;
  for (const fs::path& program : {installed, elsewhere}) {
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program);
  }
  const std::string other = sandbox.Dir("other").string();
  TestProcess client(installed, name, {"60"}, getuid(), {}, other);
  TestProcess stranger(elsewhere, name, {"60"}, getuid(), {}, other);
  const auto shown = [](const TestProcess& process) {
    std::error_code failed;
    return fs::read_symlink("/proc/" + std::to_string(process.Pid()) + "/exe", failed);
  };
  ASSERT_TRUE(Eventually([&] {
    return shown(client).filename() == name && shown(stranger).filename() == name;
  })) << "both started their program";
  EXPECT_NE(shown(client), installed) << "its path reads otherwise from here";
  EXPECT_EQ(FindSetupUserProcesses(exe), std::vector<int>{client.Pid()});

  FakeClock clock;
  EXPECT_TRUE(CloseRunningApp("TfMain", exe));
  EXPECT_TRUE(Eventually([&] { return client.Ended(); }));
  EXPECT_TRUE(client.Killed());
  EXPECT_FALSE(stranger.Ended()) << "not the product's";
}

}  // namespace
}  // namespace vexil::setup::test
