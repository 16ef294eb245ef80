// The sync folder itself goes (deleted with its content, or moved away): the
// program treats it as missing and deletes nothing on the service.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFiles = 300;

// Folders have entries in the tree too, so only kind 'f' counts: the 300 files in six folders give
// 300, not 306.
int FilesIn(const Tree& tree) {
  int files = 0;
  for (const auto& [path, entry] : tree) files += entry.kind == 'f' ? 1 : 0;
  return files;
}

struct RootEnd {
  const char* name;
  std::function<void(const fs::path& root)> end;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const RootEnd& c, std::ostream* out) {
  *out << c.name;
}

class ProgramMissingSyncFolderTest : public ProgramScenario,
                                     public ::testing::WithParamInterface<RootEnd> {};

TEST_P(ProgramMissingSyncFolderTest, EveryItemStaysOnTheServiceAndTheFolderCountsAsMissing) {
  for (int i = 0; i < kFiles; ++i) {
    // The number in the file name keeps each path unique while i % 6 spreads the files: i = 7
    // gives "folder 1/file 7", 50 files to a folder.
    WriteFile(alpha.Root(), "folder " + std::to_string(i % 6) + "/file " + std::to_string(i),
              ContentOf("file " + std::to_string(i), 50 + i));
  }
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  // The later check looks for a count below kFiles, so an incomplete upload here would pass for a
  // deletion.
  ASSERT_EQ(FilesIn(ServiceNow()), kFiles);

  // The folder goes while the program runs; the count means something only once the log shows that
  // the loss was noticed.
  GetParam().end(alpha.Root());
  ASSERT_TRUE(Eventually(
      [&] { return alpha.Log().find("The sync folder is missing") != std::string::npos; }, 60s,
      250ms))
      << alpha.LogTail();
  // Deletions would have reached the service within seconds.
  EXPECT_FALSE(Eventually([&] { return FilesIn(ServiceNow()) < kFiles; }, 15s, 500ms))
      << alpha.LogTail();
  // Equality also catches surplus files, which the wait above would let through.
  EXPECT_EQ(FilesIn(ServiceNow()), kFiles);
  // A program that had died would delete nothing either, so the count alone proves too little.
  EXPECT_TRUE(alpha.Running());
}

INSTANTIATE_TEST_SUITE_P(
    , ProgramMissingSyncFolderTest,
    ::testing::Values(RootEnd{"DeletedWithItsContent",
                              [](const fs::path& root) { fs::remove_all(root); }},
                      RootEnd{"MovedAway",
                              [](const fs::path& root) {
                                // The new place is a sibling in the same parent folder, so the
                                // content survives outside the sync folder.
                                fs::rename(root, root.parent_path() / "Vexil moved");
                              }}),
    [](const ::testing::TestParamInfo<RootEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexil::test
