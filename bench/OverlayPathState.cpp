// The reading rule of the overlay state file for a file and for a folder, on
// a file holding 100,000 rows per table, next to a prepared primary-key
// lookup on the same file, with the ratios printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/RatioReporter.h"
#include "database/LumoSqlConnectMgr.h"
#include "explorer/OverlayIconCommon.h"

namespace {

namespace fs = std::filesystem;
using namespace vexil;

constexpr int kRows = 100000;
const std::string kRoot = "/home/user/Sync/";

fs::path BenchDir() {
  return fs::temp_directory_path() / ("vexil-bench-" + std::to_string(getpid()));
}

// Row i of a table: 100 files in each of 1,000 folders, under a folder of
// the table's own.
std::string RowPath(const char* table, int i) {
  return kRoot + table + "/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
}

void Fill(sqlite3* db) {
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  const std::pair<const char*, const char*> tables[] = {
      {"Path", "INSERT INTO Path VALUES (?, '')"},
      {"Updating", "INSERT INTO Updating VALUES (?)"},
      {"Error", "INSERT INTO Error VALUES (?, 'hint')"},
      {"Enable", "INSERT INTO Enable VALUES (?)"},
  };
  for (const auto& [table, insert] : tables) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, insert, -1, &stmt, nullptr);
    for (int i = 0; i < kRows; ++i) {
      const std::string path = RowPath(table, i);
      sqlite3_bind_text(stmt, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The file, built once by the program's own object and then filled.
struct OverlayFile {
  OverlayFile() : name((BenchDir() / "overlay.db").string()), db(name) {
    fs::create_directories(BenchDir());
    fs::remove(name);
    db.Open();
    db.CreateDB();
    sqlite3* raw = nullptr;
    sqlite3_open(name.c_str(), &raw);
    Fill(raw);
    sqlite3_close(raw);
  }
  std::string name;
  TDBOverIcon db;
};

OverlayFile& File() {
  static OverlayFile file;
  return file;
}

void PathStateOfFile(benchmark::State& state) {
  auto& file = File();
  const std::string path = RowPath("Updating", 54321);
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.db.GetPathState(path, false));
  }
}

void PathStateOfFolder(benchmark::State& state) {
  auto& file = File();
  const std::string path = kRoot + "Error/d543/";
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.db.GetPathState(path, true));
  }
}

void PrimaryKeyLookup(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(File().name.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT Count(*) FROM Updating WHERE UT_Path = ?", -1, &stmt, nullptr);
  const std::string path = RowPath("Updating", 54321);
  for (auto _ : state) {
    sqlite3_bind_text(stmt, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

BENCHMARK(PathStateOfFile);
BENCHMARK(PathStateOfFolder);
BENCHMARK(PrimaryKeyLookup);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexil::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("PathStateOfFile", "PrimaryKeyLookup", 3.0);
  reporter.PrintRatio("PathStateOfFolder", "PrimaryKeyLookup", 3.0);
  File().db.Close();
  DBResetAll(true);
  fs::remove_all(BenchDir());
  benchmark::Shutdown();
  return 0;
}
