// The end of a successful transfer, as far as the transfer engine and the
// synced item need it.
#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/DownloadTask.h"
#include "foundation/Globals.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/WindowMessages.h"

namespace vexil {

// Stamps the finish time and, for a file of the sync process, takes the task off the active totals
// and brings its synced item up to date before the task itself is marked loaded. A download gives
// the item its local date and size; an upload gives it the link held in URL. An update transfer
// also copies the status and place of its file into the desktop's settings and tells the window
// that asked.
void TDownloadTask::SetLoaded(TProcessType processType, WindowHandle sourceHandle) {
  CatchAndLog("TDownloadTask.SetLoaded", false, [&] {
    TimeFinish = Now();
    if (processType == TProcessType::ptSync && isFile) {
      AddActiveStatus(processType, false);
      if (TOwnedRef<TSyncTask> item = GetSTask()) {
        if (Action == TSyncTaskAction::staDownload) {
          item->dateLocal = TimeFinish;
          item->size = FileSize;
          item->Save({TSyncTaskParam::stpSize, TSyncTaskParam::stpDateLocal});
        } else if (Action == TSyncTaskAction::staUpload) {
          // A new file is the server's file from now on.
          if (updateFileId <= 0 && UploadId != item->id) item->SetId(UploadId);
          item->downloadLink = URL;
          item->Save({TSyncTaskParam::stpDownloadLink});
        }
        item->SetSynced(true);
      }
    }
    LoadSize = FileSize;
    SetStatus(processType, TDownloadTaskStatus::dtsLoaded);
    Update(processType);
    if (processType == TProcessType::ptUpdate) {
      TDesktop& desktop = Desktop();
      desktop.Update.Status = TUpdateStatus::usDownloaded;
      desktop.Update.directory = directory;
      desktop.Update.name = name;
      desktop.Update.id = 0;
      // Saved before the message is posted, so the settings are stored by the time the window
      // handles it.
      if (TIniParams* ini = gIniParams.Get()) ini->Update->Save();
      if (const auto controller = gInterfaceController.Get())
        controller->PostMessage(sourceHandle, WM_UPDATE_DOWNLOADED, 0, 0);
    }
    return true;
  });
}

}  // namespace vexil
