/*
 * Tests cursors and prepared views against a live SQLite connection, plus two text conversions
 * that need no database. The cursor tests share a fixture that creates an empty item table, so
 * each test first inserts the rows it needs. A query that succeeds leaves its cursor on the first
 * row already, so reads come before the first NextRecord and the loops are do-while. A view is
 * used in a fixed order: take a TViewExecution, set the parameters, Execute, then read. Errors are
 * mostly compared by the exact text of the TDBException.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <locale>
#include <thread>

#include "database/LumoSqlTable.h"
#include "database/RowSql.h"
#include "database/SqlDateText.h"
#include "database/tests/DatabaseTestSupport.h"
#include "foundation/CaseFold.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

class CursorTest : public ConnectionTest {
 protected:
  CursorTest() {
    // EXPECT and not ASSERT, because gtest's fatal checks return from the function and can't be
    // used in a constructor. UNICODE is not a collation that SQLite has built in, so the
    // connection has to supply it.
    EXPECT_TRUE(
        db->ExecSQL("CREATE TABLE item (id INTEGER, name TEXT COLLATE UNICODE, flag SMALLINT(1), "
                    "size REAL, at DATETIME, data BLOB)"));
  }
};

TEST_F(CursorTest, NamedAndPositionalParametersWithBooleansAsMinusOneAndZero) {
  // SQLite numbers the placeholders from left to right: ? is 1, :name 2, :flag 3, ?4 names its own
  // number and :at becomes 5. That is why the same view can be bound by name and by position, and
  // why the count is 5.
  auto insert = db->CreateView(
      "INSERT INTO item (id, name, flag, size, at) VALUES (?, :name, "
      ":flag, ?4, :at)");
  EXPECT_EQ(insert->ParamCount(), 5);
  const TDateTime at = EncodeDateTime(2013, 5, 7, 14, 3, 9);
  for (int i = 1; i <= 2; ++i) {
    // The execution object lives for one pass of the loop, so the binding and the run of each row
    // fall within one hold of the view.
    TViewExecution run(*insert);
    insert->SetParam(1, i);
    insert->SetParam(":name", i == 1 ? "It's Ünïcode" : "second");
    insert->SetParam(":flag", i == 1);
    insert->SetParam(4, 1.5 * i);
    // The second row gets a date of 0, which has to come back below as empty text and as 0, not as
    // some real day.
    insert->SetParam(":at", TSqlDate{i == 1 ? at : 0});
    EXPECT_FALSE(insert->Execute());  // no row, done
  }
  std::unique_ptr<TLumoSqlTable> rows;
  ASSERT_TRUE(
      db->ExecSQL("SELECT id, name, flag, typeof(flag), size, at FROM item ORDER BY id", rows));
  EXPECT_EQ(rows->ReadStr("name"), "It's Ünïcode");
  // Column names match whatever their case, and true reads back as -1, not 1.
  EXPECT_EQ(rows->ReadInt("FLAG"), -1);
  // Column indexes start at 0, unlike parameter numbers, so 3 is typeof(flag).
  EXPECT_EQ(rows->ReadStr(3), "integer");  // the text "-1" under integer affinity
  EXPECT_DOUBLE_EQ(rows->ReadDouble("size"), 1.5);
  EXPECT_EQ(rows->ReadStr("at"), "2013-05-07 14:03:09");
  EXPECT_DOUBLE_EQ(rows->ReadDateTime("at"), at);
  ASSERT_TRUE(rows->NextRecord());
  EXPECT_EQ(rows->ReadInt("flag"), 0);
  EXPECT_EQ(rows->ReadStr("at"), "");
  EXPECT_EQ(rows->ReadDateTime("at"), 0);
  EXPECT_FALSE(rows->NextRecord());
}

TEST_F(CursorTest, ParameterErrorsNameTheParameter) {
  auto view = db->CreateView("SELECT * FROM item WHERE id = :id");
  TViewExecution run(*view);
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  // The view has one parameter, so both 2 and 0 are out of range, as numbering starts at 1. The
  // wrong type is bound by name, yet its message cites "1", the position that :id resolved to.
  const std::vector<Case> cases = {
      {[&] { view->SetParam(":nope", 1); }, "Parameter \":nope\" not found in view"},
      {[&] { view->SetParam(2, 1); }, "Parameter \"2\" not found for view"},
      {[&] { view->SetParam(0, 1); }, "Parameter \"0\" not found for view"},
      {[&] { view->SetParam(":id", TSqlValue()); }, "Invalid value type for parameter \"1\""},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const TDBException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // An unknown table already fails when the view is created, before anything is bound or run.
  EXPECT_THROW(db->CreateView("SELECT * FROM missing WHERE id = :id"), TDBException);
}

TEST_F(CursorTest, ViewsArePreparedAgainAfterASchemaChangeAndPlainCursorsClose) {
  ASSERT_TRUE(db->ExecSQL("INSERT INTO item (id, name) VALUES (1, 'a')"));
  auto view = db->CreateView("SELECT * FROM item WHERE id = :id");
  std::unique_ptr<TLumoSqlTable> cursor;
  ASSERT_TRUE(db->ExecSQL("SELECT * FROM item", cursor));
  {
    TViewExecution run(*view);
    view->SetParam(":id", 1);
    ASSERT_TRUE(view->Execute());
    EXPECT_EQ(view->ColumnCount(), 6);
  }
  ASSERT_TRUE(db->ExecSQL("ALTER TABLE item ADD extra TEXT DEFAULT 'new'"));
  // This call treats the two kinds of statement differently. The view is usable again and sees the
  // new column, while the plain cursor opened earlier is closed and raises on its next read.
  db->UpdatePreparedStatements();
  {
    TViewExecution run(*view);
    view->SetParam(":id", 1);
    ASSERT_TRUE(view->Execute());
    // The six columns of the fixture's table plus extra. A view that kept its old column list
    // would still say 6.
    EXPECT_EQ(view->ColumnCount(), 7);
    EXPECT_EQ(view->ReadStr("extra"), "new");
  }
  try {
    cursor->ReadInt(0);
    FAIL();
  } catch (const TDBException& e) {
    EXPECT_EQ(std::string(e.what()), "Table is not active");
  }
  // Unlike a schema change, deactivating the connection ends the view as well. The try block spans
  // both calls, so the error may come from either one.
  db->SetActiveState(false);
  try {
    view->BeginExecute();
    view->EndExecute();
    FAIL();
  } catch (const TDBException& e) {
    EXPECT_EQ(std::string(e.what()), "Table is not active");
  }
}

// A view shared by threads: one that waits for another thread's transaction
// does not keep the view from the transaction's own thread.
TEST_F(CursorTest, AViewStaysUsableByTheThreadThatOwnsTheTransaction) {
  auto insert = db->CreateView("INSERT INTO item (id) VALUES (:id)");
  auto run = [&](int id) {
    TViewExecution execution(*insert);
    insert->SetParam(":id", id);
    insert->Execute();
  };
  // An immediate transaction takes SQLite's write lock at its start, so the other thread is
  // already kept out before this one has written anything.
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  std::atomic<bool> started{false};
  std::thread other([&] {
    started = true;
    run(2);
  });
  // Going on only once a waiter is counted makes sure that the next insert really runs while the
  // other thread is blocked. Without this the two inserts could simply follow each other and prove
  // nothing.
  ASSERT_TRUE(test::Eventually(  // the other one waits
      [&] { return db->TransactionWaiters() == 1; }));
  // If the waiting thread kept the shared view to itself, this call would never return: the other
  // thread waits for the transaction, and the transaction ends only after this line.
  run(1);
  EXPECT_TRUE(db->EndTransaction());
  // The second row is written after the transaction ends, so the count has to wait for the thread
  // to finish.
  other.join();
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM item"), 2);
}

TEST_F(CursorTest, ReadsOfNullAndUnknownNamesAndValuesByType) {
  ASSERT_TRUE(db->ExecSQL("INSERT INTO item (id, name, size) VALUES (NULL, NULL, 2.5)"));
  std::unique_ptr<TLumoSqlTable> row;
  ASSERT_TRUE(db->ExecSQL("SELECT id, name, size, 'x' AS t, at FROM item", row));
  // The typed reads turn NULL into 0 or empty text, and an unknown name gives the same result. A
  // caller who has to tell these apart needs GetValue or FieldExists.
  EXPECT_EQ(row->ReadInt(0), 0);
  EXPECT_EQ(row->ReadStr("name"), "");
  EXPECT_EQ(row->ReadInt64("nothere"), 0);
  EXPECT_EQ(row->ReadStr("nothere"), "");
  EXPECT_EQ(row->ReadDateTime("at"), 0);
  // The query does not select data, so this is an unknown name too. A null destination is accepted
  // and the size is 0.
  EXPECT_EQ(row->ReadBlob("data", nullptr), 0);
  EXPECT_TRUE(row->GetValue("id").IsNull());
  EXPECT_EQ(row->GetValue("size"), TSqlValue(2.5));
  EXPECT_EQ(row->GetValue("t"), TSqlValue("x"));
  EXPECT_TRUE(row->FieldExists("SIZE"));
  EXPECT_EQ(row->GetColumn(2).FName, "size");
  // GetValue is the strict read: a NULL comes back as a value that says IsNull, as id did above,
  // but a missing field raises.
  try {
    row->GetValue("nothere");
    FAIL();
  } catch (const TDBException& e) {
    EXPECT_EQ(std::string(e.what()), "Field \"nothere\" not found");
  }
}

// Columns read by name in any order, over several rows: each read finds its
// own column wherever the last one was, and a name a join gives twice reads
// the first of its columns even when the search meets the second first.
TEST_F(CursorTest, ColumnsByNameInAnyOrderAndANameGivenTwiceReadsItsFirstColumn) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE other (id INTEGER, note TEXT)"));
  // The join pairs item 1 with other 10, item 2 with other 20 and so on. Row 2 of the result is
  // therefore 2, n2, 20, o2, and reading "id" has to give 2, never 20.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(db->ExecSQL("INSERT INTO item (id, name) VALUES (?, ?)",
                            {TSqlValue(std::int64_t{i}), TSqlValue("n" + std::to_string(i))}));
    ASSERT_TRUE(db->ExecSQL("INSERT INTO other (id, note) VALUES (?, ?)",
                            {TSqlValue(std::int64_t{i * 10}), TSqlValue("o" + std::to_string(i))}));
  }
  const std::vector<std::vector<std::string>> orders = {
      {"id", "name", "note", "ID"},  // the result's order, then the first id again
      {"name", "id", "note"},        // the search meets the second id first
      {"NOTE", "Name", "id", "nothere", "id", "note"},
  };
  for (const auto& order : orders) {
    std::unique_ptr<TLumoSqlTable> rows;
    ASSERT_TRUE(db->ExecSQL(
        "SELECT item.id, item.name, other.id, other.note FROM item JOIN other ON other.id = "
        "item.id * 10 ORDER BY item.id",
        rows));
    int row = 0;
    do {
      ++row;
      for (const std::string& name : order) {
        // Stays empty for "nothere", which is what an unknown name reads as.
        std::string expected;
        if (SameText(name, "id")) expected = std::to_string(row);
        if (SameText(name, "name")) expected = "n" + std::to_string(row);
        if (SameText(name, "note")) expected = "o" + std::to_string(row);
        EXPECT_EQ(rows->ReadStr(name), expected) << name << " of row " << row;
      }
    } while (rows->NextRecord());
    EXPECT_EQ(row, 3);
  }
}

// The connection keeps "SELECT *" with the names of its columns; a change of
// the schema that SQLite prepares the kept statement again for (a column
// added, renamed, dropped) changes the names the next cursor reads by.
TEST_F(CursorTest, AKeptStatementReadsByTheNamesOfTheSchemaItRunsOn) {
  ASSERT_TRUE(db->ExecSQL("INSERT INTO item (id, name) VALUES (1, 'a')"));
  struct Case {
    const char* change;
    std::vector<std::pair<std::string, std::string>> reads;  // name, value
  };
  // The cases build on each other and must stay in this order: the drop needs the column added by
  // the second case, and the last reads use the title given by the third. A name that no longer
  // exists reads as empty text.
  const std::vector<Case> cases = {
      {"", {{"name", "a"}, {"extra", ""}}},
      {"ALTER TABLE item ADD COLUMN extra TEXT DEFAULT 'new'", {{"extra", "new"}, {"name", "a"}}},
      {"ALTER TABLE item RENAME COLUMN name TO title", {{"title", "a"}, {"name", ""}}},
      {"ALTER TABLE item DROP COLUMN extra", {{"extra", ""}, {"title", "a"}, {"id", "1"}}},
  };
  for (const Case& c : cases) {
    // The first case has no change to run. It puts the statement in use under the original schema
    // before anything alters it.
    if (*c.change) {
      ASSERT_TRUE(db->ExecSQL(c.change));
    }
    // The first run meets the schema just after the change, the second repeats the same text once
    // that change has been taken in.
    for (int run = 0; run < 2; ++run) {
      std::unique_ptr<TLumoSqlTable> row;
      ASSERT_TRUE(db->ExecSQL("SELECT * FROM item", row));
      for (const auto& [name, value] : c.reads) {
        EXPECT_EQ(row->ReadStr(name), value) << name << " after \"" << c.change << "\"";
      }
    }
  }
}

// A row reader takes the row's values under one hold: each value reads as a
// single read gives it (NULLs, unknown names and indexes, blobs included),
// the next row's too, and a cursor whose statement is gone raises as a read
// does, with the connection left usable.
TEST_F(CursorTest, ValuesReadUnderOneHoldOfTheRowAreThoseOfSingleReads) {
  ASSERT_TRUE(db->ExecSQL(
      "INSERT INTO item (id, name, flag, size, at, data) VALUES "
      "(1, 'Ünï', '-1', 2.5, '2013-05-07 14:03:09', x'00ff'), (2, NULL, 0, NULL, NULL, NULL)"));
  using TRead = std::vector<std::string>;
  // Turns a row into a list of texts, so that whole rows can be compared at once. The blob is
  // joined to its size: row 1 gives "2:" and the bytes 00 and ff, row 2 gives "0:". Indexes 99 and
  // -1 lie outside the six columns and must read as defaults without raising.
  const auto readRow = [](TLumoSqlTable& row) {
    std::string blob;
    const int size = row.ReadBlob("data", &blob);
    return TRead{std::to_string(row.ReadInt64("id")),
                 row.ReadStr("name"),
                 RowSql::ReadBool(row, "flag") ? "true" : "false",
                 std::to_string(row.ReadDouble("size")),
                 std::to_string(row.ReadDateTime("at")),
                 std::to_string(size) + ":" + blob,
                 row.ReadStr("nothere"),
                 std::to_string(row.ReadInt(99)) + row.ReadStr(-1)};
  };
  std::vector<TRead> single;
  std::unique_ptr<TLumoSqlTable> rows;
  ASSERT_TRUE(db->ExecSQL("SELECT * FROM item ORDER BY id", rows));
  do {
    single.push_back(readRow(*rows));
  } while (rows->NextRecord());
  ASSERT_EQ(single.size(), 2u);
  // Fixed values from both rows, so that two lists which are equal but wrong can't pass the
  // comparison further down.
  EXPECT_EQ(single[0][1], "Ünï");
  EXPECT_EQ(single[0][2], "true");
  EXPECT_EQ(single[1][5], "0:");
  std::vector<TRead> held;
  ASSERT_TRUE(db->ExecSQL("SELECT * FROM item ORDER BY id", rows));
  do {
    // Declared inside the loop body, so the hold ends before NextRecord runs in the loop condition
    // and is taken anew for the next row.
    const TRowRead hold(*rows);
    held.push_back(readRow(*rows));
  } while (rows->NextRecord());
  EXPECT_EQ(held, single);

  ASSERT_TRUE(db->ExecSQL("SELECT * FROM item", rows));
  db->UpdatePreparedStatements();
  try {
    // The constructor itself has to raise, before any value is asked for.
    const TRowRead hold(*rows);
    FAIL();
  } catch (const TDBException& e) {
    EXPECT_EQ(std::string(e.what()), "Table is not active");
  }
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM item"), 2);
}

// Booleans are stored as "-1" and "0" (older rows: other numbers or the word).
TEST(RowSqlText, AStoredBooleanIsTrueForANonZeroNumberOrTheWordTrue) {
  // The whole text has to be a number, so "12abc" is false although it starts with one. Leading
  // space, fractions, exponents and hexadecimal count as numbers, and each spelling of zero here
  // ("00", "-0", "0.0") is false. The word true matches in any case, but not as a prefix, as in
  // "truex".
  const std::vector<std::pair<std::string, bool>> cases = {
      {"-1", true},   {"0", false},     {"1", true},    {"00", false},  {"-0", false},
      {"007", true},  {"-", false},     {"", false},    {"true", true}, {"TRUE", true},
      {"True", true}, {"false", false}, {"1.5", true},  {"0.0", false}, {" 1", true},
      {"1e3", true},  {"12abc", false}, {"abc", false}, {"0x10", true}, {"truex", false},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(RowSql::TextToBool(text), value) << '"' << text << '"';
  }
}

TEST(SqlDateText, ZeroIsEmptyAndTheFormatIgnoresTheLocale) {
  EXPECT_EQ(DateTimeToSQLStr(0), "");
  const TDateTime at = EncodeDateTime(2013, 5, 7, 14, 3, 9);
  EXPECT_EQ(DateTimeToSQLStr(at), "2013-05-07 14:03:09");
  // The German locale groups digits, so a year written through the global locale could come out as
  // 2.013. Where that locale is not installed its constructor throws, and the check then runs
  // under the current one.
  try {
    std::locale::global(std::locale("de_DE.UTF-8"));
  } catch (const std::exception&) {
  }
  EXPECT_EQ(DateTimeToSQLStr(at), "2013-05-07 14:03:09");
  // The global locale belongs to the whole process, so it is put back for the tests that follow.
  std::locale::global(std::locale::classic());

  // The default of -1 differs from 0, the value for no date, so a refused text can be told from a
  // zero result. A date alone and a time without seconds are accepted. A day or hour that does not
  // exist, a T as separator and empty text all give the default.
  const std::vector<std::pair<std::string, TDateTime>> parsed = {
      {"2013-05-07 14:03:09", at},
      {"2013-05-07", EncodeDateTime(2013, 5, 7)},
      {"2013-05-07 14:03", EncodeDateTime(2013, 5, 7, 14, 3)},
      {"", -1},
      {"no date", -1},
      {"2013-02-30", -1},
      {"2013-05-07 25:00:00", -1},
      {"2013-05-07T14:03:09", -1},
  };
  for (const auto& [text, value] : parsed) {
    EXPECT_DOUBLE_EQ(SQLStrToDateTimeDef(text, -1), value) << text;
  }
}

}  // namespace
}  // namespace vexil::test
