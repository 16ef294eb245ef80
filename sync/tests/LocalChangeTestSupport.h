#pragma once

#include <sys/file.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/LocalProcListings.h"
#include "foundation/MyObjects.h"
#include "foundation/UserOptions.h"
#include "model/LocalProcNames.h"
#include "serverapi/Account.h"
#include "serverapi/ApiEndpoint.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/InetStatus.h"
#include "serverapi/ItemServerWeb.h"
#include "serverapi/MyWeb.h"
#include "serverapi/SoapCodec.h"
#include "sync/BackgroundQueues.h"
#include "sync/SyncActions.h"
#include "sync/SyncHistory.h"
#include "sync/Synchronization.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/LocalServiceLauncher.h"

namespace vexil::test {

namespace fs = std::filesystem;

// A signed-in program over a real sync.db and the stand-in service: the
// sync folder kRootId stands for the account's folder "Vexil" (serverRoot),
// whose local rows carry the service's ids; the actions and the background
// queues are installed; an item's synchronization stores its transfer task,
// which nothing runs (the fixture has no transfer process).
class ServiceSyncTest : public ServicePerSuite<SyncedItemTest> {
 protected:
  static constexpr const char* kPassword = "md5:0123456789abcdef0123456789abcdef";

  ServiceSyncTest() {
    login = "sync" + std::to_string(++count_) + "@example.com";
    Service().CreateAccount(login, kPassword);
    auto options = std::make_unique<TUserOptions>();
    options->SetComputerName("desk");
    gUserOptions.Set(std::move(options));
    auto account = std::make_unique<TAccount>();
    account->FLogin = login;
    account->password = kPassword;
    this->account = account.get();
    gAccount.Set(std::move(account));
    desktop->volumeSNMD5 = "md5";
    desktop->signUpParam = "tag!!:";
    desktop->SetApiAddr(Service().ApiUrl());
    desktop->apiAddrDefault = Service().ApiUrl();
    InetStatus().ApiServerInfo().SetState(TServerState::ssOk);
    TLocalProc::InitLocalProc();
    folder = sync->List.GetSFolder(kRootId);
    folder->SetStatus(TSyncFolderStatus::sfsAnalyzed);
    serverRoot = AcquireMyWeb()->getRoot()->id;
    RegisterSynchronization();
    RegisterBackgroundQueues();
    actions = LocalChangeActions();
  }
  ~ServiceSyncTest() override {
    EndEngineThreads();
    if (!owner.empty()) SetItemServer(nullptr);
    gLocalChangeActions.Set(nullptr);
    ResetWaitForLogin();
    if (IsPausedFlag()) SetPausedFlag(false);
    InetStatus().ApiServerInfo().SetState(TServerState::ssUnknown);
    gSync.Free();
    gAccount.Free();
    gUserOptions.Free();
  }

  // A folder of the service below `parent` with its synced row.
  std::int64_t ServerFolder(std::int64_t parent, const std::string& name) {
    const std::int64_t id = Service().CreateFolder(login, ServerId(parent), name);
    Folder(id, parent, name);
    fs::create_directories(paths.at(id));
    return id;
  }
  // A file of the service below `parent` with its synced row and local copy;
  // it belongs to `owner` (empty: the user).
  TOwnedRef<TSyncTask> ServerFile(std::int64_t parent, const std::string& name,
                                  const std::string& content = "abc",
                                  const std::string& owner = "") {
    const std::int64_t id =
        std::atoll(Service()
                       .Admin("/admin/file", {{"login", owner.empty() ? login : owner},
                                              {"parent", std::to_string(ServerId(parent))},
                                              {"name", name},
                                              {"content", content}})["id"]
                       .c_str());
    auto item = File(id, parent, name);
    item->size = static_cast<std::int64_t>(content.size());
    item->md5 = MD5Of(content);
    WriteFile(paths.at(parent) + "/" + name, content);
    item->dateLocal = TLocalProc::GetFileDateTime(paths.at(parent) + "/" + name);
    item->Save({});
    return item;
  }
  // The "Shared With Me" folder's row and local folder.
  void SharedWithMe() {
    Folder(kSharedWithMeId, kRootId, "Shared With Me");
    fs::create_directories(paths.at(kSharedWithMeId));
  }
  // The account `owner` that shares folders with the user, made once; from
  // then on the items ask the service, not the cache alone, what the user
  // may do in them.
  void MakeOwner() {
    if (!owner.empty()) return;
    owner = "owner." + login;
    ownerRoot = Service().CreateAccount(owner, kPassword).root;
    InstallItemServer();
  }
  // A folder of the owner's that he shares with the user ("read" or
  // "write"), with its row and local folder below "Shared With Me" (whose
  // row SharedWithMe makes first).
  std::int64_t SharedFolder(const std::string& name, const std::string& rights) {
    MakeOwner();
    const std::int64_t id = Service().CreateFolder(owner, ownerRoot, name);
    Service().Admin(
        "/admin/share",
        {{"login", owner}, {"id", std::to_string(id)}, {"email", login}, {"rights", rights}});
    Folder(id, kSharedWithMeId, name);
    fs::create_directories(paths.at(id));
    return id;
  }
  std::int64_t ServerId(std::int64_t local) const { return local == kRootId ? serverRoot : local; }

  // The names in the service's folder, sorted.
  std::vector<std::string> Listing(std::int64_t id) {
    int error = -1;
    std::vector<std::string> names;
    const auto items = AcquireMyWeb()->getItems(ServerId(id), error);
    for (int i = 0; items && i < items->Count(); ++i) names.push_back(items->GetItems(i)->name);
    std::sort(names.begin(), names.end());
    return names;
  }

  // The sync history's entries since the last call, oldest first, as
  // "history <action> <site|local> <name> [<kept text>] [<computer>]".
  std::vector<std::string> TakeHistory() {
    std::vector<std::string> lines;
    const TMyOwnedList<TSyncHistoryTask>& entries = SyncHistory()->Tasks;
    for (; historyRead_ < entries.Count(); ++historyRead_) {
      const TSyncHistoryTask& e = *entries.GetItems(historyRead_);
      lines.push_back("history " + std::to_string(static_cast<int>(e.Action)) +
                      (e.Source == TSyncQueueSource::sqsSite ? " site " : " local ") + e.name +
                      " [" + e.optionalStr + "] [" + e.computerName + "]");
    }
    return lines;
  }

  // The conflicted copies in the local folder, sorted.
  static std::vector<std::string> ConflictedCopies(const std::string& directory) {
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      if (name.find(" (conflicted by ") != std::string::npos) copies.push_back(name);
    }
    std::sort(copies.begin(), copies.end());
    return copies;
  }

  // Whether the service's folder holds an item of that name.
  bool Listed(std::int64_t id, const std::string& name) {
    const std::vector<std::string> names = Listing(id);
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  // The requests of that SOAP operation so far.
  static std::size_t ServiceCalls(const std::string& operation) {
    std::size_t count = 0;
    for (const std::string& entry : Service().Requests()) {
      const std::size_t op = entry.find('\t');
      const std::size_t id = entry.find('\t', op + 1);
      count += entry.substr(op + 1, id - op - 1) == operation;
    }
    return count;
  }
  static std::string MD5Of(const std::string& content) { return TLocalProc::GetStringMD5(content); }
  static void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // A new local item as the queue hands it over (no id yet).
  static TOwnedRef<TSyncTask> NewLocal(const std::string& directory, const std::string& name,
                                       bool isFile, std::int64_t parent = 0) {
    TOwnedRef<TSyncTask> item(new TSyncTask);
    item->directory = directory;
    item->name = name;
    item->isFile = isFile;
    item->parentId = parent;
    return item;
  }
  // The reply of `operation` answering `result`, as the service sends it.
  template <class R>
  static std::string SoapReply(const std::string& operation, const R& result) {
    return TSoapCodec().Reply(operation, result);
  }

  TAccount* account = nullptr;
  TSyncFolder* folder = nullptr;
  std::int64_t serverRoot = 0;
  std::string login;
  std::string owner;  // empty until MakeOwner
  std::int64_t ownerRoot = 0;
  std::shared_ptr<ILocalChangeActions> actions;

 private:
  static inline int count_ = 0;
  int historyRead_ = 0;
};

}  // namespace vexil::test
