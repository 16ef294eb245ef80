// A thousand files deleted at once on one computer: the service gets the
// deletions in batches and keeps every file in its recycle bin; the other
// computer asks before it deletes each of them locally.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/MessageDialog.h"
#include "sync/tests/acceptance/AcceptanceTest.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 250;
constexpr std::size_t kFiles = kFolders * kFilesPerFolder;
// A thousand files each way take a while on a loaded machine.
constexpr std::chrono::seconds kBound(300);

std::string FilePath(int folder, int file) {
  return "set" + std::to_string(folder) + "/file" + std::to_string(file) + ".txt";
}

// A dialog line ("caption<TAB>text") of the question asked before a
// deletion on the service deletes the local copy.
bool AsksAboutAServerDeletion(const std::string& dialog) {
  return dialog.find("was deleted from your Vexil web account") != std::string::npos;
}

using MassDeleteTest = AcceptanceTest;

TEST_F(MassDeleteTest, AThousandFilesDeletedOnOneComputerGoToTheRecycleBinInBatches) {
  for (int folder = 0; folder < kFolders; ++folder) {
    for (int file = 0; file < kFilesPerFolder; ++file) {
      const std::string path = FilePath(folder, file);
      WriteFile(alpha.Root(), path, ContentOf(path, 100 + file % 7 * 40));
    }
  }
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged(kBound));
  const Tree before = ServiceNow();
  std::map<std::string, std::int64_t> fileIds;
  for (const auto& [path, id] : ServiceItemIds(Service(), login)) {
    if (path.starts_with("set") && before.at(path).kind == 'f') fileIds[path] = id;
  }
  ASSERT_EQ(fileIds.size(), kFiles);

  Service().Admin("/admin/requests/clear");
  beta.AnswerAlways(mrYes);
  for (const auto& [path, id] : fileIds) fs::remove(alpha.Root() / path);
  ASSERT_TRUE(Converged(kBound));

  EXPECT_EQ(ServiceNow().size(), before.size() - kFiles) << "the folders stay";
  const std::vector<std::string> requests = Service().Requests();
  const std::size_t batches = Calls(requests, "deleteFiles");
  const std::size_t singles = Calls(requests, "deleteFile");
  EXPECT_GE(batches * 50 + singles, kFiles) << "at most 50 files a call";
  EXPECT_LE(batches + singles, kFiles / 4) << "the deletions came in batches";
  const std::vector<std::string> asked = beta.Dialogs();
  EXPECT_EQ(asked.size(), kFiles) << "beta asks once for each file";
  EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), AsksAboutAServerDeletion));
  EXPECT_TRUE(alpha.Dialogs().empty()) << "a local deletion is sent without a question";

  for (const auto& [path, id] : fileIds) {
    Service().Admin("/admin/change",
                    {{"op", "restore"}, {"file", "1"}, {"id", std::to_string(id)}});
  }
  EXPECT_TRUE(SameTrees(ServiceNow(), before)) << "every file is back from the recycle bin";
}

}  // namespace
}  // namespace vexil::test
