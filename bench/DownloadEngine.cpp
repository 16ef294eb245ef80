// A download of one large file (1 GiB unless VEXIL_BENCH_DOWNLOAD_MIB says
// otherwise) through the whole transfer engine (segment threads, segment
// files, the MD5 of every range and of the joined file, the join and the
// final move) against the stand-in service on 127.0.0.1, next to the same
// download through the HTTP layer alone and a bare MD5 of the downloaded
// file, in one run. Each of the two alone is a floor of the engine (the
// bytes must come, and each passes the whole-file hash), and the engine
// should take at most 1.2 times the larger of them: its hash keeps up with
// the bytes instead of following them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/EngineProgram.h"
#include "database/DB.h"
#include "foundation/Globals.h"
#include "foundation/UserOptions.h"
#include "localservice/LocalService.h"
#include "localservice/Uploads.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"
#include "platform/Http.h"
#include "serverapi/Account.h"
#include "transfer/DownloadFile.h"
#include "transfer/MD5.h"

namespace {

namespace fs = std::filesystem;
using namespace vexil;

std::int64_t Size() {
  const char* mib = std::getenv("VEXIL_BENCH_DOWNLOAD_MIB");
  return (mib != nullptr ? std::atoll(mib) : 1024) << 20;
}

struct TBench {
  fs::path data = fs::temp_directory_path() / ("vexil-bench-engine-" + std::to_string(getpid()));
  std::unique_ptr<TLocalService> service;
  std::string base;
  std::int64_t fileId = 0;
  fs::path target;
};

TBench& Bench() {
  static TBench bench = [] {
    TBench b;
    fs::create_directories(b.data / "service");
    b.service = std::make_unique<TLocalService>(TLocalServiceOptions{b.data / "service"});
    b.base = "http://127.0.0.1:" + std::to_string(b.service->Start());
    TServiceAccount account;
    account.login = "bench@example.com";
    account.password = bench::kEnginePassword;
    account.premium = true;
    account.spaceLimit = std::int64_t{8} << 30;
    account.maxFileSize = std::int64_t{4} << 30;
    account = b.service->Store().CreateAccount(account);
    b.fileId = b.service->Store().CreateFile(account.id, account.rootId, "big.bin", Size(), "", "");
    const std::string md5 = TUploads(b.service->Store()).GenerateContent(b.fileId, Size(), 1);
    b.service->Store().Db().Exec("UPDATE files SET md5=? WHERE id=?", {md5, b.fileId});
    b.service->Store().Db().Exec("UPDATE versions SET md5=? WHERE file_id=?", {md5, b.fileId});
    bench::StartEngineProgram(b.data, b.base, account.login);
    b.target = b.data / "sync" / "big.bin";
    fs::create_directories(b.target.parent_path());
    return b;
  }();
  return bench;
}

void HttpLayer(benchmark::State& state) {
  TBench& b = Bench();
  THttpClient http;
  http.receiveBufferSize = 65536;
  http.headers = {{"Connection", "close"}};
  for (auto _ : state) {
    std::int64_t received = 0;
    http.Get(b.base + "/download/" + std::to_string(b.fileId) + "/big.bin",
             [&](const char*, std::size_t size) { received += static_cast<std::int64_t>(size); });
    if (received != Size()) state.SkipWithError("short download");
  }
  state.SetBytesProcessed(state.iterations() * Size());
}

// A ready sync download of the file with its synced item.
TOwnedRef<TDownloadTask> NewTask(const TBench& b) {
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  task->id = b.fileId;
  task->name = "big.bin";
  task->directory = b.target.parent_path().string();
  task->Action = TSyncTaskAction::staDownload;
  task->Status = TDownloadTaskStatus::dtsReady;
  GlobalDB()->AddDTask(*task);
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->id = b.fileId;
  item->DTask_id = b.fileId;
  item->name = "big.bin";
  item->directory = task->directory;
  GlobalDB()->AddSTask(*item);
  return task;
}

void Engine(benchmark::State& state) {
  TBench& b = Bench();
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    fs::remove(b.target, ignored);
    GlobalDB()->DeleteSegmentsOk(b.fileId);
    TOwnedRef<TDownloadTask> task = NewTask(b);
    state.ResumeTiming();
    TDownloadFileThread::Start(*task, TProcessType::ptSync, 0);
    while (gThreadCount.DownloadFile.load() > 0 || gThreadCount.DownloadSegment.load() > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.PauseTiming();
    const bool loaded = static_cast<std::int64_t>(fs::file_size(b.target, ignored)) == Size();
    GlobalDB()->DeleteSTask(b.fileId, true);
    if (!loaded) {
      state.SkipWithError(("not loaded: " + task->ErrorText).c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * Size());
}

// A bare MD5 of the downloaded file as it lies (in the system's cache): the
// engine checks the whole file's MD5, so every byte passes one hash at
// least, and that is a floor as the wire is.
void FileMd5(benchmark::State& state) {
  const TBench& b = Bench();
  std::vector<char> block(1 << 20);
  for (auto _ : state) {
    std::ifstream in(b.target, std::ios::binary);
    TMD5Context context;
    std::int64_t read = 0;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
      UpdateMD5Context(context, block.data(), static_cast<std::size_t>(in.gcount()));
      read += in.gcount();
    }
    benchmark::DoNotOptimize(FinalMD5Context(context));
    if (read != Size()) {
      state.SkipWithError("no downloaded file to hash");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * Size());
}

BENCHMARK(HttpLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FileMd5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  vexil::bench::RunEngineAgainstHttpLayer(
      argc, argv,
      [] {
        Bench().service->Stop();
        std::error_code ignored;
        fs::remove_all(Bench().data, ignored);
      },
      1.2, "FileMd5");
}
