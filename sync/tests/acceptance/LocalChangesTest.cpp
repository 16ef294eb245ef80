// What a user changes in the sync root of one computer reaches the service
// and the other computer: a table of steps, each run on the trees the steps
// before it left, each ending when both computers and the service agree
// again. A local deletion goes to the service without a question; the
// other computer asks before it deletes its copy.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/MessageDialog.h"
#include "sync/tests/acceptance/AcceptanceTest.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// One change made in the changing computer's sync root, the items the
// other computer deletes, and the item the service must hold (or not) at
// the end. The other computer asks before it deletes: once for each item
// the service reports deleted, which is each item or fewer (the service
// reports no deletion of its own for an item whose folder was deleted
// first). Each question gets the step's answer: Delete, or Restore, which
// brings the items back on the service and so on the changing computer.
struct LocalStep {
  const char* name;
  std::function<void(const fs::path& root)> change;
  std::size_t deletes;
  const char* present;
  const char* absent;
  int answer = mrYes;
};

const std::vector<LocalStep>& LocalSteps() {
  static const std::vector<LocalStep> steps = {
      {"create files and nested folders",
       [](const fs::path& root) {
         WriteFile(root, "notes.txt", "written on this computer");
         WriteFile(root, "docs/readme.txt", "read me first");
         WriteFile(root, "docs/inner/deep/data.bin", ContentOf("data", 6000));
         WriteFile(root, "photos/summer.jpg", ContentOf("summer", 3000));
         fs::create_directories(root / "docs/inner/empty");
       },
       0, "docs/inner/deep/data.bin", ""},
      {"modify a file",
       [](const fs::path& root) {
         WriteFile(root, "docs/readme.txt", "read me first, and then read me again");
       },
       0, "docs/readme.txt", ""},
      {"rename a file",
       [](const fs::path& root) {
         fs::rename(root / "docs/readme.txt", root / "docs/read-me.txt");
       },
       0, "docs/read-me.txt", "docs/readme.txt"},
      {"rename a folder",
       [](const fs::path& root) { fs::rename(root / "photos", root / "pictures"); }, 0,
       "pictures/summer.jpg", "photos"},
      {"move a file within a folder's subtree",
       [](const fs::path& root) {
         fs::rename(root / "docs/read-me.txt", root / "docs/inner/deep/read-me.txt");
       },
       0, "docs/inner/deep/read-me.txt", "docs/read-me.txt"},
      {"move a file between folders",
       [](const fs::path& root) {
         fs::rename(root / "docs/inner/deep/data.bin", root / "pictures/data.bin");
       },
       0, "pictures/data.bin", "docs/inner/deep/data.bin"},
      // As editors save: the same content written elsewhere and moved over
      // the file. The file shows synced again; the file written after it
      // makes the step wait until the change has been seen.
      {"save a file again unchanged",
       [](const fs::path& root) {
         WriteFile(root.parent_path(), "summer.jpg", ContentOf("summer", 3000));
         fs::rename(root.parent_path() / "summer.jpg", root / "pictures/summer.jpg");
         WriteFile(root, "pictures/after.txt", "written after the save");
       },
       0, "pictures/after.txt", ""},
      {"delete a file", [](const fs::path& root) { fs::remove(root / "notes.txt"); }, 1, "",
       "notes.txt"},
      {"delete a folder with content, answered Restore",
       [](const fs::path& root) { fs::remove_all(root / "docs/inner"); }, 4,
       "docs/inner/deep/read-me.txt", "", mrOk},
      {"delete a folder with content",
       [](const fs::path& root) { fs::remove_all(root / "docs/inner"); }, 4, "docs", "docs/inner"},
  };
  return steps;
}

// Which computer makes the changes; the other one follows.
class LocalChangesTest : public AcceptanceTest, public ::testing::WithParamInterface<bool> {
 protected:
  TSyncComputer& Changing() { return GetParam() ? beta : alpha; }
  TSyncComputer& Following() { return GetParam() ? alpha : beta; }
};

TEST_P(LocalChangesTest, ReachTheServiceAndTheOtherComputerWhichAsksBeforeDeleting) {
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged());
  for (const LocalStep& step : LocalSteps()) {
    SCOPED_TRACE(step.name);
    const std::size_t changingAsked = Changing().Dialogs().size();
    const std::size_t followingAsked = Following().Dialogs().size();
    for (std::size_t i = 0; i < step.deletes; ++i) Following().Answer(step.answer);
    step.change(Changing().Root());
    ASSERT_TRUE(Converged());
    Following().DropUnusedAnswers();
    ExpectOnService(step.present, step.absent);
    EXPECT_EQ(Changing().Dialogs().size(), changingAsked) << "the changing computer never asks";
    const std::size_t asked = Following().Dialogs().size() - followingAsked;
    EXPECT_EQ(asked > 0, step.deletes > 0) << "the other computer asks before it deletes";
    EXPECT_LE(asked, step.deletes) << "at most once for each item";
  }
}

INSTANTIATE_TEST_SUITE_P(Computers, LocalChangesTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnBeta" : "OnAlpha"; });

}  // namespace
}  // namespace vexil::test
