// The analysis of a folder item against the stand-in service's listing and
// the disk, over a real sync.db and real files; the server side's actions are
// the real ones, the local side's recording doubles.
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>

#include <unistd.h>

#include "foundation/WindowMessages.h"
#include "model/LocalProcLinks.h"
#include "model/LocalProcNames.h"
#include "serverapi/Account.h"
#include "sync/SyncFolderBreak.h"
#include "sync/SyncHistory.h"
#include "sync/SyncTaskAnalysis.h"
#include "sync/tests/AnalysisTestSupport.h"
#include "transfer/DownloadFiles.h"

namespace vexil::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;
using S = TSyncTaskStatus;
using A = TSyncTaskAction;
using SAT = TSyncAnalysisType;

// Listed by the service and also stored in the rows of the unify tests, so both sides agree on the
// content and just the identities differ.
constexpr const char* kSiteMd5 = "0123456789abcdef0123456789abcdef";

// Compares the stored rows with the service's listing. The recording doubles of the local side
// write into `calls`, so an empty `calls.Take()` shows that the pass treated no difference as a
// local change to be sent up; what the pass took over from the server is read from the rows and
// the disk instead.
class SiteComparisonTest : public AnalysisTest {
 protected:
  // Starts at the root and, with the last argument false, goes down through the sub folders too;
  // it is the argument that AnalyzeLocal names onlyZeroLevel.
  bool AnalyzeSite() {
    return AnalyzeSubTasks(*Root(), SAT::satSite, mainWindow->GetHandle(), false);
  }
  // A file of the service below the root and its row as the last
  // synchronization left it: `md5`, 5 bytes, dated `earlier` whole seconds
  // before the second the service lists it in (sync.db keeps whole seconds,
  // the service's date has its milliseconds: the two are `earlier` to
  // `earlier` + 1 s apart).
  TOwnedRef<TSyncTask> Known(const std::string& name, const std::string& serverMd5,
                             std::int64_t serverSize, const std::string& md5, int earlier = 0) {
    // The service hands out the id, and the row is stored under the same one. That shared id is
    // what lets the comparison pair the row with its listing entry; name, MD5, size and date are
    // then what can differ.
    const std::int64_t id = Service().CreateFile(login, rootId, name, serverSize, serverMd5);
    auto row = File(id, rootId, name, md5, 5);
    // With the listed date at 10.7 s and `earlier` 2, the floor gives 10 and the row gets 8, so
    // the two are 2.7 s apart. Without the floor the gap would be exactly `earlier`, right on the
    // limit that the tests probe from both sides.
    row->date = std::floor(ListedDate(rootId, id) / kSecond) * kSecond - earlier * kSecond;
    // File has already stored the row, so the date set afterwards needs a Save of its own naming
    // that column; otherwise the pass would read the old one.
    EXPECT_TRUE(row->Save({TSyncTaskParam::stpDate}));
    return row;
  }
  static std::string Md5Of(char digit) { return std::string(32, digit); }
  // A row id the service gives to no item.
  static constexpr std::int64_t kNotOnTheService = 999999999;
};

// One pass over eight items, each differing from the listing in its own way. They share a pass so
// that the test also shows the cases do not disturb one another.
TEST_F(SiteComparisonTest, EachKindOfDifferenceGoesToItsAction) {
  // A row 1 s earlier is between 1 s and just under 2 s from the listed date, which still counts
  // as equal. Size and MD5 agree as well, so the row has to stay as it is.
  const auto close = Known("close.txt", Md5Of('a'), 5, Md5Of('a'), 1);
  // One second more puts the gap at 2 s or above. The MD5s agree, so the listed size 9 against the
  // stored 5 must be taken over without a download.
  const auto moved = Known("twoseconds.txt", Md5Of('b'), 9, Md5Of('b'), 2);
  const auto changed = Known("changed.txt", Md5Of('2'), 5, Md5Of('c'));
  Write("gone.txt", "gone!");
  // The row looks synchronized and its file is on disk, but its id is not in the listing: that
  // combination is what a deletion on the server looks like from here.
  File(kNotOnTheService, rootId, "gone.txt", Md5Of('d'), 5);
  // Items the server does not know yet carry negative ids. This one is missing from the listing
  // just as gone.txt is, and the pass must tell the two apart, or a file waiting for its upload
  // would be deleted.
  File(-5, rootId, "newlocal.txt", "", 5, S::stsNew, A::staUpload);
  // The MD5s differ as they do for changed.txt; the manual stop saved below is the one thing that
  // keeps this row from being set to download.
  const auto stopped = Known("stopped.txt", Md5Of('e'), 5, Md5Of('f'));
  stopped->stopType = TSyncStopType::sstManually;
  ASSERT_TRUE(stopped->Save({TSyncTaskParam::stpStopType}));
  // Both sides have the same hex digits, in capitals on the service and in small letters in the
  // row. A comparison by letter case would see new content here and set off a needless download.
  const auto upper =
      Known("upper.txt", "ABCDEF" + Md5Of('0').substr(6), 5, "abcdef" + Md5Of('0').substr(6));
  const std::int64_t fresh = Service().CreateFile(login, rootId, "fresh.txt");
  ASSERT_TRUE(AnalyzeSite());
  EXPECT_THAT(calls.Take(), IsEmpty()) << "nothing goes to the server";
  const auto updated = Read(changed->id, true);
  EXPECT_EQ(updated->md5, Md5Of('2'));
  EXPECT_EQ(updated->Status, S::stsUpdated);
  EXPECT_EQ(updated->Action, A::staDownload) << "the server's content is to be downloaded";
  EXPECT_FALSE(Read(kNotOnTheService, true)) << "deleted on the server, so here too";
  // The deletion is carried out for real: the file leaves the sync folder and turns up in the
  // Trash, from where the user can still get it back.
  EXPECT_FALSE(fs::exists(rootPath + "/gone.txt"));
  EXPECT_THAT(TrashedNames(), ElementsAre("gone.txt"));
  const auto added = Read(fresh, true);
  ASSERT_TRUE(added) << "new on the server, so here too";
  EXPECT_TRUE(added->NewOnSite());
  EXPECT_EQ(added->directory, rootPath);
  // The tolerance of a hundredth of a second only absorbs rounding of the stored floating-point
  // date. Had the listed date been taken over, the value would be off by at least 1 s.
  EXPECT_NEAR(Read(close->id, true)->date, close->date, kSecond / 100)
      << "under 2 s apart is the same date";
  EXPECT_EQ(Read(moved->id, true)->size, 9) << "2 s apart with the same MD5: size and date taken";
  // The listed date lies 2 to 3 s after the old row date, depending on its milliseconds. The
  // middle, 2.5 s, with a tolerance of 0.51 s accepts 1.99 to 3.01 s, so it covers the whole range
  // and a little rounding.
  EXPECT_NEAR(Read(moved->id, true)->date, moved->date + 2.5 * kSecond, 0.51 * kSecond);
  EXPECT_EQ(Read(upper->id, true)->md5, upper->md5) << "an MD5 in other letters is the same MD5";
  EXPECT_EQ(Read(stopped->id, true)->md5, Md5Of('f')) << "a stopped item is left alone";
  EXPECT_TRUE(Read(-5, true)) << "a new local item missing from the listing stays";
}

// The same kind of row was deleted in the test above. With reAnalyze set on the account, its
// absence from the listing is read the other way round: the item is handed to the local side as a
// new one, to be sent up again.
TEST_F(SiteComparisonTest, AMissingEntryIsCreatedAgainWhenTheAccountAsksForReanalysis) {
  File(kNotOnTheService, rootId, "gone.txt", "dd", 5);
  account->reAnalyze = true;
  ASSERT_TRUE(AnalyzeSite());
  EXPECT_THAT(calls.Take(), ElementsAre("add local gone.txt new"));
}

// The rows hold the state before the changes on the web site, the listing the state after them.
// Items are matched by id, so a different name or parent under a known id is a rename or a move,
// not a deletion plus a new item.
TEST_F(SiteComparisonTest, RenamesMovesAndFoldersNewOnTheSiteFollowTheServer) {
  const std::int64_t papers = Service().CreateFolder(login, rootId, "Papers");
  const std::int64_t freshId = Service().CreateFolder(login, rootId, "Fresh");
  // Listing and row both carry this made-up MD5 and size 1, so the parent folder is the only
  // difference and no download can be mixed into the move.
  const std::int64_t fileId = Service().CreateFile(login, freshId, "a.txt", 1, Md5Of('a'));
  Folder(papers, rootId, "Docs");  // renamed to Papers on the web site
  const auto fresh = Folder(freshId, rootId, "Fresh", S::stsNew);
  fresh->Action = A::staDownload;
  ASSERT_TRUE(fresh->Save({TSyncTaskParam::stpAction}));
  File(fileId, papers, "a.txt", Md5Of('a'), 1);  // moved into Fresh on the web site
  Write("Docs/a.txt", "a");
  // The directory is already there although its row still waits for the download. Making the
  // folder must cope with that, and the moved file has to land in this same directory.
  fs::create_directories(rootPath + "/Fresh");  // made here, its download not done
  ASSERT_TRUE(AnalyzeSite());
  EXPECT_THAT(calls.Take(), IsEmpty()) << "nothing goes to the server";
  EXPECT_EQ(Read(papers, false)->name, "Papers");
  EXPECT_TRUE(fs::is_directory(rootPath + "/Papers"));
  EXPECT_FALSE(fs::exists(rootPath + "/Docs"));
  EXPECT_TRUE(fs::is_directory(rootPath + "/Fresh")) << "the new folder is made here";
  const auto moved = Read(fileId, true);
  EXPECT_EQ(moved->parentId, freshId);
  EXPECT_EQ(moved->directory, rootPath + "/Fresh");
  // The content written under Docs is found at the new place, so the file was moved on disk and
  // not fetched again.
  EXPECT_EQ(Sandbox::ReadFile(rootPath + "/Fresh/a.txt"), "a");
}

// The web site made folders and moved known items into them while this
// computer was away: the comparison meets the moved items before the new
// folders' entries. The moves land at once, nothing stopped or counted as a
// failure: into a new folder two levels deep, and into a folder known as
// new on the site whose directory is not made yet.
TEST_F(SiteComparisonTest, AMoveIntoAFolderNewOnTheSiteLandsInItInOnePass) {
  const std::int64_t docs = Service().CreateFolder(login, rootId, "Docs");
  const std::int64_t outer = Service().CreateFolder(login, rootId, "Outer");
  const std::int64_t inner = Service().CreateFolder(login, outer, "Inner");
  const std::int64_t waiting = Service().CreateFolder(login, rootId, "Waiting");
  const std::int64_t deep = Service().CreateFile(login, inner, "deep.txt", 1, Md5Of('a'));
  const std::int64_t sub = Service().CreateFolder(login, inner, "Sub");
  const std::int64_t nearby = Service().CreateFile(login, waiting, "near.txt", 1, Md5Of('b'));
  // Known items are compared from the last row to the first: the rows of
  // the folders come first, so the moved items are met before them.
  Folder(docs, rootId, "Docs");
  const auto known = Folder(waiting, rootId, "Waiting", S::stsNew);
  known->Action = A::staDownload;
  ASSERT_TRUE(known->Save({TSyncTaskParam::stpAction}));
  // The three rows below all name Docs as their parent, while the listing has them under Inner and
  // Waiting. Outer and Inner get no rows here, so the pass has to make both levels before these
  // items can land.
  File(deep, docs, "deep.txt", Md5Of('a'), 1);
  Folder(sub, docs, "Sub");
  File(nearby, docs, "near.txt", Md5Of('b'), 1);
  Write("Docs/deep.txt", "a");
  // Neither a row nor the listing knows kept.txt. Finding it under Inner afterwards proves that
  // the directory Sub was moved with its content, not made anew at the target.
  Write("Docs/Sub/kept.txt", "k");
  Write("Docs/near.txt", "b");
  ASSERT_TRUE(AnalyzeSite());
  const struct {
    std::int64_t id;
    bool isFile;
    std::int64_t parent;
    std::string path;
  } moves[] = {{deep, true, inner, "Outer/Inner/deep.txt"},
               {sub, false, inner, "Outer/Inner/Sub"},
               {nearby, true, waiting, "Waiting/near.txt"}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.path);
    const auto row = Read(m.id, m.isFile);
    ASSERT_TRUE(row);
    // A move whose target folder is not there yet could end as a stopped item or as one more
    // counted try. Both fields must still have their initial values, which shows that the move
    // went through at the first attempt.
    EXPECT_EQ(row->stopType, TSyncStopType::sstNone);
    EXPECT_EQ(row->retry, 0);
    EXPECT_EQ(row->parentId, m.parent);
    EXPECT_EQ(row->Path(), rootPath + "/" + m.path);
    EXPECT_TRUE(fs::exists(rootPath + "/" + m.path));
  }
  EXPECT_EQ(Sandbox::ReadFile(rootPath + "/Outer/Inner/deep.txt"), "a");
  EXPECT_EQ(Sandbox::ReadFile(rootPath + "/Outer/Inner/Sub/kept.txt"), "k");
  // Docs itself is listed and stays, but nothing may be left in it, neither a copy nor an emptied
  // Sub.
  EXPECT_TRUE(fs::is_empty(rootPath + "/Docs"));
  // These two folders had no row before the pass. The moved rows refer to them by parentId, so
  // their own rows must exist by the end of it.
  for (const std::int64_t folder : {outer, inner}) {
    ASSERT_TRUE(Read(folder, false)) << folder;
  }
}

// The row would count as deleted on the server if the missing listing were taken for an empty one.
// The pass has to fail instead and leave the row synchronized.
TEST_F(SiteComparisonTest, AFailedListingChangesNothing) {
  File(kNotOnTheService, rootId, "gone.txt", "dd", 5);
  Service().ScriptFault("getItems", "fault", 1, "Internal error");
  EXPECT_FALSE(AnalyzeSite());
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(Read(kNotOnTheService, true)->Status, S::stsSynced);
  EXPECT_TRUE(Contains(LogUpToNow(), "TSyncTask.AnalyzeSubTasks"));
}

TEST_F(SiteComparisonTest, ARootWhoseServerFolderIsGoneEndsItsSynchronization) {
  ScriptedDialogs dialogs;
  dialogs.Answer(mrOk);
  File(kNotOnTheService, rootId, "gone.txt", "dd", 5);
  // The fault text is what separates this from the failed listing above: an internal error just
  // fails the pass, while a denied permission on the root is taken to mean that its server folder
  // is gone.
  Service().ScriptFault("getItems", "fault", 1, "Permission denied");
  // Held as a window would hold it: the engine's free waits for this hold.
  TSyncFolderRef held(folder);
  EXPECT_FALSE(AnalyzeSite());
  EXPECT_THAT(calls.Take(), IsEmpty()) << "nothing is taken for deleted on either side";
  ASSERT_EQ(dialogs.Count(), 1U);
  EXPECT_THAT(dialogs.Last().text, HasSubstr(rootPath));
  // Besides the dialog, the main window gets one message whose payload is the path of the ended
  // root, so the receiver knows which folder it is about.
  const auto opened = mainWindow->Messages(WM_OPEN_LOGIN_FORM);
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened[0].wParam, 8U);
  EXPECT_EQ(std::any_cast<std::string>(opened[0].payload), rootPath);

  EXPECT_EQ(sync->List.GetSFolder(rootId), nullptr) << "the folder's synchronization ended";
  EXPECT_EQ(folder->Status(), TSyncFolderStatus::sfsDeleted);
  // This row is gone because the whole folder's rows were removed, not because the comparison
  // judged the file deleted; the empty `calls` above belongs to the same rule.
  EXPECT_FALSE(Read(kNotOnTheService, true)) << "its rows went with it";
  const auto& ended = SyncHistory()->Tasks;
  ASSERT_EQ(ended.Count(), 1);
  EXPECT_EQ(ended.GetItems(0)->id, rootId);
  EXPECT_EQ(ended.GetItems(0)->Action, TSyncHistoryTaskAction::shtaCanceled);
  // The counter stands at 1 while the ended folder waits to be freed. `held` still refers to it,
  // so the checks of its status above read a living object.
  EXPECT_TRUE(WaitUntil([] { return gThreadCount.FreeAndNil.load() == 1; }))
      << "the engine frees the ended folder once its holders let go";
  // The plain pointer is cleared before the hold is released, because the engine may free the
  // folder at any moment after that. The counter falling back to 0 shows that the free has
  // finished.
  folder = nullptr;
  held = TSyncFolderRef();
  EXPECT_TRUE(WaitUntil([] { return gThreadCount.FreeAndNil.load() == 0; }));
}

TEST_F(SiteComparisonTest, ASubFolderWhoseServerFolderIsGoneJustFails) {
  ScriptedDialogs dialogs;
  const std::int64_t docs = Service().CreateFolder(login, rootId, "Docs");
  Folder(docs, rootId, "Docs");
  Service().ScriptFault("getItems", "fault", 1, "Permission denied");
  // The pass starts at Docs, so the scripted fault meets the listing of Docs itself. The same
  // refusal that ends a root must here do no more than return false: no dialog and nothing
  // recorded.
  EXPECT_FALSE(AnalyzeSubTasks(*Read(docs, false), SAT::satSite, mainWindow->GetHandle(), false));
  EXPECT_THAT(calls.Take(), IsEmpty());
  EXPECT_EQ(dialogs.Count(), 0U);
}

// A folder the service could not list (its entry marked so) hides what lies
// below it: a known item there missing from the listing or from the disk is
// no deletion, a local file there nobody knows is no new item; the folder
// is stopped with that error, and the rest of the tree is compared as ever.
TEST_F(SiteComparisonTest, NothingBelowAFolderTheServiceCouldNotListCountsAsDeletedOrNew) {
  const std::int64_t odd = Service().CreateFolder(login, rootId, "Odd");
  Folder(odd, rootId, "Odd");
  const std::string kept = Write("Odd/kept.txt", "kept");
  // The ids 999999998 and 999999997 lie below Odd, while 999999999 lies directly in the root. All
  // three are missing from the listing, but only the last may be taken for deleted, since for the
  // others the listing says nothing.
  File(kNotOnTheService - 1, odd, "kept.txt", kept, 4);
  File(kNotOnTheService - 2, odd, "gone here.txt", "ee", 5);  // not on disk
  Write("Odd/mine.txt", "only here");
  File(kNotOnTheService, rootId, "gone there.txt", "dd", 5);  // not listed
  const std::string top = Write("top.txt", "top");
  // Service, row and disk agree on this file. It stands beside Odd to show that the comparison
  // goes on for the rest of the tree.
  File(Service().CreateFile(login, rootId, "top.txt", 3, top), rootId, "top.txt", top, 3);
  Write("new top.txt", "new");
  // The root's listing passes; Odd's fails while Odd itself is there.
  Service().ScriptFault("getItems", "delay", 1, "", 0);
  // The scripts are used up in order: the delay of 0 takes the root's call and changes nothing
  // about it, which leaves the fault for the next call, the one for Odd. Scripted alone, the fault
  // would hit the root and fail the whole pass.
  Service().ScriptFault("getItems", "fault", 1, "Internal error");
  ASSERT_TRUE(AnalyzeSubTasks(*Root(), SAT::satBoth, mainWindow->GetHandle(), false));
  // An unchanged known file is still handed on for checking, here with its size 3. No "add" for
  // mine.txt and no "delete" for the file missing below Odd may appear.
  EXPECT_THAT(calls.Take(),
              UnorderedElementsAre("update local top.txt  3", "add local new top.txt new"));
  EXPECT_FALSE(Read(kNotOnTheService, true)) << "gone there, so gone here";
  const auto stopped = Read(odd, false);
  EXPECT_EQ(stopped->stopType, TSyncStopType::sstError);
  EXPECT_EQ(stopped->GetErrorText(), TranslatedText("Errors", "getFolderContent"));
  for (const std::int64_t below : {kNotOnTheService - 1, kNotOnTheService - 2}) {
    EXPECT_TRUE(Read(below, true)) << below;
  }
  EXPECT_TRUE(fs::exists(rootPath + "/Odd/mine.txt"));
  EXPECT_TRUE(fs::exists(rootPath + "/Odd/kept.txt"));
}

// Compares the rows with the disk. The doubles record a local difference and do not carry it out,
// so these tests read the found differences from `calls` and the rest from the rows.
class LocalComparisonTest : public AnalysisTest {
 protected:
  bool AnalyzeLocal(bool onlyZeroLevel = false) {
    return AnalyzeSubTasks(*Root(), SAT::satLocal, 0, onlyZeroLevel);
  }
  // A row with a server id, status new and action download: the server's file is known, but its
  // content has not been fetched. A local file of the same name is therefore not yet the same
  // item.
  TOwnedRef<TSyncTask> NewOnSite(std::int64_t id, const std::string& name, const std::string& md5) {
    return File(id, rootId, name, md5, 5, S::stsNew, A::staDownload);
  }
};

// The file on disk has the MD5 the server's row announces, so there is nothing left to fetch. The
// row becomes synchronized without a transfer, and dateLocal is filled from now on.
TEST_F(LocalComparisonTest, AServerFileNotFetchedYetMeetsAnEqualLocalFile) {
  const std::string md5 = Write("same.txt", "hello");
  auto item = NewOnSite(1, "same.txt", md5);
  ASSERT_TRUE(AnalyzeLocal());
  const auto row = Read(1, true);
  EXPECT_EQ(row->Status, S::stsSynced);
  EXPECT_EQ(row->DTask_id, 0);
  EXPECT_GT(row->dateLocal, 0);
  EXPECT_THAT(calls.Take(), IsEmpty()) << "no new item, no transfer";
}

// The content differs from what the row announces, and neither side may be lost. The local file
// gives up its name and becomes a new item, and the row keeps waiting for the download under the
// original name.
TEST_F(LocalComparisonTest, ADifferentLocalFileStepsAsideAsAConflictedCopy) {
  Write("clash.txt", "mine");
  NewOnSite(1, "clash.txt", "0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(AnalyzeLocal());
  EXPECT_TRUE(Read(1, true)->NewOnSite()) << "the server's file is still to be fetched";
  EXPECT_FALSE(fs::exists(rootPath + "/clash.txt"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(rootPath)) {
    names.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(names.size(), 1U);
  EXPECT_THAT(names[0], HasSubstr(" (conflicted by "));
  EXPECT_THAT(calls.Take(), ElementsAre("add local " + names[0] + " new"));
}

TEST_F(LocalComparisonTest, AShortcutWhoseTargetHasTheSameContentMakesTheItemALink) {
  const std::string target = sandbox.Dir("elsewhere").string() + "/photo.jpg";
  std::ofstream(target) << "picture";
  TLocalProc::CreateLink(target, rootPath, "", "", "", -1, false, false);
  ASSERT_TRUE(fs::exists(rootPath + "/photo.lnk"));
  // The row has size 5, while "picture" has 7 bytes; the MD5 is what matches the target to the
  // server's file. The shortcut photo.lnk stands in for photo.jpg, so the row takes over its name
  // and needs no download.
  NewOnSite(1, "photo.jpg", TLocalProc::GetStringMD5("picture"));
  folder->analysis.AnalysisType = SAT::satBoth;
  ASSERT_TRUE(AnalyzeLocal());
  const auto row = Read(1, true);
  EXPECT_EQ(row->name, "photo.lnk");
  EXPECT_EQ(row->shortcutTarget, target);
  EXPECT_EQ(row->Status, S::stsSynced);
  EXPECT_THAT(calls.Take(), IsEmpty());
}

// Three known files are missing from the disk. A stamp for the path of replaced.txt tells the scan
// that its absence belongs to a download replacing the file, so it is passed over; the other two
// have no stamp and are reported as deleted.
TEST_F(LocalComparisonTest, AVanishedUpdatedFileWithADeletionStampIsNoDeletion) {
  File(1, rootId, "replaced.txt", "aa", 5, S::stsUpdated, A::staDownload);
  File(2, rootId, "removed.txt", "bb", 5, S::stsUpdated, A::staUpload);
  File(3, rootId, "synced.txt", "cc", 5);
  // The stamp is tied to its file by the MD5 of the full path, so a stamp for one file says
  // nothing about another of the same name in a different folder.
  const std::string stamp = TLocalProc::GetStringMD5(rootPath + "/replaced.txt") + ".1.del";
  const std::string stampPath =
      TLocalProc::ToVexilTemp(rootPath, stamp, kDownloadTempFolder, false, false);
  // Asking for the temporary path with these arguments also creates the file; nothing else in the
  // test writes it.
  ASSERT_TRUE(fs::exists(stampPath));
  ASSERT_TRUE(AnalyzeLocal());
  EXPECT_THAT(calls.Take(), UnorderedElementsAre("delete local removed.txt CompareLocalSTasks2",
                                                 "delete local synced.txt CompareLocalSTasks2"));
  EXPECT_TRUE(Contains(LogUpToNow(), "Skip delete Local STask for: " + rootPath + "/replaced.txt"));
}

TEST_F(LocalComparisonTest, KnownFilesOnDiskAreCheckedAndUnknownOnesBecomeNewItems) {
  const std::string md5 = Write("known.txt", "12345");
  File(1, rootId, "known.txt", md5, 5);
  Write("Sub/unknown.txt", "x");
  ASSERT_TRUE(AnalyzeLocal());
  // The order counts here: the known file is checked first, then Sub and its file are added. An
  // item below Sub needs its parent folder, so the folder has to come before it.
  EXPECT_THAT(calls.Take(), ElementsAre("update local known.txt  5", "add local Sub new",
                                        "add local unknown.txt new"))
      << "a folder stands before its content";
  EXPECT_EQ(GlobalDB()->GetLocalItems()->Count(), 0) << "the scan table is cleared";
}

TEST_F(LocalComparisonTest, AnEmptyFileStopIsLiftedOnceTheFileHasContent) {
  Write("empty.txt", "now full");
  Write("still.txt", "");
  // Both rows have size 0 and the same stop, and they differ only in what lies on disk. The 8
  // bytes of "now full" lift the stop; the file that is still empty keeps it.
  for (const auto& [id, name] : {std::pair{1, "empty.txt"}, std::pair{2, "still.txt"}}) {
    auto item = File(id, rootId, name, "", 0);
    item->stopType = TSyncStopType::sstEmptyFile;
    ASSERT_TRUE(item->Save({TSyncTaskParam::stpStopType}));
  }
  ASSERT_TRUE(AnalyzeLocal());
  EXPECT_EQ(Read(1, true)->stopType, TSyncStopType::sstNone);
  EXPECT_EQ(Read(2, true)->stopType, TSyncStopType::sstEmptyFile);
}

TEST_F(LocalComparisonTest, OnlyZeroLevelLeavesDeeperItemsAlone) {
  fs::create_directories(rootPath + "/Docs");
  Folder(10, rootId, "Docs");
  File(11, 10, "deep.txt", "aa", 5);  // not on disk
  File(12, rootId, "top.txt", "bb", 5);
  Write("Docs/newdeep.txt", "x");
  ASSERT_TRUE(AnalyzeLocal(true));
  EXPECT_THAT(calls.Take(), ElementsAre("delete local top.txt CompareLocalSTasks2"));
  EXPECT_EQ(Read(11, true)->Status, S::stsSynced);
}

TEST_F(LocalComparisonTest, AnUnreadableSubFolderIsScannedWithoutItsContent) {
  // For root the permission bits set below would not block reading, and the case under test would
  // not arise.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  Write("Locked/inside.txt", "x");
  fs::permissions(rootPath + "/Locked", fs::perms::none);
  const bool analyzed = AnalyzeLocal();
  // Access is given back before the first assertion, as a failing ASSERT leaves the test at once
  // and the sandbox could then not clear the folder away.
  fs::permissions(rootPath + "/Locked", fs::perms::owner_all);
  ASSERT_TRUE(analyzed);
  EXPECT_THAT(calls.Take(), ElementsAre("add local Locked new"));
}

using MergeTest = AnalysisTest;

TEST_F(MergeTest, ANewLocalFileMeetingAServerFileOfTheSameContentIsMerged) {
  const std::string md5 = Write("same.txt", "hello");
  File(1, rootId, "same.txt", md5, 5, S::stsNew, A::staDownload);
  TOwnedRef<TSyncTask> local(new TSyncTask);
  local->name = "same.txt";
  local->directory = rootPath;
  local->isFile = true;
  local->SFolder_id = rootId;
  std::string newName;
  // The local item is built in memory with no row, as a file just found. Merging and renaming both
  // return true, so the item's status is what tells the outcomes apart.
  EXPECT_TRUE(CheckIfExistsOnServer(*local, newName, "", TSyncHistoryTaskAction::shtaAdded, true));
  EXPECT_EQ(local->Status, S::stsDeleted) << "merged: not to be created";
  EXPECT_EQ(Read(1, true)->Status, S::stsSynced);
  EXPECT_EQ(Read(1, true)->md5, md5);
}

// The contents differ, so the item is not merged: the file gets a free name, which comes back
// through newName, and the item stays alive to be created under it.
TEST_F(MergeTest, ANewLocalFileOfOtherContentIsRenamedAndCheckedAgain) {
  Write("clash.txt", "mine");
  File(1, rootId, "clash.txt", "0123456789abcdef0123456789abcdef", 5, S::stsNew, A::staDownload);
  TOwnedRef<TSyncTask> local(new TSyncTask);
  local->name = "clash.txt";
  local->directory = rootPath;
  local->isFile = true;
  local->SFolder_id = rootId;
  std::string newName;
  EXPECT_TRUE(CheckIfExistsOnServer(*local, newName, "", TSyncHistoryTaskAction::shtaAdded, true));
  EXPECT_THAT(newName, HasSubstr(" (conflicted by "));
  EXPECT_TRUE(fs::exists(rootPath + "/" + newName));
  EXPECT_FALSE(fs::exists(rootPath + "/clash.txt"));
  EXPECT_NE(local->Status, S::stsDeleted);
}

// A folder has no content of its own to compare; the same name in the same place is enough to
// merge it into row 10.
TEST_F(MergeTest, ANewLocalFolderOfAKnownNameIsMerged) {
  fs::create_directories(rootPath + "/Docs");
  Folder(10, rootId, "Docs");
  TOwnedRef<TSyncTask> local(new TSyncTask);
  local->name = "Docs";
  local->directory = rootPath;
  local->isFile = false;
  local->SFolder_id = rootId;
  std::string newName;
  EXPECT_TRUE(CheckIfExistsOnServer(*local, newName, "", TSyncHistoryTaskAction::shtaAdded, true));
  EXPECT_EQ(local->Status, S::stsDeleted);
}

// Three outcomes: null when the item has no local side yet, the item itself when the file is
// missing from the disk, and a second item when there is a local file to split off.
TEST_F(MergeTest, SeparatingTheLocalSide) {
  auto onSite = File(1, rootId, "a.txt", "aa", 5, S::stsNew, A::staDownload);
  EXPECT_FALSE(SeparateLocalEx(*onSite, ""));
  auto absent = File(2, rootId, "b.txt", "bb", 5);
  const TOwnedRef<TSyncTask> same = SeparateLocalEx(*absent, "");
  EXPECT_EQ(same.get(), absent.get()) << "no local copy: the item itself";
  EXPECT_TRUE(Read(2, true)->NewOnSite());
  Write("c.txt", "local");
  auto present = File(3, rootId, "c.txt", "cc", 5);
  const TOwnedRef<TSyncTask> twin = SeparateLocalEx(*present, "");
  ASSERT_TRUE(twin);
  // The twin gets a negative id as a new local item, while the server's id 3 stays with the
  // original, which now waits for a download.
  EXPECT_LT(twin->id, 0);
  EXPECT_TRUE(Read(twin->id, true)->NewOnLocal());
  EXPECT_TRUE(Read(3, true)->NewOnSite());
}

// The opposite direction: the item passed in turns into the new local one and changes its id,
// while a row under the old id 3 stands for the server's file. Code that keeps the item must not
// go on using the old id.
TEST_F(MergeTest, SeparatingTheSiteSide) {
  auto item = File(3, rootId, "c.txt", "cc", 5);
  ASSERT_TRUE(SeparateSite(*item));
  EXPECT_LT(item->id, 0);
  EXPECT_TRUE(Read(item->id, true)->NewOnLocal());
  EXPECT_TRUE(Read(3, true)->NewOnSite());
  EXPECT_FALSE(SeparateSite(*Read(item->id, true))) << "a new local item has no site side";
}

// Two rows for one name are joined. The surviving row is the one with the server's id, and the
// local row -7 disappears, so the file is not known twice.
TEST_F(MergeTest, UnifyingWithTheSiteTakesTheServerIdentity) {
  const std::int64_t siteId = Service().CreateFile(login, rootId, "doc.txt", 5, kSiteMd5);
  auto local = File(-7, rootId, "doc.txt", "", 5, S::stsNew, A::staUpload);
  auto site = File(siteId, rootId, "doc.txt", kSiteMd5, 5, S::stsNew, A::staDownload);
  ASSERT_TRUE(UnifyWithSite(*local, *site));
  const auto row = Read(siteId, true);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Status, S::stsSynced);
  EXPECT_FALSE(Read(-7, true));
  EXPECT_THAT(calls.Take(), ElementsAre("add local doc.txt new"));
}

// The service numbers files and folders apart: a server file whose number is
// also a folder's brings none of that folder's content with it.
TEST_F(MergeTest, AUnifiedFileBringsNoContentOfTheFolderOfItsNumber) {
  const std::int64_t other = Service().CreateFolder(login, rootId, "Other");
  std::int64_t siteId = 0;
  std::string name;
  // Files are created until their numbers catch up with the folder's: if Other were 40 and the
  // first file 38, the third file would reach it. The assertion after the loop catches numbers
  // that already start beyond it, and `name` is left at the last file made.
  for (int n = 0; siteId < other; ++n) {
    name = "doc" + std::to_string(n) + ".txt";
    siteId = Service().CreateFile(login, rootId, name, 5, kSiteMd5);
  }
  ASSERT_EQ(siteId, other) << "a file numbered as the folder";
  Service().CreateFile(login, other, "stray.txt", 3);
  auto local = File(-7, rootId, name, "", 5, S::stsNew, A::staUpload);
  auto site = File(siteId, rootId, name, kSiteMd5, 5, S::stsNew, A::staDownload);
  ASSERT_TRUE(UnifyWithSite(*local, *site));
  // Exactly one call is expected. Had the content been looked up by number alone, stray.txt from
  // the folder Other would show up as well.
  EXPECT_THAT(calls.Take(), ElementsAre("add local " + name + " new"));
}

}  // namespace
}  // namespace vexil::test
