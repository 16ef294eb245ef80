#pragma once

#include <cstdint>
#include <string>

#include "model/MyItem.h"
#include "model/SyncController.h"
#include "platform/MessageBus.h"

namespace vexil {

// Making a sync folder of the folder list (sync/SyncListCreate.cpp).

// Makes a sync folder: a temporary Id is created on the server under
// parentId first (Id 0: the account's root folder); the local folder is
// made when missing (localFolderCreated); a sync root's item and row are
// written in one transaction, a linked folder (parentSFolder_Id) has only
// its row. The folder joins the list and is handed out held. Raises on
// failure (an already synced place: TSyncException; a local folder that
// cannot be made: its path) and then adds nothing. sourceHandle hears the
// progress (WM_PROCESSING_STATUS).
TSyncFolderRef CreateSFolder(TSyncList& list, const std::string& Name, std::int64_t Id,
                             const std::string& PCFolder, std::int64_t parentId,
                             WindowHandle sourceHandle, bool& localFolderCreated,
                             std::int64_t parentSFolder_Id, bool ForceRecreateSTask);
TSyncFolderRef CreateSFolder(TSyncList& list, const std::string& Name, std::int64_t Id,
                             const std::string& PCFolder, std::int64_t parentId,
                             std::int64_t parentSFolder_Id);
// The same on a TCreateSFolderThread (sync/CreateSFolderThread.h), whose
// end handler FOnTerminate reads its results on the main thread; the folder
// joins the sync controller's list. Failures to start the thread are logged
// under "TSyncList.CreateSFolder".
void CreateSFolder(const std::string& FName, std::int64_t FId, const std::string& FPCFolder,
                   WindowHandle FSourceHande, TThreadEndHandler FOnTerminate,
                   std::int64_t FParentId, std::int64_t FParentSFolder_Id, bool FForceRecreateSTask,
                   const std::string& FLnkPath, const std::string& FDirToDelete);

}  // namespace vexil
