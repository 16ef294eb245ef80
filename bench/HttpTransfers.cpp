// Download and upload of one 1 GiB file through the program's HTTP layer
// against the stand-in service on 127.0.0.1, next to the MD5 of the same
// number of bytes on one core: the layer should be at least as fast as the
// hashing (ratio 1 or less), so that hashing stays the bound of a transfer.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "localservice/LocalService.h"
#include "localservice/Uploads.h"
#include "platform/Http.h"

namespace {

namespace fs = std::filesystem;
using namespace vexil;

// 1 GiB is a whole number of both units below: 32 segments of 32 MiB, or 16384 blocks of 64 KiB.
// The loops step by these units with no shorter last piece, so a size that does not divide evenly
// would send or hash more than kSize bytes.
constexpr std::int64_t kSize = std::int64_t{1} << 30;
constexpr std::int64_t kSegment = 32 << 20;
constexpr std::size_t kBlock = 64 << 10;

struct TBench {
  fs::path data = fs::temp_directory_path() / ("vexil-bench-http-" + std::to_string(getpid()));
  std::unique_ptr<TLocalService> service;
  std::string base;
  TServiceAccount account;
  std::int64_t fileId = 0;
  std::string md5;
};

// Built on the first call and then shared by both transfers and main. Download and Upload call it
// ahead of their timed loops, so starting the service and generating the file are not measured.
// main calls it as well, so even a run filtered down to Md5OneCore builds all of it.
TBench& Bench() {
  static TBench bench = [] {
    TBench b;
    fs::create_directories(b.data);
    b.service = std::make_unique<TLocalService>(TLocalServiceOptions{b.data});
    b.base = "http://127.0.0.1:" + std::to_string(b.service->Start());
    TServiceAccount account;
    account.login = "bench@example.com";
    account.password = "secret";
    // Room for big.bin and the announced upload of 1 GiB and one byte together.
    account.spaceLimit = std::int64_t{8} << 30;
    account.maxFileSize = std::int64_t{4} << 30;
    b.account = b.service->Store().CreateAccount(account);
    b.fileId =
        b.service->Store().CreateFile(b.account.id, b.account.rootId, "big.bin", kSize, "", "");
    b.md5 = TUploads(b.service->Store()).GenerateContent(b.fileId, kSize, 1);
    return b;
  }();
  return bench;
}

// The peak resident memory of this process (client and service), in MiB.
long PeakMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The value is in kB and stol stops at the unit: "VmHWM: 204800 kB" gives 200. It is a
    // high-water mark of the whole process, so Upload's figure cannot be lower than Download's
    // from earlier in the same run.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  }
  return -1;
}

void Md5OneCore(benchmark::State& state) {
  std::vector<char> block(kBlock, 'x');
  for (auto _ : state) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md5(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr);
    // MD5 does the same work whatever the bytes are, so one block hashed 16384 times costs what 1
    // GiB of data would, with no file read in the time.
    for (std::int64_t done = 0; done < kSize; done += kBlock) {
      EVP_DigestUpdate(md5.get(), block.data(), block.size());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(md5.get(), digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void Download(benchmark::State& state) {
  TBench& b = Bench();
  THttpClient http;
  http.receiveBufferSize = 65536;
  http.headers = {{"Connection", "close"}};
  for (auto _ : state) {
    std::int64_t received = 0;
    // The callback counts the bytes and drops them, so the benchmark adds no disk write or 1 GiB
    // buffer of its own.
    http.Get(b.base + "/download/" + std::to_string(b.fileId) + "/big.bin",
             [&](const char*, std::size_t size) { received += static_cast<std::int64_t>(size); });
    if (received != kSize) state.SkipWithError("short download");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
  state.counters["peakMiB"] = static_cast<double>(PeakMiB());
}

void Upload(benchmark::State& state) {
  TBench& b = Bench();
  THttpClient http;
  http.sendBufferSize = 65536;
  http.headers = {{"Connection", "close"}};
  std::vector<char> pattern(kBlock, 'u');
  for (auto _ : state) {
    state.PauseTiming();
    // One byte more is announced than is sent: the upload never completes,
    // so the service's hashing of the whole file stays out of the time.
    const std::int64_t id = TUploads(b.service->Store())
                                .StartNew(b.account.id, b.account.rootId, "up.bin", kSize + 1, "");
    state.ResumeTiming();
    bool stored = true;
    // One POST for each segment, with first bytes 0, 33554432 and so on up to 1040187392.
    for (std::int64_t start = 0; start < kSize; start += kSegment) {
      std::int64_t given = 0;
      const THttpSource source{
          kSegment, [&](char* to, std::size_t max) {
            // Gives the least of what the caller has room for, one pattern block and the rest of
            // the segment. Once given reaches kSegment this is 0, so no byte past the segment goes
            // out.
            const auto n = std::min<std::size_t>(
                {max, pattern.size(), static_cast<std::size_t>(kSegment - given)});
            std::copy_n(pattern.data(), n, to);
            given += static_cast<std::int64_t>(n);
            return n;
          }};
      const std::string reply =
          http.Post(b.base + "/upload?dc=1&resumableFileId=" + std::to_string(id) +
                        "&resumableFirstByte=" + std::to_string(start),
                    source, "")
              .body;
      // One segment without this reply keeps stored false for the rest of the round.
      stored = stored && reply.find("savedFilesOrChunks=\"1\"") != std::string::npos;
    }
    state.PauseTiming();
    TUploads uploads(b.service->Store());
    // 1 GiB / 32 MiB makes 32 segments to be listed here. Cancel comes before the check, so a
    // failed round goes through it too before the loop is left.
    const bool whole = uploads.Received(id).size() == static_cast<std::size_t>(kSize / kSegment);
    uploads.Cancel(id);
    if (!stored || !whole) {
      state.SkipWithError(stored ? "segments missing" : "segment not stored");
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
  state.counters["peakMiB"] = static_cast<double>(PeakMiB());
}

// The iteration count and UseRealTime become part of the reported name, as in
// "Upload/iterations:1/real_time". main names its results this way, so a changed count must be
// changed there too.
BENCHMARK(Md5OneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Download)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(Upload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexil::bench::RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("Download/iterations:2/real_time", "Md5OneCore/iterations:2/real_time", 1.0);
  reporter.PrintRatio("Upload/iterations:1/real_time", "Md5OneCore/iterations:2/real_time", 1.0);
  std::printf("service-side MD5 of the download file: %s\n", Bench().md5.c_str());
  // The service stops before its data folder is removed. The error code keeps a failed removal
  // from throwing.
  Bench().service->Stop();
  std::error_code ignored;
  fs::remove_all(Bench().data, ignored);
  benchmark::Shutdown();
  return 0;
}
