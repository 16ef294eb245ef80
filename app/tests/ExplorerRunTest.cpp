// The shell's restart after an installation, with a shell of the test: a
// child process under the configured name, its waits on the fake clock, and
// the user's run-once entries in the program's registry.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/ExplorerRun.h"
#include "app/controller/MainController.h"
#include "app/controller/NautilusShell.h"
#include "explorer/KillTask.h"
#include "foundation/Globals.h"
#include "foundation/tests/LogTestSupport.h"
#include "platform/Opener.h"
#include "platform/Registry.h"
#include "tests/support/BareSessionBus.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PrivateDbus.h"
#include "tests/support/Sandbox.h"
#include "tests/support/XDisplayScreen.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kRunOnce = TExplorerRunThread::kRunOnce;
constexpr const char* kParked = TExplorerRunThread::kParked;

class ExplorerRunTest : public LogTest {
 protected:
  ExplorerRunTest() : saved_(ExplorerShell()) {
    Log().SetLogFileName(logFile);
    // Found by its name among all processes: a name of this test process's
    // own, so that the shell of a test running beside it is not taken for it.
    shellProgram = sandbox.Dir("bin") / ("vexil-test-shell-" + std::to_string(getpid()));
    fs::copy_file("/bin/sleep", shellProgram);
    fs::permissions(shellProgram, fs::perms::owner_all);
  }
  ~ExplorerRunTest() override {
    EXPECT_TRUE(Ended());
    SetExplorerShell(saved_);
  }

  // A shell of the test whose folder windows show `before` until the restart
  // ended it, `after` from then on; `start` brings a new one up.
  void BindShell(std::vector<std::string> before, std::vector<std::string> after) {
    TExplorerShell shell;
    shell.processName = shellProgram.filename().string();
    shell.start = [this] {
      const std::lock_guard guard(lock);
      started.push_back(
          std::make_unique<ChildProcess>(shellProgram.string(), std::vector<std::string>{"60"}));
      // A desktop's shell is up once started; the child runs its program
      // only after its exec, which the restart's polls on the fake clock
      // would not wait for on a loaded machine.
      EXPECT_TRUE(Eventually([this] { return TaskRunning(shellProgram.filename().string()); }));
      parkedWhileRestarting = Keys().KeyExists(kParked) && !Keys().KeyExists(kRunOnce);
    };
    shell.openFolders = [this, before, after] {
      const std::lock_guard guard(lock);
      return listed++ == 0 ? before : after;
    };
    shell.openFolder = [this](const std::string& folder) {
      const std::lock_guard guard(lock);
      if (folder == failingFolder) throw Exception("the folder does not open");
      opened.push_back(folder);
    };
    SetExplorerShell(std::move(shell));
  }
  std::unique_ptr<ChildProcess> RunShell() {
    return std::make_unique<ChildProcess>(shellProgram.string(), std::vector<std::string>{"60"});
  }
  static Registry Keys() { return Registry(RegRoot::CurrentUser); }
  static ::testing::AssertionResult Ended() {
    return Eventually([] { return gThreadCount.ExplorerRun.load() == 0; }, 20s);
  }
  ::testing::AssertionResult Restart() {
    TExplorerRunThread::Run();
    return Ended();
  }

  FakeClock clock{FakeClock::Mode::Auto};
  fs::path shellProgram;
  std::mutex lock;
  std::vector<std::unique_ptr<ChildProcess>> started;
  std::vector<std::string> opened;
  std::string failingFolder;
  int listed = 0;
  bool parkedWhileRestarting = false;

 private:
  TExplorerShell saved_;
};

TEST_F(ExplorerRunTest, TheShellIsEndedAMissingOneStartedOnceAndTheFoldersItLostOpenedAgain) {
  ASSERT_TRUE(Keys().WriteString(kRunOnce, "Tool", "/opt/tool --once"));
  BindShell({"/home/a", "/home/B", "/home/c"}, {"/home/a", "/home/b"});
  const std::unique_ptr<ChildProcess> shell = RunShell();
  ASSERT_TRUE(Eventually([&] { return TaskRunning(shellProgram.filename().string()); }));
  const auto start = clock.SteadyNow();

  ASSERT_TRUE(Restart());
  EXPECT_EQ(shell->Wait(5s), -1) << "ended by the restart";
  EXPECT_EQ(started.size(), 1u) << "none came back by itself: started once";
  EXPECT_TRUE(parkedWhileRestarting);
  // Paths compare exactly: "/home/B" is not "/home/b".
  EXPECT_EQ(opened, (std::vector<std::string>{"/home/B", "/home/c"}));
  EXPECT_EQ(Keys().ReadString(kRunOnce, "Tool"), "/opt/tool --once");
  EXPECT_FALSE(Keys().KeyExists(kParked));
  // 1 s, 10 s, the polls (at most 10 s and 1 s once it runs), then 3 s.
  const auto waited = clock.SteadyNow() - start;
  EXPECT_GE(waited, 15s);
  EXPECT_LE(waited, 25s);
}

TEST_F(ExplorerRunTest, TheRunOnceKeyIsParkedOnlyWhenItHoldsEntriesAndAlwaysPutBack) {
  struct Case {
    const char* name;
    bool exists, holdsEntry, failingStep;
    bool parked;  // seen set aside while the shell restarted
  };
  const Case cases[] = {
      {"no key", false, false, false, false},
      {"an empty key", true, false, false, false},
      {"entries", true, true, false, true},
      {"entries and a failing step", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Keys().DeleteKey(kRunOnce);
    if (c.exists) {
      ASSERT_TRUE(Keys().CreateKey(kRunOnce));
    }
    if (c.holdsEntry) {
      ASSERT_TRUE(Keys().WriteString(kRunOnce, "Tool", "/opt/tool"));
    }
    listed = 0;
    parkedWhileRestarting = false;
    failingFolder = c.failingStep ? "/home/gone" : "";
    BindShell({"/home/gone"}, {});

    ASSERT_TRUE(Restart());
    EXPECT_EQ(parkedWhileRestarting, c.parked);
    EXPECT_EQ(Keys().KeyExists(kRunOnce), c.exists);
    EXPECT_EQ(Keys().ReadString(kRunOnce, "Tool").has_value(), c.holdsEntry);
    EXPECT_FALSE(Keys().KeyExists(kParked));
  }
  EXPECT_EQ(CountOf(LogUpToNow(), "the folder does not open"), 1);
}

TEST_F(ExplorerRunTest, WithoutAShellTheRestartOnlyParksAndRestoresTheRunOnceKey) {
  ASSERT_TRUE(Keys().WriteString(kRunOnce, "Tool", "/opt/tool"));
  const auto start = clock.SteadyNow();
  ASSERT_TRUE(Restart());
  EXPECT_EQ(clock.SteadyNow() - start, 0ms) << "nothing to wait for";
  EXPECT_EQ(Keys().ReadString(kRunOnce, "Tool"), "/opt/tool");
  EXPECT_FALSE(Keys().KeyExists(kParked));
}

TEST_F(ExplorerRunTest, StartUpRestartsTheShellAfterAnInstallationUnlessNoRestartIsGiven) {
  struct Case {
    std::vector<std::string> args;
    int restarts;
  };
  const Case cases[] = {
      {{"-install"}, 1}, {{"-update"}, 1}, {{"-install", "-norestart"}, 0}, {{"-debug"}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    listed = 0;
    BindShell({}, {});
    TExplorerShell shell = ExplorerShell();
    shell.processName.clear();  // the restart only notes the folders
    SetExplorerShell(shell);
    desktop->Params = {};
    TMainController(c.args).HandleParamStr();
    ASSERT_TRUE(Ended());
    EXPECT_EQ(listed, c.restarts);
  }
}

// The desktop's file manager bound as the program binds it: the stand-in
// "nautilus" first on PATH, recording its calls, and a session bus of the
// test's own that would start the stand-in to answer for the file manager,
// as a desktop's bus starts Nautilus.
class NautilusShellTest : public ExplorerRunTest {
 protected:
  NautilusShellTest() : bin(sandbox.Dir("nautilus")), calls(sandbox.Root() / "nautilus-calls") {
    fs::copy_file(VEXIL_STANDIN_NAUTILUS, bin / "nautilus");
    sandbox.WriteFile("home/.local/share/dbus-1/services/org.freedesktop.FileManager1.service",
                      "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" +
                          (bin / "nautilus").string() + " --gapplication-service\n");
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    setenv("VEXIL_STANDIN_NAUTILUS_CALLS", calls.c_str(), 1);
    // Made after the service file and the environment, which it reads.
    bus = std::make_unique<PrivateDbus>();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().c_str(), 1);
  }
  ~NautilusShellTest() override {
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("VEXIL_STANDIN_NAUTILUS_CALLS");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  // The file manager of the session, up once it answers on the bus.
  std::unique_ptr<ChildProcess> RunFileManager() {
    auto manager = std::make_unique<ChildProcess>(
        (bin / "nautilus").string(), std::vector<std::string>{"--gapplication-service"});
    EXPECT_TRUE(Eventually([] { return FileManagerRuns(); }));
    return manager;
  }
  // PATH without its folders that hold a "nautilus": a machine without the
  // file manager, though this one may have one of its own.
  std::string PathWithoutNautilus() const {
    std::string path;
    std::size_t start = 0;
    while (start <= oldPath.size()) {
      std::size_t end = oldPath.find(':', start);
      if (end == std::string::npos) end = oldPath.size();
      const std::string folder = oldPath.substr(start, end - start);
      if (!folder.empty() && access((fs::path(folder) / "nautilus").c_str(), X_OK) != 0) {
        path += (path.empty() ? "" : ":") + folder;
      }
      start = end + 1;
    }
    return path;
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> lines;
    std::string text = Sandbox::ReadFile(calls);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  fs::path bin;
  fs::path calls;
  std::string oldPath;
  std::unique_ptr<PrivateDbus> bus;
};

TEST_F(NautilusShellTest, ARunningFileManagerQuitsAndComesBackAsTheSessionsService) {
  ASSERT_FALSE(bus->Address().empty());
  const std::unique_ptr<ChildProcess> manager = RunFileManager();
  SetExplorerShell(NautilusShell());
  ASSERT_EQ(ExplorerShell().processName, "nautilus");

  ASSERT_TRUE(Restart());
  EXPECT_EQ(manager->Wait(5s), -1) << "ended by the quit";
  EXPECT_TRUE(Eventually([] { return FileManagerRuns(); })) << "started again";
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"--gapplication-service", "-q", "--gapplication-service"}));
}

// Neither the restart nor its question whether one runs starts a file
// manager that did not run, though the bus knows how to start one.
TEST_F(NautilusShellTest, AFileManagerThatDidNotRunIsNotStarted) {
  ASSERT_FALSE(bus->Address().empty());
  SetExplorerShell(NautilusShell());
  ASSERT_TRUE(Restart());
  EXPECT_FALSE(FileManagerRuns());
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(NautilusShellTest, WithoutNautilusTheFileManagerIsLeftAloneAndTheLogSaysSo) {
  const std::unique_ptr<ChildProcess> manager = RunFileManager();
  setenv("PATH", PathWithoutNautilus().c_str(), 1);
  ASSERT_EQ(FindProgram("nautilus"), "");
  SetExplorerShell(NautilusShell());
  EXPECT_EQ(ExplorerShell().processName, "");
  ASSERT_TRUE(Restart());
  EXPECT_TRUE(FileManagerRuns());
  EXPECT_EQ(Calls(), std::vector<std::string>{"--gapplication-service"});
  EXPECT_EQ(CountOf(LogUpToNow(), "No file manager to restart: none is installed"), 1);
}

// The machine's own Nautilus, running for the session before an
// installation puts the extension in its folder (in a mount namespace of the
// test's own, over the folder Nautilus loads extensions from): the restart
// has it quit and come back as the session's file manager, and the one that
// comes back has loaded the extension.
class RealNautilusShellTest : public ExplorerRunTest {
 protected:
  // Nautilus's processes that are children of the test (it reaps the ones
  // the restart starts), by their ids.
  static std::vector<pid_t> FileManagers() {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string pid, command, state;
      pid_t parent = 0;
      if (stat >> pid >> command >> state >> parent && command == "(nautilus)" &&
          parent == getpid()) {
        found.push_back(std::stoi(pid));
      }
    }
    return found;
  }
  ~RealNautilusShellTest() override {
    for (const auto& [name, value] : environment) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  // Sets a variable of the file managers' environment until the test ends.
  void SetEnvironment(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    environment.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  static bool LoadedTheExtension(pid_t pid) {
    const std::string maps = Sandbox::ReadFile("/proc/" + std::to_string(pid) + "/maps");
    return maps.find("libvexil-nautilus.so") != std::string::npos;
  }

  // The session of the test (an X display and a bus that starts no
  // services) with no extension in Nautilus's folder yet; then the machine's
  // Nautilus started for it with `arguments`, once it answers on the bus.
  // None when the session cannot be made (the reason is a failure).
  std::unique_ptr<ChildProcess> StartFileManager(const std::vector<std::string>& arguments) {
    // Never a mount outside a namespace of the test's own.
    if (unshare(CLONE_NEWNS) != 0) return Failed("unshare: needs root");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return Failed("the namespace's mounts stay shared");
    }
    const fs::path before = sandbox.Dir("extensions-before");
    if (mount(before.c_str(), VEXIL_NAUTILUS_EXTENSION_DIR, nullptr, MS_BIND, nullptr) != 0) {
      return Failed("no mount over the extensions' folder");
    }
    ++unmount.mounted;
    display = std::make_unique<XDisplayScreen>(sandbox.Dir("display"), 800, 600);
    bus = std::make_unique<BareSessionBus>(sandbox.Dir("bus"));
    if (!display->Ready() || bus->Address().empty()) return Failed("no X display or session bus");
    // The extension carries the address checker's runtime, which Nautilus
    // does not: the runtime starts as the extension loads.
    const char* asan = std::getenv("ASAN_OPTIONS");
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"DISPLAY", display->Display()},
             {"DBUS_SESSION_BUS_ADDRESS", bus->Address()},
             {"GDK_BACKEND", "x11"},
             {"GSK_RENDERER", "cairo"},
             {"GSETTINGS_BACKEND", "memory"},
             {"GIO_USE_VFS", "local"},
             {"GIO_USE_VOLUME_MONITOR", "unix"},
             {"GTK_A11Y", "none"},
             {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                  "verify_asan_link_order=0:detect_leaks=0"}}) {
      SetEnvironment(name, value);
    }
    auto manager = std::make_unique<ChildProcess>(FindProgram("nautilus"), arguments);
    EXPECT_TRUE(Eventually([] { return FileManagerRuns(); }, 60s));
    return manager;
  }
  static std::unique_ptr<ChildProcess> Failed(const std::string& why) {
    ADD_FAILURE() << why;
    return nullptr;
  }
  // The installation: the extension in Nautilus's folder, and the shell's
  // restart bound as the program binds it.
  void Install() {
    const fs::path after = sandbox.Dir("extensions-after");
    fs::create_symlink(VEXIL_NAUTILUS_ADAPTER, after / "libvexil-nautilus.so");
    EXPECT_EQ(mount(after.c_str(), VEXIL_NAUTILUS_EXTENSION_DIR, nullptr, MS_BIND, nullptr), 0);
    ++unmount.mounted;
    TExplorerShell shell = NautilusShell();
    // The restart's polls for the new one run on the fake clock, which
    // would not wait for its start on a loaded machine: it is up once
    // started, as a desktop's is.
    shell.start = [start = shell.start] {
      start();
      EXPECT_TRUE(Eventually([] { return FileManagerRuns(); }, 60s));
    };
    SetExplorerShell(shell);
  }
  // After the restart: the one Nautilus that came back, with the extension.
  void ExpectOneBackWithTheExtension() {
    std::vector<pid_t> restarted;
    EXPECT_TRUE(Eventually(
        [&] {
          restarted = FileManagers();
          return FileManagerRuns() && restarted.size() == 1;
        },
        60s));
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_TRUE(LoadedTheExtension(restarted.front()));
    kill(restarted.front(), SIGTERM);
    // Ended, not only gone from the bus: it writes below the sandbox's home.
    EXPECT_TRUE(Eventually([] { return FileManagers().empty(); }, 30s));
    EXPECT_FALSE(FileManagerRuns());
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  // The folders put over the extensions' folder leave it before the sandbox
  // goes, which cannot remove a folder mounted elsewhere.
  struct TUnmount {
    int mounted = 0;
    ~TUnmount() {
      for (; mounted > 0; --mounted) umount2(VEXIL_NAUTILUS_EXTENSION_DIR, MNT_DETACH);
    }
  } unmount;
  std::unique_ptr<XDisplayScreen> display;
  std::unique_ptr<BareSessionBus> bus;
};

TEST_F(RealNautilusShellTest, AFileManagerRunningBeforeAnInstallationLoadsTheExtensionAfterIt) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "The thread checker's runtime cannot start inside Nautilus, which lacks it";
#endif
  if (FindProgram("nautilus").empty()) GTEST_SKIP() << "Nautilus is not installed";
  auto manager = StartFileManager({"--gapplication-service"});
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(FileManagers(), std::vector<pid_t>{manager->Pid()});
  EXPECT_FALSE(LoadedTheExtension(manager->Pid()));

  Install();
  ASSERT_TRUE(Restart());
  EXPECT_EQ(manager->Wait(10s), 0) << "ended by the quit";
  ExpectOneBackWithTheExtension();
}

// A window on a folder before the installation: the quit closes it, and the
// Nautilus that comes back with the extension shows that folder again, with
// nothing for the user to do.
TEST_F(RealNautilusShellTest, AWindowOpenBeforeAnInstallationComesBackOnItsFolder) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "The thread checker's runtime cannot start inside Nautilus, which lacks it";
#endif
  if (FindProgram("nautilus").empty()) GTEST_SKIP() << "Nautilus is not installed";
  const std::string folder = sandbox.Dir("shown folder").string();
  const auto shows = [&] {
    const std::vector<std::string> open = FileManagerOpenFolders();
    return std::find(open.begin(), open.end(), folder) != open.end();
  };
  auto manager = StartFileManager({"--new-window", folder});
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(Eventually(shows, 60s));

  Install();
  ASSERT_TRUE(Restart());
  EXPECT_EQ(manager->Wait(10s), 0) << "ended by the quit";
  EXPECT_TRUE(Eventually(shows, 60s));
  ExpectOneBackWithTheExtension();
}

}  // namespace
}  // namespace vexil::test
