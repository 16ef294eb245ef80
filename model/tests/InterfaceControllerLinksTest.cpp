/*
 * Checks how a sync folder gets its shortcut among the desktop's favourites and its own folder
 * icon, and how both depend on the system version. FakeSystem supplies the version, the sandbox
 * stands in for the home folder, and the tests then look at the link files, the log lines or the
 * recorded FolderSettings requests.
 */
#include <filesystem>

#include "foundation/LocalProcFolderIcons.h"
#include "foundation/tests/FakeSystem.h"
#include "foundation/tests/LocalProcTestSupport.h"
#include "model/InterfaceControllerLinks.h"
#include "platform/FolderSettings.h"
#include "platform/ShellLink.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

using FavoritesTest = test::LocalProcTest;

// A link that can't be read yields its error in brackets, so a failed comparison shows the reason.
std::string LinkTarget(const fs::path& link) {
  std::string error;
  const auto read = ReadShellLink(link.string(), error);
  return read ? read->target : "(" + error + ")";
}

TEST_F(FavoritesTest, ShortcutGoesToTheFavouritePlaceOfTheDesktop) {
  const fs::path home = sandbox.Home();
  struct Case {
    int major, minor;
    std::string place;
  };
  // Major version 6 puts the link in Links and 5 in Favorites, whatever the minor version.
  const Case cases[] = {
      {6, 1, "Links"}, {6, 2, "Links"}, {6, 0, "Links"}, {5, 1, "Favorites"}, {5, 0, "Favorites"},
  };
  const std::string folder = sandbox.Dir("sync/Vexil Docs").string();
  test::FakeSystem system;
  for (const auto& c : cases) {
    system.version = OsVersionRecord{true, c.major, c.minor};
    AddShortcutToFavorites(*InterfaceController(), folder);
    AddShortcutToFavorites(*InterfaceController(), folder);  // the existing one is not renamed
    EXPECT_EQ(LinkTarget(home / c.place / "Vexil Docs.lnk"), folder) << c.major << "." << c.minor;
    EXPECT_FALSE(fs::exists(home / c.place / "Vexil Docs (2).lnk"));
    // Several cases share a place, so a link left by 6.1 would make the 6.2 case pass without
    // writing one.
    fs::remove(home / c.place / "Vexil Docs.lnk");
  }
  EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(FavoritesTest, DesktopWithoutAFavouritePlaceLogsTheEmptyLinkPath) {
  test::FakeSystem system;
  system.version = OsVersionRecord{true, 10, 0};
  AddShortcutToFavorites(*InterfaceController(), sandbox.Dir("sync/Docs").string());
  EXPECT_FALSE(fs::exists(sandbox.Home() / "Links"));
  const auto lines = LoggedLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("TInterfaceController.AddShortcutToFavorites|||"), std::string::npos);
  EXPECT_NE(lines[0].find("linkPath is empty"), std::string::npos);
}

TEST_F(FavoritesTest, ShortcutLeavesTheLinksFolderOnlyOnNewerDesktops) {
  const std::string folder = sandbox.Dir("sync/Docs").string();
  test::FakeSystem system;
  system.version = OsVersionRecord{true, 5, 1};
  AddShortcutToFavorites(*InterfaceController(), folder);
  DeleteShortcutFromFavorites(*InterfaceController(), folder);
  // On version 5.1 the delete call leaves the shortcut where it is.
  EXPECT_TRUE(fs::exists(sandbox.Home() / "Favorites" / "Docs.lnk"));

  system.version = OsVersionRecord{true, 6, 1};
  AddShortcutToFavorites(*InterfaceController(), folder);
  // The trailing slash must not change the name derived from the folder: the link is still
  // Docs.lnk.
  DeleteShortcutFromFavorites(*InterfaceController(), folder + "/");
  EXPECT_FALSE(fs::exists(sandbox.Home() / "Links" / "Docs.lnk"));
  EXPECT_TRUE(fs::exists(folder));
  DeleteShortcutFromFavorites(*InterfaceController(), folder);  // nothing left to delete
  EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(FavoritesTest, FolderIconIsTheProgramsIconOfTheDesktopGeneration) {
  const std::string folder = sandbox.Dir("sync/Docs").string();
  SetFolderIcon(*InterfaceController(), folder);
  EXPECT_EQ(FolderSettings::Requests(),
            (std::vector<std::string>{"folder icon " + folder + " " +
                                      TLocalProc::DefaultIconLibrary() + ",-1001"}));
  // Earlier requests are dropped so that index 1 below counts from the second SetFolderIcon call.
  FolderSettings::Reset();
  test::FakeSystem xp;
  xp.version = OsVersionRecord{true, 5, 1};
  SetFolderIcon(*InterfaceController(), folder);
  const auto requests = FolderSettings::Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[1], "desktop.ini " + folder + " [.ShellClassInfo] IconIndex=-2001");
}

}  // namespace
}  // namespace vexil
