// A thousand files deleted at once on one computer: the service gets the
// deletions in batches and keeps every file in its recycle bin; the other
// computer asks before it deletes each of them locally.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "foundation/MessageDialog.h"
#include "sync/DeleteQueue.h"
#include "sync/tests/acceptance/AcceptanceTest.h"
#include "tests/support/Eventually.h"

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

// The server deletions a computer has queued and not yet done with, read
// from its sync.db; -1 when it cannot be read.
int QueuedDeletions(const TSyncComputer& computer) {
  sqlite3* db = nullptr;
  int rows = -1;
  const std::string file = (computer.UserDir() / "sync.db").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM DeleteQueue", -1, &count, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW) {
      rows = sqlite3_column_int(count, 0);
    }
    sqlite3_finalize(count);
  }
  sqlite3_close(db);
  return rows;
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
  // The first deletion call waits at the service until alpha has queued
  // every deletion: what follows is the queue's own batching, however fast
  // the deletions arrived.
  Service().ScriptFault("deleteFile", "hold");
  Service().ScriptFault("deleteFiles", "hold");
  for (const auto& [path, id] : fileIds) fs::remove(alpha.Root() / path);
  ASSERT_TRUE(Eventually(
      [&] {
        return Service().HeldRequests() == 1 && QueuedDeletions(alpha) == static_cast<int>(kFiles);
      },
      kBound, std::chrono::milliseconds(250)))
      << "held: " << Service().HeldRequests() << ", queued: " << QueuedDeletions(alpha);
  Service().ClearFaults();
  EXPECT_EQ(Service().ReleaseHeld(), 1);
  ASSERT_TRUE(Converged(kBound));

  EXPECT_EQ(ServiceNow().size(), before.size() - kFiles) << "the folders stay";
  const std::vector<std::string> requests = Service().Requests();
  const std::size_t batches = Calls(requests, "deleteFiles");
  const std::size_t singles = Calls(requests, "deleteFile");
  constexpr std::size_t kBatch = TDeleteQueueThread::kBatch;
  EXPECT_GE(batches * kBatch + singles, kFiles) << "at most " << kBatch << " files a call";
  // The held call, then the rest taken a full batch at a time.
  EXPECT_LE(batches + singles, 1 + (kFiles - 1 + kBatch - 1) / kBatch)
      << batches << " batches, " << singles << " single deletions";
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
