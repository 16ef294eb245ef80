/*
 * Sends a 64 MiB file through a running service and back, and measures how much memory the service
 * process needed for it. The upload is announced over SOAP, its segments are posted by parallel
 * threads, and the result is compared by MD5 before and after the download. The helpers read and
 * write in blocks, so the test does not hold the file in its own memory either. The peak has to be
 * read once before the transfer, as the verdict rests on its growth.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "localservice/ServiceStore.h"
#include "localservice/tests/ServiceTestSupport.h"
#include "platform/Http.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {

// The peak resident memory of a process ("VmHWM"), in bytes.
std::int64_t PeakMemoryOf(pid_t pid) {
  // The kernel gives the value in kB: a line "VmHWM:  2048 kB" gives 2048 * 1024 = 2097152, since
  // stoll skips the blanks and stops at the unit. A process that is gone, or a status without that
  // line, gives -1, which the caller must check for.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

// The fixed seed gives the same bytes on each run. Whole blocks of 1 MiB are written, so the size
// should be a multiple of that; 1.5 MiB would give a file of 2 MiB.
std::filesystem::path WriteGenerated(const std::filesystem::path& path, std::int64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 bytes(42);
  std::vector<char> block(1 << 20);
  for (std::int64_t left = size; left > 0; left -= static_cast<std::int64_t>(block.size())) {
    for (char& c : block) c = static_cast<char>(bytes());
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  return path;
}

// A range of a local file as the body of a post.
THttpSource FileRange(const std::filesystem::path& path, std::int64_t start, std::int64_t size) {
  // The stream has to outlive this function, so the callback shares its ownership. Each call opens
  // a stream of its own, which lets several threads read the same file at different positions.
  auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
  in->seekg(start);
  // The callback reads on from where it stopped and knows nothing of the end of the range; the
  // size beside it is what limits the body. At the end of the file it gives 0.
  return {size, [in](char* to, std::size_t max) {
            in->read(to, static_cast<std::streamsize>(max));
            return static_cast<std::size_t>(in->gcount());
          }};
}

// A file far larger than a segment goes up in parallel segments and comes
// down again; the service holds neither whole in memory.
TEST(TransferMemoryTest, ABigFileTravelsBothWaysThroughTheServiceWithoutBeingHeldInMemory) {
  Sandbox sandbox;
  LocalServiceLauncher service;
  const auto account = service.CreateAccount("big@example.com", "secret");
  SoapClient client(service.Port(), std::string("big@example.com||") + kComputer,
                    std::string(kClientTag) + kSecretMd5);
  constexpr std::int64_t kSize = 64 << 20;
  constexpr std::int64_t kSegment = 16 << 20;
  const auto local = WriteGenerated(sandbox.Dir("files") / "big.bin", kSize);
  const std::string md5 = Md5HexOfFile(local, 0, kSize);
  // A peak can only grow, so the difference to a later reading is what the transfer added on top
  // of the start-up.
  const std::int64_t before = PeakMemoryOf(service.Pid());
  ASSERT_GT(before, 0);

  const auto info =
      client.Call<fileUploadInfo>("simpleUploadStart", account.root, "big.bin", kSize);
  // 64 MiB in segments of 16 MiB makes 4 replies. The vector gets its full size before the threads
  // start, so each writes to its own element and no lock is needed.
  std::vector<std::string> replies(kSize / kSegment);
  std::vector<std::thread> posts;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // The index is copied because the loop goes on changing it; the rest is captured by reference,
    // which holds because the threads are joined before those variables end.
    posts.emplace_back([&, i] {
      const std::int64_t start = static_cast<std::int64_t>(i) * kSegment;
      THttpClient http;
      http.sendBufferSize = 65536;
      replies[i] = http.Post(*info.uploadUrl + "&resumableFileId=" + std::to_string(info.fileId) +
                                 "&resumableFirstByte=" + std::to_string(start),
                             FileRange(local, start, kSegment), "")
                       .body;
    });
  }
  // The replies may be read only after the join.
  for (std::thread& post : posts) post.join();
  for (const std::string& reply : replies) {
    EXPECT_NE(reply.find("savedFilesOrChunks=\"1\""), std::string::npos) << reply;
  }
  EXPECT_EQ(client.Call<accountItem>("getFileInfo", info.fileId).md5, md5);
  EXPECT_EQ(service.Admin("/admin/content/md5", {{"id", std::to_string(info.fileId)}})["md5"], md5);

  const auto copy = sandbox.Dir("files") / "copy.bin";
  {
    // The block closes the file, and so flushes it, before its MD5 is taken.
    std::ofstream out(copy, std::ios::binary);
    THttpClient http;
    http.receiveBufferSize = 65536;
    http.Get(service.BaseUrl() + "/download/" + std::to_string(info.fileId) + "/big.bin",
             [&](const char* data, std::size_t size) {
               out.write(data, static_cast<std::streamsize>(size));
             });
  }
  EXPECT_EQ(Md5HexOfFile(copy, 0, kSize), md5);
  // Far below the file: a few blocks per request.
  EXPECT_LT(PeakMemoryOf(service.Pid()) - before, kSize / 4);
}

}  // namespace
}  // namespace vexil::test
