/*
 * Checks how the setup works out its folders, expands macros in path texts and hands the user's
 * folders to another run through a file. Folders() is state shared by all of this: InitPaths fills
 * it, while ExpandMacros and WriteUserVarFile read it. The tests therefore overwrite its fields to
 * set up a case, and call InitPaths again to see what is kept, replaced or read anew.
 */
#include "setup/SetupPaths.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "setup/SetupRegistry.h"
#include "setup/tests/SetupTestSupport.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;

using SetupPathsTest = SetupTest;

TEST_F(SetupPathsTest, MachineFoldersHangUnderTheInstallRootAndUserFoldersFollowXdg) {
  const TSetupFolders& f = Folders();
  EXPECT_EQ(f.progFiles, RootPath("opt/"));
  EXPECT_EQ(f.installDir, RootPath("opt/Vexil/"));
  EXPECT_EQ(f.smProgramsAll, RootPath("usr/local/share/applications/"));
  EXPECT_EQ(f.icons, RootPath("usr/local/share/icons/hicolor/"));
  EXPECT_EQ(f.appDataAll, (sandbox.Root() / "machine").string() + "/");
  EXPECT_EQ(f.appData, (sandbox.Home() / ".local/share").string() + "/");
  EXPECT_EQ(f.smPrograms, (sandbox.Home() / ".local/share/applications").string() + "/");
  EXPECT_EQ(f.desktop, (sandbox.Home() / "Desktop").string() + "/");
  // Both names give the same folder here: there is no separate desktop for all users.
  EXPECT_EQ(f.desktopAll, f.desktop);
  EXPECT_EQ(f.profile, sandbox.Home().string() + "/");
  // Stays empty because no earlier Install_Dir has been written to the machine hive.
  EXPECT_TRUE(f.prevInstallDir.empty());
}

TEST_F(SetupPathsTest, TheWorkingFolderIsPrivateKeptByALaterCallAndHoldsEmptySystemFolders) {
  const std::string temp = GetTempInstDir();
  ASSERT_FALSE(temp.empty());
  // The working folder sits inside a folder named after the user id, so different users do not
  // share a parent.
  EXPECT_EQ(fs::path(temp).parent_path(),
            sandbox.Root() / "tmp" / ("vexil-" + std::to_string(getuid())));
  struct stat info {};
  ASSERT_EQ(stat(temp.c_str(), &info), 0);
  // The mask leaves the permission bits: full access for the owner and none for anyone else.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(Folders().temp, temp + "/");
  EXPECT_TRUE(fs::is_directory(Folders().winDir));
  EXPECT_TRUE(fs::is_empty(Folders().system));

  ASSERT_TRUE(InitPaths(TPathsMode::Own));
  EXPECT_EQ(GetTempInstDir(), temp) << "a second call keeps the folder this process made";
  // With the folder gone from the disk, the next InitPaths has to make another one under a new
  // name instead of returning the old path.
  fs::remove_all(temp);
  ASSERT_TRUE(InitPaths(TPathsMode::Own));
  EXPECT_NE(GetTempInstDir(), temp);
  EXPECT_TRUE(fs::is_directory(GetTempInstDir()));
}

TEST_F(SetupPathsTest, ExpandMacrosReplacesInItsOrderWithoutRegardToCase) {
  Folders().installDir = "$TEMP$inst/";     // a later macro inside an earlier value
  Folders().profile = "$APPDATA$profile/";  // an earlier macro inside a later value stays
  const std::string temp = Folders().temp;
  const struct {
    const char* text;
    std::string expanded;
  } cases[] = {
      {"$SMPROGRAMSALL$$PROGNAME$/Uninstall.lnk",
       RootPath("usr/local/share/applications/Vexil/Uninstall.lnk")},
      {"$smProgramsAll$$progname$/x", RootPath("usr/local/share/applications/Vexil/x")},
      {"$INSTALLDIR$Vexil", temp + "inst/Vexil"},
      {"$PROFILE$", "$APPDATA$profile/"},
      {"$PUBLISHER$ $APPVERSION$ $ProgName$",
       std::string("Vexil ") + build::kVersionText + " Vexil"},
      {"$PROGFILES$$PROGFILES$", RootPath("opt/") + RootPath("opt/")},
      {"cost $5, $NOTAMACRO$ and $", "cost $5, $NOTAMACRO$ and $"},
      {"$PROGNAME", "$PROGNAME"},
      {"", ""},
  };
  // For example, $INSTALLDIR$Vexil first becomes $TEMP$inst/Vexil, and $TEMP$ is replaced later,
  // giving the temp folder plus inst/Vexil. $PROFILE$ yields $APPDATA$profile/, which stays
  // because the turn of $APPDATA$ is already over. Unknown names and lone dollar signs pass
  // through unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(ExpandMacros(c.text), c.expanded) << c.text;
  }
}

TEST_F(SetupPathsTest, ThePreviousInstallationFolderComesFromTheMachineHive) {
  // Stored without a closing slash; the folder value read back has one, so a file name can follow
  // the macro directly.
  ASSERT_TRUE(RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir", "/srv/old"));
  ASSERT_TRUE(InitPaths(TPathsMode::Own));
  EXPECT_EQ(Folders().prevInstallDir, "/srv/old/");
  EXPECT_EQ(ExpandMacros("$PREVINSTALLDIR$Vexil"), "/srv/old/Vexil");
}

TEST_F(SetupPathsTest, TheHandOverFileCarriesTheFiveUserFolders) {
  Folders().appData = "/home/ann/.local/share/";
  Folders().desktop = "/home/ann/Desk top";
  const std::string file = Folders().temp + "var.dat";
  ASSERT_TRUE(WriteUserVarFile(file));
  std::ifstream in(file);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "APPDATA_DIR=/home/ann/.local/share/");

  // An elevated run reads it over its own folders; a missing key keeps its value.
  const std::string partial = sandbox
                                  .WriteFile("vars/var.dat",
                                             "DESKTOP_DIR=/home/ann/Desk top/\nPROFILE_DIR=\n"
                                             "APPDATA_DIR_X=/nowhere/\n")
                                  .string();
  // Cleared so that the values checked below come from InitPaths and not from the assignments
  // above.
  Folders() = {};
  // Only the desktop line counts: the empty PROFILE_DIR leaves the run's own value, and
  // APPDATA_DIR_X must not be taken for APPDATA_DIR.
  ASSERT_TRUE(InitPaths(TPathsMode::ReadUserVars, partial));
  EXPECT_EQ(Folders().desktop, "/home/ann/Desk top/");
  EXPECT_EQ(Folders().profile, sandbox.Home().string() + "/");
  EXPECT_EQ(Folders().appData, (sandbox.Home() / ".local/share").string() + "/");
  EXPECT_FALSE(ReadUserVarFile((sandbox.Root() / "missing.dat").string()));

  // Mode 1 writes it into the working folder.
  ASSERT_TRUE(InitPaths(TPathsMode::WriteUserVars));
  EXPECT_TRUE(fs::exists(Folders().temp + "var.dat"));
}

}  // namespace
}  // namespace vexil::setup::test
