#include "setup/SetupLeftovers.h"

#include <filesystem>
#include <fstream>

#include "platform/Registry.h"
#include "setup/SetupRegistry.h"
#include "setup/tests/SetupTestSupport.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;

using SetupLeftoversTest = SetupTest;

// The product's items are gone; their folders go up to the machine's and
// the user's own, a folder that holds another's file stays, and nothing
// outside the install root's folders and the home is touched.
TEST_F(SetupLeftoversTest, EmptiedFoldersGoUpToTheMachinesAndTheUsersOwn) {
  const std::string home = Folders().profile;
  const fs::path elsewhere = sandbox.Root() / "elsewhere/deep";
  for (const fs::path& dir :
       {fs::path(RootPath("usr/local/share/icons/hicolor/48x48/apps")),
        fs::path(RootPath("usr/local/share/icons/hicolor/48x48/mimetypes")),
        fs::path(RootPath("opt")), fs::path(home + "Links"), fs::path(home + "Desktop"),
        fs::path(home + ".config/autostart"), elsewhere})
    fs::create_directories(dir);
  std::ofstream(RootPath("usr/local/share/icons/hicolor/48x48/mimetypes/other.png")) << "x";

  RemoveEmptiedFolders({RootPath("usr/local/share/icons/hicolor/48x48/apps/vexil.png"),
                        RootPath("opt/Vexil/"), home + "Links/Vexil.lnk",
                        home + "Desktop/Vexil.desktop", home + ".config/autostart/Vexil.desktop",
                        (elsewhere / "Vexil").string()});

  EXPECT_FALSE(fs::exists(RootPath("usr/local/share/icons/hicolor/48x48/apps")));
  EXPECT_TRUE(fs::exists(RootPath("usr/local/share/icons/hicolor/48x48/mimetypes/other.png")));
  EXPECT_TRUE(fs::is_directory(RootPath("opt"))) << "the programs' folder stays";
  EXPECT_FALSE(fs::exists(home + "Links")) << "made for the client's shortcut";
  EXPECT_TRUE(fs::is_directory(home + "Desktop")) << "the user's desktop stays";
  EXPECT_TRUE(fs::is_directory(home + ".config/autostart")) << "the desktop's own folder stays";
  EXPECT_TRUE(fs::is_directory(home));
  EXPECT_TRUE(fs::is_directory(elsewhere)) << "outside the product's places";
}

// Keys the removal emptied go, deepest first; a key on the way to another
// value, and that value, stay.
TEST_F(SetupLeftoversTest, EmptyKeysGoAndKeysWithValuesStay) {
  {
    Registry hive(RegRoot::LocalMachine);
    ASSERT_TRUE(hive.CreateKey("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    ASSERT_TRUE(hive.CreateKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Empty"));
    ASSERT_TRUE(hive.WriteString("Software\\Other", "kept", "value"));
  }
  RemoveEmptyKeys(kHkeyLocalMachine);
  Registry hive(RegRoot::LocalMachine, RegAccess::ReadOnly);
  EXPECT_FALSE(hive.KeyExists("Software\\Microsoft"));
  EXPECT_EQ(hive.ReadString("Software\\Other", "kept"), "value");
  EXPECT_EQ(hive.SubKeyNames("Software"), std::vector<std::string>{"Other"});
}

}  // namespace
}  // namespace vexil::setup::test
