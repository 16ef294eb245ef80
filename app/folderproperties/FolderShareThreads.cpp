/*
 * Runs the folder window's service calls on worker threads, so that the main thread does not wait
 * for them. A worker is built with the controller it shares, and Execute runs its Work inside
 * RunWorkerBody. Some workers leave their outcome in public fields for the terminate handler,
 * others hand it to the window themselves through WithOpenForm. Where a worker has an error text,
 * an ordinary failure is stored there and logged, while a TEmptyException passes on without a
 * text. Inputs held in public fields have to be set before the thread is started.
 */
#include "app/folderproperties/FolderShareThreads.h"

#include <utility>

#include "app/folderproperties/FolderShareController.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/ProcThreads.h"
#include "foundation/TextTable.h"
#include "model/SyncedItemRow.h"
#include "serverapi/MyItemServer.h"
#include "serverapi/MyWeb.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskSharing.h"

namespace vexil {
namespace {

// Callers use the result without a null check, because a null service object ends here in a
// TEmptyException.
IMyWeb Web() {
  IMyWeb web = AcquireMyWeb();
  if (!web) throw TEmptyException();
  return web;
}

// The item's sharing properties: a synced item's cached copy when there is
// one, else (and for other items) the service's.
std::unique_ptr<TFolderProperties> LoadProperties(TMyItem& item) {
  // The overload is chosen at compile time from the argument's type, so only this cast brings a
  // synced item to the variant for TSyncTask.
  if (auto* task = dynamic_cast<TSyncTask*>(&item)) return GetFolderProperties(*task, false);
  return GetFolderProperties(item);
}

void NoticeShared() {
  TMyProc::ShowBalloonHint(TranslatedText("FolderPropertiesForm", "folderwasshared"), htInfo, true);
}

}  // namespace

TFolderShareThread::TFolderShareThread(std::shared_ptr<TFolderShareController> AOwner,
                                       std::atomic<int> TThreadCount::*kind, const char* context)
    : Owner(std::move(AOwner)), counter_(kind), context_(context) {
  SetFreeOnTerminate(true);
}

void TFolderShareThread::Execute() {
  RunWorkerBody(context_, [this] { Work(); });
}

// The window is tested inside the synchronized call, on the main thread and directly before its
// use. Testing it on the worker would let the window close in between. With no window, `work` is
// dropped silently.
void TFolderShareThread::WithOpenForm(const std::function<void(TFolderShareController&)>& work) {
  Synchronize([&] {
    if (Owner->Form != nullptr) work(*Owner);
  });
}

TGetPropertiesThread::TGetPropertiesThread(std::shared_ptr<TFolderShareController> AOwner,
                                           TOwnedRef<TMyItem> AItem)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::GetProperties,
                         "TGetPropertiesThread.Execute"),
      item(std::move(AItem)) {}

// Ends with `properties` filled, or with `errorText` set after an ordinary failure. A null item or
// a TEmptyException leaves both empty, so the end handler has to allow for neither being there.
void TGetPropertiesThread::Work() {
  try {
    if (!item) return;
    if (item->downloadLink.empty()) UpdateInfo(*item);
    properties = LoadProperties(*item);
  } catch (const TEmptyException&) {
    throw;
  } catch (const std::exception& E) {
    errorText = E.what();
    LogCurrentException("TGetPropertiesThread.Execute");
  }
}

TGetIconThread::TGetIconThread(std::shared_ptr<TFolderShareController> AOwner,
                               TOwnedRef<TMyItem> AItem)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::GetIcon, "TGetIconThread.Execute"),
      item_(std::move(AItem)) {}

void TGetIconThread::Work() {
  if (!item_) return;
  FolderProperties = LoadProperties(*item_);
  // The window only borrows the pointer for the call; the thread keeps owning the properties.
  WithOpenForm([this](TFolderShareController& c) { c.Form->SetImageIcon(FolderProperties.get()); });
}

TCheckSubdomainThread::TCheckSubdomainThread(std::shared_ptr<TFolderShareController> AOwner)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::CheckSubdomain,
                         "TCheckSubdomainThread.Execute") {}

void TCheckSubdomainThread::Work() {
  reply = Web()->checkSubdomain(dirID, subdomainName);
}

TGetLinksThread::TGetLinksThread(std::shared_ptr<TFolderShareController> AOwner,
                                 TOwnedRef<TMyItem> AFolder)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::GetLinks, "TGetLinksThread.Execute"),
      folder_(std::move(AFolder)) {}

// Adds to the four lists together, once per file, so that one index means the same file in all of
// them: a subfolder followed by two files gives two entries in each. If asking for the third
// file's direct link fails, the two earlier entries stay and `resultText` holds the message.
void TGetLinksThread::Work() {
  try {
    const auto* folder = dynamic_cast<const TSyncTask*>(folder_.get());
    if (folder == nullptr) return;
    const auto items = GetSubTasks(*folder, false);
    // A null list means the folder's items could not be had, unlike an empty list, which ends
    // normally with no entries.
    if (!items) throw TMyException(TranslatedText("Errors", "unableToGetFileLinks"));
    const IMyWeb web = Web();
    for (int i = 0; i < items->Count(); ++i) {
      TSyncTask* item = items->GetItems(i);
      if (!item->isFile) continue;
      const std::string link = web->getDirectLink(item->downloadLink);
      // Set before the item is asked for its codes below. An empty reply leaves the item's present
      // direct link as it is.
      if (!link.empty()) item->SetDirectLink(link);
      PlainLinks.push_back(item->downloadLink);
      HTMLTags.push_back(item->GetHTMLCode());
      IMGCode.push_back(item->GetForumCode());
      IMGCode2.push_back(item->GetForumCode2());
    }
  } catch (const TEmptyException&) {
    throw;
  } catch (const std::exception& E) {
    resultText = E.what();
    LogCurrentException("TGetLinksThread.GetLinks");
  }
}

TGetDirDescriptionThread::TGetDirDescriptionThread(std::shared_ptr<TFolderShareController> AOwner)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::GetDirDescription,
                         "TGetDirDescriptionThread.Execute") {}

void TGetDirDescriptionThread::Work() {
  // Without a positive folder number the service is not asked and `Description` stays empty.
  if (dirID <= 0) return;
  Description = Web()->getDirDescription(dirID);
}

TSetDirDescriptionThread::TSetDirDescriptionThread(std::shared_ptr<TFolderShareController> AOwner)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::SetDirDescription,
                         "TSetDirDescriptionThread.Execute") {}

void TSetDirDescriptionThread::Work() {
  if (dirID <= 0) return;
  response = Web()->setDirDescription(dirID, Description, setAsDefault, applyToAll);
}

TSetFolderPropertiesThread::TSetFolderPropertiesThread(
    std::shared_ptr<TFolderShareController> AOwner, const TFolderProperties& AProperties)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::SetProperties,
                         "TSetFolderPropertiesThread.Execute"),
      properties_(AProperties) {}

// Saves the copy of the properties made at construction, so later changes to the caller's object
// do not reach this save. A refused save gets the general translated text, an exception its own
// message.
void TSetFolderPropertiesThread::Work() {
  try {
    TMyItem* item = Owner->MyItem.get();
    if (item == nullptr) return;
    auto* task = dynamic_cast<TSyncTask*>(item);
    // Both branches report success the same way; the cast decides which overload stores the
    // properties, as in LoadProperties.
    const bool saved =
        task ? SetFolderProperties(*task, properties_) : SetFolderProperties(*item, properties_);
    if (!saved) errorText = TranslatedText("Captions", "savePropertiesErr");
  } catch (const TEmptyException&) {
    throw;
  } catch (const std::exception& E) {
    errorText = E.what();
    LogCurrentException("TSetFolderPropertiesThread.Execute");
  }
}

TGetActiveInvitesThread::TGetActiveInvitesThread(std::shared_ptr<TFolderShareController> AOwner)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::GetActiveInvites,
                         "TGetActiveInvitesThread.Execute") {}

void TGetActiveInvitesThread::Work() {
  try {
    // Failures, TEmptyException included, are caught within Work, so that the closing step after
    // the handler is still reached.
    EMailList = Web()->findInvitedMembersForDirectory(ID);
    // Ownership of the list moves to the window, which leaves `EMailList` null afterwards. If the
    // window is gone, the list stays here and is freed with the thread.
    WithOpenForm(
        [this](TFolderShareController& c) { c.Form->DoFillInvites(std::move(EMailList)); });
  } catch (...) {
    LogCurrentException("TGetActiveInvitesThread.FindInvites");
  }
  // Takes one off the window's processing count after success and failure alike; skipping it on a
  // failure would leave the window busy.
  WithOpenForm([](TFolderShareController& c) { c.Form->Processing(false); });
}

TUninviteThread::TUninviteThread(std::shared_ptr<TFolderShareController> AOwner)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::Uninvite, "TUninviteThread.Execute") {}

void TUninviteThread::Work() {
  try {
    Web()->unInviteDirectory(emails, ID);
  } catch (...) {
    LogCurrentException("TUninviteThread.Execute");
  }
  // Stands after the handler so that a failed withdrawal also leads to a new look at the members.
  // Nothing is asked for once the window is closed.
  WithOpenForm([](TFolderShareController& c) { c.FindActiveInvitesForDirectory(); });
}

TSharingDirThread::TSharingDirThread(std::shared_ptr<TFolderShareController> AOwner,
                                     RStartSharingForDir AInfo)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::SharingDir, "TSharingDirThread.Execute"),
      Info(std::move(AInfo)) {}

void TSharingDirThread::Work() {
  // Access is sent as a number, 1 for upload and edit and 0 for view only, the same coding as the
  // window's permission index.
  const std::string reply =
      Web()->startSharingForDirEx(Info.emails, Info.Text, Info.ID, Info.Access ? 1 : 0);
  // An empty reply is the success; other text is the reason for a refusal and goes to the log if
  // there is one. When the call throws, `shared` keeps its initial false.
  shared = reply.empty();
  if (shared) {
    NoticeShared();
  } else if (TLog* log = gLog.Get()) {
    log->AddText(reply, "TSharingDirThread.Execute");
  }
}

TSetInvitesPermissionsThread::TSetInvitesPermissionsThread(
    std::shared_ptr<TFolderShareController> AOwner, RInvitesProps AInfo)
    : TFolderShareThread(std::move(AOwner), &TThreadCount::SetInvitesPermissions,
                         "TSetInvitesPermissionsThread.Execute"),
      Info(std::move(AInfo)) {}

void TSetInvitesPermissionsThread::Work() {
  const bool saved = Web()->setInvitesPermissions(Info.ID, Info.List.get());
  // The call gets a plain pointer, so the list has to live until it returns; it is then freed here
  // without waiting for the thread object to end.
  Info.List.reset();
  if (saved) NoticeShared();
}

}  // namespace vexil
