/*
 * Turns each operation on the sync queue into one or two SQL statements on the queue's connection.
 * Reads go through ReadOne or ReadMany, which put a caller's condition behind Select and build
 * objects with CreateSQTask; most writes go through Exec, SetById or EventColumns. Row ids carry
 * the queue order, so "earlier" and "later" are comparisons of ids, not of times. Cancelling an
 * event only sets its Action to shtaNone: the row keeps its place until DeleteSQTNone removes it.
 */
#include "database/SyncQueueRows.h"

#include <algorithm>
#include <cstdlib>

#include "database/DB.h"
#include "database/RowSql.h"
#include "foundation/CatchAndLog.h"
#include "foundation/MyProcTexts.h"

namespace vexil {
namespace {

using namespace RowSql;
using H = TSyncHistoryTaskAction;

// A TDateTime counts in days, so four seconds are 4 / 86400 of a day, about 0.0000463. GetSQTNear
// adds this to a time before converting it.
constexpr TDateTime kNearWindow = 4.0 / (24 * 60 * 60);  // 4000 ms

// The thirteen columns after the id, as an insert or an update writes them.
TTypedColumns EventColumns(const TSyncQueueTable& t, const TSyncQueueTask& q) {
  // AddSQTask and UpdateSQTask both write this list, so a column added here reaches both, and
  // CreateSQTask must then read it back. The id is left out on purpose: an insert puts its own in
  // front, and an update must not move the row. Enumerations are stored as their ordinals, so
  // renumbering one changes the meaning of rows already queued.
  return {{t.Name, q.Name},
          {t.Directory, q.Directory},
          {t.isFile, q.isFile},
          {t.Action, static_cast<std::int64_t>(q.Action)},
          {t.Time, TMyProc::DateTimeToUnix(q.Time)},
          {t.NewValue, q.NewValue},
          {t.Source, static_cast<std::int64_t>(q.Source)},
          {t.STask_Id, q.STask_Id},
          {t.isTempFile, q.isTempFile},
          {t.Unknown, q.Unknown},
          {t.SFolderID, q.SFolderID},
          {t.isHidden, q.isHidden},
          {t.FirstAction, static_cast<std::int64_t>(q.FirstAction)}};
}

}  // namespace

// Columns are read by name, so their order in the table does not matter. The conversions mirror
// EventColumns: ordinals back to enumerations, Unix time back to TDateTime.
std::unique_ptr<TSyncQueueTask> TSyncQueueRows::CreateSQTask(TSQLiteDB& db, TLumoSqlTable& row) {
  try {
    const TSyncQueueTable& t = db.SyncQueueTable();
    auto q = std::make_unique<TSyncQueueTask>();
    q->Id = row.ReadInt64(t.id);
    q->Name = row.ReadStr(t.Name);
    q->Directory = row.ReadStr(t.Directory);
    q->isFile = ReadBool(row, t.isFile);
    q->Action = ReadOrdinal<H>(row, t.Action);
    q->Time = TMyProc::UnixToDateTime(row.ReadInt64(t.Time));
    q->NewValue = row.ReadStr(t.NewValue);
    q->Source = ReadOrdinal<TSyncQueueSource>(row, t.Source);
    q->STask_Id = row.ReadInt64(t.STask_Id);
    q->isTempFile = ReadBool(row, t.isTempFile);
    q->Unknown = ReadBool(row, t.Unknown);
    q->SFolderID = row.ReadInt64(t.SFolderID);
    q->isHidden = ReadBool(row, t.isHidden);
    q->FirstAction = ReadOrdinal<H>(row, t.FirstAction);
    return q;
  } catch (...) {
    // A row that throws while it is read becomes nil here, so the exception does not reach the
    // CatchAndLog around the query and is not logged by it. The half-filled object is freed by its
    // unique_ptr.
    return nullptr;
  }
}

// Ends in an open WHERE, so whatever is appended must begin with a condition; an ORDER BY alone
// would not parse.
std::string TSyncQueueRows::Select() const {
  return "SELECT * FROM " + FDB.SyncQueueTable().GetTableName() + " WHERE ";
}

// `where` is the condition with anything that follows it, such as ORDER BY and LIMIT. Callers that
// can match several rows give an order themselves, since only the first row is used. `context` is
// the name a failure is logged under.
std::unique_ptr<TSyncQueueTask> TSyncQueueRows::ReadOne(const TBoundSql& where,
                                                        const char* context) {
  return CatchAndLog(context, std::unique_ptr<TSyncQueueTask>(), [&] {
    return ReadFirst(*FDB.GetConnection(TTableList::tlSyncQueue), TBoundSql(Select()) << where,
                     [&](TLumoSqlTable& row) { return CreateSQTask(FDB, row); });
  });
}

// Nil stands for a failed query, unlike the list GetSQTNextOfID2 checks for zero items. Callers
// that need an order put it into `where`.
std::unique_ptr<TSyncQueueTaskList> TSyncQueueRows::ReadMany(const TBoundSql& where,
                                                             const char* context) {
  return CatchAndLog(context, std::unique_ptr<TSyncQueueTaskList>(), [&] {
    return ReadRows<TSyncQueueTask>(*FDB.GetConnection(TTableList::tlSyncQueue),
                                    TBoundSql(Select()) << where,
                                    [&](TLumoSqlTable& row) { return CreateSQTask(FDB, row); });
  });
}

// Hides RowSql::Exec inside the class, which is why the calls to the free function are written
// with its namespace. Methods that need the connection afterwards, or build their SQL under the
// same guard, call that one directly.
bool TSyncQueueRows::Exec(const TBoundSql& sql, const char* context) {
  return CatchAndLog(context, false, [&] {
    return RowSql::Exec(*FDB.GetConnection(TTableList::tlSyncQueue), sql);
  });
}

std::unique_ptr<TSyncQueueTask> TSyncQueueRows::GetSQTById(std::int64_t Id) {
  return ReadOne(TBoundSql(FDB.SyncQueueTable().id + " = ") << Arg::Bare(Id),
                 "TSQLiteDB.GetSQTById");
}

// Cancelled events are counted too, until DeleteSQTNone removes them. A negative answer is raised
// to 0, so a result of 0 does not tell an empty queue from a failed count.
int TSyncQueueRows::SQTCount() {
  return CatchAndLog("TSQLiteDB.SQTCount", 0, [&] {
    return std::max(0,
                    FDB.GetConnection(TTableList::tlSyncQueue)
                        ->ExecInt("SELECT count(*) FROM " + FDB.SyncQueueTable().GetTableName()));
  });
}

std::unique_ptr<TSyncQueueTask> TSyncQueueRows::GetSQTFirst() {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  return ReadOne(t.Action + " <> " + Ordinal(H::shtaNone) + " ORDER BY " + t.id + " LIMIT 1",
                 "TSQLiteDB.GetSQTFirst");
}

// Fetches as many rows as there are steps, nearest first, and takes the last of them. With ids 5,
// 7, 8 and 9, Id 10 and Step -3, the query gives 9, 8, 7 and the answer is event 7. Ids may have
// gaps, so adding Step to Id would not find the same row.
std::unique_ptr<TSyncQueueTask> TSyncQueueRows::GetSQTNextOfID(std::int64_t Id, int Step) {
  const std::string& id = FDB.SyncQueueTable().id;
  const auto below = [&](const char* op, const std::string& rest) {
    // Starts the condition with the id comparison and adds the order and limit as plain text; only
    // Id goes in as an argument.
    return TBoundSql(id + op) << Arg::Bare(Id) << rest;
  };
  const TBoundSql where =
      Step > 0   ? below(" > ", " ORDER BY " + id + " LIMIT " + std::to_string(Step))
      : Step < 0 ? below(" < ", " ORDER BY " + id + " DESC LIMIT " +
                                    std::to_string(-static_cast<std::int64_t>(Step)))
                 : below(" = ", " LIMIT 1");
  auto rows = ReadMany(where, "TSQLiteDB.GetSQTNextOfID");
  const int wanted = Step == 0 ? 1 : std::abs(Step);
  // Fewer rows than steps means the walk ran past the end of the queue. The answer is then nil,
  // not the last event reached.
  if (!rows || rows->Count() < wanted) return nullptr;
  // `found` takes over the object before its entry leaves the list, so the caller owns it when
  // `rows` is destroyed with the events that were stepped over.
  std::unique_ptr<TSyncQueueTask> found(rows->GetItems(wanted - 1));
  rows->Delete(wanted - 1);
  return found;
}

std::unique_ptr<TSyncQueueTaskList> TSyncQueueRows::GetSQTNextOfID2(std::int64_t Id, int ALimit) {
  const std::string& id = FDB.SyncQueueTable().id;
  auto rows =
      ReadMany(TBoundSql(id + " > ")
                   << Arg::Bare(Id) << " ORDER BY " + id + " LIMIT " + std::to_string(ALimit),
               "TSQLiteDB.GetSQTNextOfID2");
  // An empty list is turned into nil, so a caller has one test for the end of the queue; a failed
  // read looks the same to it.
  if (rows && rows->Count() == 0) return nullptr;
  return rows;
}

namespace {

// The fragment ends in " AND ", so the caller must append one more condition. The strict
// comparison keeps event Id itself out of the result.
TBoundSql SameItemBefore(const TSyncQueueTable& t, std::int64_t Id, const std::string& name,
                         const std::string& directory) {
  return TBoundSql(t.id + " < ") << Arg::Bare(Id) << " AND " << Arg::PathIs(t.Name, name) << " AND "
                                 << Arg::PathIs(t.Directory, directory) << " AND ";
}

}  // namespace

std::unique_ptr<TSyncQueueTask> TSyncQueueRows::GetSQTPrevUnknown(std::int64_t Id,
                                                                  const std::string& AName,
                                                                  const std::string& ADirectory) {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  // Descending order with a limit of one picks the nearest earlier event: with flagged events 3
  // and 6 and Id 9, it is 6.
  return ReadOne(SameItemBefore(t, Id, AName, ADirectory)
                     << t.Unknown + " = " << Arg::QuotedBool(true)
                     << " ORDER BY " + t.id + " DESC LIMIT 1",
                 "TSQLiteDB.GetSQTPrevUnknown");
}

std::unique_ptr<TSyncQueueTask> TSyncQueueRows::GetSQTPrevAdd(std::int64_t ID,
                                                              const std::string& Name,
                                                              const std::string& Directory) {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  // Tests FirstAction, not Action, so an event that was queued as added is still found after its
  // Action has been changed or cancelled, as long as FirstAction was kept.
  return ReadOne(SameItemBefore(t, ID, Name, Directory)
                     << t.FirstAction + " = "
                     << Arg::Quoted(static_cast<std::int64_t>(H::shtaAdded))
                     << " ORDER BY " + t.id + " DESC LIMIT 1",
                 "TSQLiteDB.GetSQTPrevAdd");
}

std::unique_ptr<TSyncQueueTask> TSyncQueueRows::GetSQTask(std::int64_t Id,
                                                          TSyncHistoryTaskAction AAction,
                                                          TSyncQueueSource ASource,
                                                          const std::string& ADirectory,
                                                          const std::string& AName) {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  TBoundSql where = TBoundSql(t.id + " > ") << Arg::Bare(Id) << " AND " + t.Action + " = "
                                            << Arg::Ordinal(AAction) << " AND " + t.Source + " = "
                                            << Arg::Quoted(static_cast<std::int64_t>(ASource));
  // An empty name drops this condition and lets any name match. The directory has no such
  // exception: an empty ADirectory is compared like any other value.
  if (!AName.empty()) where << " AND " << Arg::PathIs(t.Name, AName);
  where << " AND " << Arg::PathIs(t.Directory, ADirectory) << " ORDER BY " + t.id + " LIMIT 1";
  return ReadOne(where, "TSQLiteDB.GetSQTask");
}

std::unique_ptr<TSyncQueueTaskList> TSyncQueueRows::GetSQTNear(std::int64_t Id,
                                                               TSyncHistoryTaskAction AAction,
                                                               TDateTime ATime,
                                                               TSyncQueueSource ASource,
                                                               const std::string& AName) {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  // The limit is converted the same way EventColumns converts the stored time, so both sides of
  // the comparison are in the same unit. For an ATime of 12:00:00, events up to 12:00:04 match.
  // There is no lower bound on the time; only the id condition keeps earlier events out.
  const std::int64_t limit = TMyProc::DateTimeToUnix(ATime + kNearWindow);
  // The name's index finds the item's rows; those of a source or an action
  // are most of the queue.
  return ReadMany(TBoundSql(t.id + " > ")
                      << Arg::Bare(Id) << " AND " + Unindexed(t.Action) + " = "
                      << Arg::Ordinal(AAction) << " AND " + t.Time + " <= " << Arg::Bare(limit)
                      << " AND " + Unindexed(t.Source) + " = " << Arg::Ordinal(ASource) << " AND "
                      << Arg::PathIs(t.Name, AName) << " ORDER BY " + t.id,
                  "TSQLiteDB.GetSQTNear");
}

// Only events still marked as updated are touched, so added, deleted or renamed ones keep their
// action. FirstAction is not changed, and the rows stay in the queue. An answer of 0 means that
// nothing matched, while -1 means a failure.
int TSyncQueueRows::SetSQTUpdatedToNone(std::int64_t Id, TSyncQueueSource ASource,
                                        const std::string& AName, const std::string& ADirectory) {
  return CatchAndLog("TSQLiteDB.SetSQTUpdatedToNone", -1, [&] {
    const TSyncQueueTable& t = FDB.SyncQueueTable();
    // The connection is kept in a variable because the number of changed rows is asked of the same
    // one that ran the update.
    const auto connection = FDB.GetConnection(TTableList::tlSyncQueue);
    if (!RowSql::Exec(*connection,
                      TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.Action + " = " +
                                Ordinal(H::shtaNone) + " WHERE " + t.id + " > ")
                          << Arg::Bare(Id) << " AND " + Unindexed(t.Action) + " = "
                          << Arg::Ordinal(H::shtaUpdated) << " AND " + Unindexed(t.Source) + " = "
                          << Arg::Ordinal(ASource) << " AND " << Arg::PathIs(t.Name, AName)
                          << " AND " << Arg::PathIs(t.Directory, ADirectory))) {
      return -1;
    }
    return connection->GetRowAffected();
  });
}

namespace {

// `assignments` is the text after SET with its arguments and must not be empty. Its arguments come
// before Id, in the order the statement uses them.
TBoundSql SetById(const TSyncQueueTable& t, std::int64_t Id, const TBoundSql& assignments) {
  return TBoundSql("UPDATE " + t.GetTableName() + " SET ")
         << assignments << " WHERE " + t.id + " = " << Arg::Bare(Id);
}

}  // namespace

// Writes both actions, so a caller that means to keep the event's FirstAction must pass its
// present value. The same holds for the two methods below.
bool TSyncQueueRows::SetSQTActionById(std::int64_t Id, TSyncHistoryTaskAction AAction,
                                      TSyncHistoryTaskAction FirstAction) {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  return Exec(
      SetById(t, Id,
              TBoundSql(t.Action + " = ") << Arg::Ordinal(AAction) << ", " + t.FirstAction + " = "
                                          << Arg::Ordinal(FirstAction)),
      "TSQLiteDB.SetSQTActionById");
}

bool TSyncQueueRows::SetSQTActionFileById(std::int64_t Id, TSyncHistoryTaskAction AAction,
                                          bool AIsFile, TSyncHistoryTaskAction FirstAction) {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  return Exec(SetById(t, Id,
                      TBoundSql(t.Action + " = ")
                          << Arg::Ordinal(AAction) << ", " + t.isFile + " = " << Arg::Bool(AIsFile)
                          << ", " + t.FirstAction + " = " << Arg::Ordinal(FirstAction)),
              "TSQLiteDB.SetSQTActionFileById");
}

bool TSyncQueueRows::SetSQTActionNewValueById(std::int64_t Id, TSyncHistoryTaskAction AAction,
                                              const std::string& ANewValue,
                                              TSyncHistoryTaskAction FirstAction) {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  return Exec(
      SetById(t, Id,
              TBoundSql(t.Action + " = ")
                  << Arg::Ordinal(AAction) << ", " + t.NewValue + " = " << Arg::Quoted(ANewValue)
                  << ", " + t.FirstAction + " = " << Arg::Ordinal(FirstAction)),
      "TSQLiteDB.SetSQTActionNewValueById");
}

// Removes the cancelled events for good. Until this runs, GetSQTNextOfID still counts them as
// steps, while GetSQTFirst passes over them.
bool TSyncQueueRows::DeleteSQTNone() {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  return Exec(
      "DELETE FROM " + t.GetTableName() + " WHERE " + t.Action + " = " + Ordinal(H::shtaNone),
      "TSQLiteDB.DeleteSQTNone");
}

bool TSyncQueueRows::DeleteSQTByID(std::int64_t Id) {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  return Exec(TBoundSql("DELETE FROM " + t.GetTableName() + " WHERE " + t.id + " = ")
                  << Arg::Bare(Id),
              "TSQLiteDB.DeleteSQTByID");
}

bool TSyncQueueRows::DeleteSQTBySFolderId(std::int64_t SFolderId) {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  TBoundSql sql("DELETE FROM " + t.GetTableName());
  if (SFolderId > 0) sql << " WHERE " + t.SFolderID + " = " << Arg::Bare(SFolderId);
  return Exec(sql, "TSQLiteDB.DeleteSQTBySFolderId");
}

// The event's old name and directory select the rows, not its id, so SQTask must still carry the
// values from before the rename.
bool TSyncQueueRows::UpdateSQTaskName(const TSyncQueueTask& SQTask, const std::string& newName) {
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  return Exec(TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.Name + " = ")
                  << Arg::Quoted(newName) << " WHERE " << Arg::PathIs(t.Name, SQTask.Name)
                  << " AND " << Arg::PathIs(t.Directory, SQTask.Directory),
              "TSQLiteDB.UpdateSQTaskName");
}

bool TSyncQueueRows::UpdateSQTaskDirectory(const std::string& oldDir, const std::string& newDir,
                                           std::int64_t SFolder_Id) {
  return CatchAndLog("TSQLiteDB.UpdateSQTaskDirectory", false, [&] {
    const TSyncQueueTable& t = FDB.SyncQueueTable();
    const TArg old = Arg::Quoted(oldDir);
    // Replaces the leading oldDir and keeps the rest of the path. Moving "C:\A" to "D:\B", a row
    // "C:\A\x" keeps its text from character 5 on, two characters long, and becomes "D:\B\x"; a
    // row equal to oldDir keeps nothing and becomes newDir. SQL measures the lengths because its
    // LENGTH counts characters, whereas the size of a std::string counts bytes and would cut
    // non-ASCII paths in the wrong place.
    TBoundSql sql = TBoundSql("UPDATE " + t.GetTableName() + " SET " + t.Directory + " = ")
                    << Arg::Quoted(newDir) << " || SUBSTR(" + t.Directory + ", LENGTH(" << old
                    << ") + 1,  LENGTH(" + t.Directory + ") - LENGTH(" << old << ")) WHERE ";
    if (SFolder_Id > 0) sql << t.SFolderID + " = " << Arg::Bare(SFolder_Id) << " AND ";
    // PathIsOrBelow limits the update to rows that really start with oldDir, which the cutting by
    // length above relies on.
    return RowSql::Exec(*FDB.GetConnection(TTableList::tlSyncQueue),
                        sql << Arg::PathIsOrBelow(t.Directory, oldDir));
  });
}

bool TSyncQueueRows::ExchangeTasksSQTasks(const TSyncQueueTask& ATask1,
                                          const TSyncQueueTask& ATask2) {
  // Both objects must have been read before the call, because the first write overwrites a row
  // whose old values then exist only in memory. For events 5 and 8, row 8 receives the values of
  // 5, then row 5 those of 8.
  return CatchAndLog("TSQLiteDB.ExchangeTasksSQTasks", false, [&] {
    UpdateSQTask(ATask1, ATask2.Id);
    UpdateSQTask(ATask2, ATask1.Id);
    return true;
  });
}

// SQTask is not changed, so the id it carries is ignored and the new row's id is not reported back
// through it.
bool TSyncQueueRows::AddSQTask(const TSyncQueueTask& SQTask) {
  return Writing("TSQLiteDB.AddItem", [&] {
    const TSyncQueueTable& t = FDB.SyncQueueTable();
    TTypedColumns values = EventColumns(t, SQTask);
    values.insert(values.begin(), {t.id, TSqlNull{}});  // the database numbers the event
    return FInsert.Run(FDB.GetConnection(TTableList::tlSyncQueue), t.GetTableName(), values);
  });
}

// OldId alone chooses the row; SQTask.Id is not looked at. ExchangeTasksSQTasks depends on this to
// write one event into the other's row.
bool TSyncQueueRows::UpdateSQTask(const TSyncQueueTask& SQTask, std::int64_t OldId) {
  return Writing("TSQLiteDB.UpdateItem", [&] {
    const TSyncQueueTable& t = FDB.SyncQueueTable();
    return RowSql::Exec(*FDB.GetConnection(TTableList::tlSyncQueue),
                        SetById(t, OldId, AssignArgs(EventColumns(t, SQTask))));
  });
}

void TSyncQueueRows::DeleteSQTasksByIds(const std::vector<std::int64_t>& Ids, bool IsFile) {
  // Without ids there is nothing to delete, so no statement is built.
  if (Ids.empty()) return;
  const TSyncQueueTable& t = FDB.SyncQueueTable();
  // An id whose row is of the other kind is left in place, since both conditions must hold. The
  // result of Exec is dropped, so the caller does not learn of a failure.
  Exec(TBoundSql("DELETE FROM " + t.GetTableName() + " WHERE ")
           << IdIn(t.id, Ids) << " AND " + t.isFile + " = " << Arg::QuotedBool(IsFile) << ";",
       "TSQLiteDB.DeleteItemsByIds");
}

}  // namespace vexil
