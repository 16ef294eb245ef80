/*
 * Drives the registry wrapper and then reads the raw keys and values through Registry, so both the
 * answers and the stored layout are pinned down. Values of the current user cover folder paths,
 * recent logins, flags and the MD5 check id; machine values cover the installation and the media
 * search. The fixture's login picks the key that per-user flags go to. Tests about failures read
 * the log last, because reading it stops the log.
 */
#include "foundation/AppRegistry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "foundation/tests/ControllerTestSupport.h"
#include "platform/Autostart.h"
#include "platform/Registry.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

// The wrapper gets its login through a callback instead of a fixed string, so a test that assigns
// `login` moves the same `reg` to another account's key.
class AppRegistryTest : public test::ControllerTest {
 protected:
  Registry User() { return Registry(RegRoot::CurrentUser); }
  std::string login = "Ann@Example.test";
  TAppRegistry reg{[this] { return login; }};
};

const std::string kUser = "SOFTWARE\\Vexil";
const std::string kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Each folder id is the name of a value under FolderPath; 9000000000 shows that ids beyond 32 bits
// survive. Id 0 asks for the first path listed: that of 17, then that of 5 once 17 has been given
// an empty path.
TEST_F(AppRegistryTest, SyncFolderPathsByIdAreClearedAtStart) {
  EXPECT_EQ(reg.GetSyncFolderPath(0), "");
  reg.SetSyncFolderPath("/home/ann/Vexil", 17);
  reg.SetSyncFolderPath("/home/ann/Work", 5);
  reg.SetSyncFolderPath("/home/ann/Big", 9000000000);
  EXPECT_EQ(User().ReadString(kUser + "\\FolderPath", "9000000000"), "/home/ann/Big");
  EXPECT_EQ(reg.GetSyncFolderPath(0), "/home/ann/Vexil");  // the one listed first
  EXPECT_EQ(reg.GetSyncFolderPath(5), "/home/ann/Work");
  EXPECT_EQ(reg.GetSyncFolderPath(6), "");
  reg.SetSyncFolderPath("", 17);
  EXPECT_EQ(reg.GetSyncFolderPath(17), "");
  EXPECT_EQ(reg.GetSyncFolderPath(0), "/home/ann/Work");
  reg.ClearSyncFolderPath();
  EXPECT_FALSE(User().KeyExists(kUser + "\\FolderPath"));
  EXPECT_EQ(reg.GetSyncFolderPath(5), "");
}

// Logins are stored as Value0, Value1 and so on, and compared without regard to case. "ANN" and
// "Bob" therefore add nothing, the empty login is ignored, and "dan" becomes Value3.
TEST_F(AppRegistryTest, RecentLoginsGrowAtTheEndOnceEachAndStopAtAGap) {
  EXPECT_FALSE(reg.GetLoginRecent());
  reg.AddLoginRecent("");
  for (const char* value : {"ann", "bob", "cid", "ANN", "Bob"}) reg.AddLoginRecent(value);
  EXPECT_EQ(reg.GetLoginRecent(), (std::vector<std::string>{"ann", "bob", "cid"}));
  reg.AddLoginRecent("dan");
  EXPECT_EQ(User().ReadString(kUser + "\\Recent", "Value3"), "dan");

  // Reading counts up from Value0 and ends at the first missing or empty value. Without Value1
  // only "ann" is found, though Value2 and Value3 still exist; an empty Value0 leaves no list at
  // all.
  User().DeleteValue(kUser + "\\Recent", "Value1");
  EXPECT_EQ(reg.GetLoginRecent(), (std::vector<std::string>{"ann"}));
  User().WriteString(kUser + "\\Recent", "Value0", "");
  EXPECT_FALSE(reg.GetLoginRecent());
}

TEST_F(AppRegistryTest, FlagsAreDwordsGlobalOrUnderTheLoginKey) {
  const std::string loginKey = "263cdd368b038290159d5ca3832e53c6";  // MD5 of the login
  EXPECT_EQ(TAppRegistry::LoginKey(login), loginKey);
  EXPECT_FALSE(reg.GetBoolFlag("1D61855D-DA22-41A2-BB3D-AC5851E5C64D", ""));
  // An empty last argument puts the flag directly under the program's key, where it is shared by
  // all logins. The lookup two lines down uses lower case, since value names ignore case.
  reg.SetBoolFlag("1D61855D-DA22-41A2-BB3D-AC5851E5C64D", true, "");
  EXPECT_EQ(User().ReadDword(kUser, "1D61855D-DA22-41A2-BB3D-AC5851E5C64D"), 1u);
  EXPECT_TRUE(reg.GetBoolFlag("1d61855d-da22-41a2-bb3d-ac5851e5c64d", ""));

  reg.SetUserFlag("FirstScreenshotMsgView", true);
  reg.SetExitDlgFlag(true);
  EXPECT_EQ(User().ReadDword(kUser + "\\" + loginKey, "FirstScreenshotMsgView"), 1u);
  EXPECT_TRUE(reg.GetUserFlag("FirstScreenshotMsgView"));
  EXPECT_TRUE(reg.GetExitDlgFlag());
  // The same name under the login key must not show through as a global flag.
  EXPECT_FALSE(reg.GetBoolFlag("FirstScreenshotMsgView", ""));
  reg.SetExitDlgFlag(false);
  EXPECT_EQ(User().ReadDword(kUser + "\\" + loginKey, "ExitDlg"), 0u);

  login = "bob";
  EXPECT_FALSE(reg.GetUserFlag("FirstScreenshotMsgView"));
  login = "Ann@Example.test";
  // Only the key of the current login goes, so the login is set back first; the global flag
  // outlives it.
  reg.DeleteUserKey();
  EXPECT_FALSE(User().KeyExists(kUser + "\\" + loginKey));
  EXPECT_TRUE(reg.GetBoolFlag("1D61855D-DA22-41A2-BB3D-AC5851E5C64D", ""));
}

TEST_F(AppRegistryTest, EmptyFlagNamesAndWrongTypesAreLoggedAndGiveTheDefault) {
  EXPECT_FALSE(reg.GetBoolFlag("", ""));
  reg.SetBoolFlag("", true, "");
  // A string where a DWORD is expected counts as a failure, not as a value to convert: "1" still
  // reads as false.
  User().WriteString(kUser, "Typed", "1");
  EXPECT_FALSE(reg.GetBoolFlag("Typed", ""));
  User().WriteDword(kUser + "\\Recent", "Value0", 1);
  EXPECT_FALSE(reg.GetLoginRecent());
  User().WriteDword(kUser + "\\FolderPath", "3", 1);
  EXPECT_EQ(reg.GetSyncFolderPath(3), "");
  const auto lines = LoggedLines();
  // Both flag methods log the same text, so a line has to match the method name as well to be
  // counted for the right one.
  const auto logged = [&](const std::string& method, const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(method) != std::string::npos && line.find(text) != std::string::npos;
    });
  };
  EXPECT_EQ(logged("TAppRegistry.GetBoolFlag", "Flag can't be empty"), 1);
  EXPECT_EQ(logged("TAppRegistry.SetBoolFlag", "Flag can't be empty"), 1);
  EXPECT_EQ(CountContaining(lines, "Invalid data type for 'Typed'"), 1);
  EXPECT_EQ(CountContaining(lines, "TAppRegistry.GetLoginRecent"), 1);
  EXPECT_EQ(CountContaining(lines, "TAppRegistry.GetSyncFolderPath"), 1);
}

TEST_F(AppRegistryTest, MD5CheckIdIsA64BitDecimalAndWrongTypesRaise) {
  EXPECT_EQ(reg.GetMD5CheckId(), 0);
  // 9007199254740993 is 2^53 + 1, which a double can't hold; it comes back exact only if the id
  // never passes through floating point.
  for (const std::int64_t id :
       {std::int64_t{-1}, std::int64_t{42}, std::int64_t{9007199254740993}}) {
    reg.SetMD5CheckId(id);
    EXPECT_EQ(reg.GetMD5CheckId(), id);
  }
  EXPECT_EQ(User().ReadString("Software\\Vexil\\CheckMD5ID", "CheckMD5ID"), "9007199254740993");
  User().WriteString("Software\\Vexil\\CheckMD5ID", "CheckMD5ID", "12x");
  EXPECT_EQ(reg.GetMD5CheckId(), 0);
  // Twenty nines exceed the 64-bit range and read as 0, just like text that isn't wholly a number.
  User().WriteString("Software\\Vexil\\CheckMD5ID", "CheckMD5ID", "99999999999999999999");
  EXPECT_EQ(reg.GetMD5CheckId(), 0);
  // A value of another registry type raises here, unlike in the flag, login and folder path
  // getters, which log it and give their default.
  User().WriteQword("Software\\Vexil\\CheckMD5ID", "CheckMD5ID", 5);
  EXPECT_THROW(reg.GetMD5CheckId(), ERegistryException);
}

// Switching autorun on writes two places that have to agree: the Run value with the path in
// quotes, and the desktop's autostart entry with the same command. Switching it off removes both.
TEST_F(AppRegistryTest, AutorunWritesTheRunValueAndTheAutostartEntry) {
  const std::string command = "\"" + ExecutablePath() + "\" -startup";
  EXPECT_EQ(TAppRegistry::AutorunCommand(), command);
  reg.SetAutorun(true);
  EXPECT_EQ(User().ReadString(kRun, "Vexil"), command);
  const std::string entry = test::Sandbox::ReadFile(AutostartEntryPath("Vexil"));
  EXPECT_NE(entry.find("Exec=" + ExecutablePath() + " -startup\n"), std::string::npos) << entry;
  reg.SetAutorun(false);
  EXPECT_FALSE(User().ValueExists(kRun, "Vexil"));
  EXPECT_FALSE(fs::exists(AutostartEntryPath("Vexil")));
}

TEST_F(AppRegistryTest, MachineWideAutorunIsRepairedOnlyWhereItMayBeWritten) {
  Registry machine(RegRoot::LocalMachine);
  EXPECT_FALSE(reg.GetAutorun());  // no Run key
  machine.WriteString(kRun, "Vexil", "");
  EXPECT_FALSE(reg.GetAutorun());
  // A command with an outdated path still counts as autorun, and asking is enough to have it
  // rewritten to the current executable.
  machine.WriteString(kRun, "Vexil", "\"/old/place/Vexil\" -startup");
  EXPECT_TRUE(reg.GetAutorun());
  EXPECT_EQ(machine.ReadString(kRun, "Vexil"), TAppRegistry::AutorunCommand());

  machine.WriteString(kRun, "Vexil", "\"/old/place/Vexil\" -startup");
  // A plain file stands where the hive's parent folder would be, so nothing below it can be opened
  // or created, even by root, whom permission bits would not stop.
  sandbox.WriteFile("blocker", "");
  const auto machineDir = std::getenv("VEXIL_MACHINE_DIR");
  // The value is copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = machineDir ? machineDir : "";
  setenv("VEXIL_MACHINE_DIR", (sandbox.Root() / "blocker" / "m").c_str(), 1);
  EXPECT_FALSE(reg.GetAutorun());  // a plain user's view of the machine hive
  setenv("VEXIL_MACHINE_DIR", saved.c_str(), 1);
  EXPECT_EQ(machine.ReadString(kRun, "Vexil"), "\"/old/place/Vexil\" -startup");
}

TEST_F(AppRegistryTest, InstallValuesAndMediaSearchWithItsFallback) {
  EXPECT_EQ(reg.GetInstalledBuild(), "");
  EXPECT_FALSE(reg.GetMultiLanguage());
  EXPECT_FALSE(reg.GetMediaSearch());
  reg.SetLanguage("de");  // no machine key yet: nothing is made
  Registry machine(RegRoot::LocalMachine);
  EXPECT_FALSE(machine.KeyExists("Software\\Vexil"));

  struct Case {
    const char* text;
    bool multiLanguage;
  };
  // "TRUE" shows that case is ignored and "7" that a nonzero number counts as true; text that is
  // neither a truth word nor a number, such as "yes", reads as false.
  for (const Case c : {Case{"TRUE", true}, Case{"false", false}, Case{"0", false}, Case{"7", true},
                       Case{"yes", false}, Case{"", false}}) {
    machine.WriteString("Software\\Vexil", "MultiLanguage", c.text);
    machine.WriteString("Software\\Vexil", "SourceInStat", c.text);
    EXPECT_EQ(reg.GetMultiLanguage(), c.multiLanguage) << c.text;
    EXPECT_EQ(reg.GetSourceInStat(), c.multiLanguage) << c.text;
  }
  machine.WriteString("Software\\Vexil", "Build", "4.0.12.0");
  machine.WriteString("Software\\Vexil", "Source", "web");
  EXPECT_EQ(reg.GetInstalledBuild(), "4.0.12.0");
  EXPECT_EQ(reg.GetInstallSource(), "web");
  reg.SetLanguage("de");
  EXPECT_EQ(machine.ReadString("Software\\Vexil", "Install_Lang_Key"), "de");

  // Setting also changes the default kept in the object. The stored "False" wins while it can be
  // read and leaves that default alone, so the unreadable "maybe" then falls back to true.
  reg.SetMediaSearch(true);
  EXPECT_EQ(machine.ReadString("Software\\Vexil", "CheckMediaSearch"), "True");
  machine.WriteString("Software\\Vexil", "CheckMediaSearch", "False");
  EXPECT_FALSE(reg.GetMediaSearch());
  machine.WriteString("Software\\Vexil", "CheckMediaSearch", "maybe");
  EXPECT_TRUE(reg.GetMediaSearch());  // logged, the default stays

  // Without rights to the machine hive only the default changes.
  setenv("VEXIL_MACHINE_DIR", (sandbox.Root() / "blocker" / "m").c_str(), 1);
  sandbox.WriteFile("blocker", "");
  // A new object is needed because the default in `reg` is already true, while this one still
  // starts at false.
  TAppRegistry fresh([] { return std::string(); });
  EXPECT_FALSE(fresh.GetMediaSearch());
  fresh.SetMediaSearch(true);
  EXPECT_TRUE(fresh.GetMediaSearch());
  EXPECT_EQ(CountContaining(LoggedLines(), "TAppRegistry.GetMediaSearch"), 1);
}

// Two child processes write to the same two keys at the same time. Had either rewritten a key from
// a stale copy, values of the other would be missing from the counts at the end.
TEST_F(AppRegistryTest, TwoProcessesWritingAtOnceKeepEveryFolderPath) {
  constexpr int kEach = 40;
  reg.SetSyncFolderPath("/start", 1);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      TAppRegistry mine([] { return std::string("x"); });
      for (int i = 0; i < kEach; ++i) {
        mine.SetSyncFolderPath("/p" + std::to_string(c) + "/" + std::to_string(i),
                               100 * (c + 1) + i);
        mine.SetUserFlag("F" + std::to_string(c) + "-" + std::to_string(i), true);
      }
      // Ends the child without destructors or exit handlers: the fixture and the rest of the test
      // run belong to the parent.
      _exit(0);
    }
  }
  for (const pid_t child : children) {
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
  // The start path plus 40 from each child makes 81 values.
  EXPECT_EQ(User().ValueNames(kUser + "\\FolderPath").size(), 1u + 2 * kEach);
  // The last id of the second child: 100 * (1 + 1) + 39 = 239.
  EXPECT_EQ(reg.GetSyncFolderPath(239), "/p1/39");
  EXPECT_EQ(User().ValueNames(kUser + "\\" + TAppRegistry::LoginKey("x")).size(), 2u * kEach);
}

}  // namespace
}  // namespace vexil
