/*
 * Gives tests of online items a scripted server and a fixture that connects it to the code under
 * test. A test fills the fields of FakeItemServer, runs an operation, then compares the recorded
 * calls, the changed item, the message boxes and the processing steps that reached the main
 * window. ItemsTest installs the fake for the length of one test. Worker threads may call it while
 * the test's own thread reads the record, which a lock guards. The scripted fields have no lock,
 * so set them before a worker starts.
 */
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/InterfaceController.h"
#include "platform/MessageBus.h"
#include "serverapi/AccountThreads.h"
#include "serverapi/ItemServer.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {

// An online item of the test; the caller gives the reference back.
inline TOwnedRef<TMyItem> Item(std::int64_t id, const std::string& name, bool isFile = true,
                               std::int64_t parentId = 1) {
  // The TOwnedRef releases its reference when it goes out of scope. A test that starts a worker
  // which releases one itself has to call AddRef first.
  TOwnedRef<TMyItem> item(new TMyItem);
  item->id = id;
  item->name = name;
  item->isFile = isFile;
  item->parentId = parentId;
  return item;
}

// An empty vector gives an empty list, not null; null is what the fake answers when no listing was
// set.
inline std::unique_ptr<TMyItemList> Listing(const std::vector<TMyItem*>& items) {
  auto list = std::make_unique<TMyItemList>();
  for (TMyItem* item : items) list->Add(item);
  return list;
}

// A folder creation run to its end below `parent`; the caller reads the
// thread's result.
inline std::unique_ptr<TCreateFolderThread> CreateFolderRun(TMyDir* parent, const std::string& name,
                                                            bool shared) {
  // The name and the shared flag are set before Start, because the worker may read them at once.
  // WaitFor then ends the run, so the caller can read the thread's fields without a lock.
  auto thread = std::make_unique<TCreateFolderThread>(parent);
  thread->dirName = name;
  thread->shared = shared;
  thread->Start();
  thread->WaitFor();
  return thread;
}

// Server operations as the test scripts them; every call is recorded.
class FakeItemServer : public IItemServer {
 public:
  std::string getFileDownloadLink(std::int64_t id) override {
    Note("getFileDownloadLink " + std::to_string(id));
    return fileLink;
  }
  TOwnedRef<TMyItem> getItemInfo(std::int64_t id, bool isFile, bool& isError) override {
    Note("getItemInfo " + std::to_string(id) + (isFile ? " file" : " folder"));
    // The error flag and the item are scripted apart, so a test can return an item and still
    // report a failed query. Without an itemInfo function the answer is null.
    isError = itemInfoError;
    return itemInfo ? itemInfo(id) : nullptr;
  }
  std::string getDirectLink(const std::string& link) override {
    Note("getDirectLink " + link);
    return directLink;
  }
  std::string getDirectLinkEx(const std::string& link) override {
    Note("getDirectLinkEx " + link);
    return directLink;
  }
  std::string renameEx(std::int64_t id, bool isFile, const std::string& newName) override {
    Note("renameEx " + std::to_string(id) + (isFile ? " file " : " folder ") + newName);
    return renamedTo;
  }
  std::string getPreviewLink(std::int64_t id) override {
    Note("getPreviewLink " + std::to_string(id));
    return previewLink;
  }
  std::int64_t createNewFolder(std::int64_t parentId, const std::string& name) override {
    Note("createNewFolder " + std::to_string(parentId) + " " + name);
    return newFolderId;
  }
  std::unique_ptr<TFolderProperties> getFolderSharingProperties(std::int64_t id) override {
    Note("getFolderSharingProperties " + std::to_string(id));
    // Null stands for a folder whose sharing cannot be read; otherwise the answer carries the id
    // that was asked for and the scripted mode.
    if (!hasShareProperties) return nullptr;
    auto properties = std::make_unique<TFolderProperties>();
    properties->FolderID = id;
    properties->ShareMode = shareMode;
    return properties;
  }
  std::string setFolderSharingProperties(std::int64_t id,
                                         const TFolderProperties& properties) override {
    Note("setFolderSharingProperties " + std::to_string(id) + " mode " +
         std::to_string(properties.ShareMode));
    return shareReply;
  }
  int getInvitePermission(std::int64_t id) override {
    Note("getInvitePermission " + std::to_string(id));
    if (invitePermission < 0) throw TMyException("no answer");
    return invitePermission;
  }
  RFilePropertiesInfo getFilePropertiesInfo(std::int64_t id) override {
    Note("getFilePropertiesInfo " + std::to_string(id));
    RFilePropertiesInfo info;
    info.fileID = id;
    info.timesDownload = 3;
    return info;
  }
  std::unique_ptr<TMyItemList> getItems(std::int64_t id, int& errorCode) override {
    Note("getItems " + std::to_string(id));
    // The code is set whether or not a listing is left to return.
    errorCode = itemsErrorCode;
    return TakeListing();
  }
  std::unique_ptr<TMyItemList> getRecycleBinItems() override {
    Note("getRecycleBinItems");
    return TakeListing();
  }
  std::unique_ptr<TMyItemList> getFavorites() override {
    Note("getFavorites");
    return TakeListing();
  }
  std::unique_ptr<TMyItemList> getSharedWithMeItems() override {
    Note("getSharedWithMeItems");
    return TakeListing();
  }
  std::string pasteFilesDirs(std::int64_t toDirId, bool makeCopy, const std::vector<std::int64_t>&,
                             const std::vector<std::int64_t>&) override {
    Note("pasteFilesDirs " + std::to_string(toDirId) + (makeCopy ? " copy" : " move"));
    return {};
  }
  void CheckAllConnectionFlags(int attempt, const std::string& context) override {
    // Recorded as "gate", the attempt number and the context, so a test can count the attempts of
    // a retry loop from the call list.
    Note("gate " + std::to_string(attempt) + " " + context);
  }
  // The scripted class decides whether a failed preview is tried again: in the preview tests -1
  // leads to another attempt and 0 ends the work after the first failure.
  int ClassifyApiException(std::exception&) override { return failureClass; }

  // Returns a copy made under the lock, so the result stays stable while workers go on adding
  // calls.
  std::vector<std::string> Calls() const {
    std::lock_guard guard(lock_);
    return calls_;
  }

  std::string fileLink, directLink, renamedTo, previewLink, shareReply;
  std::function<TOwnedRef<TMyItem>(std::int64_t id)> itemInfo;
  bool itemInfoError = false;
  std::int64_t newFolderId = 0;
  bool hasShareProperties = true;
  std::uint8_t shareMode = 0;
  int invitePermission = 1;  // below 0: the call raises
  int itemsErrorCode = -1;
  std::unique_ptr<TMyItemList> listing;  // the next listing answered
  int failureClass = -1;

 private:
  void Note(const std::string& call) {
    std::lock_guard guard(lock_);
    calls_.push_back(call);
  }
  // Moves the listing out, so it is answered once; a second listing call gets null unless the test
  // sets a new one.
  std::unique_ptr<TMyItemList> TakeListing() { return std::move(listing); }

  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

// Online items and the account tree with scripted server operations and
// scripted message boxes; the main window records the workers' messages.
class ItemsTest : public ServerApiTest {
 protected:
  // The member `server` is already built when this body runs. The destructor takes the fake out
  // again, so the next test does not find the server of this one.
  ItemsTest() { SetItemServer(server); }
  ~ItemsTest() override { SetItemServer(nullptr); }

  // Handles the main window's messages until `done` holds (bounded, real time).
  ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
    return Eventually(done);
  }
  // The processing steps posted so far: wParam/lParam pairs.
  std::vector<std::pair<WParam, LParam>> Steps() {
    // New messages are added to steps_, which keeps the steps of earlier polls. Tests call this
    // many times through EndPosted and still expect each step once, so it relies on Messages
    // handing over a message a single time.
    for (const Message& m : mainWindow->Messages(WM_PROCESSING_STATUS)) {
      steps_.emplace_back(m.wParam, m.lParam);
    }
    return steps_;
  }
  bool EndPosted() {
    // The pair 0/0 marks the end of an operation; it counts wherever it stands among the steps so
    // far.
    for (const auto& step : Steps()) {
      if (step.first == 0 && step.second == 0) return true;
    }
    return false;
  }
  // Used after a worker's callback has fired: the callback shows that the result is there, the
  // counter at zero that the thread is finished too.
  static ::testing::AssertionResult WaitForZero(const std::atomic<int>& counter) {
    return Eventually([&counter] { return counter.load() == 0; });
  }
  WindowHandle MainHandle() const { return InterfaceController()->MainHandle(); }

  // A test may put a new fake here, but it must pass that one to SetItemServer as well, or the old
  // one stays in use.
  std::shared_ptr<FakeItemServer> server = std::make_shared<FakeItemServer>();
  ScriptedDialogs dialogs;

 private:
  std::vector<std::pair<WParam, LParam>> steps_;
};

}  // namespace vexil::test
