// Making a new sync folder: its server folder, its local folder, its root
// item and its row, then its place in the folder list.
#include <filesystem>
#include <system_error>

#include "sync/SyncListCreate.h"

#include "database/DB.h"
#include "database/ItemTransaction.h"
#include "database/SyncListLookups.h"
#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "sync/CreateSFolderThread.h"
#include "sync/RootItem.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncTaskStatus.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

// Without an interface controller the status is dropped, so creation goes on the same with no
// window to inform.
void PostStatus(WindowHandle sourceHandle, TProcessingFormStatus status) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(sourceHandle, WM_PROCESSING_STATUS, static_cast<WParam>(status), 1);
  }
}

// An empty or relative place (or the file system's root) stands for the
// default one: "Vexil" on the mount point with the most free space.
std::string LocalPlace(const std::string& PCFolder) {
  // "/data/Docs" is kept as given, while "", "Docs" and "/" fall through to the default place.
  if (!PCFolder.empty() && PCFolder.front() == '/' && PCFolder != "/") return PCFolder;
  return TMyProc::ToPath(TLocalProc::GetDriveRoot(true), "Vexil");
}

void MakeLocalFolder(const std::string& path, bool& localFolderCreated) {
  std::error_code error;
  if (fs::is_directory(path, error)) return;
  fs::create_directories(path, error);
  if (error || !fs::is_directory(path, error)) throw TLocalException(path);
  // Set only when the folder was made here; one that already existed leaves the caller's value
  // alone. Being a reference, it reaches the caller even if a later step raises.
  localFolderCreated = true;
}

void Saved(bool written) {
  if (!written) throw TDBException(TranslatedText("Errors", "saveToDB"));
}

// Writes the root item and the folder's row as one.
void StoreRoot(TSyncFolder& folder, TSyncTask& root, bool ForceRecreateSTask) {
  // An item that already has the root's id is marked deleted before the new root is written under
  // that id.
  if (ForceRecreateSTask) {
    if (const TOwnedRef<TSyncTask> old = GetSTask(Sync().List, root.id, false)) SetDeleted(*old);
  }
  TItemTransaction transaction("TSyncList.CreateSFolder");
  // Each Saved raises on false, so a failed write skips Commit and the root item is not committed
  // without its folder row.
  Saved(root.Save({}, true));
  Saved(Save(folder, true));
  Saved(transaction.Commit());
}

}  // namespace

// Id chooses the server folder: 0 means the account's root, a negative value makes a new folder
// called Name under parentId, and a positive one is used as it is. The steps run from server to
// disk to database to list, so a folder joins the list only once its row is stored.
TSyncFolderRef CreateSFolder(TSyncList& list, const std::string& Name, std::int64_t Id,
                             const std::string& PCFolder, std::int64_t parentId,
                             WindowHandle sourceHandle, bool& localFolderCreated,
                             std::int64_t parentSFolder_Id, bool ForceRecreateSTask) {
  auto folder = std::make_unique<TSyncFolder>();
  // Taken before Id is overwritten below; afterwards an account root could not be told from an id
  // the caller gave.
  const bool idGiven = Id != 0;
  std::string place = PCFolder;
  try {
    IMyWeb web = AcquireMyWeb();
    if (Id == 0) {
      const TOwnedRef<TMyItem> accountRoot = web->getRoot();
      Id = accountRoot ? accountRoot->id : 0;
    }
    if (parentId == 0) parentId = GetRootSTaskID();
    if (Id < 0) {
      PostStatus(sourceHandle, TProcessingFormStatus::pfsCreateFolder);
      Id = web->createNewFolder(parentId, Name);
    }
    // Catches both a server folder that was not made and an account root that was not found, which
    // leaves Id at 0.
    if (Id <= 0) {
      throw TAccountCreateFolderException(TranslatedText("Errors", "createFolderOnSite") + ": " +
                                          Name);
    }
    PostStatus(sourceHandle, TProcessingFormStatus::pfsMarkSynced);
    place = LocalPlace(PCFolder);
    folder->Name = Name;
    folder->ID = Id;
    folder->PCFolder = place;
    folder->SetStatus(TSyncFolderStatus::sfsNew);
    folder->ParentID = parentSFolder_Id;
    if (!idGiven && !ForceRecreateSTask) vexil::CheckIfAlreadySync(*folder);
    // This branch makes no local folder and no root item and does not mark the server folder. With
    // ForceRecreateSTask even a linked folder takes the other branch.
    if (parentSFolder_Id != 0 && !ForceRecreateSTask) {
      // A linked folder's root item is its shortcut in the parent.
      Saved(vexil::Save(*folder, true));
    } else {
      TOwnedRef<TSyncTask> root = NewRootItem(*folder);
      MakeLocalFolder(place, localFolderCreated);
      root->dateLocal = Now();
      // The server is told before anything is stored, so a refusal here leaves no rows behind.
      if (!web->markSynchronized(Id)) throw TMyException(TranslatedText("Errors", "markSynced"));
      StoreRoot(*folder, *root, ForceRecreateSTask);
    }
    list.Lock();
    list.Add(folder.get());
    // The caller's reference is taken while the list is still locked, so no other thread can
    // remove and free the folder in between.
    TSyncFolderRef held(folder.release());
    list.UnLock();
    return held;
  } catch (const TEmptyException&) {
    // Passed on without a log entry, unlike every other exception.
    throw;
  } catch (...) {
    // place and Id live outside the try block, so the entry shows the values reached so far, such
    // as the default place once it was chosen.
    LogCurrentException("TSyncList.CreateSFolder",
                        Format("Name: %s; pcFolder: %s [%d->%d]", {Name, place, parentId, Id}));
    throw;
  }
}

TSyncFolderRef CreateSFolder(TSyncList& list, const std::string& Name, std::int64_t Id,
                             const std::string& PCFolder, std::int64_t parentId,
                             std::int64_t parentSFolder_Id) {
  // Callers of this short form are not told whether the local folder was made, and no window gets
  // the status messages.
  bool localFolderCreated = false;
  return CreateSFolder(list, Name, Id, PCFolder, parentId, 0, localFolderCreated, parentSFolder_Id,
                       false);
}

void CreateSFolder(const std::string& FName, std::int64_t FId, const std::string& FPCFolder,
                   WindowHandle FSourceHande, TThreadEndHandler FOnTerminate,
                   std::int64_t FParentId, std::int64_t FParentSFolder_Id, bool FForceRecreateSTask,
                   const std::string& FLnkPath, const std::string& FDirToDelete) {
  CatchAndLog("TSyncList.CreateSFolder", 0, [&] {
    // The constructor makes the thread free itself, so every field is set before Start and the
    // pointer is not used after it.
    auto* thread = new TCreateSFolderThread();
    thread->name = FName;
    thread->ID = FId;
    thread->pcFolder = FPCFolder;
    thread->sourceHandle = FSourceHande;
    thread->ParentId = FParentId;
    thread->ParentSFolder_Id = FParentSFolder_Id;
    thread->ForceRecreateSTask = FForceRecreateSTask;
    thread->LnkPath = FLnkPath;
    thread->DirToDelete = FDirToDelete;
    thread->OnTerminate = std::move(FOnTerminate);
    thread->Start();
    return 0;
  });
}

TCreateSFolderThread::TCreateSFolderThread() {
  SetFreeOnTerminate(true);
}

void TCreateSFolderThread::Execute() {
  try {
    // The thread's own localFolderCreated is passed, so it stays readable after a failure. SFolder
    // is assigned only on success; otherwise resultText carries the error.
    SFolder = CreateSFolder(Sync().List, name, ID, pcFolder, ParentId, sourceHandle,
                            localFolderCreated, ParentSFolder_Id, ForceRecreateSTask);
  } catch (const TMyException& e) {
    LogCurrentException("TCreateSFolderThread.Execute");
    // The program's own exceptions hand their message on; others give just "error", with the
    // details in the log.
    resultText = e.Message();
  } catch (...) {
    LogCurrentException("TCreateSFolderThread.Execute");
    resultText = "error";
  }
}

}  // namespace vexil
