#include "setup/SetupStartup.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "platform/Autostart.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "setup/SetupCommandLine.h"
#include "setup/SetupExit.h"
#include "setup/SetupRegistry.h"
#include "setup/SetupUserFiles.h"
#include "setup/tests/SetupTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;
using vexil::test::Sandbox;

constexpr uid_t kNobody = 65534;

class SetupStartupTest : public SetupTest {
 protected:
  void TearDown() override { ParseCommandLine({}); }

  // A hand-over file of `owner` in a folder of `owner` with the modes given.
  fs::path HandOver(const std::string& content, uid_t owner, mode_t fileMode, mode_t folderMode) {
    const fs::path folder = sandbox.Dir("handover-" + std::to_string(++files));
    const fs::path file = folder / "var.dat";
    std::ofstream(file, std::ios::binary) << content;
    chown(folder.c_str(), owner, owner);
    chown(file.c_str(), owner, owner);
    chmod(folder.c_str(), folderMode);
    chmod(file.c_str(), fileMode);
    return file;
  }
  int files = 0;
};

TEST_F(SetupStartupTest, TheElevatedInstanceTakesTheUsersFoldersOnlyFromAFileItCanTrust) {
  const std::string home = "/nonexistent";  // nobody's home
  const std::string good = "APPDATA_DIR=" + home + "/.local/share/\nSMPROGRAMS_DIR=" + home +
                           "/.local/share/applications/\nDESKTOP_DIR=" + home +
                           "/Desktop/\nFAVORITES_DIR=" + home + "/Favorites/\nPROFILE_DIR=" + home +
                           "/\n";
  const fs::path planted = sandbox.WriteFile("elsewhere/var.dat", good);
  const fs::path linkFolder = sandbox.Dir("linked");
  chown(linkFolder.c_str(), kNobody, kNobody);
  chmod(linkFolder.c_str(), 0700);
  fs::create_symlink(planted, linkFolder / "var.dat");
  const struct {
    const char* name;
    fs::path file;
    bool trusted;
  } cases[] = {
      {"the user's own", HandOver(good, kNobody, 0600, 0700), true},
      {"another user's", HandOver(good, 0, 0600, 0700), false},
      {"writable by others", HandOver(good, kNobody, 0666, 0700), false},
      {"in a folder others may read", HandOver(good, kNobody, 0600, 0755), false},
      {"a link", linkFolder / "var.dat", false},
      {"missing", sandbox.Root() / "none/var.dat", false},
      {"huge", HandOver(std::string(100000, 'x'), kNobody, 0600, 0700), false},
      {"not UTF-8", HandOver("APPDATA_DIR=" + home + "/\xff\xfe/\n", kNobody, 0600, 0700), false},
      {"outside the home", HandOver("APPDATA_DIR=/etc/\n", kNobody, 0600, 0700), false},
      {"climbing out", HandOver("APPDATA_DIR=" + home + "/../../etc/\n", kNobody, 0600, 0700),
       false},
      {"relative", HandOver("APPDATA_DIR=nonexistent/x/\n", kNobody, 0600, 0700), false},
  };
  const TSetupFolders own = Folders();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folders() = own;
    EXPECT_EQ(ReadTrustedUserVarFile(c.file.string(), kNobody), c.trusted);
    EXPECT_EQ(Folders().appData, c.trusted ? home + "/.local/share/" : own.appData);
  }
  EXPECT_EQ(Folders().desktop, own.desktop);
  Folders() = own;
  UseUserFolders(kNobody);  // what an untrusted file leaves
  EXPECT_EQ(Folders().appData, home + "/.local/share/");
  EXPECT_EQ(Folders().smPrograms, home + "/.local/share/applications/");
}

TEST_F(SetupStartupTest, AnAdministratorsSilentRunOnACleanMachineDoesNothing) {
  TSetupProgram program;
  program.runWizard = [] {
    ADD_FAILURE() << "no wizard in a silent run";
    return false;
  };
  EXPECT_EQ(RunInstaller({"/SILENT"}, "/opt/x/Dorlan", program), kSetupNothingToUpdate);
  EXPECT_FALSE(fs::exists(MachineDir() + "registry.db"));
  EXPECT_FALSE(fs::exists(Folders().progFiles));
}

TEST_F(SetupStartupTest, AStaleCommandIsDeletedBeforeTheElevatedInstanceInstalls) {
  RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd", "/opt/Vexil/Vexil");
  RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "RunParam", "-update");
  bool wizard = false;
  TSetupProgram program;
  program.runWizard = [&] {
    wizard = true;
    EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd"), "");
    return true;
  };
  EXPECT_EQ(RunInstaller({"/admin", "/stealth", "/uservar=" + (sandbox.Root() / "none").string()},
                         "/x", program),
            0);
  EXPECT_TRUE(wizard);
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunParam"), "");
}

// The program block run by an ordinary user (a child switched to nobody,
// whose install root belongs to root): the argument vector given to
// pkexec, written where the test reads it, and the exit code.
int RunAsOrdinaryUser(Sandbox& sandbox, const std::vector<std::string>& args, int elevationExit,
                      fs::path record) {
  fs::create_directories(sandbox.Root() / "root");
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.Root())) {
    if (entry.path().string().find("/root") == std::string::npos)
      lchown(entry.path().c_str(), kNobody, kNobody);
  }
  lchown(sandbox.Root().c_str(), kNobody, kNobody);
  const pid_t child = fork();
  if (child == 0) {
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(99);
    Folders() = {};
    TSetupProgram program;
    program.runWizard = [] { return false; };
    program.runElevated = [&](const std::vector<std::string>& argv) {
      std::ofstream out(record);
      for (const std::string& arg : argv) out << arg << "\n";
      return elevationExit;
    };
    _exit(RunInstaller(args, "/opt/Setup/Dorlan", program));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SetupStartupTest, AnOrdinaryUserElevatesWithTheHandOverFileAndARefusalEndsTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  const fs::path record = sandbox.Root() / "pkexec.txt";
  EXPECT_EQ(RunAsOrdinaryUser(sandbox, {"/silent"}, 126, record),
            kSetupNoRights);  // refused: no box in a silent run, its exit code
  std::ifstream in(record);
  std::vector<std::string> argv;
  for (std::string line; std::getline(in, line);) argv.push_back(line);
  ASSERT_EQ(argv.size(), 6u);
  EXPECT_EQ(argv[0], "pkexec");
  EXPECT_EQ(argv[1], "/opt/Setup/Dorlan");
  EXPECT_EQ((std::vector<std::string>{argv[2], argv[3], argv[4]}),
            (std::vector<std::string>{"/admin", "/silent", "/stealth"}));
  ASSERT_TRUE(argv[5].starts_with("/uservar="));
  const fs::path varDat = argv[5].substr(9);
  EXPECT_EQ(varDat.filename(), "var.dat");
  ASSERT_TRUE(fs::exists(varDat));
  struct stat info {};
  ASSERT_EQ(stat(varDat.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_NE(
      Sandbox::ReadFile(varDat).find("APPDATA_DIR=" + (sandbox.Home() / ".local/share/").string()),
      std::string::npos);
  // "/admin" without the rights: the box, no elevation again.
  fs::remove(record);
  EXPECT_EQ(RunAsOrdinaryUser(sandbox, {"/admin"}, 0, record), kSetupNoRights);
  EXPECT_FALSE(fs::exists(record));
}

// --- an elevated run for a user the system knows --------------------------

constexpr uid_t kUser = 61234;

// Runs `body` in a child that has a mount namespace of its own, in which the
// passwd and group files also know user kUser (group kUser) with its home
// at `home`, made and given to that user. What the body reports (empty when
// all held) comes back; "unshare" when the child may not make the namespace.
std::string InUsersWorld(Sandbox& sandbox, const fs::path& home,
                         const std::function<std::string()>& body) {
  fs::permissions(sandbox.Root(),
                  fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::create_directories(home);
  chown(home.c_str(), kUser, kUser);
  const fs::path passwd = sandbox.WriteFile(
      "etc/passwd", Sandbox::ReadFile("/etc/passwd") + "vexiltest:x:" + std::to_string(kUser) +
                        ":" + std::to_string(kUser) + "::" + home.string() + ":/bin/sh\n");
  const fs::path group =
      sandbox.WriteFile("etc/group", Sandbox::ReadFile("/etc/group") +
                                         "vexiltest:x:" + std::to_string(kUser) + ":\n");
  int out[2];
  if (pipe(out) != 0) return "pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string report;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) ||
        mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr)) {
      report = "unshare";
    } else {
      report = body();
    }
    [[maybe_unused]] const auto written = write(out[1], report.data(), report.size());
    _exit(0);
  }
  close(out[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  close(out[0]);
  waitpid(child, nullptr, 0);
  return report;
}

// Collects the failed checks of a body that runs in a child.
struct TChecks {
  std::string failed;
  void operator()(bool held, const std::string& what) {
    if (!held) failed += what + "\n";
  }
};

uid_t OwnerOf(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// The elevated instance (root, PKEXEC_UID of the user) keeps the user's hive
// and autostart entry in the user's folders, reached with the user's rights
// on the calling thread only: its files are the user's, a link the user
// planted leads nowhere the user may not go, and other threads keep root's
// rights meanwhile.
TEST_F(SetupStartupTest, AnElevatedRunKeepsTheUsersHiveWithTheUsersRights) {
  if (geteuid() != 0) GTEST_SKIP() << "an elevated run needs root";
  const fs::path home = sandbox.Root() / "user";
  const fs::path rootsHive = sandbox.Home() / ".config/Vexil/registry.db";
  const std::string report = InUsersWorld(sandbox, home, [&] {
    TChecks check;
    setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
    check(!ActForSetupUser(""), "no hand-over file was given");
    check(Folders().config == home.string() + "/.config/", "the user's configuration folder");
    check(ConfigFolder() == home.string() + "/.config", "the configuration folder followed");
    check(AutostartEntryPath("Vexil") == home.string() + "/.config/autostart/Vexil.desktop",
          "the user's autostart entry");
    check(RegWriteString(kHkeyCurrentUser, "Software\\Vexil", "Login", "user@example.com"),
          "the user's hive written");
    const fs::path hive = home / ".config/Vexil/registry.db";
    check(OwnerOf(hive) == kUser && OwnerOf(hive.parent_path()) == kUser &&
              OwnerOf(hive.parent_path().parent_path()) == kUser,
          "the hive and its folders are the user's");
    check(!fs::exists(rootsHive), "root's own hive untouched");
    check(RegReadString(kHkeyCurrentUser, "Software\\Vexil", "Login") == "user@example.com",
          "read back");
    // While one thread acts as the user, another (already running: a new
    // thread would take the ids of the thread that made it) keeps root's.
    const fs::path rootOnly = sandbox.Dir("rootonly");
    fs::permissions(rootOnly, fs::perms::owner_all, fs::perm_options::replace);
    std::promise<void> go;
    std::promise<bool> written;
    std::thread other([&] {
      go.get_future().wait();
      written.set_value(static_cast<bool>(std::ofstream(rootOnly / "by-root")));
    });
    {
      const TSetupUserFiles asUser;
      check(asUser.Active(), "the user's rights taken");
      check(!std::ofstream(rootOnly / "by-user"), "the thread itself may not write root's folder");
      go.set_value();
      check(written.get_future().get(), "another thread still writes as root");
    }
    other.join();
    check(static_cast<bool>(std::ofstream(rootOnly / "after")), "root's rights back");
    // The user swaps the hive's folder for a link to a hive of root's.
    const fs::path target = rootOnly / "Vexil";
    fs::create_directories(target);
    setenv("XDG_CONFIG_HOME", rootOnly.c_str(), 1);
    SetConfigFolderOverride("");
    check(Registry(RegRoot::CurrentUser).WriteString("Software\\Vexil", "Login", "root"),
          "root's hive made");
    SetConfigFolderOverride(home.string() + "/.config");
    fs::remove_all(hive.parent_path());
    fs::create_directory_symlink(target, hive.parent_path());
    lchown(hive.parent_path().c_str(), kUser, kUser);
    RegDeleteValue(kHkeyCurrentUser, "Software\\Vexil", "Login");
    check(!RegWriteString(kHkeyCurrentUser, "Software\\Vexil", "Planted", "x"),
          "no write through the planted link");
    SetConfigFolderOverride("");
    check(Registry(RegRoot::CurrentUser, RegAccess::ReadOnly)
                  .ReadString("Software\\Vexil", "Login")
                  .value_or("") == "root",
          "root's hive behind the link kept its value");
    return check.failed;
  });
  if (report == "unshare") GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(report, "");
}

// An ordinary user's installation: the elevated instance moves the client
// command it stored into the user's working folder (as the user's file) and
// deletes the machine's values; the first instance, which may not write the
// machine hive, starts the client from there as the user, and its working
// folder goes.
TEST_F(SetupStartupTest, TheElevatedInstanceHandsTheClientCommandToTheFirstInstance) {
  if (geteuid() != 0) GTEST_SKIP() << "an elevated run needs root";
  const fs::path home = sandbox.Root() / "user";
  const std::string report = InUsersWorld(sandbox, home, [&] {
    TChecks check;
    const fs::path working = home / "TempInst-test";
    const fs::path client = home / "client.sh";
    const fs::path started = home / "started.txt";
    fs::create_directories(working);
    std::ofstream(working / "var.dat") << "APPDATA_DIR=" << home.string() << "/.local/share/\n";
    std::ofstream(client) << "#!/bin/sh\necho \"$@\" > " << started.string() << "\n";
    for (const fs::path& path : {working, working / "var.dat", client})
      lchown(path.c_str(), kUser, kUser);
    chmod(working.c_str(), 0700);
    chmod((working / "var.dat").c_str(), 0600);
    chmod(client.c_str(), 0755);
    setenv("PKEXEC_UID", std::to_string(kUser).c_str(), 1);
    TSetupProgram program;
    program.runWizard = [&] {  // the finish page of a "/stealth" run stores the command
      RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd", client.string());
      RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "RunParam", "-install -lngen");
      return true;
    };
    check(RunInstaller({"/admin", "/stealth", "/uservar=" + (working / "var.dat").string()}, "/x",
                       program) == 0,
          "installed");
    check(Folders().appData == home.string() + "/.local/share/", "the hand-over file taken");
    check(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunCmd").empty() &&
              RegReadString(kHkeyLocalMachine, "Software\\Vexil", "RunParam").empty(),
          "the machine's values deleted by the elevated instance");
    const fs::path runFile = working / "run.dat";
    struct stat info {};
    check(lstat(runFile.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == kUser &&
              (info.st_mode & 0777) == 0600,
          "the command handed over as the user's private file");
    check(
        Sandbox::ReadFile(runFile) == "RunCmd=" + client.string() + "\nRunParam=-install -lngen\n",
        "the command and its switches");
    unsetenv("PKEXEC_UID");
    // The first instance, as the user.
    const pid_t first = fork();
    if (first == 0) {
      if (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
          setresuid(kUser, kUser, kUser) != 0)
        _exit(99);
      Folders().temp = working.string() + "/";
      StartLeftClient();
      _exit(0);
    }
    int status = 0;
    waitpid(first, &status, 0);
    check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the first instance ended");
    check(static_cast<bool>(
              vexil::test::Eventually([&] { return Sandbox::ReadFile(started).ends_with("\n"); })),
          "the client started");
    check(Sandbox::ReadFile(started) == "-install -lngen\n", "with its switches as arguments");
    check(OwnerOf(started) == kUser, "as the user");
    check(!fs::exists(working), "the working folder gone");
    return check.failed;
  });
  if (report == "unshare") GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace vexil::setup::test
