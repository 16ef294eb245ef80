#include "setup/SetupStartup.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "setup/SetupCommandLine.h"
#include "setup/SetupRegistry.h"
#include "setup/tests/SetupTestSupport.h"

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
  EXPECT_EQ(RunInstaller({"/SILENT"}, "/opt/x/Dorlan", program), 1);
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
            1);  // refused: the box, then the end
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
  EXPECT_EQ(RunAsOrdinaryUser(sandbox, {"/admin"}, 0, record), 1);
  EXPECT_FALSE(fs::exists(record));
}

}  // namespace
}  // namespace vexil::setup::test
