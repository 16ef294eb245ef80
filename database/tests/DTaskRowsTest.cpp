// Rows of transfer tasks, finished ranges, upload answers and cancelled
// uploads in a real sync.db.
#include <gmock/gmock.h>

#include "database/tests/RowsTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using P = TDownloadTaskParam;
using D = TDownloadTaskStatus;
using A = TSyncTaskAction;

// Close to the top of the 64-bit range, with lower 32 bits of 5, so that a value cut to 32 bits
// anywhere on its way is noticed.
constexpr std::int64_t kBig = 0x7FFFFFFF00000005LL;

// The size of 10 makes sums easy to check and keeps the task from counting as an empty file.
TOwnedRef<TDownloadTask> Task(std::int64_t id, D status = D::dtsReady, A action = A::staUpload) {
  TOwnedRef<TDownloadTask> d(new TDownloadTask);
  d->id = id;
  d->name = "t" + std::to_string(id);
  d->Status = status;
  d->Action = action;
  d->FileSize = 10;
  return d;
}

// A missing list reads like an empty one here, so a test that has to tell them apart must look at
// the list itself.
template <class L>
std::vector<std::int64_t> Ids(const L& list) {
  std::vector<std::int64_t> ids;
  if (!list) return ids;
  for (int i = 0; i < list->Count(); ++i) ids.push_back(list->GetItems(i)->id);
  return ids;
}

class DTaskRowsTest : public RowsTest {
 protected:
  void Add(const TOwnedRef<TDownloadTask>& d) { ASSERT_TRUE(db->AddDTask(*d)); }
  // A synced item of folder `folder` that refers to transfer task `dtask`.
  void Refer(std::int64_t item, std::int64_t dtask, std::int64_t folder = 1) {
    TOwnedRef<TSyncTask> s(new TSyncTask);
    s->id = item;
    s->DTask_id = dtask;
    s->SFolder_id = folder;
    ASSERT_TRUE(db->AddSTask(*s));
  }
  // Repeated calls for one task add further rows; nothing is replaced.
  void AddInfo(std::int64_t dtask, const std::string& url, const std::string& name = "f") {
    TFileUploadInfoEx info;
    info.DTaskId = dtask;
    info.uploadUrl = url;
    info.fileId = kBig;
    info.freeSpace = 5'000'000'000LL;
    info.maxFileSize = 6'000'000'000LL;
    info.message_ = "it's ok";
    // The 44, the name and the 7 form the key by which an answer can be looked up or deleted
    // without knowing its task.
    info.UploadParam = {0, 44, name, 7, dtask};
    ASSERT_TRUE(db->AddFileUploadInfo(info));
  }
};

// Gives the fields values that are easily damaged: quotes, letters outside ASCII, numbers beyond
// 32 bits and flags in both states. The large numbers differ from one another, so columns that
// were swapped would show.
TEST_F(DTaskRowsTest, EveryColumnRoundTripsByName) {
  auto d = Task(kBig, D::dtsCheckingMD5, A::staDownload);
  d->name = "l'été 日本.bin";
  d->isFile = false;
  d->URL = "http://h/d?x='1'";
  d->FileSize = 5'000'000'000LL;
  d->LoadSize = 4'000'000'000LL;
  d->directory = "/home/u/Vexil/ü'd";
  d->subLevel = 3;
  d->Elapsed = kBig - 1;
  d->TempFile = "/tmp/x'y";
  d->parentID = -kBig;
  d->fileDataCenter = kBig - 2;
  d->uploadUrl = "http://up/";
  d->updateFileId = kBig - 3;
  d->updateFileName = "n'ew";
  d->ErrorText = "it's \"bad\"";
  d->Modified = true;
  d->md5 = "abc";
  d->UploadId = kBig - 4;
  d->UrlType = TUrlType::utDownloadHelper;
  d->fromCorvane = false;
  d->User = "ö'user";
  Add(d);
  auto r = db->GetDTaskById(kBig, false);
  ASSERT_TRUE(r);
  // The id alone does not identify a task; the same id with the other kind is not found.
  EXPECT_FALSE(db->GetDTaskById(kBig, true));
  for (const auto& [read, written] :
       std::vector<std::pair<std::string, std::string>>{{r->name, d->name},
                                                        {r->URL, d->URL},
                                                        {r->directory, d->directory},
                                                        {r->TempFile, d->TempFile},
                                                        {r->uploadUrl, d->uploadUrl},
                                                        {r->updateFileName, d->updateFileName},
                                                        {r->ErrorText, d->ErrorText},
                                                        {r->md5, d->md5},
                                                        {r->User, d->User}}) {
    EXPECT_EQ(read, written);
  }
  for (const auto& [read, written] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{r->id, kBig},
                                                          {r->FileSize, d->FileSize},
                                                          {r->LoadSize, d->LoadSize},
                                                          {r->Elapsed, d->Elapsed},
                                                          {r->parentID, d->parentID},
                                                          {r->fileDataCenter, d->fileDataCenter},
                                                          {r->updateFileId, d->updateFileId},
                                                          {r->UploadId, d->UploadId},
                                                          {r->subLevel, 3}}) {
    EXPECT_EQ(read, written);
  }
  EXPECT_FALSE(r->isFile);
  EXPECT_EQ(r->Status, D::dtsCheckingMD5);
  EXPECT_EQ(r->Action, A::staDownload);
  EXPECT_TRUE(r->Modified);
  EXPECT_EQ(r->UrlType, TUrlType::utDownloadHelper);
  EXPECT_FALSE(r->fromCorvane);
  EXPECT_EQ(Count("SELECT SegmentsCount + DT_ListPos FROM DTask"), 0);
  EXPECT_EQ(db->GetDTaskByUploadId(kBig - 4)->id, kBig);
  // A second row with the same id is reported by an exception, not by a false result.
  EXPECT_THROW(db->AddDTask(*d), TDBException);
}

// Covers what goes into a list, in which order, and the SQL that is sent for it.
TEST_F(DTaskRowsTest, ListsHoldReferredTasksInTheirOrderAndFilters) {
  for (const std::int64_t id : {-3, 7, -9}) Add(Task(id));
  Add(Task(8, D::dtsLoaded));
  Add(Task(9, D::dtsError, A::staDownload));
  Add(Task(10));  // no synced item refers to it
  for (const std::int64_t id : {-3, 7, -9, 8, 9}) Refer(100 + id, id, id == 9 ? 2 : 1);
  // The action passed here chooses the order and filters nothing, as dtpAction is not in the set:
  // the download 9 is listed too. For uploads the ids descend, so the negative ones come last.
  EXPECT_THAT(Ids(db->GetDTasksEx(0, {}, 0, {}, false, A::staUpload, 0, false)),
              ElementsAre(9, 7, -3, -9));  // newest upload first; loaded ones left out
  EXPECT_THAT(Ids(db->GetDTasksEx(0, {}, 0, {}, false, A::staDownload, 0, false)),
              ElementsAre(-3, 7, -9, 9));  // insertion order
  // Now dtpAction is in the set, the folder is 1 and the limit is 2. The uploads of that folder
  // are 7, -3 and -9, and the first two are returned.
  EXPECT_THAT(Ids(db->GetDTasksEx(1, {P::dtpAction}, 0, {}, false, A::staUpload, 2, false)),
              ElementsAre(7, -3));
  ForgetSent();
  EXPECT_THAT(Ids(db->GetDTasksEx(0, {P::dtpStatus}, 0, {D::dtsError, D::dtsStoped}, false,
                                  A::staNone, 0, true)),
              ElementsAre(9));
  // Several statuses become an IN list and a single one an equality, as below. Sent also empties
  // its record, so the next check sees only newer statements.
  EXPECT_THAT(Sent("SELECT"),
              ElementsAre("SELECT DTask.* FROM STask, DTask WHERE DT_Status IN (1, 4) AND "
                          "STask.DT_id = DTask.DT_id"));
  EXPECT_THAT(Ids(db->GetDTasksEx(0, {P::dtpStatus, P::dtpIsFile}, 0, {D::dtsReady}, true,
                                  A::staNone, 0, false)),
              ElementsAre(-3, 7, -9));
  EXPECT_THAT(Sent("SELECT"),
              ElementsAre("SELECT DTask.* FROM STask, DTask WHERE DT_Status = 0 AND IsFile = -1 "
                          "AND STask.DT_id = DTask.DT_id ORDER BY DTask.rowid"));
  EXPECT_THAT(Ids(db->GetDTasksOfFolder(2)), ElementsAre(9));

  std::int64_t size = -1;
  // Counting does not go through the synced items. Of the six tasks only the loaded one is left
  // out, which gives five tasks of size 10 and a sum of 50.
  EXPECT_EQ(db->GetDTasksCountEx(size, {}, {}, false, A::staNone), 5);  // 10 counts too
  EXPECT_EQ(size, 50);
  EXPECT_EQ(db->GetDTasksCountEx(size, {P::dtpStatus}, {D::dtsFolder}, false, A::staNone), 0);
  // The sum is reset even when nothing matches.
  EXPECT_EQ(size, 0);
}

TEST_F(DTaskRowsTest, NamedColumnsAloneAreWrittenAndRenumberingRepointsItems) {
  Add(Task(7));
  Refer(1, 7);
  Refer(2, 7);
  Refer(3, 8);
  // Carries the new id; the old one is passed separately, so the row can be found while its id is
  // being changed.
  auto d = Task(-kBig, D::dtsLoading);
  d->LoadSize = 4;
  d->name = "not written";
  ForgetSent();
  ASSERT_TRUE(db->UpdateDTaskEx(
      d.get(),
      {P::dtpLoadSize, P::dtpStatus, P::dtpIsFile, P::dtpSubLevel, P::dtpUploadId, P::dtpId}, 7));
  // IsFile is part of the condition and not of the changes, and SubLevel is named but not written.
  // The second statement moves the items from the old id to the new one, which would otherwise
  // point to no task.
  EXPECT_THAT(Sent("UPDATE"),
              ElementsAre("UPDATE DTask SET DT_Status='3',DT_id='-9223372032559808517',"
                          "LoadSize='4',DT_UploadId=0 WHERE DT_id = 7 AND IsFile = -1",
                          "UPDATE STask SET DT_id = '-9223372032559808517' WHERE DT_id = 7"));
  auto r = db->GetDTaskById(-kBig, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "t7");
  EXPECT_EQ(r->LoadSize, 4);
  // Items 1 and 2 followed the task; item 3 refers to 8 and was left alone.
  EXPECT_EQ(db->GetSTasksEx(0, 0, {TSyncTaskParam::stpDTaskId}, 0, {}, false, {}, -kBig)->Count(),
            2);

  d->LoadSize = 5;
  // With 0 as the old id the row is found by the task's own id, and no items are touched even
  // though the id is among the columns.
  ASSERT_TRUE(db->UpdateDTaskEx(d.get(), {P::dtpLoadSize, P::dtpId}, 0));  // no renumbering
  EXPECT_THAT(Sent("UPDATE"),
              ElementsAre("UPDATE DTask SET DT_id='-9223372032559808517',LoadSize='5' WHERE "
                          "DT_id = -9223372032559808517 AND IsFile = -1"));
  EXPECT_FALSE(db->UpdateDTaskEx(d.get(), {}, 0));  // an empty set answers false
  // IsFile on its own leaves nothing to set, so this counts as an empty set.
  EXPECT_FALSE(db->UpdateDTaskEx(d.get(), {P::dtpIsFile}, 0));
  // A null task, in contrast, is accepted and does nothing.
  EXPECT_TRUE(db->UpdateDTaskEx(nullptr, {P::dtpName}, 0));
  Add(Task(6));
  // The new id already belongs to the row renumbered above. The exception leaves row 6 under its
  // old id.
  EXPECT_THROW(db->UpdateDTaskEx(d.get(), {P::dtpId}, 6), TDBException);  // id taken
  EXPECT_TRUE(db->GetDTaskById(6, true));
}

// Makes one task for each status, with the status number as its id, so that position n of the
// results shows what became of status n.
TEST_F(DTaskRowsTest, StatusChangesOfManyTasks) {
  for (int s = 0; s <= static_cast<int>(D::dtsChanging); ++s) Add(Task(s, static_cast<D>(s)));
  const auto statuses = [&] {
    std::vector<int> out;
    for (int s = 0; s <= static_cast<int>(D::dtsChanging); ++s) {
      out.push_back(static_cast<int>(db->GetDTaskById(s, true)->Status.load()));
    }
    return out;
  };
  db->SetStoppedForAllDTask();
  // Only ready and failed tasks, 0 and 1, turn into stopped ones, 4; a running transfer keeps its
  // status.
  EXPECT_THAT(statuses(), ElementsAre(4, 4, 2, 3, 4, 5, 6, 7, 8, 9, 10));
  ASSERT_TRUE(db->StopDTasks());
  // This call is broader and spares only the statuses 2 and 6.
  EXPECT_THAT(statuses(), ElementsAre(4, 4, 2, 4, 4, 4, 6, 4, 4, 4, 4));

  TMyOwnedList<TDownloadTask> list;
  list.Add(Task(2, D::dtsLoaded).release());
  // Empty entries in the list are skipped.
  list.Add(nullptr);
  list.Add(Task(3, D::dtsStoped).release());
  // The last argument names statuses to be spared. Task 2 is loaded and stays as it is, while task
  // 3 becomes 1, the error status.
  ASSERT_TRUE(db->UpdateDTasksStatuses(&list, D::dtsError, {D::dtsLoaded}));
  EXPECT_THAT(statuses(), ElementsAre(4, 4, 2, 1, 4, 4, 6, 4, 4, 4, 4));
  EXPECT_TRUE(db->UpdateDTasksStatuses(nullptr, D::dtsError, {}));
  db->UpdateDTaskUploadURL(3, 0, "http://u'p");
  EXPECT_EQ(db->GetDTaskById(3, true)->uploadUrl, "http://u'p");
  // Here 0 is a real id; an empty table would give -1.
  EXPECT_EQ(db->GetLowestDTaskID(), 0);
}

// Sets up the tasks that qualify for a new upload address next to those that do not. The first
// argument limits the batch, and the second names a task the caller wants to have in it.
TEST_F(DTaskRowsTest, NewUploadTasksEveryCase) {
  for (const std::int64_t id : {1, 2, 4, 5}) Add(Task(id));
  auto empty = Task(3);
  empty->FileSize = 0;
  Add(empty);
  Add(Task(6, D::dtsGettingData));
  auto addressed = Task(7);
  addressed->uploadUrl = "http://up";
  Add(addressed);
  Add(Task(8, D::dtsLoading));
  Add(Task(9));
  AddInfo(9, "");  // the server's answer is stored already

  // A limit of 0 means no limit. The empty file 3 is included, while 7, 8 and 9 are left out for
  // having an address, loading and having a stored answer.
  EXPECT_THAT(Ids(db->GetNewUploadTasks(0, 0)), ElementsAre(6, 5, 4, 3, 2, 1));
  EXPECT_THAT(Ids(db->GetNewUploadTasks(3, 0)), ElementsAre(6, 5, 4));
  EXPECT_THAT(Ids(db->GetNewUploadTasks(3, 5)), ElementsAre(6, 5, 4));     // in the batch
  // The wanted task comes on top of the limit, so the list holds four entries for a limit of
  // three.
  EXPECT_THAT(Ids(db->GetNewUploadTasks(3, 2)), ElementsAre(6, 5, 4, 2));  // eligible: appended
  // An empty file is refused only when it would have to be appended; inside the batch it is an
  // ordinary entry.
  EXPECT_THAT(Ids(db->GetNewUploadTasks(4, 3)), ElementsAre(6, 5, 4, 3));  // empty but in the batch
  // Outside the batch and not eligible (empty, addressed, loading, answered,
  // unknown): the caller gets nothing at all.
  for (const std::int64_t notEligible : {3, 7, 8, 9, 42}) {
    const auto list = db->GetNewUploadTasks(3, notEligible);
    // The list object is still returned, and only its being empty tells the caller that the wanted
    // task cannot be served.
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Count(), 0) << notEligible;
  }
}

TEST_F(DTaskRowsTest, UploadAnswersAndTheirClearing) {
  Add(Task(-5));
  AddInfo(-5, "http://first");
  AddInfo(-5, "http://second");
  AddInfo(-6, "http://other", "g'h");
  auto info = db->GetFileUploadInfo(-5);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->uploadUrl, "http://second");  // the newest row
  EXPECT_EQ(info->fileId, kBig);
  EXPECT_EQ(info->freeSpace, 5'000'000'000LL);
  EXPECT_EQ(info->maxFileSize, 6'000'000'000LL);
  EXPECT_EQ(info->message_, "it's ok");
  EXPECT_EQ(info->DTaskId, -5);
  // Found by its key alone, which leads to the answer stored for task -6.
  EXPECT_EQ(db->GetFileUploadInfo(44, "g'h", 7)->DTaskId, -6);
  EXPECT_FALSE(db->GetFileUploadInfo(44, "g'h", 8));
  EXPECT_FALSE(db->GetFileUploadInfo(1));

  // An item now refers to the ready upload -5, and that is what makes it pending.
  Refer(1, -5);
  EXPECT_FALSE(db->ClearFileInfos());  // an upload is pending
  ASSERT_TRUE(db->DeleteFileUploadInfo(44, "g'h", 7));
  EXPECT_FALSE(db->GetFileUploadInfo(-6));
  ASSERT_TRUE(db->DeleteFileUploadInfo(-5));
  AddInfo(-7, "http://x");
  db->DeleteDTask(-5, true);
  // With the task gone nothing is pending, and clearing also removes the answer for -7, which has
  // no task.
  EXPECT_TRUE(db->ClearFileInfos());
  EXPECT_EQ(Count("SELECT count(*) FROM FileUploadInfo"), 0);
}

TEST_F(DTaskRowsTest, FinishedRangesAreDistinctAndOrderedByTheirEnd) {
  const std::int64_t big = 5'000'000'000LL;
  // Stored out of order and with one range twice, so both the sorting and the removal of
  // duplicates have something to do.
  for (const auto& [start, finish] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {big, 2 * big}, {0, big - 1}, {0, big - 1}}) {
    TSegment s;
    s.DTask_Id = kBig;
    s.Start = start;
    s.Finish = finish;
    // Called for its effect on the segment and not for its result; the name that was stored is
    // compared further down.
    s.GetFileName(false);
    ASSERT_TRUE(db->AddSegmentOk(s));
  }
  TSegment other;
  other.DTask_Id = 3;
  other._FileName = "o'ther";
  ASSERT_TRUE(db->AddSegmentOk(other));
  auto segments = db->GetSegmentOk(kBig);
  ASSERT_EQ(segments->Count(), 2);
  EXPECT_EQ(segments->GetItems(0)->Finish, big - 1);
  EXPECT_EQ(segments->GetItems(1)->Start, big);
  EXPECT_EQ(segments->GetItems(1)->Finish, 2 * big);
  EXPECT_EQ(segments->GetItems(1)->DTask_Id, kBig);
  // A copy is used, so that working out the expected name cannot change the entry it is compared
  // with.
  TSegment expected = *segments->GetItems(1);
  EXPECT_EQ(segments->GetItems(1)->_FileName, expected.GetFileName(true));
  auto all = db->GetSegmentOk(0);
  // Reading the whole table with id 0 keeps duplicates: three ranges of one task and one of the
  // other.
  ASSERT_EQ(all->Count(), 4);
  EXPECT_EQ(all->GetItems(3)->_FileName, "o'ther");
  EXPECT_EQ(all->GetItems(3)->DTask_Id, 0);  // the whole table is listed under no task
  // The count works on rows, so it gives 3 where the list for the same task has 2 entries.
  EXPECT_EQ(db->GetSegmentsOkCount(kBig), 3);
  ASSERT_TRUE(db->DeleteSegmentsOk(kBig));
  EXPECT_EQ(db->GetSegmentsOkCount(0), 1);
}

TEST_F(DTaskRowsTest, CancelledUploadsQueueInOrder) {
  EXPECT_FALSE(db->GetCancelQueue());  // nil, not an empty list
  ASSERT_TRUE(db->AddCancelQueueItem(kBig, "a'b ü"));
  ASSERT_TRUE(db->AddCancelQueueItem(2, "c"));
  auto queue = db->GetCancelQueue();
  ASSERT_TRUE(queue);
  ASSERT_EQ(queue->size(), 2u);
  EXPECT_EQ((*queue)[0].FileID, kBig);
  // The quote and the non-ASCII letter have to come back unchanged.
  EXPECT_EQ((*queue)[0].Name, "a'b ü");
  db->DeleteCancelQueueItem(kBig);
  EXPECT_EQ(db->GetCancelQueue()->size(), 1u);
}

TEST_F(DTaskRowsTest, FullUpdateDeletesAndCountsByFolder) {
  Add(Task(7));
  Add(Task(8));
  Add(Task(9));
  // A folder's tasks are those its items refer to, never those whose id an
  // item of the folder happens to have.
  Refer(107, 7, 1);
  Refer(108, 8, 2);
  // A trap for a wrong join: item 9 lies in folder 2 and shares its id with transfer task 9, but
  // refers to no task.
  Refer(9, 0, 2);
  auto d = Task(70, D::dtsError);
  // The second argument is the id the row has had so far, so task 7 becomes task 70.
  ASSERT_TRUE(db->UpdateDTask(*d, 7));
  EXPECT_EQ(db->GetDTaskById(70, true)->Status, D::dtsError);
  // Folder 0 stands for all tasks, including task 9, to which no item refers.
  EXPECT_EQ(db->GetDTasksCount(0), 3);
  EXPECT_EQ(db->GetDTasksCount(2), 1);
  ASSERT_TRUE(db->DeleteDTasks(2));
  EXPECT_FALSE(db->GetDTaskById(8, true));
  // Deleting by folder went through the references, so the shared id did no harm.
  EXPECT_TRUE(db->GetDTaskById(9, true));
  db->DeleteDTasksByIds({9, 70}, false);  // wrong kind
  EXPECT_EQ(db->GetDTasksCount(0), 2);
  db->DeleteDTasksByIds({9, 70}, true);
  EXPECT_EQ(db->GetLowestDTaskID(), -1);
}

// A transfer writes its row, its progress, its finished ranges and its
// history line: each statement is prepared once, whatever the task.
TEST_F(DTaskRowsTest, PerTransferStatementsArePreparedOnceForEveryTask) {
  // Its counter of prepared statements is compared before and after the rounds.
  auto& connection = *db->GetConnection(TTableList::tlDTask);
  // Ids, texts and numbers differ from round to round. Had a value been written into the SQL
  // instead of bound, each round would need a statement of its own.
  const auto round = [&](int i) {
    auto d = Task(100 + i);
    d->name = "l'été " + std::to_string(i);
    Add(d);
    d->LoadSize = i;
    d->ErrorText = "it's " + std::to_string(i);
    ASSERT_TRUE(db->UpdateDTaskEx(d.get(), {P::dtpLoadSize, P::dtpErrorText}, 0));
    TSegment segment;
    segment.DTask_Id = d->id;
    segment.Finish = i;
    segment._FileName = "/tmp/p'art " + std::to_string(i);
    ASSERT_TRUE(db->AddSegmentOk(segment));
    auto read = db->GetDTaskById(d->id, d->isFile);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->LoadSize, i);
    EXPECT_EQ(read->ErrorText, d->ErrorText);
    TOwnedRef<TSyncHistoryTask> line(new TSyncHistoryTask());
    line->id = d->id;
    line->name = d->name;
    line->size = i;
    ASSERT_TRUE(db->AddItem(TTableList::tlSHistory, line.get()));
    ASSERT_TRUE(db->UpdateDTask(*d, 0));
    // Even rounds delete their task and odd ones keep it, so that the totals at the end can be
    // checked.
    if (i % 2 == 0) {
      ASSERT_TRUE(db->DeleteDTask(d->id, d->isFile));
    }
  };
  // The first round prepares the statements. Its number has to be even, or the deletion would be
  // prepared later and raise the count.
  round(0);
  const std::uint64_t prepared = connection.PreparedCount();
  for (int i = 1; i <= 30; ++i) round(i);
  EXPECT_EQ(connection.PreparedCount(), prepared);
  // Of the rounds 0 to 30, the 15 odd ones left their task. Deleting a task does not touch its
  // ranges or its history line, so those tables hold 31 rows each.
  EXPECT_EQ(Count("SELECT count(*) FROM " + db->DTaskTable().GetTableName()), 15);
  EXPECT_EQ(Count("SELECT count(*) FROM " + db->SegmentOkTable().GetTableName()), 31);
  EXPECT_EQ(Count("SELECT count(*) FROM " + db->SHistoryTable().GetTableName()), 31);
  // Id 107 comes from round 7, which shows that a reused statement carried the values of its own
  // round.
  EXPECT_EQ(db->GetSegmentOk(107)->GetItems(0)->_FileName, "/tmp/p'art 7");
}

}  // namespace
}  // namespace vexil::test
