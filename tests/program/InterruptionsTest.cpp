// The program ended in the middle of a large transfer (kill -9, as a crash
// or a power cut ends it, or a stop signal, as at logout) finishes it after
// its restart, and the service stopped for a while or failing during a
// pass loses nothing of what was made meanwhile.
#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"
#include "tests/support/TransferProgress.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kMiB = 1 << 20;

using ProgramInterruptionsTest = ProgramScenario;

// How the program is ended in the middle of a transfer.
struct TEnd {
  const char* name;
  bool signal;  // a stop signal (a clean end, as at logout); else a kill
};
void PrintTo(const TEnd& end, std::ostream* out) {
  *out << end.name;
}

class ProgramCutTransferTest : public ProgramScenario, public ::testing::WithParamInterface<TEnd> {
 protected:
  void End(TProgramComputer& computer) {
    if (GetParam().signal) {
      EXPECT_EQ(computer.Stop(), 0) << "a clean end within the bound\n" << computer.LogTail();
    } else {
      computer.Kill();
    }
  }
};

TEST_P(ProgramCutTransferTest, ALargeTransferEndsWholeOnceTheProgramRestarts) {
  const std::string path = "large/video.bin";
  const std::string content = ContentOf(path, static_cast<std::size_t>(24 * kMiB));
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  // Two of the five segments slow: the others are held when the kill comes.
  SlowDown(service, "/upload", 2);
  // Made beside the sync folder and moved in whole, as a finished download
  // lands.
  WriteFile(alpha.Home(), "made.tmp", content);
  fs::create_directories((alpha.Root() / path).parent_path());
  fs::rename(alpha.Home() / "made.tmp", alpha.Root() / path);
  const std::string md5 = alpha.Local().at(path).md5;
  ASSERT_TRUE(Eventually([&] { return UploadHolds(service, 12 * kMiB); }, 120s, 250ms));
  End(alpha);
  service.ClearFaults();
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  EXPECT_EQ(PathsWithMd5(ServiceNow(), md5).size(), 1u) << "no second file on the service";

  // Beta's first sync downloads it: cut by a kill too.
  SlowDown(service, "/download", 2);
  beta.Start();
  ASSERT_TRUE(
      Eventually([&] { return BytesInTransferFiles(beta.Root()) >= 12 * kMiB; }, 120s, 250ms));
  ASSERT_FALSE(fs::exists(beta.Root() / path)) << "still downloading";
  End(beta);
  EXPECT_FALSE(fs::exists(beta.Root() / path)) << "no part of it under the user's name";
  service.ClearFaults();
  service.Admin("/admin/requests/clear");
  ASSERT_TRUE(beta.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  EXPECT_LT(BytesMoved(service, "/download"), static_cast<std::int64_t>(content.size()))
      << "the restart takes up what was held, not the whole file again";
  EXPECT_EQ(beta.Local().at(path).md5, md5);
  for (TProgramComputer* computer : {&alpha, &beta}) {
    EXPECT_EQ(TransferLeftovers(computer->Root()), std::vector<std::string>{}) << computer->Name();
  }
}

INSTANTIATE_TEST_SUITE_P(, ProgramCutTransferTest,
                         ::testing::Values(TEnd{"Killed", false}, TEnd{"Stopped", true}),
                         [](const ::testing::TestParamInfo<TEnd>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ProgramInterruptionsTest, BothWaitWhileTheServiceIsStoppedAndConvergeOnceItIsBack) {
  ASSERT_TRUE(StartBoth());
  service.Stop();
  WriteFile(alpha.Root(), "made while the service was down.txt", ContentOf("down", 4000));
  WriteFile(beta.Root(), "Beta's/also made then.txt", "beta's");
  service.Restart();
  ASSERT_TRUE(Converged(180s));
  EXPECT_TRUE(ServiceNow().contains("made while the service was down.txt"));
  EXPECT_TRUE(alpha.Local().contains("Beta's/also made then.txt"));
}

// The service fails during a pass (errors, cut connections, a segment it
// answers for without storing it) and heals once the failures are counted
// off: everything made meanwhile reaches the service and the other
// computer whole, once, and nothing the service never stored counts as
// synced.
TEST_F(ProgramInterruptionsTest, ServiceFailuresDuringAPassHealAndEverythingArrivesOnce) {
  ASSERT_TRUE(StartBoth());
  struct TFault {
    const char* operation;
    const char* kind;
    int times;
    const char* bytes;
  };
  const TFault faults[] = {
      {"simpleUploadStarts", "http500", 2, ""},
      {"createNewFolder", "http500", 2, ""},
      {"/upload", "drop", 2, ""},
      {"/upload", "http500", 2, ""},
      {"/upload", "notstored", 2, ""},
      {"/rest/history", "http500", 2, ""},
      {"getItems", "drop", 1, ""},
      {"/download", "http500", 2, ""},
      {"/download", "dropafter", 2, "1000"},
  };
  for (const TFault& fault : faults) {
    httplib::Params params = {{"operation", fault.operation},
                              {"kind", fault.kind},
                              {"times", std::to_string(fault.times)}};
    if (*fault.bytes) params.emplace("bytes", fault.bytes);
    service.Admin("/admin/fault", params);
  }
  WriteFile(alpha.Root(), "made during the failures/notes.txt", ContentOf("notes", 3000));
  WriteFile(alpha.Root(), "made during the failures/deeper/list.txt", "one\ntwo\n");
  WriteFile(alpha.Root(), "large.bin", ContentOf("large", static_cast<std::size_t>(12 * kMiB)));
  WriteFile(beta.Root(), "from beta.txt", ContentOf("from beta", 5000));
  const Tree made = alpha.Local();

  ASSERT_TRUE(Converged(240s));
  const Tree onService = ServiceNow();
  for (const char* path : {"made during the failures/notes.txt", "large.bin"}) {
    EXPECT_EQ(PathsWithMd5(onService, made.at(path).md5).size(), 1u) << path;
  }
  EXPECT_TRUE(onService.contains("from beta.txt"));
  for (TProgramComputer* computer : {&alpha, &beta}) {
    EXPECT_EQ(TransferLeftovers(computer->Root()), std::vector<std::string>{}) << computer->Name();
  }
  // Every failure was met, and each operation worked after its failures.
  std::map<std::string, int> scripted;
  for (const TFault& fault : faults) scripted[fault.operation] += fault.times;
  const std::vector<std::string> requests = service.Requests();
  for (const auto& [operation, times] : scripted) {
    const auto made = std::count_if(requests.begin(), requests.end(), [&](const std::string& r) {
      return r.starts_with(operation) || r.find("\t" + operation + "\t") != std::string::npos;
    });
    EXPECT_GT(made, times) << operation;
  }
}

}  // namespace
}  // namespace vexil::test
