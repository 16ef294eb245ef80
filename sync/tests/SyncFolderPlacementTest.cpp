// A sync folder's place in the shell over a real registry hive, real
// shortcut files and the folder-icon record: Embed and UnEmbed, the premium
// shortcut, the default sub-folders and the held desktop.ini.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/BuildSettings.h"
#include "foundation/Constants.h"
#include "foundation/LocalProcFolderIcons.h"
#include "platform/Registry.h"
#include "platform/ShellLink.h"
#include "sync/SizeManager.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncHistory.h"
#include "sync/tests/PlacementTestSupport.h"
#include "tests/support/RunCommand.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Embeds and unembeds folders, then reads back what the shell would find: registry paths, link
// files, icon records, open descriptors and the overlay's record of calls. The helpers turn these
// into plain values to compare; where a link cannot be read, the error in brackets takes the place
// of its target, so the failed comparison shows it. Taking the overlay's record empties it, so a
// later Take shows just the calls made since. Files left in the root carry over from one Embed to
// the next within a test.
std::string LinkTarget(const std::string& link) {
  std::string error;
  const auto read = ReadShellLink(link, error);
  return read ? read->target : "(" + error + ")";
}

int IconOf(const std::string& folder) {
  std::string file;
  int index = 0;
  bool warn = false;
  return TLocalProc::GetFolderIcon(folder, file, index, warn) ? index : 0;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Some descriptor of this process has the file open.
bool HeldOpen(const std::string& path) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
    // A descriptor may be closed between the listing and this call; read_symlink then sets error
    // and returns an empty path, which matches nothing.
    if (fs::read_symlink(fd.path(), error) == path) return true;
  }
  return false;
}

// The premium shortcut of an account without premium, as the shell reads it.
// The desktop's link entry to the payment page, as file managers read it.
std::string ExpectedPremiumShortcut() {
  return "[Desktop Entry]\nType=Link\nName=100DI Devavad\nURL=" + std::string(build::kWebSite) +
         "/payment.jsp\n\n";
}

TEST_F(PlacementTest, ANewRootIsPlacedInTheShellOnceAndUnEmbedTakesItBack) {
  const std::string guide = GuideDocument();
  fs::create_directories(In("Shared With Me"));

  ASSERT_TRUE(Embed(*folder, true, false));
  // The repeat is the point: the calls to the overlay come again, 4 + 4 entries, but the guide
  // shortcut must not appear a second time in the listing.
  ASSERT_TRUE(Embed(*folder, true, false));

  EXPECT_EQ(RegistryPath(kRootId), rootPath);
  // After the bar stands the shortcut's path, which a linked folder has and a root leaves empty.
  const std::vector<std::string> once = {"Active 1", "Root " + rootPath + " | ", "UpdateAll 1",
                                         "Redraw " + rootPath};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(overlay->Take(), twice);
  EXPECT_EQ(sync->currentDirID.load(), kRootId);
  EXPECT_TRUE(desktop->Linked());
  EXPECT_EQ(LinkTarget(FavouriteLink()), rootPath);
  EXPECT_THAT(Names(rootPath),
              ElementsAre("100DI Devavad.desktop", "Getting Started with Vexil.lnk", "My Books",
                          "My Documents", "My Music", "My Photo", "My Video", "Shared With Me"))
      << "one guide shortcut, the default folders of a new root, nothing else";
  EXPECT_EQ(LinkTarget(In("Getting Started with Vexil.lnk")), guide);
  EXPECT_EQ(Sandbox::ReadFile(In("100DI Devavad.desktop")), ExpectedPremiumShortcut());
  EXPECT_EQ(IconOf(rootPath), -1001);
  for (int i = adAudio; i <= adDocs; ++i) {
    EXPECT_EQ(IconOf(In(kAdvDirectoryNames[i])), kAdvDirectoryIcons[i]) << kAdvDirectoryNames[i];
  }
  EXPECT_EQ(IconOf(In("Shared With Me")), -4017);

  ASSERT_TRUE(UnEmbed(*folder));

  EXPECT_EQ(RegistryPath(kRootId), "");
  EXPECT_THAT(overlay->Take(), ElementsAre("Unroot " + rootPath, "Redraw " + rootPath));
  EXPECT_FALSE(fs::exists(FavouriteLink()));
  EXPECT_TRUE(fs::exists(In("My Music"))) << "the user's files stay";
}

TEST_F(PlacementTest, AnExcludedDefaultFolderIsNotMadeAndAKnownRootGetsNoNewFolders) {
  auto music = Folder(201, kRootId, "My Music");
  music->stopType = TSyncStopType::sstManually;
  // Saved to the database before either Embed, so that the stop is there when the second one makes
  // the default folders.
  ASSERT_TRUE(music->Save({TSyncTaskParam::stpStopType}));
  folder->SetStatus(TSyncFolderStatus::sfsSynced);

  // Runs first because folders made by the Embed for a new root would stay on disk and spoil this
  // listing.
  Embed(*folder, false, false);
  EXPECT_THAT(Names(rootPath), ElementsAre("100DI Devavad.desktop"))
      << "no default folders, no guide shortcut for a root that is not new";
  EXPECT_FALSE(fs::exists(FavouriteLink())) << "only a new or moved root is a favourite";

  Embed(*folder, true, false);
  // My Music is left out through its stop type; no guide shortcut is listed, as this test makes no
  // guide document.
  EXPECT_THAT(Names(rootPath), ElementsAre("100DI Devavad.desktop", "My Books", "My Documents",
                                           "My Photo", "My Video"));
}

TEST_F(PlacementTest, OnlyAnAccountWithoutPremiumKeepsThePremiumShortcut) {
  struct Case {
    bool premium;
    bool before;
  };
  // The rounds share one root, so order counts: the first writes the shortcut, the second must
  // replace the text "old", the third must delete both files, and the fourth must not bring them
  // back.
  for (const Case c :
       {Case{false, false}, Case{false, true}, Case{true, true}, Case{true, false}}) {
    if (c.before) {
      sandbox.WriteFile("Vexil/100DI Devavad.desktop", "old");
      sandbox.WriteFile("Vexil/100DI Devavad.url", "[InternetShortcut]\nURL=old\n");
    }
    account->premium = c.premium;
    Embed(*folder, false, false);
    EXPECT_EQ(fs::exists(In("100DI Devavad.desktop")), !c.premium) << c.premium << c.before;
    EXPECT_FALSE(fs::exists(In("100DI Devavad.url")))
        << "the internet shortcut of an earlier version goes either way";
    if (!c.premium) {
      EXPECT_EQ(Sandbox::ReadFile(In("100DI Devavad.desktop")), ExpectedPremiumShortcut());
      // The desktop's own checker takes it as file managers read it.
      const TCommandResult checked =
          RunCommand("desktop-file-validate '" + In("100DI Devavad.desktop") + "'");
      // The checker can succeed and still print warnings, so its output has to be empty as well.
      EXPECT_TRUE(checked.succeeded && checked.output.empty()) << checked.output;
    }
  }
  EXPECT_FALSE(Contains(LogUpToNow(), "TSyncFolder."));
}

TEST_F(PlacementTest, AnUnwritableRegistryIsLoggedAndTheFolderIsPlacedAllTheSame) {
  // Writing fails here whatever rights the tests run with, which removing write permission would
  // not ensure.
  fs::create_directories(Registry::HivePath(RegRoot::CurrentUser));  // a folder, not a hive

  // The last argument marks a moved root, which is why the favourite link is expected though the
  // root is not new.
  EXPECT_TRUE(Embed(*folder, false, true));

  EXPECT_EQ(RegistryPath(kRootId), "");
  EXPECT_EQ(LinkTarget(FavouriteLink()), rootPath);
  EXPECT_THAT(overlay->Take(), testing::Contains("Root " + rootPath + " | "));
  EXPECT_TRUE(Contains(LogUpToNow(), "TAppRegistry.SetSyncFolderPath"));
}

TEST_F(PlacementTest, TheRootsDesktopIniIsHeldOpenUntilTheFolderIsUnEmbedded) {
  Embed(*folder, false, false);
  EXPECT_FALSE(folder->IsLocked()) << "nothing to hold without a desktop.ini";
  sandbox.WriteFile("Vexil/desktop.ini", "[.ShellClassInfo]\n");

  // The file is taken hold of during Embed, so one written after the first call needs a second
  // call.
  Embed(*folder, false, false);
  ASSERT_TRUE(folder->IsLocked());
  // Asks the system and not the folder, so a lock flag without an open file would not pass.
  EXPECT_TRUE(HeldOpen(In("desktop.ini")));

  UnEmbed(*folder);
  EXPECT_FALSE(folder->IsLocked());
  EXPECT_FALSE(HeldOpen(In("desktop.ini")));
}

TEST_F(PlacementTest, EmbeddingTheRootStartsTheFreeSpaceGuard) {
  gSizeManager.Set(std::make_unique<TSizeManager>());
  Embed(*folder, false, false);
  EXPECT_TRUE(SizeManager().Running());
  gSizeManager.Free();  // waits for its watcher
}

TEST_F(PlacementTest, ALinkedFolderGetsItsRowWithItsShortcutAndNothingOfARoot) {
  const std::string target = sandbox.Dir("elsewhere/Docs").string();
  // Linked embeds the folder itself, so the registry row and the overlay calls are there without a
  // call to Embed.
  Linked(300, target, "Docs");

  EXPECT_EQ(RegistryPath(300), target);
  EXPECT_THAT(overlay->Take(), ElementsAre("Active 1", "Root " + target + " | " + In("Docs.lnk"),
                                           "Redraw " + target));
  EXPECT_THAT(Names(target), IsEmpty());
  EXPECT_EQ(sync->currentDirID.load(), 0);
  EXPECT_FALSE(fs::exists(FavouriteLink()));
}

TEST_F(PlacementTest, TheFolderIsRecordedInTheSyncHistory) {
  AddAsSHTask(*folder, TSyncHistoryTaskAction::shtaCanceled);
  const auto page = SyncHistory()->Load(0, 10, "rowid", true);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->Count(), 1);
  const TSyncHistoryTask& row = *page->GetItems(0);
  EXPECT_EQ(row.id, kRootId);
  EXPECT_EQ(row.name, "Vexil");
  EXPECT_FALSE(row.isFile);
  // The parent of the folder: the root lies at Vexil inside the sandbox.
  EXPECT_EQ(row.directory, sandbox.Root().string());
  EXPECT_EQ(row.Action, TSyncHistoryTaskAction::shtaCanceled);
  EXPECT_EQ(row.computerName, "desk");
  EXPECT_NE(row.TimeFinish, 0);
}

}  // namespace
}  // namespace vexil::test
