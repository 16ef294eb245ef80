// A sync folder's new place, a missing local folder and the end of a
// synchronization, over a real sync.db, registry hive and shortcut files.
#include <gmock/gmock.h>

#include <any>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/Format.h"
#include "foundation/TextTable.h"
#include "model/Segment.h"
#include "platform/ShellLink.h"
#include "sync/SyncFolderBreak.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderPath.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncHistory.h"
#include "sync/SyncQueue.h"
#include "sync/tests/PlacementTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/SyncTrees.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Takes folders to a new path, a missing directory or the end of their synchronization, and checks
// the list, database, registry, overlay, history, notices and main-window messages afterwards.
// Received and the overlay's Take both empty what they read, so a test calls them to tell one
// step's effects from the next. Ownership changes on the way: a folder broken by a direct call
// leaves the list and is deleted by the test, a linked folder that goes with its root is freed by
// the break, and the thread form frees the folder it was given.
class ReleaseTest : public PlacementTest {
 protected:
  ReleaseTest() {
    folder->SetStatus(TSyncFolderStatus::sfsSynced);
    SetHintManager(notices);
  }
  ~ReleaseTest() override { SetHintManager(nullptr); }

  // The main window's messages of that number, sent or posted since the last call.
  std::vector<Message> Received(std::uint32_t msg) {
    mainWindow->Pump();
    std::vector<Message> found;
    for (const Message& m : mainWindow->messages) {
      if (m.msg == msg) found.push_back(m);
    }
    // Messages with other numbers are dropped as well, so a second call for another number finds
    // just what came after the first.
    mainWindow->messages.clear();
    return found;
  }
  std::string PointShortcut(const std::string& link, const std::string& target) {
    std::string error;
    EXPECT_TRUE(WriteShellLink(link, ShellLinkTo(target), error)) << error;
    return link;
  }
  int HistoryCount() { return SyncHistory()->Count(); }
  std::string Cancelled(const std::string& name) {
    return Format(TranslatedText("SyncTranslation", "syncfoldercancelled"), {name});
  }

  std::shared_ptr<RecordingNotices> notices = std::make_shared<RecordingNotices>();
};

TEST_F(ReleaseTest, ANewPathPlacesTheFolderThereAndRenamesItsRootItem) {
  const std::string moved = sandbox.Dir("new place/Sync").string();

  // Passed with a slash at the end, which must not reach PCFolder, the registry or the name: new
  // place/Sync/ gives the name Sync.
  EXPECT_EQ(SetPath(*folder, moved + "/"), "");

  EXPECT_EQ(folder->PCFolder, moved);
  EXPECT_EQ(folder->Name, "Sync");
  EXPECT_EQ(RegistryPath(kRootId), moved);
  EXPECT_THAT(overlay->Take(), ::testing::Contains("Root " + moved + " | "));
  const auto root = Read(kRootId);
  EXPECT_EQ(root->directory, sandbox.Dir("new place").string());
  EXPECT_EQ(root->name, "Sync");
  EXPECT_EQ(GetRoot(*folder)->name, "Sync") << "the cached root item is read anew";

  // Logged out, the row cannot be saved, and SetPath reports it by its return text.
  desktop->FLoggedIn = false;
  EXPECT_EQ(SetPath(*folder, moved), TranslatedText("Errors", "saveToDB"));
}

TEST_F(ReleaseTest, ALinkedFolderFollowsItsMovedShortcutOrPausesEverythingAndAsks) {
  const std::string target = sandbox.Dir("elsewhere/Docs").string();
  TSyncFolder* linked = Linked(300, target, "Docs");
  const std::string link = PointShortcut(In("Docs.lnk"), target);
  EXPECT_TRUE(CheckExist(*linked));

  const std::string moved = sandbox.Dir("moved/Docs").string();
  fs::remove(target);
  PointShortcut(link, moved);
  // False even though the shortcut led to the new place: the result says whether the folder was
  // where it should be, not whether it was found again.
  EXPECT_FALSE(CheckExist(*linked));
  EXPECT_EQ(linked->PCFolder, moved);
  EXPECT_EQ(Read(300)->shortcutTarget, moved);
  EXPECT_EQ(RegistryPath(300), moved);
  EXPECT_FALSE(linked->Paused()) << "resumed at its new place";
  EXPECT_TRUE(Received(WM_SYNC_FOLDER_MISSING).empty());

  bool applicationPaused = false;
  desktop->Services.SetPausedFlag.Set([&](bool value) { applicationPaused = value; });
  // The shortcut still points here, so this time there is no new place to follow and the folder is
  // paused and asked about.
  fs::remove(moved);
  EXPECT_FALSE(CheckExist(*linked));
  EXPECT_TRUE(linked->Paused());
  EXPECT_TRUE(applicationPaused);
  EXPECT_TRUE(desktop->lockResume.load()) << "the application waits for the main window";
  const auto asked = Received(WM_SYNC_FOLDER_MISSING);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].wParam, 0u);
  EXPECT_EQ(asked[0].lParam, 300);
  EXPECT_EQ(sync->List.GetSFolder(300), linked) << "a linked folder waits in the list";
}

TEST_F(ReleaseTest, AMissingRootEndsItsSynchronizationAndReportsItsPath) {
  const std::string old = sandbox.Dir("Синхро 同期").string();
  folder->PCFolder = old;
  Embed(*folder, false, false);
  fs::remove_all(old);

  EXPECT_FALSE(CheckExist(*folder));

  const auto reported = Received(WM_OPEN_LOGIN_FORM);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].wParam, 8u);
  // any_cast throws unless the payload holds exactly a std::string, so a path sent as const char*
  // would fail here too.
  EXPECT_EQ(std::any_cast<std::string>(reported[0].payload), old);
  EXPECT_EQ(folder->Status(), TSyncFolderStatus::sfsDeleted);
  EXPECT_EQ(sync->List.Count(), 0);
  // Off the list after the break, so the test owns it; the second folder below stays in the list
  // and is not deleted here.
  delete folder;

  desktop->stopProcess = true;  // nobody is asked while the program stops
  auto* again = new TSyncFolder();
  again->ID = 5;
  again->PCFolder = old;
  sync->List.Add(again);
  EXPECT_FALSE(CheckExist(*again));
  EXPECT_TRUE(Received(WM_OPEN_LOGIN_FORM).empty());
  EXPECT_EQ(sync->List.Count(), 1) << "nothing is broken either";
  desktop->stopProcess = false;
}

TEST_F(ReleaseTest, BreakingTheRootEndsItAndItsLinkedFoldersButLeavesTheDiskAsItWas) {
  Embed(*folder, true, false);
  const auto docs = Folder(201, kRootId, "Docs");
  auto file = File(202, 201, "a.txt");
  GiveTask(*file, 7);
  // Tied by DTask_Id to the transfer 7 given to a.txt, so the empty SegmentOk table below shows
  // that ranges go with their transfer.
  TSegment range;
  range.DTask_Id = 7;
  range.Finish = 10;
  ASSERT_TRUE(db->AddItem(TTableList::tlSegmentOk, &range));
  sandbox.WriteFile("Vexil/Docs/a.txt", "alpha");
  Queue(*folder, "b.txt");
  ASSERT_TRUE(Save(*folder, true));
  const std::string target = sandbox.Dir("elsewhere/Docs").string();
  TSyncFolder* linked = Linked(300, target, "Docs");
  auto inLinked = File(301, 300, "c.txt");
  // Marks the file as belonging to folder 300, so the empty STask table below shows that the
  // linked folder's items are cleared too, not just the root's.
  inLinked->SFolder_id = 300;
  ASSERT_TRUE(inLinked->Save({TSyncTaskParam::stpSFolderId}));
  Queue(*linked, "d.txt");
  ASSERT_TRUE(Save(*linked, true));
  const Tree before = LocalTree(rootPath);
  // Drops the set-up's calls, so that the list checked after the break holds the break's own
  // three.
  overlay->Take();

  BreakSynchronization(*folder, false);

  // The object can still be read, since the break leaves freeing it to the caller; linked is freed
  // by now and must not be touched.
  EXPECT_EQ(folder->Status(), TSyncFolderStatus::sfsDeleted);
  EXPECT_EQ(sync->List.Count(), 0) << "the root and its linked folder (freed) left the list";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM STask"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM DTask"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SegmentOk"), 0) << "with the transfers' ranges";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SFolder"), 0);
  EXPECT_EQ(SyncQueueOf(*folder).TasksCount(), 0);
  EXPECT_EQ(RegistryPath(kRootId), "");
  EXPECT_EQ(RegistryPath(300), "");
  EXPECT_THAT(overlay->Take(),
              ElementsAre("RemoveFolder " + rootPath, "Active 0", "RemoveFolder " + target));
  EXPECT_FALSE(desktop->Linked());
  EXPECT_FALSE(fs::exists(FavouriteLink()));
  EXPECT_EQ(HistoryCount(), 1) << "the root is recorded, its linked folder is not";
  EXPECT_THAT(notices->texts, ElementsAre(Cancelled("Vexil")));
  EXPECT_EQ(LocalTree(rootPath), before);
  EXPECT_TRUE(fs::is_directory(target));
  delete folder;
}

TEST_F(ReleaseTest, ALinkedFolderIsRecordedOnlyWhenItsBreakIsShown) {
  // False has to come first: texts is not cleared between rounds, so its size is 0 and then 1,
  // while history is measured as a difference between before and after the break.
  for (const bool shown : {false, true}) {
    TSyncFolder* linked = Linked(300, sandbox.Dir("elsewhere/Docs").string(), "Docs");
    const int recorded = HistoryCount();
    BreakSynchronization(*linked, shown);
    EXPECT_EQ(HistoryCount() - recorded, shown ? 1 : 0);
    EXPECT_EQ(notices->texts.size(), shown ? 1u : 0u);
    EXPECT_EQ(sync->List.GetSFolder(300), nullptr);
    EXPECT_EQ(sync->List.GetSFolder(kRootId), folder) << "the root goes on";
    delete linked;
  }
}

TEST_F(ReleaseTest, TheBreakThreadEndsTheSynchronizationAndFreesTheFolder) {
  std::atomic<bool> ended{false};
  std::string result = "unset";
  // The thread frees the folder, so the test neither reads nor deletes it after this call.
  ASSERT_TRUE(BreakSynchronization(*folder, [&](TThread& thread) {
    result = static_cast<TBreakSynchronizationThread&>(thread).resultText;
    ended = true;
  }));
  ASSERT_TRUE(Eventually([&] { return ended.load() && gThreadCount.BreakSynchronization == 0; }));
  EXPECT_EQ(result, "");
  EXPECT_EQ(sync->List.Count(), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM STask"), 0);
}

TEST_F(ReleaseTest, AlreadySyncedPlacesAreNamedWithTheirReason) {
  struct Case {
    std::string path;
    const char* reason;
  };
  Folder(201, kRootId, "Docs");
  // With the root at S/Vexil: S/Vexil is the root itself, S/Vexil/Docs lies inside it, S contains
  // it, and S/apart does neither, so no exception is expected there.
  const Case cases[] = {{rootPath, "alreadySync"},
                        {rootPath + "/Docs", "parentFolderSync"},
                        {sandbox.Root().string(), "subFolderSync"},
                        {sandbox.Dir("apart").string(), nullptr}};
  for (const Case& c : cases) {
    TSyncFolder candidate;
    candidate.ID = 900;
    candidate.Name = "Mine";
    candidate.PCFolder = c.path;
    if (c.reason == nullptr) {
      EXPECT_NO_THROW(CheckIfAlreadySync(candidate)) << c.path;
      continue;
    }
    try {
      CheckIfAlreadySync(candidate);
      ADD_FAILURE() << c.path << " passed";
    } catch (const TSyncException& e) {
      EXPECT_EQ(std::string(e.what()), TranslatedText("Errors", "Synchronize") + " 'Mine' " +
                                           TranslatedText("Errors", c.reason));
    }
  }
}

}  // namespace
}  // namespace vexil::test
