// Rows of the sync queue in a real sync_queue.db.
#include <gmock/gmock.h>

#include <map>

#include "database/tests/RowsTestSupport.h"
#include "foundation/DateTime.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using H = TSyncHistoryTaskAction;
using Src = TSyncQueueSource;

// TDateTime counts in days, so one second is 1/86400 of a day, about 0.0000116.
constexpr TDateTime kSecond = 1.0 / (24 * 60 * 60);

// Every test works on real rows: events go in through db, while Queue() gives the connection
// beneath it, used for raw SQL, the last row id and the prepare count.
class SyncQueueRowsTest : public RowsTest {
 protected:
  // Queues an event and answers its id.
  std::int64_t Enqueue(const std::string& name, const std::string& dir, H action,
                       Src source = Src::sqsLocal, TDateTime time = 0) {
    // Fields not set here keep their defaults, so a test that needs another value, such as a
    // folder id, writes it into the row afterwards.
    TSyncQueueTask q;
    q.Name = name;
    q.Directory = dir;
    q.Action = action;
    q.FirstAction = action;
    q.Source = source;
    // A time of 0 stands for the shared base time, so events queued without a time are all equally
    // old and differ only by id.
    q.Time = time == 0 ? base : time;
    // ASSERT_TRUE cannot be used in a function that returns a value, hence the softer check.
    EXPECT_TRUE(db->AddSQTask(q));
    // The id belongs to the connection's latest insert, so it has to be read before anything else
    // is inserted.
    return Queue()->GetLastInsertRowID();
  }
  // A null list gives an empty vector, just as an empty list would. A test that must tell the two
  // apart checks the pointer itself.
  std::vector<std::int64_t> Ids(const std::unique_ptr<TSyncQueueTaskList>& list) {
    std::vector<std::int64_t> ids;
    for (int i = 0; list && i < list->Count(); ++i) ids.push_back(list->GetItems(i)->Id);
    return ids;
  }
  // The row must exist: the result is dereferenced without a check.
  std::string DirOf(std::int64_t id) { return db->GetSQTById(id)->Directory; }

  TDateTime base = EncodeDateTime(2026, 3, 29, 1, 30, 15);
};

TEST_F(SyncQueueRowsTest, EveryColumnRoundTripsByName) {
  TSyncQueueTask q;
  q.Name = "l'été 日本";
  q.Directory = "/home/u/Vexil/d'ir";
  q.isFile = true;
  // Action and FirstAction get different values, so reading one column in place of the other would
  // show.
  q.Action = H::shtaRenamedOld;
  q.Time = base + 0.4 * kSecond;  // kept to the second
  q.NewValue = "n'ew";
  q.Source = Src::sqsSite;
  // The value needs 63 bits and its low half is 1, so a trip through a 32-bit integer or a double
  // would change it.
  q.STask_Id = 0x7FFFFFFF00000001LL;
  q.isTempFile = true;
  q.Unknown = true;
  q.SFolderID = -0x7FFFFFFF00000001LL;
  q.isHidden = true;
  q.FirstAction = H::shtaAdded;
  ASSERT_TRUE(db->AddSQTask(q));
  auto r = db->GetSQTFirst();
  ASSERT_TRUE(r);
  EXPECT_GT(r->Id, 0);
  EXPECT_EQ(r->Name, q.Name);
  EXPECT_EQ(r->Directory, q.Directory);
  EXPECT_TRUE(r->isFile);
  EXPECT_EQ(r->Action, H::shtaRenamedOld);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", r->Time), "2026-03-29 01:30:15");
  // The tolerance of 1e-9 days is under a tenth of a millisecond, while the 0.4 seconds added
  // above are about 4.6e-6 days. The check therefore fails unless the fraction was dropped.
  EXPECT_NEAR(r->Time, base, 1e-9);
  EXPECT_EQ(r->NewValue, "n'ew");
  EXPECT_EQ(r->Source, Src::sqsSite);
  EXPECT_EQ(r->STask_Id, q.STask_Id);
  EXPECT_TRUE(r->isTempFile);
  EXPECT_TRUE(r->Unknown);
  EXPECT_EQ(r->SFolderID, q.SFolderID);
  EXPECT_TRUE(r->isHidden);
  EXPECT_EQ(r->FirstAction, H::shtaAdded);
  EXPECT_EQ(db->SQTCount(), 1);
}

TEST_F(SyncQueueRowsTest, WalksCountCancelledEventsButStartAtThePendingOne) {
  // This event is cancelled from the start: GetSQTFirst passes over it, but the walks below still
  // count it as a row.
  const std::int64_t e1 = Enqueue("a", "/d", H::shtaNone);
  const std::int64_t e2 = Enqueue("b", "/d", H::shtaAdded);
  const std::int64_t e3 = Enqueue("c", "/d", H::shtaDeleted);
  EXPECT_EQ(db->GetSQTFirst()->Id, e2);
  EXPECT_EQ(db->GetSQTNextOfID(e1, 2)->Id, e3);
  EXPECT_EQ(db->GetSQTNextOfID(e1, 1)->Id, e2);
  // A negative step walks towards lower ids: two rows back from e3 is e1. A step of 0 asks for the
  // row itself and finds nothing when no row has that id.
  EXPECT_EQ(db->GetSQTNextOfID(e3, -2)->Id, e1);
  EXPECT_EQ(db->GetSQTNextOfID(e2, 0)->Id, e2);
  EXPECT_FALSE(db->GetSQTNextOfID(e3 + 6, 0));
  EXPECT_FALSE(db->GetSQTNextOfID(e1, 3));
  EXPECT_FALSE(db->GetSQTNextOfID(e2, -2));
  // The second argument is an upper limit and the start id is left out: five are asked for after
  // e1, and the two that exist come back. The start id need not belong to a row, as the call with
  // 0 shows.
  EXPECT_THAT(Ids(db->GetSQTNextOfID2(e1, 5)), ElementsAre(e2, e3));
  EXPECT_THAT(Ids(db->GetSQTNextOfID2(0, 1)), ElementsAre(e1));
  EXPECT_FALSE(db->GetSQTNextOfID2(e3, 5));  // nil, not an empty list
  // With the last two events cancelled as well, no pending one is left, and DeleteSQTNone then
  // empties the table.
  ASSERT_TRUE(db->SetSQTActionById(e2, H::shtaNone, H::shtaNone));
  ASSERT_TRUE(db->SetSQTActionById(e3, H::shtaNone, H::shtaNone));
  EXPECT_FALSE(db->GetSQTFirst());
  ASSERT_TRUE(db->DeleteSQTNone());
  EXPECT_EQ(db->SQTCount(), 0);
}

TEST_F(SyncQueueRowsTest, LaterUpdatesOfOneItemCollapse) {
  // The start event only marks the place in the queue. Of the five after it, just u1 and u2 share
  // the source, name, folder and the updated action; each of the others differs in one of these.
  const std::int64_t start = Enqueue("a.txt", "docs", H::shtaAdded);
  const std::int64_t u1 = Enqueue("a.txt", "docs", H::shtaUpdated);
  const std::int64_t u2 = Enqueue("a.txt", "docs", H::shtaUpdated);
  const std::int64_t site = Enqueue("a.txt", "docs", H::shtaUpdated, Src::sqsSite);
  const std::int64_t other = Enqueue("a.txt", "other", H::shtaUpdated);
  const std::int64_t renamed = Enqueue("a.txt", "docs", H::shtaRenamedNew);
  EXPECT_EQ(db->SetSQTUpdatedToNone(start, Src::sqsLocal, "a.txt", "docs"), 2);
  for (const auto& [id, action] :
       std::vector<std::pair<std::int64_t, H>>{{u1, H::shtaNone},
                                               {u2, H::shtaNone},
                                               {site, H::shtaUpdated},
                                               {other, H::shtaUpdated},
                                               {renamed, H::shtaRenamedNew}}) {
    EXPECT_EQ(db->GetSQTById(id)->Action, action) << id;
  }
  // The answer is the number of rows changed. The two updates now carry shtaNone and no longer
  // match, so a second run changes none.
  EXPECT_EQ(db->SetSQTUpdatedToNone(start, Src::sqsLocal, "a.txt", "docs"), 0);
}

TEST_F(SyncQueueRowsTest, NearMeansAtMostFourSecondsLater) {
  const std::int64_t start = Enqueue("n", "/d", H::shtaAdded);
  // An event timed before the given moment still counts as near, as long as its id comes after the
  // start. Only the later side is limited to four seconds.
  const std::int64_t before = Enqueue("n", "/d", H::shtaDeleted, Src::sqsLocal, base - kSecond);
  // The folder is not compared, so an event of the same name elsewhere is found too, and exactly
  // four seconds is still inside the limit.
  const std::int64_t at4 =
      Enqueue("n", "/elsewhere", H::shtaDeleted, Src::sqsLocal, base + 4 * kSecond);
  // From here on each event misses on one point alone: five seconds instead of four, another name,
  // another source, another action.
  Enqueue("n", "/d", H::shtaDeleted, Src::sqsLocal, base + 5 * kSecond);
  Enqueue("m", "/d", H::shtaDeleted, Src::sqsLocal, base + kSecond);
  Enqueue("n", "/d", H::shtaDeleted, Src::sqsSite, base + kSecond);
  Enqueue("n", "/d", H::shtaAdded, Src::sqsLocal, base + kSecond);
  EXPECT_THAT(Ids(db->GetSQTNear(start, H::shtaDeleted, base, Src::sqsLocal, "n")),
              ElementsAre(before, at4));
  // The start id itself is excluded, and every event after at4 misses on one of those points, so
  // nothing is left.
  EXPECT_THAT(Ids(db->GetSQTNear(at4, H::shtaDeleted, base, Src::sqsLocal, "n")), ElementsAre());
}

TEST_F(SyncQueueRowsTest, EarlierAndLaterEventsOfTheSameItem) {
  const std::int64_t added = Enqueue("it's", "/d", H::shtaAdded);
  const std::int64_t unknown = Enqueue("it's", "/d", H::shtaDeleted);
  // The mark is written directly as -1, and GetSQTPrevUnknown has to take that as set.
  ASSERT_TRUE(Queue()->ExecSQL("UPDATE SyncQueue SET SQ_Unknown = -1 WHERE SQ_Id = " +
                               std::to_string(unknown)));
  const std::int64_t last = Enqueue("it's", "/d", H::shtaUpdated);
  Enqueue("other", "/d", H::shtaUpdated);
  // Action is now updated while FirstAction stays added. GetSQTPrevAdd still finds the row below,
  // so it goes by FirstAction, whereas GetSQTask goes by Action.
  ASSERT_TRUE(db->SetSQTActionFileById(added, H::shtaUpdated, true, H::shtaAdded));
  EXPECT_EQ(db->GetSQTPrevAdd(last, "it's", "/d")->Id, added);  // queued as added
  // Only rows before the given id are searched, so an event is never its own predecessor.
  EXPECT_FALSE(db->GetSQTPrevAdd(added, "it's", "/d"));
  EXPECT_EQ(db->GetSQTPrevUnknown(last, "it's", "/d")->Id, unknown);
  EXPECT_FALSE(db->GetSQTPrevUnknown(unknown, "it's", "/d"));
  EXPECT_TRUE(db->GetSQTById(added)->isFile);
  EXPECT_EQ(db->GetSQTask(0, H::shtaUpdated, Src::sqsLocal, "/d", "it's")->Id, added);
  // An empty name matches any name. The search starts after the given id and takes the lowest
  // match: it passes the deleted event and reaches last, and from there it reaches the event named
  // other.
  EXPECT_EQ(db->GetSQTask(added, H::shtaUpdated, Src::sqsLocal, "/d", "")->Id, last);
  EXPECT_EQ(db->GetSQTask(last, H::shtaUpdated, Src::sqsLocal, "/d", "")->Name, "other");
  EXPECT_FALSE(db->GetSQTask(0, H::shtaUpdated, Src::sqsSite, "/d", ""));
  ASSERT_TRUE(db->SetSQTActionNewValueById(last, H::shtaRenamedOld, "new'name", H::shtaNone));
  EXPECT_EQ(db->GetSQTById(last)->NewValue, "new'name");
  EXPECT_EQ(db->GetSQTById(last)->FirstAction, H::shtaNone);
}

TEST_F(SyncQueueRowsTest, RenameMovesAFoldersRowsAndKeepsLongerSiblings) {
  const std::string root = "/home/u/Vexil/";
  // The renamed folder has its own row, with B in the name column, while the events inside it
  // carry B in their directory. A rename therefore needs both updates below.
  const std::int64_t folder = Enqueue("B", root + "A", H::shtaRenamedOld);
  const std::int64_t inside = Enqueue("x", root + "A/B", H::shtaAdded);
  const std::int64_t deeper = Enqueue("y", root + "A/B/D", H::shtaAdded);
  const std::int64_t otherCase = Enqueue("v", root + "a/b/D", H::shtaAdded);  // another folder
  const std::int64_t sibling = Enqueue("z", root + "A/BX", H::shtaAdded);
  const std::int64_t wild = Enqueue("w", root + "A/B%", H::shtaAdded);
  const TSyncQueueTask renamed = *db->GetSQTById(folder);
  // Both updates share one transaction, so the folder's row and the rows beneath it are committed
  // together.
  db->BeginTransaction("TSyncQueueTask.Rename", TTableList::tlSyncQueue,
                       TSQLBeginTransactionType::btImmediate);
  ASSERT_TRUE(db->UpdateSQTaskName(renamed, "C"));
  ASSERT_TRUE(db->UpdateSQTaskDirectory(root + "A/B", root + "A/C", 0));
  ASSERT_TRUE(db->EndTransaction(TTableList::tlSyncQueue));
  EXPECT_EQ(db->GetSQTById(folder)->Name, "C");
  EXPECT_EQ(DirOf(inside), root + "A/C");
  // Only the leading path is replaced and the rest is kept: A/B/D becomes A/C/D.
  EXPECT_EQ(DirOf(deeper), root + "A/C/D");
  EXPECT_EQ(DirOf(otherCase), root + "a/b/D");
  EXPECT_EQ(DirOf(sibling), root + "A/BX");
  EXPECT_EQ(DirOf(wild), root + "A/B%");

  // Taken as a LIKE pattern, A/B% would also match the sibling A/BX, which must stay where it is.
  ASSERT_TRUE(db->UpdateSQTaskDirectory(root + "A/B%", root + "Q", 0));  // no wildcard
  EXPECT_EQ(DirOf(wild), root + "Q");
  EXPECT_EQ(DirOf(sibling), root + "A/BX");
  ASSERT_TRUE(Queue()->ExecSQL("UPDATE SyncQueue SET SQ_SFolderID = 4 WHERE SQ_Id = " +
                               std::to_string(inside)));
  // A nonzero last argument limits the change to rows of that sync folder. The row inside now has
  // 4, so 3 leaves it alone and 4 moves it, while the deeper row, never given 4, stays.
  ASSERT_TRUE(db->UpdateSQTaskDirectory(root + "A/C", root + "E", 3));  // another folder's rows
  EXPECT_EQ(DirOf(inside), root + "A/C");
  ASSERT_TRUE(db->UpdateSQTaskDirectory(root + "A/C", root + "E", 4));
  EXPECT_EQ(DirOf(inside), root + "E");
  EXPECT_EQ(DirOf(deeper), root + "A/C/D");
}

// Names that differ only in case, or hold "%", "_" or "\", are other local
// files: every row operation that takes a path touches exactly its own rows.
TEST_F(SyncQueueRowsTest, EveryPathOperationMatchesTheExactPath) {
  // Three names differ only in case. As LIKE patterns, Ph%tos and Ph_tos would each match Photos
  // as well, and the backslash is a common escape character.
  const std::vector<std::string> names = {"Photos", "photos", "PHOTOS",
                                          "Ph%tos", "Ph_tos", "Ph\\tos"};
  std::map<std::string, std::int64_t> row;
  std::map<std::string, std::int64_t> child;
  for (const auto& name : names) {
    row[name] = Enqueue(name, "/s", H::shtaUpdated);
    child[name] = Enqueue("a", "/s/" + name, H::shtaAdded);
  }
  // Ids grow with each insert and this child was queued last, so the value lies above every row
  // and a backward search from it covers them all.
  const std::int64_t after = child[names.back()] + 1;
  for (const auto& name : names) {
    const auto found = db->GetSQTask(0, H::shtaUpdated, Src::sqsLocal, "/s", name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->Id, row[name]) << name;
    // All these events share one time and source, so the name alone has to pick out the single
    // row.
    EXPECT_THAT(Ids(db->GetSQTNear(0, H::shtaUpdated, base, Src::sqsLocal, name)),
                ElementsAre(row[name]))
        << name;
    const auto added = db->GetSQTPrevAdd(after, "a", "/s/" + name);
    ASSERT_NE(added, nullptr) << name;
    EXPECT_EQ(added->Id, child[name]) << name;
  }
  EXPECT_EQ(db->GetSQTPrevAdd(after, "a", "/s/PhOtOs"), nullptr);

  // The moves concern the children, whose directory ends in the name; the rows of the folders
  // themselves stay in /s.
  ASSERT_TRUE(db->UpdateSQTaskDirectory("/s/Photos", "/t/Photos", 0));
  ASSERT_TRUE(db->UpdateSQTaskDirectory("/s/Ph_tos", "/t/Ph_tos", 0));
  for (const auto& name : names) {
    const bool moved = name == "Photos" || name == "Ph_tos";
    EXPECT_EQ(DirOf(child[name]), (moved ? "/t/" : "/s/") + name) << name;
  }
  ASSERT_TRUE(db->UpdateSQTaskName(*db->GetSQTById(row["Ph%tos"]), "Pics"));
  for (const auto& name : names) {
    EXPECT_EQ(db->GetSQTById(row[name])->Name, name == "Ph%tos" ? "Pics" : name) << name;
  }
  for (const auto& name : {"photos", "Ph\\tos"}) {
    // A count of 1 shows that no look-alike was changed along with the exact name. The row of
    // Photos, checked last, is still updated.
    EXPECT_EQ(db->SetSQTUpdatedToNone(0, Src::sqsLocal, name, "/s"), 1) << name;
    EXPECT_EQ(db->GetSQTById(row[name])->Action, H::shtaNone) << name;
  }
  EXPECT_EQ(db->GetSQTById(row["Photos"])->Action, H::shtaUpdated);
}

TEST_F(SyncQueueRowsTest, FullUpdatesWriteTheNamedRowAndSwapsTradePlaces) {
  const std::int64_t e4 = Enqueue("four", "/d", H::shtaAdded);
  const std::int64_t e7 = Enqueue("seven", "/d", H::shtaDeleted);
  const auto four = db->GetSQTById(e4);
  const auto seven = db->GetSQTById(e7);
  // The contents trade places while the ids stay: row e4 now holds seven and row e7 holds four.
  ASSERT_TRUE(db->ExchangeTasksSQTasks(*four, *seven));
  EXPECT_EQ(db->GetSQTById(e4)->Name, "seven");
  EXPECT_EQ(db->GetSQTById(e7)->Name, "four");
  EXPECT_EQ(db->GetSQTById(e7)->Action, H::shtaAdded);
  ASSERT_TRUE(db->UpdateSQTask(*four, e4));
  // Row e4 is first restored to four, then overwritten with seven. Had the event's own id been
  // used, row e7 would have become seven, but it still holds four from the swap.
  ASSERT_TRUE(db->UpdateSQTask(*seven, e4));  // the event's own id is not the key
  EXPECT_EQ(db->GetSQTById(e4)->Name, "seven");
  EXPECT_EQ(db->GetSQTById(e7)->Name, "four");
  db->DeleteSQTasksByIds({e4, e7}, true);  // wrong kind
  EXPECT_EQ(db->SQTCount(), 2);
  db->DeleteSQTasksByIds({e4, e7}, false);
  EXPECT_EQ(db->SQTCount(), 0);
  Enqueue("x", "/d", H::shtaAdded);
  ASSERT_TRUE(db->DeleteSQTByID(Queue()->GetLastInsertRowID()));
  EXPECT_EQ(db->SQTCount(), 0);
}

// The queue thread reads and rewrites events one at a time: each of those
// statements is prepared once, whatever the item's name and the event's id.
TEST_F(SyncQueueRowsTest, PerEventStatementsArePreparedOnceForEveryEvent) {
  // One round takes two events of one item through lookups, updates and a delete. Name and ids
  // change with each round, so a statement with values written into its text would be prepared
  // anew every time.
  const auto round = [&](int i) {
    const std::string name = "l'été " + std::to_string(i);
    const std::string dir = "/home/u/Vexil/d'ir";
    const std::int64_t added = Enqueue(name, dir, H::shtaAdded);
    const std::int64_t updated = Enqueue(name, dir, H::shtaUpdated);
    EXPECT_EQ(db->GetSQTById(added)->Name, name);
    EXPECT_EQ(db->GetSQTask(0, H::shtaAdded, Src::sqsLocal, dir, name)->Id, added);
    EXPECT_EQ(db->GetSQTPrevAdd(updated, name, dir)->Id, added);
    EXPECT_EQ(Ids(db->GetSQTNear(added, H::shtaUpdated, base, Src::sqsLocal, name)),
              std::vector<std::int64_t>{updated});
    // The only update of this name is cancelled but its row remains, which is why it is deleted
    // separately below.
    EXPECT_EQ(db->SetSQTUpdatedToNone(added, Src::sqsLocal, name, dir), 1);
    EXPECT_TRUE(
        db->SetSQTActionNewValueById(added, H::shtaRenamedOld, name + " new", H::shtaAdded));
    EXPECT_EQ(db->GetSQTById(added)->NewValue, name + " new");
    EXPECT_TRUE(db->DeleteSQTByID(updated));
    EXPECT_FALSE(db->GetSQTById(updated));
  };
  // The first round prepares each statement once, so the count is taken only after it.
  round(0);
  const std::uint64_t prepared = Queue()->PreparedCount();
  for (int i = 1; i <= 30; ++i) round(i);
  EXPECT_EQ(Queue()->PreparedCount(), prepared);
  // Each round queues two events and deletes one, so 31 rounds leave 31. This is asked after the
  // prepare count is compared, since it may prepare a statement of its own.
  EXPECT_EQ(db->SQTCount(), 31);
}

}  // namespace
}  // namespace vexil::test
