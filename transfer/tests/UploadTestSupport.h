#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "sync/SyncTransferThreads.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "transfer/DownloadOptMan.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/MD5.h"
#include "transfer/TransferThreads.h"
#include "transfer/Upload.h"
#include "transfer/UploadFile.h"
#include "transfer/UploadSegment.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {

inline constexpr std::int64_t kMiB = 1 << 20;

// Moves a manual clock on in steps until `done` holds (bounded in real time).
inline ::testing::AssertionResult Drive(
    FakeClock& clock, const std::function<bool()>& done,
    std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
  return Eventually(
      [&] {
        if (done()) return true;
        clock.Advance(step);
        return false;
      },
      std::chrono::seconds(60));
}

// The engine's transfer threads, recording the synced items' outcomes, with
// the sync engine's record of a finished transfer.
class UploadHooks : public TSyncCompletionThreads {
 public:
  void SyncItemOutcome(TSyncTask&, TSyncItemOutcome outcome, const std::exception&, bool) override {
    std::lock_guard lock(mutex_);
    outcomes_.push_back(outcome);
  }
  std::vector<TSyncItemOutcome> Outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  // The sync engine is asked to check the file of an upload as new again.
  void ChangedDuringUpload(TSyncTask& item) override {
    std::lock_guard lock(mutex_);
    changed_.push_back(item.id);
  }
  std::vector<std::int64_t> Changed() {
    std::lock_guard lock(mutex_);
    return changed_;
  }
  // The sync engine takes the server's other version of an update's file
  // (it did, as the engine's own hooks answer).
  bool ChangedOnServer(TSyncTask&, const TMyItem& server) override {
    std::lock_guard lock(mutex_);
    changedOnServer_.push_back(server.md5);
    return true;
  }
  std::vector<std::string> ChangedOnServer() {
    std::lock_guard lock(mutex_);
    return changedOnServer_;
  }

 private:
  std::mutex mutex_;
  std::vector<TSyncItemOutcome> outcomes_;
  std::vector<std::int64_t> changed_;
  std::vector<std::string> changedOnServer_;
};

// A signed-in program against the stand-in service with its sync database,
// the sync process, the upload threads wired and the recorded completion;
// files to upload live in the sandbox's "up" folder, which the account's
// folder "up" mirrors. The clock is fake (Mode).
template <FakeClock::Mode Mode>
class UploadTestBase : public ServiceApiTest {
 protected:
  UploadTestBase() {
    desktop->Path.tempDir = sandbox.Dir("tmp").string();
    SetTransferTaskHooks(hooks);
    SetSyncProcessHost(host);
    auto sync = std::make_unique<TSync>();
    sync->Process = std::make_shared<TSyncProcess>();
    gSync.Set(std::move(sync));
    account->FreeSpace = std::int64_t{1} << 40;
    account->MaxFileSize = std::int64_t{1} << 40;
    root = std::stoll(Service().Admin("/admin/folder", {{"login", login}, {"name", "up"}})["id"]);
  }
  ~UploadTestBase() override {
    // A finished upload starts the free-space refresh, which waits on the
    // clock: under a manual clock only driving it ends that thread before
    // the clock goes.
    EXPECT_TRUE(Drive(clock, [] {
      return gThreadCount.UploadFile.load() == 0 && gThreadCount.UploadSegment.load() == 0 &&
             gThreadCount.GetAccountFreeSpace.load() == 0;
    }));
    SetTransferTaskHooks(nullptr);
    SetSyncProcessHost(nullptr);
    gSync.Free();
    ActiveTotals().Reset();
  }

  // A new upload of `content` as "up/<name>" with its rows (task and synced item).
  TOwnedRef<TDownloadTask> NewUpload(std::int64_t id, const std::string& name,
                                     const std::string& content) {
    const auto path = sandbox.WriteFile("up/" + name, content);
    TOwnedRef<TDownloadTask> task(new TDownloadTask);
    task->id = id;
    task->name = name;
    task->directory = path.parent_path().string();
    task->Action = TSyncTaskAction::staUpload;
    task->Status = TDownloadTaskStatus::dtsReady;
    task->FileSize = static_cast<std::int64_t>(content.size());
    task->parentID = root;
    EXPECT_TRUE(GlobalDB()->AddDTask(*task));
    // A new local file: its item has a temporary id until the server's file exists.
    TOwnedRef<TSyncTask> item(new TSyncTask);
    item->id = -id;
    item->DTask_id = id;
    item->SFolder_id = 1;
    EXPECT_TRUE(GlobalDB()->AddSTask(*item));
    return task;
  }

  // Starts the task's file thread and waits until it and its segments ended.
  void Run(TDownloadTask& task, TProcessType processType = TProcessType::ptSync) {
    ASSERT_TRUE(StartLoad(task, processType, mainWindow->GetHandle()));
    WaitForThreads();
  }
  void WaitForThreads() {
    ASSERT_TRUE(Eventually(
        [] {
          return gThreadCount.UploadFile.load() == 0 && gThreadCount.UploadSegment.load() == 0;
        },
        std::chrono::seconds(60)));
  }

  // The ranges posted so far: "<first byte> <length>" per post, in order.
  static std::vector<std::string> Posts() {
    std::vector<std::string> posts;
    const std::string prefix = "/upload\t\t";
    for (const std::string& entry : Service().Requests()) {
      if (!entry.starts_with(prefix)) continue;
      const std::size_t blank = entry.find(' ', prefix.size());
      if (blank != std::string::npos) posts.push_back(entry.substr(blank + 1));
    }
    return posts;
  }
  static std::string Md5Of(const std::string& content) {
    TMemoryStream stream;
    stream.Write(content.data(), static_cast<std::int64_t>(content.size()));
    stream.SetPosition(0);
    std::string md5 = MD5DigestToHex(MD5OfStream(stream));
    for (char& ch : md5) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return md5;
  }
  // The server's content of the file: "md5 size", or empty when none.
  static std::string ServerContent(std::int64_t fileId) {
    httplib::Client admin("127.0.0.1", Service().Port());
    const auto reply =
        admin.Post("/admin/content/md5", httplib::Params{{"id", std::to_string(fileId)}});
    if (!reply || reply->status != 200) return {};
    std::string md5, size;
    for (const std::string& line : Lines(reply->body)) {
      if (line.starts_with("md5=")) md5 = line.substr(4);
      if (line.starts_with("size=")) size = line.substr(5);
    }
    return md5 + " " + size;
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t end = text.find('\n', from);
      lines.push_back(text.substr(from, end == std::string::npos ? end : end - from));
      if (end == std::string::npos) break;
      from = end + 1;
    }
    return lines;
  }
  static std::string Generated(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (char& ch : bytes) {
      state = state * 1103515245u + 12345u;
      ch = static_cast<char>('a' + (state >> 16) % 26);  // printable: admin forms carry it
    }
    return bytes;
  }
  TDownloadTaskStatus StatusOf(std::int64_t id) {
    TOwnedRef<TDownloadTask> row = GlobalDB()->GetDTaskById(id, true);
    return row ? row->Status.load() : TDownloadTaskStatus::dtsDeleted;
  }
  // Loaded: a finished file task loses its row.
  bool Loaded(std::int64_t id) { return !GlobalDB()->GetDTaskById(id, true); }
  std::string ErrorOf(std::int64_t id) {
    TOwnedRef<TDownloadTask> row = GlobalDB()->GetDTaskById(id, true);
    return row ? row->ErrorText : std::string("no row");
  }

  FakeClock clock{Mode};
  UserDatabase database{*desktop, sandbox};
  std::shared_ptr<UploadHooks> hooks = std::make_shared<UploadHooks>();
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::int64_t root = 0;
};

using UploadTest = UploadTestBase<FakeClock::Mode::Auto>;

}  // namespace vexil::test
