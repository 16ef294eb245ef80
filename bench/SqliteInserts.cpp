// 100,000 single-row inserts in one transaction through the program's
// SQLite layer (named transaction, prepared view) next to the same inserts
// through a raw prepared statement, with the ratio printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/RatioReporter.h"
#include "database/LumoSqlBase.h"
#include "database/LumoSqlConnectMgr.h"
#include "database/LumoSqlTable.h"
#include "database/SqlFunctions.h"

namespace {

namespace fs = std::filesystem;
using namespace vexil;

constexpr int kRows = 100000;
// UNICODE is not a collation SQLite brings itself, so a connection must have it registered before
// this statement runs.
const char* kCreate = "CREATE TABLE t (id INTEGER, name TEXT COLLATE UNICODE, size BIGINT)";

// Deletes what an earlier iteration left under the same name, since kCreate has no IF NOT EXISTS
// and would fail on a file that already holds t. The process id keeps two runs at once apart.
std::string FreshFile(const char* name) {
  const fs::path dir = fs::temp_directory_path() / ("vexil-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / name;
  fs::remove(file);
  return file.string();
}

std::string RowName(int i) {
  return "file " + std::to_string(i) + ".txt";
}

void LayerInserts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto db = DBConnectMgr(FreshFile("layer.db"))->GetDefaultConnection();
    db->ExecSQL(kCreate);
    state.ResumeTiming();
    db->BeginTransaction("Bench.LayerInserts", TSQLBeginTransactionType::btImmediate);
    auto view = db->CreateView("INSERT INTO t (id, name, size) VALUES (:id, :name, :size)");
    for (int i = 0; i < kRows; ++i) {
      TViewExecution run(*view);
      view->SetParam(1, i);
      view->SetParam(2, RowName(i));
      view->SetParam(3, std::int64_t{i} * 1000);
      view->NextRecord();
    }
    // Letting go of the view inside the timed part matches RawInserts, which finalizes its
    // statement before its timer pauses.
    view.reset();
    db->EndTransaction("Bench.LayerInserts");
    state.PauseTiming();
    db.reset();
    DBResetAll(true);
    state.ResumeTiming();
  }
}

void RawInserts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = nullptr;
    sqlite3_open(FreshFile("raw.db").c_str(), &db);
    RegisterCaseFunctions(db);
    sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
    state.ResumeTiming();
    // One transaction around the loop, as in LayerInserts; without it SQLite would commit each of
    // the 100,000 rows separately, and the commits would dominate the time.
    sqlite3_exec(db, "BEGIN IMMEDIATE TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t (id, name, size) VALUES (?, ?, ?)", -1, &stmt, nullptr);
    for (int i = 0; i < kRows; ++i) {
      const std::string name = RowName(i);
      sqlite3_bind_int64(stmt, 1, i);
      sqlite3_bind_text(stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(stmt, 3, std::int64_t{i} * 1000);
      sqlite3_step(stmt);
      // SQLite refuses new bindings on a stepped statement until it is reset, and a reset alone
      // keeps the old values.
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "END TRANSACTION;", nullptr, nullptr, nullptr);
    state.PauseTiming();
    // The statement is finalized by now; sqlite3_close refuses to close a connection that still
    // has one open.
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

// UseRealTime and Iterations(3) become part of the reported name, giving
// "LayerInserts/iterations:3/real_time". Changing either means changing the names in main, because
// PrintRatio prints nothing for a name it has not seen.
BENCHMARK(LayerInserts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(RawInserts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexil::bench::RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // With 450 ms against 150 ms the ratio is 3.00x, still ok, as the target itself passes.
  reporter.PrintRatio("LayerInserts/iterations:3/real_time", "RawInserts/iterations:3/real_time",
                      3.0);
  fs::remove_all(fs::temp_directory_path() / ("vexil-bench-" + std::to_string(getpid())));
  benchmark::Shutdown();
  return 0;
}
