#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/controller/MainController.h"
#include "app/tests/RecordingHints.h"
#include "app/tests/RecordingMainForm.h"
#include "app/tests/RecordingTrayIcon.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "transfer/SyncProcess.h"

namespace vexil {

// A status line as the test failures show it.
inline void PrintTo(const TLabelData& line, std::ostream* os) {
  *os << "{\"" << line.text << "\", 0x" << std::hex << line.color << std::dec << ", \"" << line.hint
      << "\"}";
}

}  // namespace vexil

namespace vexil::test {

// What the tray window's menu button does before the tray menu pops up: the
// status summary handed to the menu's preparation.
inline void PrepareTrayMenu(TMainController& controller) {
  int count = 0;
  std::string text;
  bool visible = true, toShow = false;
  controller.CalcProcessingStatus(count, text, visible, toShow);
  controller.SetTrayPopupProps(count, text, visible, toShow);
}

// The main controller over a signed-in user's real sync folder (its root
// item a row of sync.db) with its sync transfer process, a recording main
// window and tray icon, the account linked and the application running.
class StatusTest : public SyncedItemTest {
 protected:
  StatusTest() {
    gInterfaceController.Get()->Forms.Bind<ICorvaneTrayIcon>(
        kTrayIconForm, [this]() -> std::shared_ptr<ICorvaneTrayIcon> { return tray; });
    GetCorvaneTrayIcon();
    SetHintManager(hints);
    sync->Process = std::make_shared<TSyncProcess>();
    folder = sync->List.GetSFolder(kRootId);
    folder->Name = "Vexil";
    folder->SetStatus(TSyncFolderStatus::sfsAnalyzed);
    desktop->SetLinked(true);
    controller.AttachForm(&form);
    controller.UpdateTasksLists = [this] { ++taskListReloads; };
  }
  ~StatusTest() override {
    controller.DetachForm(&form);
    SetHintManager(nullptr);
  }

  // Gives the root item that state (read again by the folder).
  void SetRoot(TSyncTaskStatus status, TSyncStopType stop = TSyncStopType::sstNone,
               const std::string& error = "", int retry = 0) {
    auto root = Read(kRootId);
    ASSERT_TRUE(root);
    root->Status = status;
    root->stopType = stop;
    root->SetErrorText(error);
    root->retry = retry;
    ASSERT_TRUE(root->Save({TSyncTaskParam::stpStatus, TSyncTaskParam::stpStopType,
                            TSyncTaskParam::stpErrorText, TSyncTaskParam::stpRetry}));
    folder->UpdateRootSTask();
  }
  // A linked folder of the sync root in that state, owned by the list.
  TSyncFolder* AddLinkedFolder(std::int64_t id, const std::string& name, TSyncFolderStatus status) {
    auto* linked = new TSyncFolder();
    linked->ID = id;
    linked->ParentID = kRootId;
    linked->Name = name;
    linked->PCFolder = rootPath + "/" + name;
    linked->SetStatus(status);
    sync->List.Add(linked);
    return linked;
  }
  // An entry of the sync error list.
  void AddError(std::int64_t id) {
    TOwnedRef<TSharedObject> entry(new TSTaskError);
    static_cast<TSTaskError*>(entry.get())->STask_id = id;
    sync->ActiveTasks.AddTask(TSyncHistoryTaskAction::shtaNone, std::move(entry));
  }
  static std::string Text(const char* group, const char* key) { return TranslatedText(group, key); }

  std::vector<std::string> record;
  TRecordingMainForm form{record};
  std::shared_ptr<TRecordingTrayIcon> tray = std::make_shared<TRecordingTrayIcon>();
  std::shared_ptr<TRecordingHints> hints = std::make_shared<TRecordingHints>();
  TMainController controller{{}};
  TSyncFolder* folder = nullptr;
  int taskListReloads = 0;
};

}  // namespace vexil::test
