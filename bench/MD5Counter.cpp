// MD5 of a 1 GiB stream written through the hashing stream, next to
// OpenSSL's EVP digest over the same buffer, with the ratio printed at the end.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "bench/RatioReporter.h"
#include "transfer/MD5.h"

namespace {

constexpr std::int64_t kTotal = std::int64_t{1} << 30;
constexpr std::int64_t kBlock = 64 * 1024;  // about what one HTTP receive hands over

// Takes every byte and keeps none, so only the hashing is measured.
class SinkStream : public vexil::TStream {
 public:
  using TStream::Read;
  using TStream::Write;
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void*, std::int64_t count) override {
    position_ += count;
    return count;
  }
  std::int64_t Seek(std::int64_t, vexil::TSeekOrigin) override { return position_; }

 private:
  std::int64_t position_ = 0;
};

std::vector<std::uint8_t> Buffer() {
  std::vector<std::uint8_t> buffer(kBlock);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 31);
  return buffer;
}

void MD5CounterStream(benchmark::State& state) {
  const auto buffer = Buffer();
  for (auto _ : state) {
    SinkStream sink;
    vexil::TMD5Counter counter(&sink);
    for (std::int64_t done = 0; done < kTotal; done += kBlock) counter.Write(buffer.data(), kBlock);
    benchmark::DoNotOptimize(counter.Digest());
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

void OpenSslEvpMD5(benchmark::State& state) {
  const auto buffer = Buffer();
  for (auto _ : state) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    for (std::int64_t done = 0; done < kTotal; done += kBlock) {
      EVP_DigestUpdate(context, buffer.data(), kBlock);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kTotal);
}

BENCHMARK(MD5CounterStream)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenSslEvpMD5)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vexil::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio("MD5CounterStream/iterations:3", "OpenSslEvpMD5/iterations:3", 1.1);
  benchmark::Shutdown();
  return 0;
}
