// The analysis of one item and of a whole sync folder against the stand-in
// service, over a real sync.db and real files.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "sync/AnalyzeSTaskThread.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"
#include "sync/tests/AnalysisTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
namespace fs = std::filesystem;
using S = TSyncTaskStatus;
using FS = TSyncFolderStatus;
using SAT = TSyncAnalysisType;
using namespace std::chrono_literals;

// Meant for hex digests: only the letters a to f change, so the result still names the same MD5.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), ::toupper);
  return text;
}

class ItemAnalysisTest : public AnalysisTest {
 protected:
  // Runs the item's analysis thread to its end.
  void Analyze(const TSyncTask& item) {
    // The analysis is started from a clone, so its outcome has to be read back from the database
    // by id and not from the item passed in.
    TOwnedRef<TSyncTask> copy(item.Clone());
    StartAnalyze(*copy);
    // The retries sleep on the test's clock, which moves only when told to. Each poll therefore
    // advances it, or the thread count would never fall to zero.
    ASSERT_TRUE(WaitUntil([&] {
      clock.Advance(1s);  // the retries' waits pass
      return gThreadCount.AnalyzeSTask.load() == 0;
    }));
  }
  // A file on the service and its synced item, with local content.
  TOwnedRef<TSyncTask> ServiceFile(const std::string& name, const std::string& content,
                                   const std::string& serverMd5) {
    const std::string md5 = Write(name, content);
    // An empty serverMd5 gives the service the hash of the local content. The stored row takes the
    // local hash and size either way, so any other value makes the service the only side that
    // differs.
    const std::int64_t id =
        Service().CreateFile(login, rootId, name, static_cast<std::int64_t>(content.size()),
                             serverMd5.empty() ? md5 : serverMd5);
    return File(id, rootId, name, md5, static_cast<std::int64_t>(content.size()));
  }
};

TEST_F(ItemAnalysisTest, AnMd5InOtherLettersIsTheSameContentNotAConflict) {
  const std::string md5 = TLocalProc::GetStringMD5("hello");
  const auto item = ServiceFile("a.txt", "hello", Upper(md5));
  Analyze(*item);
  const auto row = Read(item->id, true);
  EXPECT_EQ(row->Status, S::stsSynced);
  EXPECT_EQ(row->stopType, TSyncStopType::sstNone);
}

TEST_F(ItemAnalysisTest, AnotherMd5OnTheServerMarksTheFileConflicted) {
  // The size is 5 on both sides and only the hash differs, so the conflict cannot come from the
  // size.
  const auto item = ServiceFile("b.txt", "hello", "0123456789abcdef0123456789abcdef");
  Analyze(*item);
  EXPECT_EQ(Read(item->id, true)->Status, S::stsConflicted);
  EXPECT_EQ(folder->Status(), FS::sfsAnalyzed);
}

TEST_F(ItemAnalysisTest, AnItemTheServerNoLongerHasIsDeletedLocally) {
  Write("gone.txt", "x");
  // This id was never created on the service, while the file and its row exist here. The analysis
  // removes the row and moves the file to the trash.
  const auto item = File(777777, rootId, "gone.txt", TLocalProc::GetStringMD5("x"), 1);
  Analyze(*item);
  EXPECT_FALSE(Read(777777, true));
  EXPECT_FALSE(fs::exists(rootPath + "/gone.txt"));
  EXPECT_THAT(TrashedNames(), ElementsAre("gone.txt"));
}

TEST_F(ItemAnalysisTest, AServerThatCannotBeAskedCountsAsTheItemsError) {
  const auto item = ServiceFile("c.txt", "hello", "");
  // A hundred failing answers outlast both analyses, so the second one cannot succeed by reaching
  // the end of the script.
  Service().ScriptFault("getItemInfo", "http500", 100);
  Analyze(*item);
  EXPECT_EQ(Calls("getItemInfo"), 2 * kItemInfoAsks) << "a generic error first asks again";
  const auto row = Read(item->id, true);
  EXPECT_EQ(row->stopType, TSyncStopType::sstError) << "the second stops the item";
  // The count went up for the one repeated analysis and is back at 0 once the item is stopped.
  EXPECT_EQ(row->ReanalyzeCount, 0);
  EXPECT_NE(sync->ActiveTasks.GetTaskById(TSyncHistoryTaskAction::shtaNone, item->id, true),
            nullptr);
}

// The third of a file's failures of no known kind analyses it once more
// (here the server has other content: the analysis marks it conflicted);
// the next one stops it.
TEST_F(ItemAnalysisTest, AGenericThirdFailureReanalysesOnceAndTheNextStops) {
  auto file = ServiceFile("a.txt", "hello", "0123456789abcdef0123456789abcdef");
  for (int i = 0; i < 3; ++i) IncRetry(*file, std::runtime_error("disk said no"));
  ASSERT_TRUE(WaitUntil([&] {
    clock.Advance(1s);
    return gThreadCount.AnalyzeSTask.load() == 0;
  }));
  auto row = Read(file->id, true);
  EXPECT_EQ(row->Status, S::stsConflicted) << "analysed again";
  EXPECT_EQ(row->stopType, TSyncStopType::sstNone);
  EXPECT_EQ(row->ReanalyzeCount, 1);

  // A single further failure is enough now. With ReanalyzeCount at 1 the file is stopped instead
  // of analysed, the count returns to 0, and the error text goes both to the row and to the error
  // list.
  IncRetry(*file, std::runtime_error("disk said no"));
  EXPECT_EQ(gThreadCount.AnalyzeSTask.load(), 0) << "one re-analysis only";
  row = Read(file->id, true);
  EXPECT_EQ(row->stopType, TSyncStopType::sstError);
  EXPECT_EQ(row->ReanalyzeCount, 0);
  EXPECT_EQ(row->ErrorType(), TSyncErrorType::setOther);
  EXPECT_EQ(row->GetErrorText(), "disk said no");
  const TOwnedRef<TSharedObject> entry =
      sync->ActiveTasks.GetTaskById(TSyncHistoryTaskAction::shtaNone, file->id, true);
  ASSERT_NE(dynamic_cast<TSTaskError*>(entry.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TSTaskError*>(entry.get())->text, "disk said no");
}

TEST_F(ItemAnalysisTest, TheThirtyFirstAnalysisWaitsForAPlace) {
  const auto item = ServiceFile("d.txt", "hello", "");
  // Raising the shared counter stands for 30 running analyses without starting one. The same 30
  // must come off again below, or the last wait for zero could not end.
  gThreadCount.AnalyzeSTask.fetch_add(30);
  std::atomic<bool> started{false};
  // StartAnalyze blocks its caller until there is a place, so it needs a thread of its own while
  // the test watches.
  std::thread caller([&] {
    StartAnalyze(*item);
    started = true;
  });
  // This wait leaves the clock alone, so the caller stays inside its first 50 ms step while the
  // next checks run.
  ASSERT_TRUE(WaitUntil([&] {
    const auto sleeps = clock.Sleeps();
    return std::find(sleeps.begin(), sleeps.end(), 50ms) != sleeps.end();
  })) << "it waits in steps";
  EXPECT_FALSE(started);
  // Still 30 and not 31: an analysis is counted only once it has a place.
  EXPECT_EQ(gThreadCount.AnalyzeSTask.load(), 30);
  gThreadCount.AnalyzeSTask.fetch_sub(30);
  ASSERT_TRUE(WaitUntil([&] {
    clock.Advance(50ms);
    return started.load();
  }));
  caller.join();
  ASSERT_TRUE(WaitUntil([&] {
    clock.Advance(50ms);
    return gThreadCount.AnalyzeSTask.load() == 0;
  }));
  EXPECT_EQ(Read(item->id, true)->Status, S::stsSynced);
}

class FolderAnalysisTest : public AnalysisTest {
 protected:
  // With these flags the call returns after the analysis has ended, so tests can check the folder
  // at once. An empty string means no error. The qualified name is needed because this method
  // hides the free function.
  std::string Start(TSyncFolder& f, SAT type = SAT::satNone) {
    return vexil::Start(f.analysis, mainWindow->GetHandle(), false, true, type);
  }
};

TEST_F(FolderAnalysisTest, ACompleteAnalysisLeavesTheFolderAnalysedFromTheServersHistoryState) {
  // Set to something other than the sdlAsk expected below, so that the check shows the analysis
  // resetting it.
  folder->DeleteOnLocal = TSyncDeleteLocal::sdlYes;
  Service().CreateFile(login, rootId, "x.txt", 1, "aa");
  // Read after the file is created and before the analysis, so it already covers the creation
  // event and is the position the folder must take over.
  const std::int64_t lastId = AcquireMyWeb()->getHistoryLastId(rootId);
  ASSERT_GE(lastId, 0);
  EXPECT_EQ(Start(*folder), "");
  EXPECT_EQ(folder->Status(), FS::sfsAnalyzed);
  EXPECT_EQ(folder->siteSHId, lastId);
  EXPECT_EQ(folder->DeleteOnLocal, TSyncDeleteLocal::sdlAsk);
  EXPECT_EQ(folder->analysis.Status(), TAnalyzeFolderStatus::afsNone);
  EXPECT_EQ(Listings(), 1U);
}

TEST_F(FolderAnalysisTest, TheDefaultTypeFollowsTheFolderStatus) {
  folder->SetStatus(FS::sfsDeleted);
  // No type is given, so satNone leaves the choice to the folder's status: deleted means no
  // analysis, analysed means the local disk, and analysed with the account's reAnalyze set means
  // both sides.
  EXPECT_EQ(Start(*folder), "");
  EXPECT_THAT(calls.Take(), IsEmpty()) << "a deleted folder is not analysed";

  folder->SetStatus(FS::sfsAnalyzed);
  Start(*folder);
  EXPECT_EQ(folder->analysis.AnalysisType.load(), SAT::satLocal);
  EXPECT_EQ(Listings(), 0U) << "the disk only";

  account->reAnalyze = true;
  Start(*folder);
  EXPECT_EQ(folder->analysis.AnalysisType.load(), SAT::satBoth);
  EXPECT_EQ(Listings(), 1U);
}

TEST_F(FolderAnalysisTest, AFailedAnalysisSetsTheStatusBack) {
  struct Case {
    FS before;
    bool reAnalyze;
    FS after;
  };
  // A folder analysed before ends in error, while a new one stays new, or becomes sfsNewReanalize
  // if the account asks for it. Each resulting status is one for which the periodic folder check
  // starts an analysis again.
  for (const Case& c :
       {Case{FS::sfsAnalyzed, false, FS::sfsError}, Case{FS::sfsNew, false, FS::sfsNew},
        Case{FS::sfsNew, true, FS::sfsNewReanalize},
        Case{FS::sfsNewReanalize, false, FS::sfsNewReanalize}}) {
    folder->SetStatus(c.before);
    account->reAnalyze = c.reAnalyze;
    // The fault is good for one answer, so it is scripted anew for each case.
    Service().ScriptFault("getItems", "fault", 1, "Internal error");
    // The type is given outright because by default an analysed folder would read only the disk
    // and never meet the fault.
    Start(*folder, SAT::satBoth);
    EXPECT_EQ(folder->Status(), c.after) << static_cast<int>(c.before) << " " << c.reAnalyze;
  }
}

TEST_F(FolderAnalysisTest, AServerOnlyAnalysisWaitsForTheLocalChangesQueued) {
  folder->SetStatus(FS::sfsAnalyzed);
  TSyncQueueTask row;
  row.Name = "a.txt";
  row.Directory = rootPath;
  row.SFolderID = rootId;
  row.Action = TSyncHistoryTaskAction::shtaAdded;
  // SFolderID ties this waiting change to the folder. While it is queued, the analysis ends in
  // error before asking the service for a listing.
  ASSERT_TRUE(GlobalDB()->AddItem(TTableList::tlSyncQueue, &row));
  Start(*folder, SAT::satSite);
  EXPECT_EQ(folder->Status(), FS::sfsError);
  EXPECT_EQ(Listings(), 0U);
}

TEST_F(FolderAnalysisTest, TwoFoldersAreAnalysedOneAfterTheOther) {
  // The test rests on this limit: with two places both folders would be listed at the same time.
  ASSERT_EQ(UserOptions().Sync.AnalyzeJobsCount, 1);
  const std::int64_t otherId = Service().CreateFolder(login, accountRoot, "Other");
  const std::string otherPath = sandbox.Dir("Other").string();
  TSyncFolder* other = AddFolder(otherId, otherPath);
  paths[otherId] = otherPath;
  {
    // The second root needs a stored row of its own, with itself as SFolder_id. The directory is
    // the one that contains the folder, not the folder's own path.
    TOwnedRef<TSyncTask> otherRoot(new TSyncTask);
    otherRoot->id = otherId;
    otherRoot->parentId = accountRoot;
    otherRoot->name = "Other";
    otherRoot->isFile = false;
    otherRoot->directory = sandbox.Root().string();
    otherRoot->SFolder_id = otherId;
    otherRoot->Status = S::stsSynced;
    ASSERT_TRUE(otherRoot->Save({}, true));
  }
  // The first listing is slow: the second analysis meets it still running.
  Service().ScriptFault("getItems", "delay", 1, "", 3000);
  // The last flag is false here, so the call returns while the analysis runs and the two can
  // overlap.
  vexil::Start(folder->analysis, 0, false, false, SAT::satSite);
  // The first analysis must hold the only place before the second starts. Otherwise the second
  // could take it, and the slow answer with it.
  ASSERT_TRUE(WaitUntil([&] { return Listings() == 1; }));
  vexil::Start(other->analysis, 0, false, false, SAT::satSite);
  // The second one sits in the limiter's 500 ms steps.
  ASSERT_TRUE(WaitUntil([&] {
    const auto sleeps = clock.Sleeps();
    return std::find(sleeps.begin(), sleeps.end(), 500ms) != sleeps.end();
  }));
  EXPECT_NE(folder->Status(), FS::sfsAnalyzed) << "the first is still listing";
  EXPECT_EQ(Listings(), 1U) << "the second has not asked yet";
  // The clock moves only from here on. Once the first analysis has left, the next 500 ms step lets
  // the second find the place free.
  ASSERT_TRUE(WaitUntil([&] {
    clock.Advance(500ms);
    return gThreadCount.AnalyzeSFolder.load() == 0;
  }));
  EXPECT_EQ(Listings(), 2U);
  EXPECT_EQ(folder->Status(), FS::sfsAnalyzed);
  EXPECT_EQ(other->Status(), FS::sfsAnalyzed);
}

TEST_F(FolderAnalysisTest, ARootWithWorkLeftIsSynchronizedFromTheAnalysis) {
  const std::int64_t id = Service().CreateFile(login, rootId, "new.txt", 1, "aa");
  Start(*folder, SAT::satBoth);
  // The root's synchronization runs on a thread of its own.
  ASSERT_TRUE(Eventually([&] {
    // The row does not exist until the analysis has stored it, so it is tested before its fields
    // are read. Waiting for StartSync as well keeps that thread from outliving the test.
    const auto row = Read(id, true);
    return row && row->DTask_id != 0 && gThreadCount.StartSync.load() == 0;
  }));
  const auto task = GlobalDB()->GetDTaskById(Read(id, true)->DTask_id, true);
  ASSERT_TRUE(task) << "its download is queued";
  EXPECT_EQ(task->Action, TSyncTaskAction::staDownload);
}

TEST_F(FolderAnalysisTest, FoldersLeftAnalysingAreAnalysedAgainOrStopped) {
  // "good" is listed by the service; "bad" is gone from it.
  const std::int64_t good = Service().CreateFolder(login, rootId, "good");
  // Folder also records the path under the id, so it has to come before the lookup in paths.
  Folder(good, rootId, "good", S::stsAnalyzing);
  fs::create_directories(paths.at(good));
  constexpr std::int64_t bad = 888888;
  Folder(bad, rootId, "bad", S::stsAnalyzing);
  // The service cannot be asked about "bad" either: the analysis once more
  // fails too. It waits for the folder's items, which the test holds while
  // it reads what the check left.
  Service().ScriptFault("getItemInfo", "http500", kItemInfoAsks);
  // A unique_lock, since it is released midway. Until then the new analysis of "bad" cannot get
  // past the folder's items and change the row being checked.
  std::unique_lock items(folder->csSTasks);
  CheckSTasksAnalyzing(*folder);
  EXPECT_EQ(Read(good, false)->Status, S::stsSynced);
  auto row = Read(bad, false);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->GetErrorText(), "Unable to reanalyze folder");
  EXPECT_EQ(row->stopType, TSyncStopType::sstNone) << "a first failure is analysed once more";
  // For this folder one failure already leads to the repeat, where a file's generic failures take
  // three.
  EXPECT_EQ(row->ReanalyzeCount, 1);
  // From here the repeated analysis runs into the scripted errors, which are just enough for one
  // analysis, and its failure stops the folder.
  items.unlock();
  ASSERT_TRUE(WaitUntil([&] {
    clock.Advance(1s);  // the retries' waits pass
    return gThreadCount.AnalyzeSTask.load() == 0;
  }));
  row = Read(bad, false);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->stopType, TSyncStopType::sstError) << "the second failure stops it";
  EXPECT_EQ(row->ReanalyzeCount, 0);
  EXPECT_EQ(Read(good, false)->stopType, TSyncStopType::sstNone);
}

TEST_F(FolderAnalysisTest, AWaitingInvitationIsOfferedAndAnAcceptedOneBroughtIn) {
  const std::string owner = "owner" + login;
  Service().CreateAccount(owner, kPassword);
  const std::int64_t team = Service().CreateFolder(owner, 0, "Team");
  const std::int64_t wait = Service().CreateFolder(owner, 0, "Wait");
  // Requests go out under the login held in the account, so swapping it makes the owner send the
  // invitations. It must be set back before the invited user's list is read.
  account->FLogin = owner;
  ASSERT_EQ(AcquireMyWeb()->startSharingForDirEx({login}, "", team, 1), "");
  ASSERT_EQ(AcquireMyWeb()->startSharingForDirEx({login}, "", wait, 1), "");
  account->FLogin = login;
  const auto invites = AcquireMyWeb()->getSharedDirsByInvitedEmail();
  ASSERT_TRUE(invites);
  for (const RSharedInvite& invite : *invites) {
    if (invite.EntityID == team) {
      ASSERT_EQ(AcquireMyWeb()->acceptInviteForDirectory(invite.ID), "");
    }
  }
  ScriptedDialogs dialogs;
  dialogs.Answer(mrYes);
  TAnalyzeSFolderThread::CheckSharedWithMeFolder();
  ASSERT_EQ(dialogs.Count(), 1U) << "the accepted one is not offered again";
  EXPECT_THAT(dialogs.Last().text, ::testing::HasSubstr("'Wait'"));
  // The list is fetched again because the earlier one holds the statuses from before the dialog.
  const auto after = AcquireMyWeb()->getSharedDirsByInvitedEmail();
  ASSERT_TRUE(after);
  // The exact size matters: with an empty list the loop below would pass without checking
  // anything. "Team" was accepted by the test itself, "Wait" through the Yes answer.
  ASSERT_EQ(after->size(), 2U);
  for (const RSharedInvite& invite : *after) {
    EXPECT_EQ(invite.Status, eSharedEntityInviteStatus::seisAccepted) << invite.Name;
  }
}

}  // namespace
}  // namespace vexil::test
