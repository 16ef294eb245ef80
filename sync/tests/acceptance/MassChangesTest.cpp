// Many files made at once on one computer reach the service and the other
// computer, none lost: also when the folder monitor falls so far behind
// that the kernel drops its queue of changes and the tree is compared again.
// The suite runs 3,000 while watched and 1,000 after an overflow;
// VEXIL_MASS_FILES=10000 runs the whole burst in both (some ten minutes
// under the address sanitizer).
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "sync/tests/acceptance/AcceptanceTest.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFilesPerFolder = 40;

// How many files a case makes: VEXIL_MASS_FILES when set (10000 for the
// whole burst, by hand), else the case's own count.
int FileCount(int suiteFiles) {
  const char* set = std::getenv("VEXIL_MASS_FILES");
  return set ? std::max(kFilesPerFolder, std::atoi(set)) : suiteFiles;
}

// How many changes the kernel keeps queued for a reader that does not read.
int KernelQueueLimit() {
  int limit = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  return limit;
}

std::string FolderOf(int file) {
  return "mass/d" + std::to_string(file / kFilesPerFolder);
}

std::string FileName(int file) {
  return FolderOf(file) + "/f" + std::to_string(file) + ".txt";
}

void MakeFolders(const fs::path& root, int files) {
  for (int file = 0; file < files; file += kFilesPerFolder)
    fs::create_directories(root / FolderOf(file));
}

// Small files of their own content each.
void MakeFiles(const fs::path& root, int files) {
  for (int file = 0; file < files; ++file) {
    const std::string name = FileName(file);
    WriteFile(root, name, ContentOf(name, 20 + file % 200));
  }
}

// Files made and removed again at once, as a build's scratch files are:
// each makes three changes (made, written, removed) and leaves nothing.
void Churn(const fs::path& root, int files, int count) {
  for (int i = 0; i < count; ++i) {
    const fs::path scratch = root / FolderOf(i % files) / ("scratch" + std::to_string(i));
    std::ofstream(scratch) << "x";
    fs::remove(scratch);
  }
}

// Enough scratch files that the changes exceed the kernel's queue, beside
// the two changes (made, written) of each file.
int ChurnToOverflow(int files) {
  return std::max(0, (KernelQueueLimit() - 2 * files) / 3) + 2000;
}

int FilesIn(const Tree& tree) {
  int files = 0;
  for (const auto& [path, entry] : tree) files += entry.kind == 'f' && path.starts_with("mass/");
  return files;
}

// A burst's bound stays under the suite's time limit (600 s, both stretched
// by the build's slowdown), so that a burst that does not settle fails with
// both computers' logs instead of being killed without them.
std::chrono::seconds BurstBound() {
  return 540s;
}

struct MassCase {
  const char* name;
  // The monitor of the computer that makes the files is held while they are
  // made, until its kernel queue has overflowed.
  bool overflow;
  // The files the suite makes: thousands while the monitor watches them
  // come; after an overflow, where the scratch files overflow the queue and
  // the tree is compared again whatever the count, fewer.
  int suiteFiles;
};

class MassChangesTest : public AcceptanceTest, public ::testing::WithParamInterface<MassCase> {};

TEST_P(MassChangesTest, EveryFileMadeAtOnceReachesTheServiceAndTheOtherComputer) {
  const int files = FileCount(GetParam().suiteFiles);
  alpha.Start();
  beta.Start();
  if (GetParam().overflow) {
    // Only watched folders queue changes: the folders are there first.
    MakeFolders(alpha.Root(), files);
    ASSERT_TRUE(Converged());
    alpha.Hold();
  }
  MakeFiles(alpha.Root(), files);
  if (GetParam().overflow) {
    Churn(alpha.Root(), files, ChurnToOverflow(files));
    alpha.Release();
  }
  ASSERT_TRUE(Converged(BurstBound()));

  EXPECT_EQ(FilesIn(ServiceNow()), files);
  EXPECT_EQ(FilesIn(beta.Local()), files);
  if (GetParam().overflow) {
    EXPECT_NE(alpha.Log().find("Buffer overflow"), std::string::npos)
        << "the monitor's queue overflowed and the tree was compared again";
  }
}

INSTANTIATE_TEST_SUITE_P(Bursts, MassChangesTest,
                         ::testing::Values(MassCase{"Watched", false, 3000},
                                           MassCase{"AfterAnOverflow", true, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A large file written right after a burst: its rows come while the burst's
// passes run and end. It reaches the service and the other computer without
// any later change to start the queue.
using LargeFileAfterBurstTest = AcceptanceTest;

TEST_F(LargeFileAfterBurstTest, ALargeFileWrittenRightAfterABurstIsUploaded) {
  constexpr int kBurst = 2000;
  constexpr int kMebibytes = 48;
  alpha.Start();
  beta.Start();
  MakeFolders(alpha.Root(), kBurst);
  MakeFiles(alpha.Root(), kBurst);
  WriteLargeFile(alpha.Root(), "large.bin", kMebibytes);
  ASSERT_TRUE(Converged(BurstBound()));

  const Tree service = ServiceNow();
  ASSERT_EQ(service.count("large.bin"), 1u);
  EXPECT_EQ(service.at("large.bin").size, std::int64_t{kMebibytes} << 20);
  EXPECT_EQ(FilesIn(service), kBurst);
}

}  // namespace
}  // namespace vexil::test
