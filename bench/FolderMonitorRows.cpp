// 10,000 files created in a watched sync folder, timed from the first file
// until the folder monitor has written their queue rows (a creation and a
// write each), next to a bare inotify read of the same creation until its
// last close-after-write event, in one run: the monitor should take at most
// three times as long. The count is VEXIL_BENCH_MONITOR_FILES when given.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/RatioReporter.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "sync/FolderMonitor.h"

namespace {

namespace fs = std::filesystem;
using namespace vexil;

int Files() {
  const char* count = std::getenv("VEXIL_BENCH_MONITOR_FILES");
  return count != nullptr ? std::atoi(count) : 10000;
}

fs::path Data() {
  static const fs::path data =
      fs::temp_directory_path() / ("vexil-bench-monitor-" + std::to_string(getpid()));
  return data;
}

// Creates the files of one round; `round` keeps their names apart from the
// last round's.
void CreateFiles(const fs::path& dir, int round) {
  for (int i = 0; i < Files(); ++i) {
    const std::string name =
        (dir / ("f" + std::to_string(round) + "-" + std::to_string(i))).string();
    close(open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
}

void Clear(const fs::path& dir) {
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
}

void BareInotify(benchmark::State& state) {
  const fs::path dir = Data() / "bare";
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Clear(dir);
    const int fd = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVE);
    state.ResumeTiming();
    std::thread reader([&] {
      alignas(inotify_event) char buffer[65536];
      int closed = 0;
      while (closed < Files()) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          closed += (event->mask & IN_CLOSE_WRITE) != 0 ? 1 : 0;
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    });
    CreateFiles(dir, ++round);
    reader.join();
    state.PauseTiming();
    close(fd);
    state.ResumeTiming();
  }
}

// The program as far as a sync folder's monitor needs it: log, text table,
// the sync database and one sync folder with its monitor.
struct TProgram {
  TProgram() {
    CreateGlobals();
    gDesktop.Set(std::make_unique<TDesktop>());
    CreateTranslation();
    StartLog();
    Log().SetLogFileName((Data() / "errors.log").string());
    TDesktop& desktop = Desktop();
    desktop.Path.myUserDir = (Data() / "user").string();
    fs::create_directories(desktop.Path.myUserDir);
    desktop.FLoggedIn = true;
    CreateInterfaceController();
    CreateGlobalDB(desktop.Path.myUserDir + "/sync.db");
    GlobalDB()->CreateDB();
    auto sync = std::make_unique<TSync>();
    folder = new TSyncFolder();
    folder->ID = 7;
    folder->PCFolder = (Data() / "sync").string();
    folder->SetStatus(TSyncFolderStatus::sfsAnalyzed);
    Clear(folder->PCFolder);
    sync->List.Add(folder);
    gSync.Set(std::move(sync));
    RegisterFolderMonitor(*gInterfaceController.Get());
    monitor = gInterfaceController.Get()->CreateFolderMonitorInstance(folder);
    monitor->Start();
    auto* thread = dynamic_cast<TFolderMonitorThread*>(monitor.get());
    while (thread != nullptr && !thread->Watching()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  TSyncFolder* folder = nullptr;
  std::shared_ptr<IFolderMonitor> monitor;
};

void MonitorRows(benchmark::State& state) {
  static TProgram program;
  const int rows = 2 * Files();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The last round's rows have all arrived: nothing is left to count twice.
    GlobalDB()->ClearTable(TTableList::tlSyncQueue, 0);
    state.ResumeTiming();
    CreateFiles(program.folder->PCFolder, ++round);
    // A count every 10 ms: asked more often it would hold back the writer.
    while (GlobalDB()->GetItemsCount(TTableList::tlSyncQueue, 0) < rows) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

BENCHMARK(BareInotify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MonitorRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexil::bench::RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("MonitorRows/iterations:3/real_time", "BareInotify/iterations:3/real_time",
                      3);
  // The program's objects stay to the end: the process ends here, with its
  // monitor still watching.
  StopLog();
  std::error_code ignored;
  fs::remove_all(Data(), ignored);
  std::fflush(nullptr);
  _exit(0);
}
