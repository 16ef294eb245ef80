// 100,000 synced items written in one transaction and read back by their
// folder, through the database facade's rows and through raw prepared
// statements of SQLite, with the ratio printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "database/SqlFunctions.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"

namespace {

namespace fs = std::filesystem;
using namespace vexil;

// Both runs expect exactly half of these rows back, so the count must stay even: 100000 items give
// 50000 in kFolder.
constexpr int kItems = 100000;
constexpr std::int64_t kFolder = 7;

fs::path BenchDir() {
  // The process id keeps two simultaneous runs apart, while each call within one process gives the
  // same path, so main can delete what the runs created.
  return fs::temp_directory_path() / ("vexil-bench-rows-" + std::to_string(getpid()));
}

// A fresh user folder with a created database.
std::unique_ptr<TSQLiteDB> FreshDatabase() {
  // The reset comes before the old directory is deleted. gDesktop must already hold a desktop,
  // because the user directory is set through it before the database is made.
  DBResetAll(true);
  fs::remove_all(BenchDir());
  fs::create_directories(BenchDir());
  gDesktop.Get()->Path.myUserDir = BenchDir().string();
  auto db = std::make_unique<TSQLiteDB>((BenchDir() / "sync.db").string());
  db->CreateDB();
  return db;
}

// Even numbers go to kFolder and odd ones to the folder after it, so the read has to pick out half
// the table. Names are unique, and a hundred items in a row share a directory and parent: item 250
// gets id 251, "dir 2" and parentId 3.
TOwnedRef<TSyncTask> Item(int i) {
  TOwnedRef<TSyncTask> s(new TSyncTask);
  s->id = i + 1;
  s->SFolder_id = i % 2 == 0 ? kFolder : kFolder + 1;
  s->name = "file " + std::to_string(i) + ".txt";
  s->directory = "/home/user/Vexil/dir " + std::to_string(i / 100);
  s->size = std::int64_t{i} * 1000;
  s->parentId = i / 100 + 1;
  s->md5 = "0cc175b9c0f1b6a831c399e269772661";
  s->downloadLink = "http://example.com/file/" + std::to_string(i);
  s->Status = TSyncTaskStatus::stsSynced;
  // A count of days whose fraction is the time of day: 45000.5 is noon and 45000.25 is six in the
  // morning of 2023-03-15, the same moments RawRows binds as text.
  s->dateLocal = 45000.5;
  s->date = 45000.25;
  return s;
}

void FacadeRows(benchmark::State& state) {
  std::vector<TOwnedRef<TSyncTask>> items;
  // Built before the measured loop, so making the items costs neither run any time.
  for (int i = 0; i < kItems; ++i) items.push_back(Item(i));
  for (auto _ : state) {
    state.PauseTiming();
    auto db = FreshDatabase();
    state.ResumeTiming();
    db->BeginTransaction("Bench.FacadeRows", TTableList::tlSTask,
                         TSQLBeginTransactionType::btImmediate);
    for (const auto& item : items) db->AddSTask(*item);
    db->EndTransaction("Bench.FacadeRows", TTableList::tlSTask);
    auto read = db->GetSTasks("SF_id = " + std::to_string(kFolder));
    if (!read || read->Count() != kItems / 2) {
      state.SkipWithError("rows missing");
      break;
    }
    // Freeing the rows and closing the database stay outside the measured time. The rows are
    // released before the database they came from.
    state.PauseTiming();
    read.reset();
    db.reset();
    state.ResumeTiming();
  }
}

// The same rows as plain records.
struct RawItem {
  std::int64_t id, folder, dtask, size, parent;
  std::string dateLocal, directory, name, downloadLink, previewLink, date, md5, errorText;
  int status, action, retry, stopType, errorType, reanalyze;
  bool doNotSync, isFile, shared;
};

void RawRows(benchmark::State& state) {
  std::vector<TOwnedRef<TSyncTask>> items;
  for (int i = 0; i < kItems; ++i) items.push_back(Item(i));
  // InProccess is a literal 0 and takes no placeholder, so from Retry on the bind number is one
  // less than the column's place in this list: Retry is the ninth column but parameter 8.
  const char* insert =
      "INSERT INTO STask (ST_id, SF_id, DT_id, DateLocal, ST_Status, ST_Action, DoNotSync, "
      "InProccess, Retry, ST_ErrorText, ST_Directory, ST_isFile, ST_Name, ST_DownloadLink, "
      "PreviewLink, ST_Size, ST_ParentId, Date, md5, shared, StopType, ShortcutTarget, ErrorType, "
      "Reanalyze) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  for (auto _ : state) {
    state.PauseTiming();
    // The facade creates the tables and is closed at once; the raw connection then opens the same
    // file and finds STask there.
    FreshDatabase().reset();
    DBResetAll(true);
    sqlite3* db = nullptr;
    sqlite3_open((BenchDir() / "sync.db").c_str(), &db);
    // SQLite keeps registered functions per connection, so this new one needs its own
    // registration.
    RegisterCaseFunctions(db);
    state.ResumeTiming();
    // One transaction around all inserts, as in FacadeRows, avoids a commit for each row;
    // IMMEDIATE takes the write lock at the start.
    sqlite3_exec(db, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, insert, -1, &stmt, nullptr);
    const auto text = [&](int column, const std::string& value) {
      // SQLITE_TRANSIENT makes SQLite copy the bytes, which the temporary strings passed below
      // need, since they are gone before the step.
      sqlite3_bind_text(stmt, column, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT);
    };
    for (const auto& s : items) {
      sqlite3_bind_int64(stmt, 1, s->id);
      sqlite3_bind_int64(stmt, 2, s->SFolder_id);
      sqlite3_bind_int64(stmt, 3, s->DTask_id);
      text(4, "2023-03-15 12:00:00");
      sqlite3_bind_int(stmt, 5, static_cast<int>(s->Status));
      sqlite3_bind_int(stmt, 6, static_cast<int>(s->Action));
      sqlite3_bind_int(stmt, 7, s->doNotSync ? -1 : 0);
      sqlite3_bind_int(stmt, 8, s->retry);
      text(9, s->GetErrorText());
      text(10, s->directory);
      sqlite3_bind_int(stmt, 11, s->isFile ? -1 : 0);
      text(12, s->name);
      text(13, s->downloadLink);
      text(14, s->previewLink);
      sqlite3_bind_int64(stmt, 15, s->size);
      sqlite3_bind_int64(stmt, 16, s->parentId);
      text(17, "2023-03-15 06:00:00");
      text(18, s->md5);
      sqlite3_bind_int(stmt, 19, s->shared ? -1 : 0);
      sqlite3_bind_int(stmt, 20, static_cast<int>(s->stopType));
      text(21, s->shortcutTarget);
      sqlite3_bind_int(stmt, 22, static_cast<int>(s->ErrorType()));
      sqlite3_bind_int(stmt, 23, s->ReanalyzeCount);
      sqlite3_step(stmt);
      // A reset readies the statement for the next row but keeps its bindings, so every parameter
      // is bound again for each item.
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "END TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM STask WHERE SF_id = ?", -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, kFolder);
    std::vector<RawItem> read;
    // The pointer from SQLite lasts only until the next step or conversion, so the text is copied;
    // NULL becomes an empty string.
    const auto str = [&](int column) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return value ? std::string(value) : std::string();
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // Result columns count from 0 in table order, whereas parameters count from 1 in the
      // insert's order: the size is bound as 15 but read from 16. Positions 7, 14 and 22 are not
      // read.
      read.push_back({sqlite3_column_int64(stmt, 0),
                      sqlite3_column_int64(stmt, 1),
                      sqlite3_column_int64(stmt, 2),
                      sqlite3_column_int64(stmt, 16),
                      sqlite3_column_int64(stmt, 17),
                      str(3),
                      str(10),
                      str(12),
                      str(13),
                      str(15),
                      str(18),
                      str(19),
                      str(9),
                      sqlite3_column_int(stmt, 4),
                      sqlite3_column_int(stmt, 5),
                      sqlite3_column_int(stmt, 8),
                      sqlite3_column_int(stmt, 21),
                      sqlite3_column_int(stmt, 23),
                      sqlite3_column_int(stmt, 24),
                      sqlite3_column_int(stmt, 6) != 0,
                      sqlite3_column_int(stmt, 11) != 0,
                      sqlite3_column_int(stmt, 20) != 0});
    }
    sqlite3_finalize(stmt);
    state.PauseTiming();
    // Closed before the count is checked, so the failing path releases the connection too. Both
    // statements are finalized by now, without which sqlite3_close would refuse.
    sqlite3_close(db);
    if (read.size() != kItems / 2) {
      state.SkipWithError("rows missing");
      break;
    }
    state.ResumeTiming();
  }
}

// The fixed iteration count and the wall-clock setting become part of the reported names, which
// main uses to find both results.
BENCHMARK(FacadeRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(RawRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The desktop must exist before any benchmark runs, since FreshDatabase writes its user
  // directory.
  gDesktop.Set(std::make_unique<TDesktop>());
  gDesktop.Get()->FLoggedIn = true;
  vexil::bench::RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These strings must match the registrations above: another iteration count, or no UseRealTime,
  // changes the names.
  reporter.PrintRatio("FacadeRows/iterations:3/real_time", "RawRows/iterations:3/real_time", 3.0);
  // The database is reset while the desktop still exists, and the directory is deleted last.
  DBResetAll(true);
  gDesktop.Free();
  fs::remove_all(BenchDir());
  benchmark::Shutdown();
  return 0;
}
