/*
 * Checks how the setup turns parameter text into arguments, starts other programs, calls the
 * registrar, writes desktop entries and refreshes the desktop's caches. Small shell scripts stand
 * in for the started programs and write their arguments to a file in the sandbox, which the test
 * then reads back. Programs may still be running when the starting call returns, so several checks
 * poll with Eventually before they read. The later tests use real tools of the desktop: the entry
 * checker, the cache files and an X display with the client on it.
 */
#include "setup/SetupPrograms.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "setup/tests/SetupTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/RunCommand.h"
#include "tests/support/XDisplayScreen.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;
using vexil::test::Eventually;
using vexil::test::Sandbox;
using namespace std::chrono_literals;

using SetupProgramsTest = SetupTest;

// Inside quotes a doubled quote stands for one literal quote, so the fourth case gives the two
// arguments say and a "b" c. A bare pair of quotes is one empty argument, while an empty string is
// no argument at all.
TEST(SplitParamsTest, BlanksSeparateAndQuotesGroup) {
  const struct {
    const char* params;
    std::vector<std::string> args;
  } cases[] = {
      {"-install -runOnStartup", {"-install", "-runOnStartup"}},
      {"  -lng  de ", {"-lng", "de"}},
      {"\"/opt/My Folder/x\" -a", {"/opt/My Folder/x", "-a"}},
      {"say \"a \"\"b\"\" c\"", {"say", "a \"b\" c"}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitParams(c.params), c.args) << c.params;
  }
}

TEST_F(SetupProgramsTest, ProgramsRunWithArgumentVectorsNeverThroughAShell) {
  EXPECT_TRUE(RunAndWait({"true"}));
  EXPECT_FALSE(RunAndWait({"false"}));
  EXPECT_FALSE(RunAndWait({(sandbox.Root() / "no-such-program").string()}));
  // Nothing waits for a detached program, yet a program that cannot be started must still be
  // reported to the caller. An empty vector names no program and fails as well.
  EXPECT_FALSE(StartDetached({(sandbox.Root() / "no-such-program").string()}));
  EXPECT_FALSE(StartDetached({}));

  // A parameter with shell syntax reaches the program as it stands.
  const fs::path out = sandbox.Root() / "out.txt";
  // The script ends each argument with a bar, so the record shows where one argument stops and the
  // next begins. It takes the record's path from OUT, which therefore has to be set before the
  // script is started.
  const fs::path script =
      sandbox.WriteFile("bin/echo-args", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$OUT\"\n");
  chmod(script.c_str(), 0755);
  setenv("OUT", out.c_str(), 1);
  EXPECT_TRUE(RunViaBatch(script.string(), "-update \"$(touch pwned); x\" -norestart"));
  // The script's redirection creates the file before printf fills it, so waiting for existence
  // alone could read an empty record.
  EXPECT_TRUE(Eventually([&] { return fs::exists(out) && fs::file_size(out) > 0; }));
  EXPECT_EQ(Sandbox::ReadFile(out), "-update|$(touch pwned); x|-norestart|");
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  // Without this removal the next wait would be satisfied at once by the record of the first run.
  fs::remove(out);
  EXPECT_TRUE(ShellOpen(script.string(), "-install -lng en"));
  EXPECT_TRUE(Eventually([&] { return fs::exists(out) && fs::file_size(out) > 0; }));
  EXPECT_EQ(Sandbox::ReadFile(out), "-install|-lng|en|");
  unsetenv("OUT");
}

TEST_F(SetupProgramsTest, TheRegistrarOfTheInstallationFolderRegistersAndUnregisters) {
  const fs::path out = sandbox.Root() / "regsvr32.txt";
  // The script appends, so one file holds both calls in their order: first /s and the path, then
  // /s, /u and the path. The blank in the library's name shows that the path stays one argument.
  const fs::path registrar = sandbox.WriteFile(
      "root/opt/Vexil/regsvr32", "#!/bin/sh\nprintf '%s|' \"$@\" >> \"" + out.string() + "\"\n");
  chmod(registrar.c_str(), 0755);
  EXPECT_EQ(Regsvr32Program(), registrar.string());
  EXPECT_TRUE(RegisterDll("/opt/Vexil/My Osmira.so"));
  EXPECT_TRUE(Eventually([&] { return fs::exists(out); }));
  // The record is read right after this call without polling, so the test relies on the registrar
  // having finished when it returns.
  EXPECT_TRUE(UnregisterDll("/opt/Vexil/My Osmira.so", true));
  EXPECT_EQ(Sandbox::ReadFile(out), "/s|/opt/Vexil/My Osmira.so|/s|/u|/opt/Vexil/My Osmira.so|");
  fs::remove(registrar);
  // With no registrar in the installation folder the bare name is the fallback.
  EXPECT_EQ(Regsvr32Program(), "regsvr32");
}

TEST_F(SetupProgramsTest, AShortcutIsADesktopEntryWithAQuotedExecLine) {
  const fs::path link = sandbox.Dir("menu/Vexil") / "Vexil.lnk";
  const fs::path program = sandbox.WriteFile("My Vexil/Vexil", "#!/bin/sh\n");
  chmod(program.c_str(), 0755);
  const std::string folder = program.parent_path().string() + "/";
  // The caller passes a .lnk path, but the file written is the .desktop entry beside it;
  // ShortcutFilePath gives the same mapping.
  ASSERT_TRUE(CreateShortcutFile(link.string(), program.string(), "-startup \"a $b\" 100%", folder,
                                 "Sync \"your\" files", "vexil", 0, 1));
  EXPECT_FALSE(fs::exists(link));
  const fs::path entry = link.parent_path() / "Vexil.desktop";
  ASSERT_EQ(ShortcutFilePath(link.string()), entry.string());
  // The Exec line needs two layers of escaping. A dollar sign inside quotes takes a backslash, and
  // that backslash is doubled because the value is itself an escaped string, so $b is stored with
  // two backslashes before it. A percent sign would begin a field code, so 100% becomes 100%%. The
  // comment line keeps its quotes as they are.
  EXPECT_EQ(Sandbox::ReadFile(entry),
            "[Desktop Entry]\nVersion=1.0\nType=Application\nName=Vexil\n"
            "Comment=Sync \"your\" files\n"
            "Exec=\"" +
                program.string() +
                "\" -startup \"a \\\\$b\" 100%%\n"
                "Path=" +
                folder + "\nIcon=vexil\nCategories=Network;FileTransfer;\nStartupWMClass=Vexil\n");
  struct stat info {};
  ASSERT_EQ(stat(entry.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  // A line break would end the Exec line: refused, the old entry kept.
  EXPECT_FALSE(
      CreateShortcutFile(link.string(), "/opt/Vexil/Vexil\nExec=/bin/evil", "", "", "", "", 0, 1));
  EXPECT_FALSE(CreateShortcutFile(link.string(), "/opt/Vexil/Vexil", "-a\n-b", "", "", "", 0, 1));
  EXPECT_NE(Sandbox::ReadFile(entry).find(program.string()), std::string::npos);
  // A missing folder is not created for the entry; the call fails.
  EXPECT_FALSE(CreateShortcutFile((sandbox.Root() / "no/folder/x.lnk").string(), "/bin/true", "",
                                  "", "", "", 0, 1));
}

// The desktop's own checker finds nothing to say of any kind of entry the
// setup writes, and every Exec line starts a program that is there.
TEST_F(SetupProgramsTest, EveryKindOfEntryPassesTheDesktopsChecker) {
  const fs::path program = sandbox.WriteFile("opt/My Vexil/Uninstall", "#!/bin/sh\n");
  chmod(program.c_str(), 0755);
  // The blank and the percent sign in this name put the escaping to the test for a document's path
  // too, not just for arguments.
  const fs::path document = sandbox.WriteFile("opt/My Vexil/Guide 100%.pdf", "%PDF-1.4\n");
  const struct {
    const char* name;
    std::string target;
    const char* arguments;
    std::string firstWord;  // of the Exec line
  } cases[] = {
      {"a program", program.string(), "", "\"" + program.string() + "\""},
      {"with arguments", program.string(), "-install \"a $b\" 100% 'q'", "\""},
      {"a document", document.string(), "", "xdg-open"},
  };
  for (const auto& c : cases) {
    const fs::path link = sandbox.Dir("applications/Vexil") / (std::string(c.name) + ".lnk");
    ASSERT_TRUE(CreateShortcutFile(link.string(), c.target, c.arguments,
                                   program.parent_path().string(), "", "vexil", 0, 1))
        << c.name;
    const std::string entry = ShortcutFilePath(link.string());
    // The checker can print warnings and still exit with success, so its output has to be empty as
    // well.
    const auto [valid, said] = vexil::test::RunCommand("desktop-file-validate '" + entry + "'");
    EXPECT_TRUE(valid && said.empty()) << c.name << ":\n" << said << Sandbox::ReadFile(entry);
    const std::string text = Sandbox::ReadFile(entry);
    const std::size_t exec = text.find("\nExec=");
    ASSERT_NE(exec, std::string::npos) << c.name;
    // The 6 skips the line break and "Exec=". Just as many characters as firstWord has are
    // compared, so the case with arguments merely checks that the line opens with a quote.
    EXPECT_EQ(text.substr(exec + 6, c.firstWord.size()), c.firstWord) << c.name;
    // A document is opened by some other program, whose windows this entry cannot name, so its
    // entry carries no window class.
    EXPECT_EQ(text.find("StartupWMClass=") != std::string::npos, c.target == program.string())
        << c.name;
  }
}
// The desktop's caches follow the entries and icons where the desktop keeps
// them, and none is made where there was none: it would outlive the product.
TEST_F(SetupProgramsTest, TheDesktopsCachesAreRefreshedOnlyWhereTheyAreKept) {
  const fs::path entries = Folders().smProgramsAll;
  const fs::path theme = Folders().icons;
  // WriteFile is given paths below the sandbox's root, hence fs::relative. The MimeType line gives
  // the entry something that must show up in mimeinfo.cache.
  sandbox.WriteFile(fs::relative(entries / "Vexil/Vexil.desktop", sandbox.Root()),
                    "[Desktop Entry]\nType=Application\nName=Vexil\nExec=true\n"
                    "MimeType=application/x-vexil-test;\n");
  sandbox.WriteFile(fs::relative(theme / "16x16/apps/vexil.png", sandbox.Root()), "png");
  RefreshDesktopCaches();
  EXPECT_FALSE(fs::exists(entries / "mimeinfo.cache"));
  EXPECT_FALSE(fs::exists(theme / "icon-theme.cache"));

  // The mere presence of these files marks the folders as ones where caches are kept. Their
  // content is no valid cache, so the checks below can pass only if both were rebuilt.
  std::ofstream(entries / "mimeinfo.cache") << "stale";
  std::ofstream(theme / "icon-theme.cache") << "stale";
  RefreshDesktopCaches();
  EXPECT_NE(Sandbox::ReadFile(entries / "mimeinfo.cache").find("application/x-vexil-test="),
            std::string::npos);
  const std::string icons = Sandbox::ReadFile(theme / "icon-theme.cache");
  EXPECT_NE(icons, "stale");
  EXPECT_NE(icons.find("vexil"), std::string::npos);

  // After a removal the caches forget the product.
  fs::remove_all(entries / "Vexil");
  fs::remove_all(theme / "16x16");
  RefreshDesktopCaches();
  EXPECT_EQ(Sandbox::ReadFile(entries / "mimeinfo.cache").find("application/x-vexil-test"),
            std::string::npos);
  EXPECT_EQ(Sandbox::ReadFile(theme / "icon-theme.cache").find("vexil"), std::string::npos);
}

// The entry goes from mode 0644 to 0755, as the execute bit is part of what makes a desktop
// willing to start it.
TEST_F(SetupProgramsTest, ADesktopEntryOnTheDesktopIsMadeOneItStarts) {
  const fs::path entry = sandbox.WriteFile("home/Desktop/Vexil.desktop", "[Desktop Entry]\n");
  chmod(entry.c_str(), 0644);
  EXPECT_TRUE(TrustDesktopEntry(entry.string()));
  struct stat info {};
  ASSERT_EQ(stat(entry.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_FALSE(TrustDesktopEntry((sandbox.Root() / "home/Desktop/none.desktop").string()));
  // The link points at the entry accepted above, so the refusal can come only from its being a
  // link.
  fs::create_symlink(entry, sandbox.Root() / "home/Desktop/link.desktop");
  EXPECT_FALSE(TrustDesktopEntry((sandbox.Root() / "home/Desktop/link.desktop").string()))
      << "a link is no entry of ours";
}

// The classes of the top windows on X display `display` (WM_CLASS's second
// part), as the desktop matches a window to its entry.
std::set<std::string> WindowClassesOn(const std::string& display) {
  std::set<std::string> classes;
  // If the command fails or no window is up yet, no line matches and the set stays empty, which
  // the caller takes as a reason to poll again.
  std::istringstream lines(
      vexil::test::RunCommand("xwininfo -display " + display + " -root -children").output);
  for (std::string line; std::getline(lines, line);) {
    // A window's line holds its name and then both parts of WM_CLASS, as in : ("a" "Bc"). Counted
    // from the colon, the separator between the parts is at 5, the class starts at 5 + 3 = 8 and
    // its closing quote is at 10, so 10 - 5 - 3 = 2 characters are taken: Bc. Lines without this
    // pattern are skipped.
    const std::size_t open = line.find(": (\"");
    if (open == std::string::npos) continue;
    const std::size_t second = line.find("\" \"", open);
    const std::size_t end = second == std::string::npos ? second : line.find('"', second + 3);
    if (end != std::string::npos) classes.insert(line.substr(second + 3, end - second - 3));
  }
  return classes;
}

// The client's entry names the class the desktop sees on the client's
// windows, so that the desktop shows them as the entry's program.
TEST_F(SetupProgramsTest, TheClientsEntryNamesTheClassOfItsWindows) {
  const fs::path link = sandbox.Dir("applications/Vexil") / "Vexil.lnk";
  ASSERT_TRUE(CreateShortcutFile(link.string(), VEXIL_PROGRAM, "",
                                 fs::path(VEXIL_PROGRAM).parent_path().string(), "", "vexil", 0,
                                 1));
  const std::string text = Sandbox::ReadFile(ShortcutFilePath(link.string()));
  const std::size_t key = text.find("\nStartupWMClass=");
  ASSERT_NE(key, std::string::npos) << text;
  // The 16 is the length of the line break plus "StartupWMClass=". The search for the end starts
  // at key + 1, since at key it would find the line break that begins the match.
  const std::string wmClass = text.substr(key + 16, text.find('\n', key + 1) - key - 16);

  vexil::test::XDisplayScreen display(sandbox.Dir("display"), 800, 600);
  ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
  // Forcing the xcb platform puts the client's windows on this X display whatever session the test
  // runs in. The client is declared after the display and so is destroyed before it.
  vexil::test::ChildProcess client(VEXIL_PROGRAM, {},
                                   {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.Display()});
  std::set<std::string> classes;
  // The lambda stores each reading in classes, so the set compared below is the one that ended the
  // wait.
  EXPECT_TRUE(
      Eventually([&] { return !(classes = WindowClassesOn(display.Display())).empty(); }, 60s))
      << "no window of the client";
  // Comparing whole sets means that one top window with a different class fails the test, even if
  // another has the right one.
  EXPECT_EQ(classes, std::set<std::string>{wmClass});
}

}  // namespace
}  // namespace vexil::setup::test
