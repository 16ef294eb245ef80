// The sync queue's rows and its table over a real sync_queue.db.
#include <gmock/gmock.h>

#include "sync/SyncQueue.h"
#include "sync/tests/SyncQueueTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using A = TSyncHistoryTaskAction;

// Reads rows back by id, so that a test can compare what is stored with the row object it still
// holds; the two may differ after a change.
class SyncQueueRowTest : public SyncQueueTest {
 protected:
  std::unique_ptr<TSyncQueueTask> Read(std::int64_t id) {
    // The lookup goes through the first folder's queue but also finds rows of folder 200, because
    // an id is looked up across all sync folders.
    return SyncQueueOf(*folder).GetTaskByID(id);
  }
  static std::vector<std::int64_t> Ids(const std::unique_ptr<TSyncQueueTaskList>& rows) {
    // A null list comes out as an empty vector, so IsEmpty accepts either answer.
    std::vector<std::int64_t> ids;
    for (int i = 0; rows && i < rows->Count(); ++i) ids.push_back(rows->GetItems(i)->Id);
    return ids;
  }
  TSyncQueue& queue() { return SyncQueueOf(*folder); }
};

TEST_F(SyncQueueRowTest, NearRowsAreThoseAtMostFourWholeSecondsLaterInArrivalOrder) {
  const auto first = Queue("add f a.txt");
  const auto in4 = Queue("del u sub/a.txt #+4");
  Queue("del u b.txt #+1");
  Queue("del u a.txt #+5");
  const auto same = Queue("del u a.txt");
  Queue("del u A.txt");  // another name here
  const auto row = Read(first);
  // The directory is not compared, so sub/a.txt counts as the same name. Four seconds later is
  // still near and five is not. The result follows the ids: in4 stands before same although its
  // time is later.
  EXPECT_THAT(Ids(queue().GetTaskNear(first, A::shtaDeleted, row->Time, row->Source, "a.txt")),
              ElementsAre(in4, same));
  // Only rows queued after the given one are searched, and the one row behind it is A.txt, a
  // different name.
  EXPECT_THAT(Ids(queue().GetTaskNear(same, A::shtaDeleted, row->Time, row->Source, "a.txt")),
              IsEmpty());
  EXPECT_THAT(Ids(queue().GetTaskNear(first, A::shtaDeleted, row->Time, TSyncQueueSource::sqsSite,
                                      "a.txt")),
              IsEmpty());
}

TEST_F(SyncQueueRowTest, StepsCountFinishedRowsAndTheFirstRowIsThePendingOne) {
  const auto a = Queue("add f a.txt");
  const auto b = Queue("upd f b.txt");
  const auto c = Queue("del u c.txt");
  // A finished row keeps its place with the action shtaNone. Steps still count it, so two steps
  // from a lead to c, and one step lands on the finished b.
  ASSERT_TRUE(SetAction(*Read(b), A::shtaNone, true));
  EXPECT_EQ(queue().GetTaskNextOfID(a, 2)->Id, c);
  EXPECT_EQ(queue().GetTaskNextOfID(a, 1)->Id, b);
  EXPECT_EQ(queue().GetTaskNextOfID(c, -2)->Id, a);
  EXPECT_EQ(queue().GetTaskNextOfID(b, 0)->Id, b);
  EXPECT_EQ(queue().GetTaskNextOfID(a, 3), nullptr);
  EXPECT_EQ(GetQueueNext(*Read(a))->Id, b);

  std::unique_ptr<TSyncQueueTask> held = Read(a);
  // This overload replaces the held row with the one found. Stepping past the end answers false
  // and also empties the pointer, so the earlier row is not available afterwards.
  EXPECT_TRUE(queue().GetTaskNextOfID(a, held, 2));
  EXPECT_EQ(held->Id, c);
  EXPECT_FALSE(queue().GetTaskNextOfID(c, held, 1));
  EXPECT_EQ(held, nullptr);

  ASSERT_TRUE(SetAction(*Read(a), A::shtaNone, true));
  ASSERT_TRUE(SetAction(*Read(c), A::shtaNone, true));
  // With all three rows finished none is pending, yet TasksCount still counts them until
  // DeleteActionNone removes them.
  EXPECT_EQ(queue().GetTaskFirst(), nullptr);
  EXPECT_EQ(queue().TasksCount(), 3);
  EXPECT_TRUE(queue().DeleteActionNone());
  EXPECT_EQ(queue().TasksCount(), 0);
}

TEST_F(SyncQueueRowTest, ActionChangesKeepOrClearTheFirstAction) {
  const auto id = Queue("old u a.txt");
  auto row = Read(id);
  ASSERT_TRUE(SetActionFile(*row, A::shtaUpdated, true, false));
  EXPECT_EQ(row->Action, A::shtaUpdated);
  EXPECT_EQ(row->FirstAction, A::shtaRenamedOld) << "the object's first action stays";
  auto stored = Read(id);
  EXPECT_EQ(stored->Action, A::shtaUpdated);
  EXPECT_TRUE(stored->isFile);
  EXPECT_EQ(stored->FirstAction, A::shtaRenamedOld);

  // The new first action goes to the database only; the object keeps shtaRenamedOld. The
  // apostrophe in the value checks that it reaches the statement intact.
  ASSERT_TRUE(SetActionNewValue(*row, A::shtaAdded, "it's new", true));
  stored = Read(id);
  EXPECT_EQ(stored->Action, A::shtaAdded);
  EXPECT_EQ(stored->NewValue, "it's new");
  EXPECT_EQ(stored->FirstAction, A::shtaAdded);
  EXPECT_EQ(row->FirstAction, A::shtaRenamedOld);

  // The object still holds the first action it was read with.
  ASSERT_TRUE(SetAction(*row, A::shtaNone, false));
  EXPECT_EQ(Read(id)->FirstAction, A::shtaRenamedOld);
}

TEST_F(SyncQueueRowTest, AFolderRenameTakesTheRowsInsideInEverySyncFolder) {
  const auto dir = Queue("add d A");
  const auto same = Queue("upd d A #@200");
  const auto inside = Queue("add f A/x.txt");
  const auto deeper = Queue("upd f A/B/y.txt #@200");
  const auto sibling = Queue("add f AX/z.txt");
  const auto cased = Queue("add f a/w.txt");
  auto row = Read(dir);
  // Renaming A changes its own row, the row for the same path under folder 200 and the directory
  // of whatever lies below A at any depth. AX only shares the leading letter and "a" differs in
  // case, so both keep their paths.
  ASSERT_TRUE(Rename(*row, "Docs"));
  EXPECT_EQ(row->Name, "Docs");
  EXPECT_EQ(Shown(Read(dir)->Path()), "Docs");
  EXPECT_EQ(Shown(Read(same)->Path()), "Docs");
  EXPECT_EQ(Shown(Read(inside)->Path()), "Docs/x.txt");
  EXPECT_EQ(Shown(Read(deeper)->Path()), "Docs/B/y.txt");
  EXPECT_EQ(Shown(Read(sibling)->Path()), "AX/z.txt");
  EXPECT_EQ(Shown(Read(cased)->Path()), "a/w.txt");

  // A file's rename leaves the directories alone.
  const auto file = Queue("add f it's");
  const auto under = Queue("add f it's/q");  // once a folder of that name
  ASSERT_TRUE(Rename(*Read(file), "it's.txt"));
  EXPECT_EQ(Shown(Read(file)->Path()), "it's.txt");
  EXPECT_EQ(Shown(Read(under)->Path()), "it's/q");
}

TEST_F(SyncQueueRowTest, SiteRowsAreNotStoredAndFolderRowsClearAlone) {
  TSyncQueueTask site;
  site.Name = "a.txt";
  site.Directory = rootPath;
  site.Action = A::shtaAdded;
  site.Source = TSyncQueueSource::sqsSite;
  // A row whose source is the site is refused with false, and the table stays empty.
  EXPECT_FALSE(queue().SaveTask(site));
  EXPECT_EQ(queue().TasksCount(), 0);

  Queue("add f a.txt");
  const auto kept = Queue("add f /Other/b.txt #@200");
  Queue("upd f c.txt");
  // Clears just the rows of the given sync folder, so the row of folder 200 survives; an id of 0
  // clears the rest.
  EXPECT_TRUE(queue().ClearTasks(kRootId));
  EXPECT_EQ(queue().TasksCount(), 1);
  EXPECT_TRUE(Read(kept));
  EXPECT_TRUE(queue().ClearTasks(0));
  EXPECT_EQ(queue().TasksCount(), 0);
}

TEST_F(SyncQueueRowTest, EarlierAndLaterRowsOfTheSameItemCompareNamesExactly) {
  const auto unknown = Queue("add u a.txt");
  const auto added = Queue("add f A.txt");
  Queue("upd f a.txt");
  const auto upper = Queue("upd f A.txt");
  const auto last = Queue("del u a.txt");
  EXPECT_EQ(queue().GetTaskPrevUnknown(last, "a.txt", rootPath)->Id, unknown);
  // Both rows for A.txt have a known kind, and the unknown row for a.txt must not be taken for it.
  EXPECT_EQ(queue().GetTaskPrevUnknown(last, "A.txt", rootPath), nullptr);
  EXPECT_EQ(queue().GetTaskPrevAdd(last, "A.txt", rootPath)->Id, added);
  // The search runs forward from the added row and passes the update of a.txt, queued earlier, to
  // reach the one for A.txt.
  EXPECT_EQ(queue()
                .GetQueueTask(added, A::shtaUpdated, TSyncQueueSource::sqsLocal, rootPath, "A.txt")
                ->Id,
            upper);
  // Finishes the update of a.txt that follows the given row. The second call has no such update
  // left and answers false.
  EXPECT_TRUE(queue().SetTaskUpdatedToNone(unknown, TSyncQueueSource::sqsLocal, "a.txt", rootPath));
  EXPECT_EQ(Read(upper)->Action, A::shtaUpdated);
  EXPECT_FALSE(
      queue().SetTaskUpdatedToNone(unknown, TSyncQueueSource::sqsLocal, "a.txt", rootPath));
}

TEST_F(SyncQueueRowTest, ExchangedRowsTradePlacesAndKeepTheirIds) {
  const auto add = Queue("add f a.txt");
  const auto del = Queue("del u /Other/a.txt #@200");
  auto first = Read(add);
  auto second = Read(del);
  // The contents change places while the ids stay: the row at the first id now holds the deletion
  // for folder 200, and the one at the second id the addition of a.txt.
  ASSERT_TRUE(queue().ExchangeTasks(*first, *second));
  EXPECT_EQ(Read(add)->Action, A::shtaDeleted);
  EXPECT_EQ(Read(add)->SFolderID, kOtherId);
  EXPECT_EQ(Shown(Read(del)->Path()), "a.txt");
  EXPECT_EQ(first->Id, add);
}

TEST_F(SyncQueueRowTest, ARowFindsItsSyncedItemAndShowsOnlyLoadingOrNotSynced) {
  Synced("f a.txt");
  // The ids run 1000 for a.txt, 1001 for the docs folder made on the way and 1002 for b.txt, so
  // the item's id cannot be mistaken for that of the queue row.
  const std::int64_t id = Synced("f docs/b.txt");
  const auto rowId = Queue("upd f docs/b.txt");
  auto row = Read(rowId);
  row->STask_Id = id;
  ASSERT_TRUE(GetSTask(*row));
  EXPECT_EQ(GetSTask(*row)->name, "b.txt");
  row->isFile = false;
  EXPECT_EQ(GetSTask(*row), nullptr) << "the kind is part of the key";

  // All four kinds are asked for, but only two reach the host, which records each by its numeric
  // value.
  for (const auto kind : {TOverlayIconType::oitOk, TOverlayIconType::oitLoading,
                          TOverlayIconType::oitError, TOverlayIconType::oitDisabled}) {
    SetIcon(*row, kind, folder, false);
  }
  EXPECT_THAT(calls.Take(), ElementsAre("icon 1 docs/b.txt", "icon 3 docs/b.txt"));
}

TEST_F(SyncQueueRowTest, WithoutADatabaseEveryOperationAnswersItsNeutralValue) {
  const auto id = Queue("add f a.txt");
  auto row = Read(id);
  // The fixture's own reference is dropped before the global database is freed.
  db.reset();
  FreeGlobalDB();
  EXPECT_EQ(queue().TasksCount(), 0);
  EXPECT_EQ(queue().GetTaskFirst(), nullptr);
  EXPECT_EQ(queue().GetTaskNear(0, A::shtaAdded, base, TSyncQueueSource::sqsLocal, "a.txt"),
            nullptr);
  EXPECT_FALSE(queue().SaveTask(*row));
  EXPECT_FALSE(SetAction(*row, A::shtaNone, true));
  EXPECT_FALSE(Rename(*row, "b.txt"));
  // A rename that could not be stored leaves the object's name as it was.
  EXPECT_EQ(row->Name, "a.txt");
  EXPECT_FALSE(queue().DeleteActionNone());
  // The database is opened again so that the fixture holds a live one when it is taken down.
  CreateGlobalDB(desktop->Path.myUserDir + "/sync.db");
  db = GlobalDB();
}

}  // namespace
}  // namespace vexil::test
