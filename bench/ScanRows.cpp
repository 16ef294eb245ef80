// The statements the analysis runs for every file, 20,000 files in one
// transaction: the scan row written, looked up and deleted, and the synced
// item looked up by name. Four ways: through the database facade (its
// statements bound and kept by the connection), through the same facade
// with nothing kept (every statement prepared for its call, as it was
// before the connection kept its statements), through raw SQLite with each
// statement prepared once, and through raw SQLite with the values written
// into the text and every statement prepared for each call. Three ratios at
// the end: the facade against raw prepared statements (what the facade
// costs above SQLite), the facade against itself with nothing kept (below
// 1: what keeping the statements saves), and raw prepared against raw text
// per call (what SQLite itself saves by preparing once: the most the second
// ratio can gain).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "database/DB.h"
#include "database/LumoSqlBase.h"
#include "database/LumoSqlConnectMgr.h"
#include "database/SqlFunctions.h"
#include "database/StatementCache.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"

namespace {

namespace fs = std::filesystem;
using namespace vexil;

constexpr int kFiles = 20000;
const std::string kDirectory = "/home/user/Vexil/dir";

fs::path BenchDir() {
  return fs::temp_directory_path() / ("vexil-bench-scan-" + std::to_string(getpid()));
}

std::string FileName(int i) {
  return "file " + std::to_string(i) + ".txt";
}

// A created database holding the synced items the scan finds again.
std::unique_ptr<TSQLiteDB> FreshDatabase() {
  DBResetAll(true);
  fs::remove_all(BenchDir());
  fs::create_directories(BenchDir());
  gDesktop.Get()->Path.myUserDir = BenchDir().string();
  auto db = std::make_unique<TSQLiteDB>((BenchDir() / "sync.db").string());
  db->CreateDB();
  db->BeginTransaction("Bench.Items", TTableList::tlSTask, TSQLBeginTransactionType::btImmediate);
  for (int i = 0; i < kFiles; ++i) {
    TOwnedRef<TSyncTask> s(new TSyncTask);
    s->id = i + 1;
    s->SFolder_id = 1;
    s->isFile = true;
    s->name = FileName(i);
    s->directory = kDirectory;
    s->Status = TSyncTaskStatus::stsSynced;
    db->AddSTask(*s);
  }
  db->EndTransaction("Bench.Items", TTableList::tlSTask);
  return db;
}

// The scan through the facade; `keptStatements` is how many statements each
// connection keeps for reuse.
void ScanThroughFacade(benchmark::State& state, std::size_t keptStatements) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = FreshDatabase();
    for (const TTableList table : {TTableList::tlLocalItem, TTableList::tlSTask}) {
      db->GetConnection(table)->SetKeptStatementLimit(keptStatements);
    }
    TSyncFolder folder;
    folder.ID = 1;
    state.ResumeTiming();
    db->BeginTransaction("Bench.Scan", TTableList::tlLocalItem,
                         TSQLBeginTransactionType::btImmediate);
    int found = 0;
    for (int i = 0; i < kFiles; ++i) {
      TLocalItem scanned;
      scanned.name = FileName(i);
      scanned.directory = kDirectory;
      scanned.isFile = true;
      scanned.size = i;
      scanned.date = 45000.5;
      db->AddItem(TTableList::tlLocalItem, &scanned);
      auto local = db->GetLocalItem(scanned.name, kDirectory, true, 1);
      auto item = db->GetSTaskByName(scanned.name, kDirectory, true, &folder,
                                     TSyncAnalysisType::satLocal, 0);
      if (local && item) ++found;
      if (local) db->DeleteItemById(TTableList::tlLocalItem, local->id, true, 0);
    }
    db->EndTransaction("Bench.Scan", TTableList::tlLocalItem);
    if (found != kFiles) {
      state.SkipWithError("rows missing");
      break;
    }
    state.PauseTiming();
    db.reset();
    DBResetAll(true);
    state.ResumeTiming();
  }
}

void FacadeScanRows(benchmark::State& state) {
  ScanThroughFacade(state, TStatementCache::kDefaultCapacity);
}

void FacadeUncachedScanRows(benchmark::State& state) {
  ScanThroughFacade(state, 0);
}

// The facade's statements, as SQLite reads them once the values are bound.
const char* const kInsert =
    "INSERT INTO LocalItem (LI_Name, LI_Directory, LI_IsFile, LI_Size, LI_Date, LI_Md5) values( "
    "?, ?, ?, ?, ?, ?)";
const char* const kLookup =
    "SELECT * FROM LocalItem WHERE (LI_Name = ? AND LI_Name = ? COLLATE BINARY) AND "
    "(LI_Directory = ? AND LI_Directory = ? COLLATE BINARY) AND LI_IsFile = ?;";
const char* const kItem =
    "SELECT * FROM STask WHERE (ST_Name = ? AND ST_Name = ? COLLATE BINARY) AND (ST_Directory = ? "
    "AND ST_Directory = ? COLLATE BINARY) AND ST_isFile = ? AND ST_Status <> 4 AND +SF_id = ? AND "
    "NOT (ST_Status = 0 AND ST_Action = 2)";
const char* const kDelete = "DELETE FROM LocalItem WHERE LI_Id = ?";

// One raw connection to the bench's file, with the program's collation.
struct TRaw {
  TRaw() {
    FreshDatabase().reset();
    DBResetAll(true);
    sqlite3_open((BenchDir() / "sync.db").c_str(), &db);
    RegisterCaseFunctions(db);
  }
  ~TRaw() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

// Binds "?" parameters in order: texts, then numbers.
void BindText(sqlite3_stmt* stmt, int index, const std::string& value) {
  sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

std::int64_t Run(sqlite3_stmt* stmt) {
  const std::int64_t id = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return id;
}

void RawPreparedScanRows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TRaw raw;
    state.ResumeTiming();
    sqlite3_exec(raw.db, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* lookup = nullptr;
    sqlite3_stmt* item = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(raw.db, kInsert, -1, &insert, nullptr);
    sqlite3_prepare_v2(raw.db, kLookup, -1, &lookup, nullptr);
    sqlite3_prepare_v2(raw.db, kItem, -1, &item, nullptr);
    sqlite3_prepare_v2(raw.db, kDelete, -1, &remove, nullptr);
    int found = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = FileName(i);
      BindText(insert, 1, name);
      BindText(insert, 2, kDirectory);
      sqlite3_bind_int64(insert, 3, -1);
      sqlite3_bind_int64(insert, 4, i);
      BindText(insert, 5, "2023-03-15 12:00:00");
      BindText(insert, 6, "");
      Run(insert);
      for (sqlite3_stmt* byName : {lookup, item}) {
        BindText(byName, 1, name);
        BindText(byName, 2, name);
        BindText(byName, 3, kDirectory);
        BindText(byName, 4, kDirectory);
        sqlite3_bind_int64(byName, 5, -1);
      }
      sqlite3_bind_int64(item, 6, 1);
      const std::int64_t local = Run(lookup);
      if (local != 0 && Run(item) != 0) ++found;
      sqlite3_bind_int64(remove, 1, local);
      Run(remove);
    }
    for (sqlite3_stmt* stmt : {insert, lookup, item, remove}) sqlite3_finalize(stmt);
    sqlite3_exec(raw.db, "END TRANSACTION;", nullptr, nullptr, nullptr);
    if (found != kFiles) state.SkipWithError("rows missing");
  }
}

// The statement with its "?" replaced by `values` in order, prepared, run
// once and finalized.
std::int64_t RunAsText(sqlite3* db, const char* sql, std::initializer_list<std::string> values) {
  std::string text;
  auto value = values.begin();
  for (const char* c = sql; *c; ++c) {
    if (*c == '?' && value != values.end()) {
      text += *value++;
    } else {
      text += *c;
    }
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr);
  const std::int64_t id = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
  sqlite3_finalize(stmt);
  return id;
}

void RawTextPerCallScanRows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TRaw raw;
    state.ResumeTiming();
    sqlite3_exec(raw.db, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
    const std::string dir = "'" + kDirectory + "'";
    int found = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "'" + FileName(i) + "'";
      RunAsText(raw.db, kInsert,
                {name, dir, "-1", std::to_string(i), "'2023-03-15 12:00:00'", "''"});
      const std::int64_t local = RunAsText(raw.db, kLookup, {name, name, dir, dir, "-1"});
      if (local != 0 && RunAsText(raw.db, kItem, {name, name, dir, dir, "-1", "1"}) != 0) ++found;
      RunAsText(raw.db, kDelete, {std::to_string(local)});
    }
    sqlite3_exec(raw.db, "END TRANSACTION;", nullptr, nullptr, nullptr);
    if (found != kFiles) state.SkipWithError("rows missing");
  }
}

BENCHMARK(FacadeScanRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FacadeUncachedScanRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(RawPreparedScanRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(RawTextPerCallScanRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  gDesktop.Set(std::make_unique<TDesktop>());
  gDesktop.Get()->FLoggedIn = true;
  vexil::bench::RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("FacadeScanRows/iterations:3/real_time",
                      "RawPreparedScanRows/iterations:3/real_time", 3.0);
  reporter.PrintRatio("FacadeScanRows/iterations:3/real_time",
                      "FacadeUncachedScanRows/iterations:3/real_time", 1.0);
  reporter.PrintRatio("RawPreparedScanRows/iterations:3/real_time",
                      "RawTextPerCallScanRows/iterations:3/real_time", 1.0);
  DBResetAll(true);
  gDesktop.Free();
  fs::remove_all(BenchDir());
  benchmark::Shutdown();
  return 0;
}
