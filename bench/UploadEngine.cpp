// An upload of one large local file (1 GiB unless VEXIL_BENCH_UPLOAD_MIB says
// otherwise) through the whole transfer engine (the file thread with its
// batch start, the segment threads, the MD5 of the local file and the final
// check) against the stand-in service on 127.0.0.1, next to the same file
// posted through the HTTP layer alone, in the engine's segments and as many
// at once, in one run: the engine should take at most 1.3 times as long.
// The peak resident growth of the engine's uploads, with the optimiser's
// ranges and with one range of the whole file, stays under 80 MiB: a range
// is read from the file as it is sent, whatever its length.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
#include "platform/Stream.h"
#include "serverapi/Account.h"
#include "tests/support/PeakMemory.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/DownloadTaskResume.h"

namespace {

namespace fs = std::filesystem;
using namespace vexil;

constexpr std::size_t kBlock = 64 << 10;

std::int64_t Size() {
  const char* mib = std::getenv("VEXIL_BENCH_UPLOAD_MIB");
  return (mib != nullptr ? std::atoll(mib) : 1024) << 20;
}

struct TBench {
  fs::path dir = fs::temp_directory_path() / ("vexil-bench-upload-" + std::to_string(getpid()));
  std::unique_ptr<TLocalService> service;
  std::string base;
  TServiceAccount account;
  std::string file;
  std::int64_t nextTask = 1;
};

void WriteLocalFile(const std::string& path) {
  std::vector<char> block(kBlock);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  std::ofstream out(path, std::ios::binary);
  for (std::int64_t done = 0; done < Size(); done += kBlock) {
    out.write(block.data(),
              static_cast<std::streamsize>(std::min<std::int64_t>(kBlock, Size() - done)));
  }
}

TBench& Bench() {
  static TBench bench = [] {
    TBench b;
    fs::create_directories(b.dir / "up");
    fs::create_directories(b.dir / "service");
    // The service takes a range of the whole file in one post too.
    TLocalServiceOptions options{b.dir / "service"};
    options.maxSegment = std::max(options.maxSegment, static_cast<std::size_t>(Size()));
    b.service = std::make_unique<TLocalService>(options);
    b.base = "http://127.0.0.1:" + std::to_string(b.service->Start());
    TServiceAccount account;
    account.login = "bench@example.com";
    account.password = bench::kEnginePassword;
    account.premium = true;
    account.spaceLimit = std::int64_t{64} << 30;
    account.maxFileSize = std::int64_t{16} << 30;
    b.account = b.service->Store().CreateAccount(account);
    b.file = (b.dir / "up" / "big.bin").string();
    WriteLocalFile(b.file);
    bench::StartEngineProgram(b.dir, b.base, account.login);
    // What the account data load of the client gives: uploads check it.
    Account().UpdateFreeSpace(0, false);
    return b;
  }();
  return bench;
}

// A new sync upload of the local file, with the synced item it belongs to.
TOwnedRef<TDownloadTask> NewUpload(TBench& b) {
  const std::int64_t id = b.nextTask++;
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  task->id = id;
  task->name = "big.bin";
  task->updateFileName = "big" + std::to_string(id) + ".bin";
  task->directory = (b.dir / "up").string();
  task->Action = TSyncTaskAction::staUpload;
  task->Status = TDownloadTaskStatus::dtsReady;
  task->FileSize = Size();
  task->parentID = b.account.rootId;
  GlobalDB()->AddDTask(*task);
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->id = -id;
  item->DTask_id = id;
  item->SFolder_id = 1;
  GlobalDB()->AddSTask(*item);
  return task;
}

void WaitForUploadThreads() {
  while (gThreadCount.UploadFile.load() > 0 || gThreadCount.UploadSegment.load() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool Complete(TBench& b, std::int64_t fileId) {
  const auto content = TUploads(b.service->Store()).ContentFile(fileId);
  return content && static_cast<std::int64_t>(fs::file_size(*content)) == Size();
}

// The peak resident growth of each engine run, in MiB.
std::map<std::string, double>& Peaks() {
  static std::map<std::string, double> peaks;
  return peaks;
}

// The engine's uploads of the file, with the optimiser's plan or, with
// `oneRange`, as one range of the whole file in one post: the peak must not
// depend on how long a range is.
void Upload(benchmark::State& state, bool oneRange) {
  TBench& b = Bench();
  UploadOptMan().Enabled = !oneRange;
  UserOptions().Upload.SegmentsCount = 1;
  const test::PeakMemory memory;
  bool loaded = true;
  for (auto _ : state) {
    state.PauseTiming();
    TOwnedRef<TDownloadTask> task = NewUpload(b);
    state.ResumeTiming();
    if (!StartLoad(*task, TProcessType::ptSync, 0)) {
      state.SkipWithError("not started");
      loaded = false;
      break;
    }
    WaitForUploadThreads();
    state.PauseTiming();
    if (task->Status != TDownloadTaskStatus::dtsLoaded || !Complete(b, task->UploadId)) {
      state.SkipWithError(("upload failed: " + task->ErrorText).c_str());
      loaded = false;
      break;
    }
    state.ResumeTiming();
  }
  UploadOptMan().Enabled = true;
  if (loaded) {
    Peaks()[oneRange ? "one range of the whole file" : "the optimiser's ranges"] =
        static_cast<double>(memory.Growth()) / (1 << 20);
  }
  state.SetBytesProcessed(state.iterations() * Size());
}

void Engine(benchmark::State& state) {
  Upload(state, false);
}

void EngineOneRange(benchmark::State& state) {
  Upload(state, true);
}

// The bytes of the local file from `start`, read as the HTTP layer asks.
THttpSource FileRange(TFileStream& file, std::int64_t start, std::int64_t length) {
  file.SetPosition(start);
  return THttpSource{
      length, [&file](char* to, std::size_t max) {
        return static_cast<std::size_t>(file.Read(to, static_cast<std::int64_t>(max)));
      }};
}

void HttpLayer(benchmark::State& state) {
  TBench& b = Bench();
  const TTransferPlan plan = UploadOptMan().PlanTransfer(Size(), UserOptions());
  const std::int64_t pieces = (Size() + plan.size - 1) / plan.size;
  for (auto _ : state) {
    const std::int64_t id = TUploads(b.service->Store())
                                .StartNew(b.account.id, b.account.rootId, "http.bin", Size(), "");
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> posters;
    for (int i = 0; i < plan.count; ++i) {
      posters.emplace_back([&] {
        THttpClient http;
        http.sendBufferSize = 65536;
        http.headers = {{"Connection", "close"}};
        TFileStream file(b.file, TFileMode::fmOpenRead | TFileMode::fmShareDenyNone);
        for (std::int64_t piece = next++; piece < pieces; piece = next++) {
          const std::int64_t start = piece * plan.size;
          const std::int64_t length = std::min(plan.size, Size() - start);
          const std::string reply =
              http.Post(b.base + "/upload?dc=1&resumableFileId=" + std::to_string(id) +
                            "&resumableFirstByte=" + std::to_string(start),
                        FileRange(file, start, length), "")
                  .body;
          if (reply.find("savedFilesOrChunks=\"1\"") == std::string::npos) failed = true;
        }
      });
    }
    for (std::thread& poster : posters) poster.join();
    state.PauseTiming();
    if (failed || !Complete(b, id)) {
      state.SkipWithError("segments missing");
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * Size());
}

BENCHMARK(HttpLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(EngineOneRange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  vexil::bench::RunEngineAgainstHttpLayer(
      argc, argv,
      [] {
        // The process holds the stand-in service too: its part counts.
        for (const auto& [plan, peak] : Peaks()) {
          bench::PrintUnder(("upload peak resident growth, " + plan).c_str(), peak, 80, "MiB");
        }
        Bench().service->Stop();
        std::error_code ignored;
        fs::remove_all(Bench().dir, ignored);
      },
      1.3);
}
