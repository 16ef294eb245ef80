#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/MainThreadLoop.h"
#include "foundation/Globals.h"
#include "platform/FolderSettings.h"
#include "serverapi/AccountServices.h"
#include "serverapi/ItemServerWeb.h"
#include "sync/SyncTaskSharing.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {

// A signed-in program over a real sync.db whose sync folder is the account's
// folder on the stand-in service, for the sharing and properties windows:
// the test's thread is the main thread, the item operations ask the service,
// the texts are the English table (the fixture's), notices, usage events, dialogs and the
// desktop's opener are recorded.
class SharingTest : public ServiceSyncTest {
 protected:
  SharingTest() {
    InstallItemServer();
    RegisterSyncTaskSharing();
    SetHintManager(notices);
    FolderSettings::Reset();
    AccountServices().SendUsageEvent.Set(
        [this](const std::string& label) { events.push_back(label); });
  }
  ~SharingTest() override {
    // The windows' workers end before what they use goes.
    EXPECT_TRUE(Eventually([&] {
      loop.Pump();
      return WorkersRunning() == 0;
    })) << WorkersRunning()
        << " workers still run";
    AccountServices().SendUsageEvent.Set(nullptr);
    SetHintManager(nullptr);
    SetItemServer(nullptr);
  }

  // The live workers of the secondary windows.
  static int WorkersRunning() {
    const TThreadCount& c = gThreadCount;
    return c.GetProperties + c.GetIcon + c.CheckSubdomain + c.GetLinks + c.GetDirDescription +
           c.SetDirDescription + c.SetProperties + c.GetActiveInvites + c.Uninvite + c.SharingDir +
           c.SetInvitesPermissions + c.StartFolderSharing + c.SaveFileProperties +
           c.FillDirectLinks + c.FillPlainLinks + c.GetItemDirectLink + c.GetMyItemPreview +
           c.GetFileDescription + c.UpdateLocalFile + Desktop().previewThreadCount;
  }

  // Pumps the main thread's loop until `done` holds.
  ::testing::AssertionResult Until(const std::function<bool()>& done) {
    return Eventually([&] {
      loop.Pump();
      return done();
    });
  }

  // What the service holds for a folder or file (see /admin/sharing).
  std::map<std::string, std::string> Facts(std::int64_t id, bool isFile = false) {
    return Service().Admin("/admin/sharing",
                           {{"id", std::to_string(id)}, {"file", isFile ? "1" : "0"}});
  }
  // The invitations of a folder or file: "address status rights message".
  std::vector<std::string> Invites(std::int64_t id, bool isFile = false) {
    std::vector<std::string> found;
    for (const auto& [key, value] : Facts(id, isFile)) {
      if (!key.starts_with("invite.")) continue;
      std::string line = value;
      for (char& c : line) c = c == '\t' ? ' ' : c;
      found.push_back(line);
    }
    return found;
  }
  // The folder's synced row, as the opener hands it over.
  TOwnedRef<TSyncTask> Item(std::int64_t id, bool isFile = false) {
    auto item = Read(id, isFile);
    EXPECT_TRUE(item) << "no row " << id;
    return item;
  }
  // A file of the service with its synced row, local copy, upload date and
  // page link, as the folder's listing gives them.
  TOwnedRef<TSyncTask> LinkedFile(std::int64_t parent, const std::string& name,
                                  const std::string& content = "abc") {
    auto item = ServerFile(parent, name, content);
    item->downloadLink = AcquireMyWeb()->getFileDownloadLink(item->id);
    EXPECT_FALSE(item->downloadLink.empty());
    bool isError = true;
    const auto listed = AcquireMyWeb()->getFileInfo(item->id, isError);
    EXPECT_TRUE(listed && !isError && listed->date > 0) << "no upload date of " << name;
    if (listed) item->date = listed->date;
    EXPECT_TRUE(item->Save({TSyncTaskParam::stpDownloadLink, TSyncTaskParam::stpDate}));
    return item;
  }
  // The custom icon index of a folder; nothing without one.
  std::optional<int> IconOf(std::int64_t folderId) {
    const auto icon = FolderSettings::GetCustomIcon(paths.at(folderId));
    return icon ? std::optional<int>(icon->iconIndex) : std::nullopt;
  }

  MainThreadLoop loop;
  std::shared_ptr<RecordingNotices> notices = std::make_shared<RecordingNotices>();
  std::vector<std::string> events;
  ScriptedDialogs dialogs;
  RecordingOpener opener{sandbox};
};

}  // namespace vexil::test
