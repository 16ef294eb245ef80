/*
 * Runs the slow item operations on their own threads: fetching links, renaming on the server and
 * loading previews. Each Execute asks the server through ItemServer() or the item functions,
 * writes the results into the item or the thread's fields, and logs failures instead of letting
 * them leave the thread. Interface work in the rename thread, such as the progress status, goes
 * through Synchronize. A preview is retried with pauses, and abandoned once the user has left the
 * folder it was for.
 */
#include "serverapi/MyItemThreads.h"

#include "database/SyncListLookups.h"
#include "foundation/Desktop.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "model/SyncController.h"
#include "serverapi/Account.h"
#include "serverapi/AccountThreads.h"
#include "serverapi/IdHTTPEx.h"
#include "serverapi/ItemServer.h"
#include "serverapi/MyItemServer.h"

namespace vexil {
namespace {

constexpr int kPreviewAttempts = 5;
// Five attempts have at most four pauses between them, 40 seconds in all, because the fifth
// failure throws before sleeping.
constexpr int kPreviewRetryPauseMs = 10000;
// A preview is a small picture; more than this is no preview.
constexpr std::size_t kMaxPreviewBytes = 16u << 20;

// The error box of the item threads.
void ErrorBox(const std::string& captionKey, const std::string& textKey) {
  TMyProc::MessageBox(TranslatedText("Errors", textKey), TranslatedText("Captions", captionKey),
                      TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

void ApplyUserProxy(THttpClient& http) {
  const TUserOptions* options = gUserOptions.Get();
  // Without options, or with the proxy switched off, the client keeps its own settings.
  if (options == nullptr || !options->Proxy.UseProxy) return;
  const TProxyOptions& proxy = options->Proxy;
  http.proxy.use = true;
  http.proxy.server = proxy.Server;
  http.proxy.port = proxy.Port;
  http.proxy.authenticate = proxy.Authenticate;
  if (proxy.Authenticate) {
    http.proxy.user = proxy.User;
    http.proxy.password = proxy.Password;
  }
}

}  // namespace

namespace {

// The links of a synced item are saved with its row; other items keep them.
void StoreDownloadLink(TMyItem& item, TSyncTask* synced, const std::string& link) {
  if (synced != nullptr) {
    synced->SetDownloadLink(link);
  } else {
    item.SetDownloadLink(link);
  }
}

void StoreDirectLink(TMyItem& item, TSyncTask* synced, const std::string& link) {
  if (synced != nullptr) {
    synced->SetDirectLink(link);
  } else {
    item.SetDirectLink(link);
  }
}

}  // namespace

TOwnedRef<TMyItem> TGetItemDirectLinkThread::LookUp() const {
  // Each branch moves its single reference into the result, which the caller then owns. A process
  // type other than these two finds nothing, and the thread ends without links.
  if (processType == TProcessType::ptSync)
    return TOwnedRef<TMyItem>(GetSTask(Sync().List, id, true).release());
  if (processType == TProcessType::ptNone)
    return TOwnedRef<TMyItem>(Account().List.GetMyItemById(id, true));
  return nullptr;
}

void TGetItemDirectLinkThread::Execute() {
  // Declared outside the try block so that a looked-up item lives as long as the plain pointer to
  // it below.
  TOwnedRef<TMyItem> lookedUp;
  try {
    if (myItem == nullptr && id == 0) return;
    TMyItem* item = myItem;
    if (item == nullptr) {
      lookedUp = LookUp();
      item = lookedUp.get();
      if (item == nullptr) return;
    }
    // Null for an item that is not a synced row, which sends the links to the item's own setters.
    TSyncTask* synced =
        processType == TProcessType::ptSync ? dynamic_cast<TSyncTask*>(item) : nullptr;
    if (item->downloadLink.empty()) StoreDownloadLink(*item, synced, GetDownloadLink(*item));
    if (item->downloadLink.empty()) {
      // Without a page address there is nothing to ask a direct link for; the item's name goes
      // into the log.
      throw TMyException(TranslatedText("Errors", "emptyDownloadLink") + ": " + item->name);
    }
    directLink = GetDirectLink(*item);
    StoreDirectLink(*item, synced, directLink);
  } catch (...) {
    LogCaught("TGetItemDirectLinkThread.Execute");
  }
}

void TRenameItemThread::ShowError(const char* fileText, const char* folderText) const {
  if (MyItem->isFile) {
    ErrorBox("renameFileErr", fileText);
  } else {
    ErrorBox("renameFolderErr", folderText);
  }
}

void TRenameItemThread::Execute() {
  try {
    Synchronize([&] {
      PostProcessingStatus(MyItem->isFile ? TProcessingFormStatus::pfsRenameFile
                                          : TProcessingFormStatus::pfsRenameFolder);
    });
    // A clash within the folder is caught before the server is asked. The empty exception skips
    // the rename without a log entry, as the user has already seen the box.
    if (MyDir != nullptr && MyDir->MyItemNameExists(newName, MyItem->isFile) != 0) {
      ShowError("renameFileExists", "renameFolderExists");
      throw TEmptyException();
    }
    const std::string stored = ItemServer()->renameEx(MyItem->id, MyItem->isFile, newName);
    if (stored.empty()) {
      ShowError("renameFileOnSite", "renameFolderOnSite");
    } else {
      // The name the server answered is taken, not the requested one, since the two may differ.
      MyItem->name = stored;
      MyItem->NeedUpdate = true;
      if (MyItem->isFile) MyItem->fileType = nullptr;
    }
  } catch (const TEmptyException&) {
  } catch (const std::exception& e) {
    if (*e.what() != '\0') LogCaught("TRenameItemThread.Execute");
  }
  // Runs after success and failure alike, so the progress status is always withdrawn. The pointer
  // is cleared before the item is freed, so the thread keeps no dangling one.
  Synchronize([&] {
    if (FreeItem && MyItem != nullptr) std::exchange(MyItem, nullptr)->Free();
    PostProcessingStatus(TProcessingFormStatus::pfsNone);
  });
}

TGetMyItemPreviewThread::TGetMyItemPreviewThread(TMyItem* AMyItem, WindowHandle ASourceHandle)
    : MyItem(AMyItem), sourceHandle(ASourceHandle) {
  Desktop().previewThreadCount.fetch_add(1);
}

TGetMyItemPreviewThread::~TGetMyItemPreviewThread() {
  // Execute must have ended before the members it uses are destroyed. The count raised in the
  // constructor is lowered only after that, and only if the desktop object still exists.
  TerminateAndWait();
  if (TDesktop* desktop = gDesktop.Get()) desktop->previewThreadCount.fetch_sub(1);
}

void TGetMyItemPreviewThread::Execute() {
  try {
    myStream = MyItem->GetCachedPreview(previewImgType);
    if (MyItem->previewLink.empty() && MyItem->HasRealId()) {
      MyItem->SetPreviewLink(ItemServer()->getPreviewLink(MyItem->id));
    }
    myStream = GetPreview(MyItem->previewLink);
    // GetPreview has set previewImgType from the reply by now, so the picture is cached with its
    // matching type.
    if (myStream) MyItem->CachePreview(*myStream, previewImgType);
  } catch (...) {
    LogCaught("TGetMyItemPreviewThread.Execute");
  }
}

bool TGetMyItemPreviewThread::UserStillThere() const {
  // Only previews for the main window can become outdated by a change of folder; other windows
  // count as still waiting.
  if (sourceHandle != InterfaceController()->MainHandle()) return true;
  return Account().currentDirId == MyItem->parentId;
}

TImgType TGetMyItemPreviewThread::ImgTypeOf(const std::string& contentType, TImgType current) {
  constexpr std::pair<const char*, TImgType> kKinds[] = {{"jpeg", TImgType::itJpeg},
                                                         {"bmp", TImgType::itBmp},
                                                         {"gif", TImgType::itGif},
                                                         {"png", TImgType::itPng}};
  // "image/png" gives itPng, while a type with none of the four words keeps the current value.
  for (const auto& [word, kind] : kKinds) {
    if (contentType.find(word) != std::string::npos) return kind;
  }
  return current;
}

std::unique_ptr<std::string> TGetMyItemPreviewThread::GetPreview(const std::string& address) {
  if (address.empty()) return nullptr;
  auto server = ItemServer();
  for (int attempt = 1;; ++attempt) {
    // Checked before each attempt and again after a failure, so a user who has moved on causes no
    // further request or log entry.
    if (!UserStillThere()) return nullptr;
    server->CheckAllConnectionFlags(attempt, address);
    try {
      TIdHTTPEx http;
      http.followRedirects = true;
      http.maxBodyBytes = kMaxPreviewBytes;
      ApplyUserProxy(http);
      const THttpResponse reply = http.Get(address);
      previewImgType = ImgTypeOf(reply.Header("Content-Type"), previewImgType);
      return std::make_unique<std::string>(reply.body);
    } catch (const TMyException&) {
      // The program's own exceptions end the loading at once; this handler has to stand before the
      // general one, which would retry them.
      throw;
    } catch (std::exception& e) {
      if (!UserStillThere()) return nullptr;
      LogCaught("TGetMyItemPreviewThread.GetPreview", "attempt=" + std::to_string(attempt));
      // A class of 0 ends the loading without a preview and without an exception; others are
      // retried until the attempts run out.
      if (server->ClassifyApiException(e) == 0) return nullptr;
      if (attempt >= kPreviewAttempts) throw TMyException("Unable to get preview");
      TMyProc::MySleep(kPreviewRetryPauseMs);
    }
  }
}

}  // namespace vexil
