/*
 * Runs the install and uninstall threads on a sandboxed machine and checks what they report and
 * what they leave on disk and in the registry. A run goes either the wizard's way, with its result
 * arriving as two window messages while the main loop turns, or synchronously, with the result as
 * the return value. The fixture builds the script into the process-wide lists and clears them
 * afterwards. Between runs the paths are set up anew, since that is how a run learns of the
 * product the previous one installed. One test feeds single entries to the uninstall walk
 * directly.
 */
#include "setup/InstallThreads.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/Autostart.h"
#include "platform/Registry.h"
#include "setup/ActionBuilders.h"
#include "setup/InstallActions.h"
#include "setup/InstallScript.h"
#include "setup/SetupFiles.h"
#include "setup/SetupPrograms.h"
#include "setup/tests/SetupTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/SyncTrees.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;
using vexil::test::Eventually;
using vexil::test::Sandbox;

// Registering a module creates its class key under ClassesRoot, so the tests read the presence of
// the key as "registered".
constexpr const char* kOsmiraClass = "CLSID\\{96E9E464-3105-4721-8ACC-86E38D9B3D8B}";
constexpr const char* kTovikClass = "CLSID\\{5C1F1C0E-7B0A-4E53-9A6B-2F4E8D0C3A11}";
// The key of the script's uninstall rows with $PROGNAME$ already replaced by Vexil.
constexpr const char* kEntryKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vexil";

// The progress page as a user would read it.
struct TRecordingPage : IProgressPage {
  void AddDetailsLine(const std::string& line) override { lines.push_back(line); }
  void SetInstallPosition(int position) override { positions.push_back(position); }
  void SetInstallMax(int value) override { max = value; }
  int InstallMax() const override { return max; }
  // The tests read these once the run or the walk has ended, not while it is adding to them.
  std::vector<std::string> lines;
  std::vector<int> positions;
  // An uninstall run sets this itself; for an installation the test gives the value beforehand.
  int max = 0;
};

// The wizard's side: the two result messages as they arrive.
struct TReceived {
  std::uint32_t msg;
  WParam wParam;
  LParam lParam;
  // Lets whole vectors of messages be compared, which checks their number and order as well.
  bool operator==(const TReceived&) const = default;
};

class InstallThreadsTest : public SetupTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because the script and Folders() below need the sandbox and its
    // paths.
    SetupTest::SetUp();
    InstallSetupSynchronizer();
    window = Bus().CreateWindow(MainLoop(), [this](Message& m) -> LResult {
      // Other messages to the window are ignored, so the vector holds the results and nothing
      // else.
      if (m.msg == WM_SETUP_SETRESULT || m.msg == WM_SETUP_CHANGEPAGE)
        received.push_back({m.msg, m.wParam, m.lParam});
      return 0;
    });
    BuildInstallScript();
    // A copy that later paths can be compared with, as StartAgain sets Folders() up anew. It ends
    // in a slash, so file names are simply appended.
    installDir = Folders().installDir;
  }
  void TearDown() override {
    // The window's handler writes to this fixture, so the window goes before the fixture does.
    Bus().DestroyWindow(window);
    InstallActionList().Clear();
    UninstallList().clear();
  }

  // The wizard's run: asynchronous, the main loop turning until 0x0591.
  void RunAsWizard(bool uninstall, TRecordingPage& page) {
    // Makes received.front() the result of this run and not of an earlier one.
    received.clear();
    bool flag = false;
    // True here means that the thread was started, not that the installation succeeded; a failed
    // run passes this line too and shows in the message's wParam.
    ASSERT_TRUE(RunInstallThread(uninstall, &page, window, flag, nullptr, false, false));
    // The handler is called from the main loop, which no one else turns in a test. Waiting without
    // ProcessPending would leave the messages undelivered until the 60 seconds are over.
    ASSERT_TRUE(Eventually(
        [&] {
          MainLoop().ProcessPending();
          return !received.empty() && received.back().msg == WM_SETUP_CHANGEPAGE;
        },
        std::chrono::seconds(60)));
  }
  // What the next run finds of this one (InitPaths at the next start).
  void StartAgain() {
    // A run deletes its working folder at its end, so the paths have to be set up again before the
    // next one, and this is also where the installed product is found as the previous one.
    ASSERT_TRUE(InitPaths(TPathsMode::Own));
    BuildInstallScript();
  }

  WindowHandle window = 0;
  std::vector<TReceived> received;
  std::string installDir;
};

// Follows one complete run from four sides: messages, progress positions, detail lines, and the
// files and keys left behind.
TEST_F(InstallThreadsTest, AFirstInstallationRunsEveryActionInOrderAndReportsItsEnd) {
  TRecordingPage page;
  page.max = InstallActionList().Count();
  // Taken before the run, to check afterwards that this very folder is gone.
  const std::string work = GetTempInstDir();
  RunAsWizard(false, page);
  // Sent first, with OK and "restart needed" (modules were registered); then posted.
  EXPECT_EQ(received,
            (std::vector<TReceived>{{WM_SETUP_SETRESULT, 1, 0}, {WM_SETUP_CHANGEPAGE, 1, 0}}));
  std::vector<int> positions;
  // One position per action, counted from 1, and then the maximum once more: 77 actions give 1, 2
  // and so on to 77, and 77 again.
  for (int i = 1; i <= InstallActionList().Count(); ++i) positions.push_back(i);
  positions.push_back(page.max);  // the bar at its end
  EXPECT_EQ(page.positions, positions);
  // The lines in the order of the actions.
  const std::vector<std::string> order = {"Creating directory: Vexil - OK",
                                          "Copying file: regsvr32 - OK",
                                          "Copying file: Vexil - OK",
                                          "Copying file: Osmira.so - OK",
                                          "Register dll: Osmira.so - OK",
                                          "Copying file: Brell.so - OK",
                                          "Creating shortcut: libvexil-nautilus.so - OK",
                                          "Copying file: Icon/s_ok.ico - OK",
                                          "Creating shortcut: Vexil - OK",
                                          "Writing to registry: Install_Dir - OK",
                                          "Writing to registry: NoRepair - OK"};
  auto at = page.lines.begin();
  for (const std::string& line : order) {
    // Each search begins where the last one stopped, so other lines may stand between but the
    // order must hold. Once a line is missing the iterator stays at the end and the following ones
    // fail too.
    at = std::find(at, page.lines.end(), line);
    EXPECT_NE(at, page.lines.end()) << line;
  }
  // Actions whose file the payload does not bring, such as the guide, must not show up as failures
  // either.
  EXPECT_EQ(
      std::count_if(page.lines.begin(), page.lines.end(),
                    [](const std::string& l) { return l.find("failed") != std::string::npos; }),
      0);
  // What the installation laid down; the working folder is gone.
  for (const char* file : {"Vexil", "regsvr32", "Osmira.so", "Tovik.so", "Brell.so",
                           "libvexil-nautilus.so", "Icon/s_ok.ico"}) {
    EXPECT_TRUE(fs::is_regular_file(installDir + file)) << file;
  }
  EXPECT_TRUE(fs::is_symlink(Folders().fileManagerExt + "libvexil-nautilus.so"));
  EXPECT_TRUE(fs::exists(Folders().icons + "scalable/emblems/emblem-vexil-ok.svg"));
  EXPECT_TRUE(fs::exists(Folders().smProgramsAll + "Vexil/Vexil.desktop"));
  // No entry for the guide that the payload does not bring.
  EXPECT_FALSE(fs::exists(Folders().smProgramsAll + "Vexil/Getting Started with Vexil.desktop"));
  EXPECT_FALSE(fs::exists(work));
  // The value is stored without the trailing slash that installDir has, which is what the "-/"
  // flag of the script's row asks for.
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir"),
            installDir.substr(0, installDir.size() - 1));
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, kEntryKey, "UninstallString"),
            installDir + "Uninstall");
  // Polled, so that the check does not depend on the keys being visible the moment the run reports
  // its end.
  EXPECT_TRUE(Eventually([] {
    Registry classes(RegRoot::ClassesRoot);
    return classes.KeyExists(kOsmiraClass) && classes.KeyExists(kTovikClass);
  }));
}

// A chain in which each stage needs the state the last one left: install, walk alone, update
// without modules, update with equal modules, update with a changed one. The stages cannot be
// reordered or dropped singly.
TEST_F(InstallThreadsTest, AnUpdateWalksTheOldInstallationFirstAndRestartsOnlyForChangedModules) {
  TRecordingPage page;
  RunAsWizard(false, page);
  const std::string guid = RegReadString(kHkeyLocalMachine, "Software\\Vexil", "guid");
  const std::string entry = Folders().smProgramsAll + "Vexil/Vexil.desktop";
  // Overwritten by hand, so that a later run which rewrote or removed the menu entry would show.
  vexil::test::WriteFile(fs::path(entry).parent_path(), "Vexil.desktop", "the user's own entry");
  RegWriteString(kHkeyLocalMachine, kEntryKey, "DisplayName", "an old name");
  // Without this wait the check after the walk could pass just because the module had not been
  // registered yet.
  ASSERT_TRUE(Eventually([] { return Registry(RegRoot::ClassesRoot).KeyExists(kOsmiraClass); }));

  // The update walk alone: modules unregistered and gone, their digests kept,
  // the no-update entries (menu, languages) left.
  StartAgain();
  EXPECT_EQ(Folders().prevInstallDir, installDir);
  // Must be taken before the walk, which deletes the file.
  const std::string osmiraDigest = GetFileMD5Hex(installDir + "Osmira.so");
  std::vector<std::string> verList;
  // Starts as true, so the false read afterwards can only have come from the run.
  bool flag = true;
  // The arguments ask for an uninstall walk without page or window, collecting digests in verList,
  // as part of an update, and synchronously.
  EXPECT_TRUE(RunInstallThread(true, nullptr, 0, flag, &verList, true, true));
  EXPECT_FALSE(flag);  // the walk never clears a restart
  // An entry is the file name in lower case, a star and the MD5 digest in hex, so Osmira.so is
  // looked up as "osmira.so*" and its digest.
  EXPECT_NE(std::find(verList.begin(), verList.end(), "osmira.so*" + osmiraDigest), verList.end());
  EXPECT_FALSE(fs::exists(installDir + "Osmira.so"));
  EXPECT_FALSE(fs::exists(installDir + "Vexil"));
  EXPECT_FALSE(Registry(RegRoot::ClassesRoot).KeyExists(kOsmiraClass));
  EXPECT_EQ(Sandbox::ReadFile(entry), "the user's own entry");
  EXPECT_EQ(UninstallList()[6], "16$FAVORITES$Vexil.lnk");  // not rewritten in an update
  EXPECT_TRUE(RegKeyExists(kHkeyLocalMachine, "Software\\Vexil"));

  // An update that finds no module to compare with asks for a restart; one
  // that finds the same modules does not. The menu entry stays, the product
  // key keeps its values, the uninstall entry is new.
  StartAgain();
  RunAsWizard(false, page);
  // In lParam the lowest bit is 1 when no restart is needed, and bit 16 marks an update. A restart
  // after an update is thus 0 + 65536, and none is 1 + 65536 = 65537; wParam 1 means success.
  EXPECT_EQ(received.front(), (TReceived{WM_SETUP_SETRESULT, 1, 0 | (1 << 16)}));
  RegWriteString(kHkeyLocalMachine, kEntryKey, "DisplayName", "an old name");
  StartAgain();
  RunAsWizard(false, page);
  EXPECT_EQ(received.front(), (TReceived{WM_SETUP_SETRESULT, 1, 1 | (1 << 16)}));
  EXPECT_EQ(Sandbox::ReadFile(entry), "the user's own entry");
  // Each build of the script makes a new guid, so the old value shows that an existing one is
  // kept.
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "guid"), guid);
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "Source"), "Sync");
  // This row has the same "keep" flag as the guid, yet the new name is there: the walk removes the
  // uninstall entry's key before the actions write it.
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, kEntryKey, "DisplayName"), "Vexil");
  EXPECT_TRUE(fs::is_regular_file(installDir + "Vexil"));

  // A module whose bytes changed since: a restart.
  {
    // Appending is enough to change the digest. The block closes the stream, so the bytes are on
    // disk before the next run reads the file.
    std::ofstream grown(installDir + "Osmira.so", std::ios::app | std::ios::binary);
    grown << "changed";
  }
  StartAgain();
  RunAsWizard(false, page);
  EXPECT_EQ(received.front(), (TReceived{WM_SETUP_SETRESULT, 1, 0 | (1 << 16)}));
}

TEST_F(InstallThreadsTest, ThePayloadIsWrittenBeforeTheUpdateRemovesAnything) {
  TRecordingPage page;
  RunAsWizard(false, page);
  StartAgain();
  // A folder with something in it occupies the name the payload is written to, so the write fails.
  // It has to be made after StartAgain, which sets the temporary folder.
  fs::create_directories(Folders().temp + "Data.dat/in-the-way");  // cannot be written there
  RunAsWizard(false, page);
  // Failed, in an update, with no restart needed, as no module was touched.
  EXPECT_EQ(received.front(), (TReceived{WM_SETUP_SETRESULT, 0, 1 | (1 << 16)}));
  // The old program would be gone if the removal had run before the payload was written.
  EXPECT_TRUE(fs::is_regular_file(installDir + "Vexil"));
  EXPECT_TRUE(fs::is_regular_file(installDir + "Osmira.so"));
}

// Adds the traces of a user to a fresh installation, data files, a link out of the data folder,
// settings and a login start, and then checks one by one which of them the walk takes and which it
// leaves.
TEST_F(InstallThreadsTest, TheUninstallWalkRemovesTheProductButTheUsersKey) {
  TRecordingPage page;
  RunAsWizard(false, page);
  vexil::test::WriteFile(Folders().appData + "Vexil", "sync.db", "data");
  vexil::test::WriteFile(Folders().appData + "Vexil/logs", "log.txt", "log");
  const fs::path outside = sandbox.WriteFile("outside/keep.txt", "not the product's");
  // A sweep that followed this link would delete a file outside the product's folders.
  fs::create_symlink(outside.parent_path(), Folders().appData + "Vexil/link");
  RegWriteString(kHkeyCurrentUser, "Software\\Vexil", "Login", "someone@example.com");
  RegWriteString(kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Vexil",
                 "/opt/Vexil/Vexil");
  WriteAutostartEntry("Vexil", {installDir + "Vexil", "-startup"});
  ASSERT_TRUE(fs::exists(AutostartEntryPath("Vexil")));

  StartAgain();
  // A fresh page, so that its first line and maximum belong to the uninstall run.
  page = {};
  RunAsWizard(true, page);
  EXPECT_EQ(received,
            (std::vector<TReceived>{{WM_SETUP_SETRESULT, 1, 0}, {WM_SETUP_CHANGEPAGE, 1, 0}}));
  EXPECT_EQ(page.lines.front(), "Collecting data...");
  // Entries, files (the desktop's, the data folder's four, the menu folder's
  // two), keys.
  EXPECT_EQ(page.max, static_cast<int>(UninstallList().size()) + 7 + 2);
  EXPECT_TRUE(vexil::test::LocalTree(Folders().progFiles).empty()) << "nothing under opt/";
  EXPECT_FALSE(fs::exists(Folders().appData + "Vexil"));
  EXPECT_EQ(Sandbox::ReadFile(outside), "not the product's");  // the link went, not its target
  EXPECT_FALSE(fs::exists(Folders().smProgramsAll + "Vexil"));
  EXPECT_FALSE(fs::exists(Folders().smProgramsAll + "Uninstall Vexil.desktop"));
  EXPECT_FALSE(fs::exists(Folders().fileManagerExt + "libvexil-nautilus.so"));
  EXPECT_FALSE(fs::exists(Folders().icons + "scalable/emblems/emblem-vexil-ok.svg"));
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, "Software\\Vexil"));
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, kEntryKey));
  EXPECT_FALSE(Registry(RegRoot::ClassesRoot).KeyExists(kOsmiraClass));
  // The login start went (the value and its autostart entry), the user's key stayed.
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Software\\Vexil", "Login"), "someone@example.com");
  EXPECT_EQ(
      RegReadString(kHkeyCurrentUser, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Vexil"),
      "");
  EXPECT_FALSE(fs::exists(AutostartEntryPath("Vexil")));
  // The whole-key entries said they removed nothing; codes 16 to 20 were rewritten.
  EXPECT_NE(
      std::find(page.lines.begin(), page.lines.end(), "Removing from registry: Vexil - failed"),
      page.lines.end());
  // Entry 6 is the first with code 16, after the six Approved entries. Here it has been rewritten
  // to 11, while after the update walk it was still 16.
  EXPECT_EQ(UninstallList()[6], "11$FAVORITES$Vexil.lnk");
}

// Calls ProcessUninstallList directly, with a list of one entry at a time, in both modes. Entries
// that cannot be read, with a code that is too short, not a number, out of range or too large for
// an int, must be passed over without a line or a change.
TEST_F(InstallThreadsTest, TheWalksEntriesOneByOne) {
  vexil::test::WriteFile(installDir, "notes.txt", "x");
  vexil::test::WriteFile(installDir, "Broken.so", "not a module");
  vexil::test::WriteFile(installDir + "Full", "kept.txt", "x");
  fs::copy_file(VEXIL_REGSVR32, installDir + "regsvr32");
  RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "Vexil", "a value named by a macro");
  RegWriteString(kHkeyLocalMachine, "Software\\Test", "Other", "x");
  const struct {
    const char* entry;
    std::vector<std::string> lines;  // walking outside an update
    std::vector<std::string> updateLines;
    // Set to 1 where the walk reports something left in place, as for a folder that is not empty.
    int resultFlag;
  } cases[] = {
      {"16$INSTALLDIR$notes.txt", {"Deleting file: notes.txt - OK"}, {}, 0},
      {"11$INSTALLDIR$*.nothing", {}, {}, 0},
      {"11$INSTALLDIR$missing.txt", {}, {}, 0},
      {"11*$INSTALLDIR$Broken.so",
       {"Unregister dll: Broken.so - failed", "Deleting file: Broken.so - OK"},
       {"Unregister dll: Broken.so - failed", "Deleting file: Broken.so - OK"},
       0},
      {"1310*2147483650*Software\\Vexil*$PROGNAME$",
       {"Removing from registry: Vexil - OK"},
       {"Removing from registry: Vexil - OK"},
       0},
      {"131*2147483650*Software\\Test**",
       {"Removing from registry: Test - failed"},
       {"Removing from registry: Test - failed"},
       0},
      {"131*2147483650*Software\\Missing**", {}, {}, 0},
      {"14$INSTALLDIR$Full",
       {"Deleting directory: Full - failed"},
       {"Deleting directory: Full - failed"},
       1},
      {"1", {}, {}, 0},
      {"ab$INSTALLDIR$notes.txt", {}, {}, 0},
      {"10$INSTALLDIR$regsvr32", {}, {}, 0},
      {"21$INSTALLDIR$regsvr32", {}, {}, 0},
      {"11/*", {}, {}, 0},
      {"11/no/such/folder/*", {}, {}, 0},
      {"13-5*2147483650*Software\\Test*Other", {}, {}, 0},
      {"1399999999999*2147483650*Software\\Test*Other", {}, {}, 0},
      {"13x*2147483650*Software\\Test*Other", {}, {}, 0},
  };
  for (bool update : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.entry) + (update ? " (update)" : ""));
      // Put back before each case, since the cases before may have deleted them. The folder Full
      // and the key Software\Test need no renewal, as the walk fails to remove them.
      vexil::test::WriteFile(installDir, "notes.txt", "x");
      vexil::test::WriteFile(installDir, "Broken.so", "not a module");
      RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "Vexil", "x");
      UninstallList() = {c.entry};
      TRecordingPage page;
      TUninstallThread walk(&page, {}, {}, 0, nullptr, false, update);
      // The walk changes the list it is given, so the case table keeps its own text.
      std::vector<std::string> list = {c.entry};
      const int inUse = walk.ProcessUninstallList(list, false);
      EXPECT_EQ(page.lines, update ? c.updateLines : c.lines);
      EXPECT_EQ(inUse > 0 ? 1 : 0, c.resultFlag);
      // True when the entry begins with "16". Outside an update its code becomes 11 and the file
      // is deleted; in an update it stays as it was.
      if (std::string(c.entry).rfind("16", 0) == 0) {
        EXPECT_EQ(list.front().substr(0, 2), update ? "16" : "11");
      }
    }
  }
  EXPECT_TRUE(fs::exists("/proc/self"));  // "/" was never swept
}

// The run must still send both messages with nothing to do, or the wizard would wait for its end
// without limit.
TEST_F(InstallThreadsTest, AnEmptyUninstallListStillReportsAndEnds) {
  UninstallList().clear();
  TRecordingPage page;
  RunAsWizard(true, page);
  EXPECT_EQ(page.lines, std::vector<std::string>{"Collecting data..."});
  EXPECT_EQ(received,
            (std::vector<TReceived>{{WM_SETUP_SETRESULT, 1, 0}, {WM_SETUP_CHANGEPAGE, 1, 0}}));
}

TEST_F(InstallThreadsTest, ASynchronousRunGivesItsResultsAndEndsWhateverHappens) {
  // Nothing registered: no restart; a failed action: not OK; a body that
  // raises: not OK, and the wait still ends.
  struct Raising : TCommonAction {
    Raising() : TCommonAction(14) {}
    bool Execute() override { throw std::runtime_error("broken"); }
    void Rollback() override {}
  };
  // The full script from SetUp would register modules and so ask for a restart; these two actions
  // register none.
  InstallActionList().Clear();
  AddCreateDirAction("$INSTALLDIR$", true);
  AddCopyFileAction("$INSTALLDIR$", "Vexil", "Sync", false, TWinBit::wbAll, 0, true);
  bool noRestart = false;
  EXPECT_TRUE(RunInstallThread(false, nullptr, 0, noRestart, nullptr, false, true));
  EXPECT_TRUE(noRestart);

  // InitPaths alone and not StartAgain, which would build the full script in place of the short
  // list.
  ASSERT_TRUE(InitPaths(TPathsMode::Own));
  // The name leads out of the installation folder, and the copy has to fail for it.
  AddCopyFileAction("$INSTALLDIR$", "../outside", "Sync", false, TWinBit::wbAll, 0, true);
  EXPECT_FALSE(RunInstallThread(false, nullptr, 0, noRestart, nullptr, false, true));

  ASSERT_TRUE(InitPaths(TPathsMode::Own));
  InstallActionList().Add(std::make_unique<Raising>());
  EXPECT_FALSE(RunInstallThread(false, nullptr, 0, noRestart, nullptr, false, true));
}

}  // namespace
}  // namespace vexil::setup::test
