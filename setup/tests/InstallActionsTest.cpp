/*
 * Runs the install actions for real in a sandbox: copying out of a 7z payload, registering a
 * module, making shortcuts and folders, and writing registry values. The usual path is to build an
 * action, connect its two line sinks through Wired, call Execute, and compare the return value,
 * the Failed flag, the reported lines and what is then on disk or in the registry. Uninstall lines
 * start with a number for the kind of entry and are checked as exact strings. Folder settings and
 * the run's lists are reached through global functions, so they are shared by whatever runs in the
 * process.
 */
#include "setup/InstallActions.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/Registry.h"
#include "setup/ActionBuilders.h"
#include "setup/PayloadArchive.h"
#include "setup/SetupFiles.h"
#include "setup/tests/PayloadFixture.h"
#include "setup/tests/SetupTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SyncTrees.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;
using vexil::test::Eventually;
using vexil::test::Sandbox;

constexpr const char* kOsmiraClass = "CLSID\\{96E9E464-3105-4721-8ACC-86E38D9B3D8B}";

// An installation in the sandbox: the payload "Data.dat" in the working
// folder (the client, a module, an icon), the real registrar in the
// installation folder, and the lines each action reports.
class InstallActionsTest : public SetupTest {
 protected:
  // Order matters here: the base SetUp runs first because the sandbox and folders are used right
  // after it, and the files and their mode are complete before Make7z packs them.
  void SetUp() override {
    SetupTest::SetUp();
    const fs::path payload = sandbox.Dir("payload");
    vexil::test::WriteFile(payload, "Sync", RandomBytes(40000, 1));
    chmod((payload / "Sync").c_str(), 0755);
    fs::copy_file(VEXIL_OSMIRA, payload / "Osmira64.so");
    vexil::test::WriteFile(payload, "Icon/s_ok.ico", RandomBytes(2000, 2));
    Make7z(payload, Folders().temp + "Data.dat");
    // A copy of the setting, taken once. Tests that point Folders().installDir elsewhere must read
    // Folders() again, as this member keeps the old folder.
    installDir = Folders().installDir;
    fs::create_directories(installDir);
    fs::copy_file(VEXIL_REGSVR32, installDir + "regsvr32");
  }

  // Wires the action's sinks to `details` and `uninstall`.
  template <class A>
  A& Wired(A& action) {
    // The sinks capture the fixture, so a wired action must not run after the test object is gone.
    // Returning the same action lets a test call Execute in one expression and inspect it
    // afterwards.
    action.AddToDetails = [this](const std::string& line) { details.push_back(line); };
    action.AddToUninstallLog = [this](const std::string& line) { uninstall.push_back(line); };
    return action;
  }
  // Shorthand for the common case: any bitness, no .NET requirement, details shown. rel is the
  // target below the installation folder, item the name inside the payload.
  TCopyFileAction Copy(const std::string& rel, const std::string& item, bool reg = false) {
    return TCopyFileAction("FILE0", "$INSTALLDIR$", rel, item, reg, TWinBit::wbAll, 0, true);
  }

  std::string installDir;
  std::vector<std::string> details;
  std::vector<std::string> uninstall;
};

TEST_F(InstallActionsTest, ACopyExtractsIntoTheInstallationFolderAndReportsEachOutcome) {
  TCopyFileAction copy = Copy("Vexil", "Sync");
  EXPECT_TRUE(Wired(copy).Execute());
  EXPECT_EQ(copy.InstallToDir, installDir);  // expanded and kept
  EXPECT_EQ(Sandbox::ReadFile(installDir + "Vexil"),
            Sandbox::ReadFile(sandbox.Root() / "payload/Sync"));
  // Without an item name the file-name part is looked for, which the
  // payload holds only with its folder.
  TCopyFileAction bare = Copy("Icon/s_ok.ico", "");
  EXPECT_FALSE(Wired(bare).Execute());
  EXPECT_EQ(bare.FileInArcRelName, "s_ok.ico");
  TCopyFileAction icon = Copy("Icon/s_ok.ico", "Icon/s_ok.ico");
  EXPECT_TRUE(Wired(icon).Execute());
  EXPECT_TRUE(fs::exists(installDir + "Icon/s_ok.ico"));
  EXPECT_EQ(details, (std::vector<std::string>{"Copying file: Vexil - OK",
                                               "Copying file: Icon/s_ok.ico - OK"}));
  EXPECT_EQ(uninstall, (std::vector<std::string>{"11" + installDir + "Vexil",
                                                 "11" + installDir + "Icon/s_ok.ico"}));
}

TEST_F(InstallActionsTest, CopyOutcomesOneByOne) {
  // Another bitness, a .NET requirement, an item the payload lacks: no
  // line, no file, not failed; a name with ".." is refused with a line.
  struct Case {
    const char* name;
    TCopyFileAction action;
    bool result;
    std::vector<std::string> lines;
    bool failed;
  };
  // Return value and Failed are separate answers: a copy skipped for bitness or .NET returns true,
  // a missing item returns false without Failed, and a refused name returns false with Failed.
  Case cases[] = {
      {"32-bit only",
       TCopyFileAction("F", "$INSTALLDIR$", "Vexil", "Sync", false, TWinBit::wb32, 0, true),
       true,
       {},
       false},
      {".NET 4",
       TCopyFileAction("F", "$INSTALLDIR$", "Vexil", "Sync", false, TWinBit::wbAll,
                       DotNetBit(TDotNetVersion::dNv4), true),
       true,
       {},
       false},
      {"not in the payload", Copy("english.xml", "Language/english.xml"), false, {}, false},
      {"climbing", Copy("../escaped", "Sync"), false, {"Copying file: ../escaped - failed"}, true},
      {"absolute",
       Copy("/etc/escaped", "Sync"),
       false,
       {"Copying file: /etc/escaped - failed"},
       true},
      {"64-bit",
       TCopyFileAction("F", "$INSTALLDIR$", "Vexil", "Sync", false, TWinBit::wb64, 0, true),
       true,
       {"Copying file: Vexil - OK"},
       false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    details.clear();
    // Removes what the case before may have installed, so the existence check below speaks for
    // this case alone.
    fs::remove(installDir + "Vexil");
    EXPECT_EQ(Wired(c.action).Execute(), c.result);
    EXPECT_EQ(details, c.lines);
    EXPECT_EQ(c.action.Failed, c.failed);
    EXPECT_EQ(fs::exists(installDir + "Vexil"),
              c.lines == std::vector<std::string>{"Copying file: Vexil - OK"});
  }
  EXPECT_FALSE(fs::exists(sandbox.Root() / "root/opt/escaped"));
  EXPECT_FALSE(fs::exists("/etc/escaped"));
  // A broken payload is a failure, with or without details.
  fs::resize_file(Folders().temp + "Data.dat", 100);
  // The last argument turns details off. With the archive cut to 100 bytes the copy fails, and
  // only Failed and the return value tell of it.
  TCopyFileAction quiet("F", "$INSTALLDIR$", "Vexil", "Sync", false, TWinBit::wbAll, 0, false);
  details.clear();
  EXPECT_FALSE(Wired(quiet).Execute());
  EXPECT_TRUE(quiet.Failed);
  EXPECT_TRUE(details.empty());
}

// Three states of an occupied target: an ordinary file is replaced, a folder is moved aside, and a
// file that cannot be changed is left as it is.
TEST_F(InstallActionsTest, AnExistingTargetIsRolledBackFirstAndOneThatStaysIsNotOverwritten) {
  vexil::test::WriteFile(installDir, "Vexil", "the old client");
  TCopyFileAction copy = Copy("Vexil", "Sync");
  EXPECT_TRUE(Wired(copy).Execute());
  EXPECT_NE(Sandbox::ReadFile(installDir + "Vexil"), "the old client");

  // Something that cannot be deleted but moves aside: it is moved to its
  // ".bak" name, which this system cannot delete later: said as failed.
  fs::remove(installDir + "Vexil");
  vexil::test::WriteFile(installDir + "Vexil", "inside", "a folder in the way");
  details.clear();
  TCopyFileAction aside = Copy("Vexil", "Sync");
  // The new file does arrive, yet the action reports failure: the trouble with the old target
  // counts even when the copy after it succeeds.
  EXPECT_FALSE(Wired(aside).Execute());
  EXPECT_TRUE(aside.Failed);
  EXPECT_TRUE(fs::is_regular_file(installDir + "Vexil"));
  EXPECT_TRUE(fs::exists(installDir + "Vexil.bak/inside"));
  EXPECT_EQ(details, (std::vector<std::string>{"Overwriting existing file: Vexil - failed",
                                               "Copying file: Vexil - OK"}));

  // A file that can neither go nor move (a read-only file system).
  const fs::path frozen = sandbox.Dir("frozen");
  // Mounting needs privileges the test run may lack; the checks above have been made by then, and
  // only the read-only part is skipped.
  if (mount("tmpfs", frozen.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount here";
  vexil::test::WriteFile(frozen, "Vexil", "stuck");
  ASSERT_EQ(mount("tmpfs", frozen.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
  details.clear();
  TCopyFileAction stuck("F", frozen.string(), "Vexil", "Sync", false, TWinBit::wbAll, 0, true);
  EXPECT_FALSE(Wired(stuck).Execute());
  EXPECT_EQ(details, std::vector<std::string>{"Overwriting existing file: Vexil - failed"});
  EXPECT_EQ(Sandbox::ReadFile(frozen / "Vexil"), "stuck");
  umount2(frozen.c_str(), MNT_DETACH);
}

TEST_F(InstallActionsTest, ARegisteredModuleAsksForARestartOnlyWhenItsContentChanged) {
  // Hashes a copy of the same file that SetUp packed as Osmira64.so, so this digest is that of the
  // installed module.
  const std::string digest = [&] {
    const fs::path copy = sandbox.Root() / "osmira-copy";
    fs::copy_file(VEXIL_OSMIRA, copy);
    return GetFileMD5Hex(copy.string());
  }();
  // An entry is the lower-case file name, a star and the digest. The last two rows hold the right
  // digest under a wrong name, so it must not be found and the module counts as changed.
  const struct {
    const char* name;
    std::vector<std::string> verList;
    bool restart;
  } cases[] = {
      {"first installation", {}, true},
      {"same content", {"osmira.so*" + digest}, false},
      {"changed content", {"osmira.so*00112233445566778899AABBCCDDEEFF"}, true},
      {"another module recorded", {"tovik.so*" + digest}, true},
      {"a longer name recorded", {"xosmira.so*" + digest}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    details.clear();
    uninstall.clear();
    std::vector<std::string> verList = c.verList;
    TCopyFileAction copy = Copy("Osmira.so", "Osmira64.so", true);
    // The action holds a pointer to the list, so the list is declared first and outlives it.
    copy.FileVerList = &verList;
    EXPECT_TRUE(Wired(copy).Execute());
    EXPECT_EQ(copy.NeedRestartExplorer, c.restart);
    EXPECT_EQ(details, (std::vector<std::string>{"Copying file: Osmira.so - OK",
                                                 "Register dll: Osmira.so - OK"}));
    // The star after 11 appears for a registered module; a plain file has its path straight after
    // the number.
    EXPECT_EQ(uninstall, std::vector<std::string>{"11*" + installDir + "Osmira.so"});
    // The real registrar ran on the installed module.
    EXPECT_TRUE(Eventually([] { return Registry(RegRoot::ClassesRoot).KeyExists(kOsmiraClass); }));
  }
  // The next copy over it unregisters it first (and waits for that).
  TCopyFileAction again = Copy("Osmira.so", "Osmira64.so", true);
  // This action was never executed, so Rollback has to find the target from the constructor values
  // before it unregisters the module and deletes the file.
  again.Rollback();
  EXPECT_FALSE(Registry(RegRoot::ClassesRoot).KeyExists(kOsmiraClass));
  EXPECT_FALSE(fs::exists(installDir + "Osmira.so"));
}

TEST_F(InstallActionsTest, TheRecordedDigestIsFoundByTheLowerCaseNameAtTheStartOfAnEntry) {
  std::vector<std::string> verList{"xosmira.so*AAA", "osmira.so.bak*BBB", "osmira.so*CCC",
                                   "osmira.so*DDD"};
  TCopyFileAction copy = Copy("Osmira.so", "");
  std::string version;
  EXPECT_FALSE(copy.GetFileVerStr("Osmira.so", version));  // no list
  copy.FileVerList = &verList;
  // The name asked for is matched in lower case, so "Osmira.SO" finds "osmira.so". Entry 0 has an
  // extra letter in front and entry 1 goes on with ".bak" where the star should be; entries 2 and
  // 3 both fit and the first wins, giving CCC.
  EXPECT_TRUE(copy.GetFileVerStr("Osmira.SO", version));
  EXPECT_EQ(version, "CCC");
  EXPECT_FALSE(copy.GetFileVerStr("smira.so", version));
  std::vector<std::string> empty;
  copy.FileVerList = &empty;
  EXPECT_FALSE(copy.GetFileVerStr("Osmira.so", version));
}

TEST_F(InstallActionsTest, MacroValuesWithBlanksQuotesAndOtherScriptsGoInAsTheyAre) {
  // Nothing here creates this folder, so the copy has to. The fixture's installDir still names the
  // old one, which is why the checks below use Folders().
  Folders().installDir = Folders().progFiles + "My \"Vexil\" Ünïcødé/";
  TCopyFileAction copy = Copy("Vexil", "Sync");
  EXPECT_TRUE(Wired(copy).Execute());
  EXPECT_TRUE(fs::exists(Folders().installDir + "Vexil"));
  TCreateShortCutAction link("$SMPROGRAMSALL$$PROGNAME$/$PROGNAME$.lnk", "$INSTALLDIR$Vexil",
                             "-a \"b c\"", "$INSTALLDIR$Icon/s_ok.ico", 0, true);
  EXPECT_TRUE(Wired(link).Execute());
  // The first true takes the closing slash off, as the folder setting ends in one and the stored
  // text does not. The second asks to keep a value already there, which does not stop this write.
  TWriteToRegAction reg(kHkeyLocalMachine, "Software\\$PROGNAME$", "Install_Dir", "$INSTALLDIR$",
                        true, true, "");
  EXPECT_TRUE(Wired(reg).Execute());
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir"),
            Folders().progFiles + "My \"Vexil\" Ünïcødé");
  EXPECT_FALSE(copy.Failed || link.Failed || reg.Failed);
}

TEST_F(InstallActionsTest, LinksAreFollowedUpToTheInstallationFolderAndNotBelowIt) {
  // The chosen folder is itself a link: followed.
  const fs::path real = sandbox.Dir("real");
  Folders().installDir = Folders().progFiles + "Linked/";
  // The link is made without the closing slash that the setting has, since creating a link at a
  // path ending in a slash fails.
  fs::create_symlink(real, Folders().progFiles + "Linked");
  TCopyFileAction copy = Copy("Vexil", "Sync");
  EXPECT_TRUE(Wired(copy).Execute());
  EXPECT_TRUE(fs::exists(real / "Vexil"));
  // A folder inside it that links elsewhere: not followed.
  const fs::path elsewhere = sandbox.Dir("elsewhere");
  fs::create_symlink(elsewhere, real / "Icon");
  details.clear();
  TCopyFileAction icon = Copy("Icon/s_ok.ico", "Icon/s_ok.ico");
  EXPECT_FALSE(Wired(icon).Execute());
  EXPECT_TRUE(icon.Failed);
  EXPECT_EQ(details, std::vector<std::string>{"Copying file: Icon/s_ok.ico - failed"});
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(InstallActionsTest, AShortcutIsAMenuEntryWithItsTargetArgumentsFolderAndIcon) {
  // A shortcut to a file that is not there makes no entry and is no failure.
  TCreateShortCutAction missing("$SMPROGRAMSALL$$PROGNAME$/Guide.lnk", "$INSTALLDIR$Guide.pdf", "",
                                "", 0, true);
  EXPECT_TRUE(Wired(missing).Execute());
  EXPECT_FALSE(missing.Failed);
  EXPECT_FALSE(fs::exists(Folders().smProgramsAll + "Vexil/Guide.desktop"));
  EXPECT_TRUE(details.empty());
  EXPECT_TRUE(uninstall.empty());

  // The target has to exist from here on, because a shortcut to a missing file is skipped.
  vexil::test::WriteFile(installDir, "Vexil", "#!/bin/sh\n");
  chmod((installDir + "Vexil").c_str(), 0755);
  TCreateShortCutAction link("$SMPROGRAMSALL$$PROGNAME$/$PROGNAME$.lnk", "$INSTALLDIR$Vexil",
                             "-startup", "$INSTALLDIR$Icon/s_ok.ico", 0, true);
  // The last constructor argument selects the type, 17 for true and 12 for false, and the same 17
  // opens the uninstall line checked below.
  EXPECT_EQ(link.ActionType(), 17);
  EXPECT_EQ(TCreateShortCutAction("a.lnk", "b", "", "", 0, false).ActionType(), 12);
  EXPECT_TRUE(Wired(link).Execute());
  const std::string entry = Folders().smProgramsAll + "Vexil/Vexil.desktop";
  const std::string text = Sandbox::ReadFile(entry);
  EXPECT_NE(text.find("Exec=" + installDir + "Vexil -startup\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=" + installDir.substr(0, installDir.size() - 1) + "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Icon=" + installDir + "Icon/s_ok.ico\n"), std::string::npos) << text;
  EXPECT_EQ(details, std::vector<std::string>{"Creating shortcut: Vexil - OK"});
  EXPECT_EQ(uninstall, std::vector<std::string>{"17" + entry});
  // The menu's entry is the machine's to read; the desktop's is one the
  // desktop starts.
  TCreateShortCutAction onDesktop("$DESKTOPALL$$PROGNAME$.lnk", "$INSTALLDIR$Vexil", "", "vexil", 0,
                                  true);
  EXPECT_TRUE(Wired(onDesktop).Execute());
  for (const auto& [file, mode] :
       {std::pair{entry, 0644u}, std::pair{Folders().desktop + "Vexil.desktop", 0755u}}) {
    // Masking with 0777 leaves the permission bits and drops the file type, so the result compares
    // with 0644 or 0755.
    struct stat info {};
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 0777, mode) << file;
  }

  // An existing entry is replaced; a target with a line break is refused.
  vexil::test::WriteFile(fs::path(entry).parent_path(), "Vexil.desktop", "old entry");
  TCreateShortCutAction again("$SMPROGRAMSALL$$PROGNAME$/$PROGNAME$.lnk", "$INSTALLDIR$Vexil", "",
                              "", 0, true);
  EXPECT_TRUE(Wired(again).Execute());
  EXPECT_NE(Sandbox::ReadFile(entry), "old entry");
  details.clear();
  // The line break in the target would put a second Exec line into the entry. Refusing it leaves
  // no file and sets Failed.
  TCreateShortCutAction evil("$SMPROGRAMSALL$Evil.lnk", "/bin/true\nExec=/bin/evil", "", "", 0,
                             true);
  EXPECT_FALSE(Wired(evil).Execute());
  EXPECT_TRUE(evil.Failed);
  // The line takes its name from the target, not from the link: the part after the target's last
  // slash is "evil" in lower case, while the link is "Evil".
  EXPECT_EQ(details, std::vector<std::string>{"Creating shortcut: evil - failed"});
  EXPECT_FALSE(fs::exists(Folders().smProgramsAll + "Evil.desktop"));
}

TEST_F(InstallActionsTest, RegistryValuesOfTheFourKinds) {
  const std::string key = "Software\\Vexil\\Test";
  // The type of the value argument picks the registry form: text, a 32-bit number, a flag stored
  // as a number, or a date stored as eight bytes.
  TWriteToRegAction text(kHkeyLocalMachine, key, "Dir", std::string("/opt/Vexil//"), true, false,
                         "");
  TWriteToRegAction number(kHkeyLocalMachine, key, "Size", std::int32_t{-5}, false, 0);
  TWriteToRegAction flag(kHkeyLocalMachine, key, "On", true, false, false);
  TWriteToRegAction date(kHkeyLocalMachine, key, "Day", TDateTime{12345.75}, false, TDateTime{0});
  for (TWriteToRegAction* action : {&text, &number, &flag, &date})
    EXPECT_TRUE(Wired(*action).Execute());
  Registry hive(RegRoot::LocalMachine);
  EXPECT_EQ(hive.ReadString(key, "Dir"), "/opt/Vexil/");  // one "/" taken off
  // Minus five is kept as its 32-bit pattern: 4294967296 - 5 = 4294967291, which is 0xFFFFFFFB.
  EXPECT_EQ(hive.ReadDword(key, "Size"), 0xFFFFFFFBu);
  EXPECT_EQ(hive.ReadDword(key, "On"), 1u);
  const auto bytes = hive.ReadBinary(key, "Day");
  // An ASSERT, as the memcpy below reads eight bytes and would go past a shorter value.
  ASSERT_TRUE(bytes && bytes->size() == 8);
  double day = 0;
  std::memcpy(&day, bytes->data(), 8);
  EXPECT_EQ(day, std::floor(Now()));  // today at midnight, not the action's date
  EXPECT_EQ(details, (std::vector<std::string>{
                         "Writing to registry: Dir - OK", "Writing to registry: Size - OK",
                         "Writing to registry: On - OK", "Writing to registry: Day - OK"}));
  // The key the first action made gives its line once, then each value its own.
  EXPECT_EQ(uninstall.front(), "13" + EncodeRegKeyEntry(kHkeyLocalMachine, key));
  EXPECT_EQ(uninstall[1], "13" + EncodeRegEntry(kHkeyLocalMachine, key, "Dir"));
  // One line for the key and one for each of the four values makes five.
  EXPECT_EQ(uninstall.size(), 5u);
  text.Rollback();
  EXPECT_FALSE(hive.ValueExists(key, "Dir"));
}

TEST_F(InstallActionsTest, DoNotOverwriteKeepsAValueUnlessTheActionsOwnValueIsItsException) {
  // Stored once for the three cases, so their order counts: the last one overwrites it and has to
  // stay last.
  RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "guid", "{kept}");
  const struct {
    const char* value;
    const char* exception;
    const char* stored;
  } cases[] = {
      {"{new}", "", "{kept}"},        // kept, and reported OK
      {"{new}", "{kept}", "{kept}"},  // the stored value takes no part in the test
      {"{new}", "{new}", "{new}"},    // the action's own value is its exception: written
  };
  for (const auto& c : cases) {
    details.clear();
    TWriteToRegAction guid(kHkeyLocalMachine, "Software\\Vexil", "guid", std::string(c.value),
                           false, true, c.exception);
    EXPECT_TRUE(Wired(guid).Execute());
    EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "guid"), c.stored) << c.exception;
    EXPECT_EQ(details, std::vector<std::string>{"Writing to registry: guid - OK"});
  }
}

TEST_F(InstallActionsTest, AFolderGivesItsLinesOnlyWhenItWasMade) {
  // showDetails silences only the success line: "Language" is made without one, while the failure
  // under regsvr32 is reported although its flag is false. The uninstall line depends on the
  // folder having been made, not on the flag. regsvr32 is the regular file from SetUp, so no
  // folder can be made below it.
  const struct {
    std::string dir;
    bool showDetails;
    bool result;
    std::vector<std::string> lines;
    bool uninstallLine;
  } cases[] = {
      {installDir, true, true, {}, false},  // there already
      {installDir + "Icon", true, true, {"Creating directory: Icon - OK"}, true},
      {installDir + "Language", false, true, {}, true},
      {installDir + "regsvr32/x",
       false,
       false,
       {"Creating directory: x - failed"},
       false},  // under a file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    details.clear();
    uninstall.clear();
    TCreateDirAction dir(c.dir, c.showDetails, false);
    EXPECT_EQ(Wired(dir).Execute(), c.result);
    EXPECT_EQ(details, c.lines);
    EXPECT_EQ(uninstall, c.uninstallLine ? std::vector<std::string>{"14" + c.dir}
                                         : std::vector<std::string>{});
    EXPECT_EQ(dir.Failed, !c.result);
  }
  EXPECT_EQ(TCreateDirAction("x", false, true).ActionType(), 19);
}

TEST_F(InstallActionsTest, TheBuildersFillTheRunsLists) {
  // Both lists outlive the fixture, so the test empties them before and after; entries left by
  // another test would shift the counts and indexes below.
  InstallActionList().Clear();
  UninstallList().clear();
  AddCreateDirAction("$INSTALLDIR$", true);
  AddCopyFileAction("$INSTALLDIR$", "Vexil", "Sync", false, TWinBit::wbAll, 0, true);
  AddCopyFileAction32("$INSTALLDIR$", "Osmira.so", "Osmira32.so", true, 0, true);
  AddCopyFileAction64("$INSTALLDIR$", "Osmira.so", "Osmira64.so", true, 0, true);
  AddShortcutAction("$DESKTOPALL$$PROGNAME$.lnk", "$INSTALLDIR$Vexil", "", "", 0);
  AddRegStringAction(kHkeyLocalMachine, "Software\\$PROGNAME$", "Source", "Sync", false, true,
                     "ignored");
  AddRegIntegerAction(kHkeyLocalMachine, "Software\\$PROGNAME$", "NoModify", 1, true, 7);
  AddCreateDirActionNoUpdate("$SMPROGRAMSALL$$PROGNAME$", false);
  TInstallActionList& list = InstallActionList();
  ASSERT_EQ(list.Count(), 8);
  EXPECT_EQ(list.CountType(kActionCopyFile), 3);
  EXPECT_EQ(list.CountType(19), 1);
  // The number in ResName counts copies, not list places: the first copy is at index 1, after a
  // folder action, and gets FILE0; the third, at index 3, gets FILE2.
  EXPECT_EQ(dynamic_cast<TCopyFileAction*>(list.GetAction(1))->ResName, "FILE0");
  EXPECT_EQ(dynamic_cast<TCopyFileAction*>(list.GetAction(3))->ResName, "FILE2");
  EXPECT_EQ(dynamic_cast<TCopyFileAction*>(list.GetAction(2))->WinToUse, TWinBit::wb32);
  EXPECT_EQ(list.GetAction(4)->ActionType(), 17);
  // The builders do not pass their exception argument on: "ignored" arrives as an empty text and 7
  // as 0.
  EXPECT_EQ(dynamic_cast<TWriteToRegAction*>(list.GetAction(5))->ExceptOfValueStr, "");
  EXPECT_EQ(dynamic_cast<TWriteToRegAction*>(list.GetAction(6))->ExceptOfValueInt, 0);
  // Eight entries have indexes 0 to 7, so 8 and -1 are both out of range and remove nothing.
  list.Delete(8);
  list.Delete(-1);
  EXPECT_EQ(list.Count(), 8);
  // Later entries move down by one: the first copy is now at 0 and seven entries remain, so index
  // 7 gives null.
  list.Delete(0);
  EXPECT_EQ(list.GetAction(0)->ActionType(), kActionCopyFile);
  EXPECT_EQ(list.GetAction(7), nullptr);

  // These builders store text with the macros unexpanded. The leading number tells the kinds
  // apart: 11 and 14 for a file and a folder, 16 and 19 for their NoUpdate forms, 13 for the
  // registry.
  AddUninstallFile("$INSTALLDIR$Osmira.so", true);
  AddUninstallFile("$INSTALLDIR$Vexil", false);
  AddUninstallFileNoUpdate("$INSTALLDIR$Language/russian.xml", false);
  AddUninstallDir("$INSTALLDIR$");
  AddUninstallDirNoUpdate("$INSTALLDIR$Language");
  AddUninstallRegValue(kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                       "$PROGNAME$");
  AddUninstallRegKey(kHkeyLocalMachine, "Software\\Vexil");
  // In the registry lines the root handle is printed in decimal: 2147483649 is 0x80000001 for the
  // current user and 2147483650 is 0x80000002 for the machine. The key line ends in two stars, as
  // it has no value name.
  EXPECT_EQ(UninstallList(),
            (std::vector<std::string>{
                "11*$INSTALLDIR$Osmira.so",
                "11$INSTALLDIR$Vexil",
                "16$INSTALLDIR$Language/russian.xml",
                "14$INSTALLDIR$",
                "19$INSTALLDIR$Language",
                "1310*2147483649*SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run*$PROGNAME$",
                "131*2147483650*Software\\Vexil**",
            }));
  InstallActionList().Clear();
  UninstallList().clear();
}

TEST(InstallActionListTest, FreeingTheListFreesEveryAction) {
  // A minimal action whose destructor counts itself. It keeps a reference to the counter, so gone
  // has to outlive the list; the inner block sees to that.
  struct Counted : TCommonAction {
    explicit Counted(int& gone) : TCommonAction(14), FGone(gone) {}
    ~Counted() override { ++FGone; }
    bool Execute() override { return true; }
    void Rollback() override {}
    int& FGone;
  };
  int gone = 0;
  {
    TInstallActionList list;
    for (int i = 0; i < 3; ++i) list.Add(std::make_unique<Counted>(gone));
    list.Delete(1);
    EXPECT_EQ(gone, 1);
  }
  // Delete freed one action at once and the other two went with the list. A total of exactly three
  // also shows that the deleted one was not freed again.
  EXPECT_EQ(gone, 3);
}

TEST_F(InstallActionsTest, AMessageWithoutACaptionShowsTheApplicationTitle) {
  vexil::test::ScriptedDialogs dialogs;
  // One answer is queued for each of the two messages below; 1 is what both calls then return.
  dialogs.Answer(1);
  dialogs.Answer(1);
  EXPECT_EQ(ShowErrorMessage("", "It went wrong"), 1);
  EXPECT_EQ(
      ShowInfoMessage("Error", "You have no administrator rights to launch the installation!"), 1);
  const auto shown = dialogs.Shown();
  ASSERT_EQ(shown.size(), 2u);
  // The empty caption was replaced by the title, while the second message keeps its own caption
  // "Error" although its type is information.
  EXPECT_EQ(shown[0].caption, ApplicationTitle());
  EXPECT_EQ(shown[0].caption, "Vexil");
  EXPECT_EQ(shown[0].type, mtError);
  EXPECT_EQ(shown[0].buttons, TMsgDlgButtons{mbOK});
  EXPECT_EQ(shown[1].caption, "Error");
  EXPECT_EQ(shown[1].type, mtInformation);
}

}  // namespace
}  // namespace vexil::setup::test
