#include "setup/SetupPrograms.h"

#include <sys/stat.h>

#include <filesystem>

#include "setup/tests/SetupTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;
using vexil::test::Eventually;
using vexil::test::Sandbox;

using SetupProgramsTest = SetupTest;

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
  EXPECT_FALSE(StartDetached({(sandbox.Root() / "no-such-program").string()}));
  EXPECT_FALSE(StartDetached({}));

  // A parameter with shell syntax reaches the program as it stands.
  const fs::path out = sandbox.Root() / "out.txt";
  const fs::path script =
      sandbox.WriteFile("bin/echo-args", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$OUT\"\n");
  chmod(script.c_str(), 0755);
  setenv("OUT", out.c_str(), 1);
  EXPECT_TRUE(RunViaBatch(script.string(), "-update \"$(touch pwned); x\" -norestart"));
  EXPECT_TRUE(Eventually([&] { return fs::exists(out) && fs::file_size(out) > 0; }));
  EXPECT_EQ(Sandbox::ReadFile(out), "-update|$(touch pwned); x|-norestart|");
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  fs::remove(out);
  EXPECT_TRUE(ShellOpen(script.string(), "-install -lng en"));
  EXPECT_TRUE(Eventually([&] { return fs::exists(out) && fs::file_size(out) > 0; }));
  EXPECT_EQ(Sandbox::ReadFile(out), "-install|-lng|en|");
  unsetenv("OUT");
}

TEST_F(SetupProgramsTest, TheRegistrarOfTheInstallationFolderRegistersAndUnregisters) {
  const fs::path out = sandbox.Root() / "regsvr32.txt";
  const fs::path registrar = sandbox.WriteFile(
      "root/opt/Vexil/regsvr32", "#!/bin/sh\nprintf '%s|' \"$@\" >> \"" + out.string() + "\"\n");
  chmod(registrar.c_str(), 0755);
  EXPECT_EQ(Regsvr32Program(), registrar.string());
  EXPECT_TRUE(RegisterDll("/opt/Vexil/My Osmira.so"));
  EXPECT_TRUE(Eventually([&] { return fs::exists(out); }));
  EXPECT_TRUE(UnregisterDll("/opt/Vexil/My Osmira.so", true));
  EXPECT_EQ(Sandbox::ReadFile(out), "/s|/opt/Vexil/My Osmira.so|/s|/u|/opt/Vexil/My Osmira.so|");
  fs::remove(registrar);
  EXPECT_EQ(Regsvr32Program(), "regsvr32");
}

TEST_F(SetupProgramsTest, AShortcutIsADesktopEntryWithAQuotedExecLine) {
  const fs::path link = sandbox.Dir("menu/Vexil") / "Vexil.lnk";
  ASSERT_TRUE(CreateShortcutFile(link.string(), "/opt/My Vexil/Vexil", "-startup \"a $b\" 100%",
                                 "/opt/My Vexil/", "Sync \"your\" files", "/opt/My Vexil/Vexil.png",
                                 0, 1));
  EXPECT_FALSE(fs::exists(link));
  const fs::path entry = link.parent_path() / "Vexil.desktop";
  ASSERT_EQ(ShortcutFilePath(link.string()), entry.string());
  EXPECT_EQ(Sandbox::ReadFile(entry),
            "[Desktop Entry]\nVersion=1.0\nType=Application\nName=Vexil\n"
            "Comment=Sync \"your\" files\n"
            "Exec=\"/opt/My Vexil/Vexil\" -startup \"a \\\\$b\" 100%%\n"
            "Path=/opt/My Vexil/\nIcon=/opt/My Vexil/Vexil.png\n");
  struct stat info {};
  ASSERT_EQ(stat(entry.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  // A line break would end the Exec line: refused, the old entry kept.
  EXPECT_FALSE(
      CreateShortcutFile(link.string(), "/opt/Vexil/Vexil\nExec=/bin/evil", "", "", "", "", 0, 1));
  EXPECT_FALSE(CreateShortcutFile(link.string(), "/opt/Vexil/Vexil", "-a\n-b", "", "", "", 0, 1));
  EXPECT_NE(Sandbox::ReadFile(entry).find("/opt/My Vexil/Vexil"), std::string::npos);
  EXPECT_FALSE(CreateShortcutFile((sandbox.Root() / "no/folder/x.lnk").string(), "/bin/true", "",
                                  "", "", "", 0, 1));
}

}  // namespace
}  // namespace vexil::setup::test
