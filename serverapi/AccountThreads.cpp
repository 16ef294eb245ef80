/*
 * Runs three jobs of the account on worker threads: creating a folder, re-reading one, and pasting
 * the items of a buffer. Each body asks the item server first and changes the local tree only once
 * the answer is good, so a refused request leaves the tree as it was. Exceptions do not leave a
 * body: they go to the log, and the create and paste workers also put their text in resultText.
 * Progress reaches a window as posted status messages.
 */
#include "serverapi/AccountThreads.h"

#include <memory>

#include "foundation/AccountTree.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/TextTable.h"
#include "serverapi/Account.h"
#include "serverapi/MyItemServer.h"

namespace vexil {
namespace {

// Logs what ended a worker's body unless it carries no message.
void LogFailure(const char* context) {
  // The bare throw raises the exception in flight again to sort it by type. Call this only from a
  // catch block: with no current exception the throw ends the program.
  try {
    throw;
  } catch (const TEmptyException&) {
  } catch (const std::exception& e) {
    if (*e.what() != '\0') LogCaught(context);
  } catch (...) {
    LogCaught(context);
  }
}

// Gives the message of the exception being handled, so it too needs an enclosing catch block. A
// TEmptyException yields an empty text, which keeps a quiet stop from looking like an error.
std::string FailureText() {
  try {
    throw;
  } catch (const TEmptyException&) {
    return {};
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

}  // namespace

void PostProcessingStatus(TProcessingFormStatus step, WindowHandle window) {
  auto controller = InterfaceController();
  // pfsNone goes out with an LParam of 0 and marks the end; other steps carry 1. A window of 0
  // falls back to the main window.
  const bool end = step == TProcessingFormStatus::pfsNone;
  controller->PostMessage(window != 0 ? window : controller->MainHandle(), WM_PROCESSING_STATUS,
                          static_cast<WParam>(step), end ? 0 : 1);
}

void TCreateFolderThread::Execute() {
  try {
    if (parentMyDir == nullptr) throw TEmptyException();
    auto server = ItemServer();
    const std::int64_t newId = server->createNewFolder(parentMyDir->id, dirName);
    if (newId <= 0) {
      throw TAccountCreateFolderException(TranslatedText("Errors", "createFolderOnSite"));
    }
    id = newId;
    bool isError = false;
    MyItem = server->getItemInfo(id, false, isError);
    if (!MyItem || isError) throw TMyException(TranslatedText("Errors", "getFolderInfo"));
    AddToMyItems(*MyItem, true, true);
    // ShareNewFolder writes to MyItem, so it has to stay behind the null check above.
    if (shared) ShareNewFolder(*server);
  } catch (...) {
    resultText = FailureText();
    LogFailure("TCreateFolderThread.Execute");
  }
}

TUpdateDirThread::TUpdateDirThread(TMyDir* AMyDir, bool ASilent) : silent(ASilent), MyDir(AMyDir) {
  OnTerminate = [](TThread& thread) {
    auto& self = static_cast<TUpdateDirThread&>(thread);
    // Another folder may have become current while the worker ran; its page must stay untouched.
    if (!self.silent && self.MyDir != nullptr && Account().currentDirId == self.MyDir->id) {
      self.MyDir->page = 1;
    }
  };
}

std::unique_ptr<TMyItemList> TUpdateDirThread::ReadListing(IItemServer& server) const {
  switch (MyDir->id) {
    case kRecycleBinFolderId:
      return server.getRecycleBinItems();
    case kFavouritesFolderId:
      return server.getFavorites();
    case kSharedWithMeFolderId:
      return server.getSharedWithMeItems();
    default: {
      int errorCode = -1;
      auto listing = server.getItems(MyDir->id, errorCode);
      // -1 stands for no error here. Another code drops the listing, so Execute sees one failure
      // case: a null pointer.
      if (errorCode != -1) listing.reset();
      return listing;
    }
  }
}

void TUpdateDirThread::Execute() {
  try {
    if (MyDir == nullptr) throw TEmptyException();
    if (!silent) PostProcessingStatus(TProcessingFormStatus::pfsGetFolderItems);
    auto listing = ReadListing(*ItemServer());
    if (listing) {
      // These two listings gather items from elsewhere, so they must not replace child nodes.
      const bool pseudo = MyDir->id == kRecycleBinFolderId || MyDir->id == kFavouritesFolderId;
      if (!pseudo) UpdateMyDirs(*MyDir, *listing);
      MyDir->isDownloaded = true;
      MyDir->sortBy = TSortBy::sbNone;
    } else if (!silent) {
      TMyProc::MessageBox(TranslatedText("Errors", "getFolderContent"),
                          TranslatedText("Captions", "updateFolderErr"), TMsgDlgType::mtError,
                          {TMsgDlgBtn::mbOK});
    }
  } catch (...) {
    LogFailure("TUpdateDirThread.Execute");
  }
  // Stands after the catch so that a failed read also ends the status shown by the window.
  if (!silent) PostProcessingStatus(TProcessingFormStatus::pfsNone);
}

// Sharing is optional: when the properties cannot be read or the server answers with a text, the
// folder stays created and merely unshared.
void TCreateFolderThread::ShareNewFolder(IItemServer& server) {
  auto properties = server.getFolderSharingProperties(id);
  if (!properties) return;
  properties->ShareMode = 1;
  if (server.setFolderSharingProperties(id, *properties).empty()) MyItem->shared = true;
}

void TUpdateDirThread::UpdateMyDirs(TMyDir& P, TMyItemList& L) {
  try {
    auto& dirs = Account().List.Dirs;
    // Pseudo folders hang below the root but are never in its listing.
    for (int i = dirs.Count() - 1; i >= 0; --i) {
      TMyDir* child = dirs.GetItems(i);
      if (child->parentId == P.id && !IsPseudoFolderId(child->id)) child->removed = true;
    }
    for (int i = 0; i < L.Count(); ++i) {
      if (!L.GetItems(i)->isFile) dirs.Add(new TMyDir(L.GetItems(i)));
    }
    // Runs backwards because a deletion moves later entries down: going forwards, deleting index 2
    // would skip the entry that was at 3.
    for (int i = dirs.Count() - 1; i >= 0; --i) {
      TMyDir* dir = dirs.GetItems(i);
      if (dir->removed) {
        dirs.Delete(i);
        delete dir;
      }
    }
  } catch (...) {
    LogCaught("TUpdateDirThread.UpdateMyDirs");
  }
}

void TPasteItemsThread::Execute() {
  try {
    PostProcessingStatus(Buffer->makeCopy ? TProcessingFormStatus::pfsCopyItems
                                          : TProcessingFormStatus::pfsMoveItems,
                         sourceHandle);
    TMyList<TMyItem> found;
    std::vector<std::int64_t> fileIds;
    std::vector<std::int64_t> dirIds;
    for (int i = Buffer->Items.Count() - 1; i >= 0; --i) {
      const TBufferItem* entry = Buffer->Items.GetItems(i);
      TMyItem* item = Account().List.GetMyItemById(entry->id, entry->isFile);
      // An entry whose item has left the local tree is skipped, not treated as an error.
      if (item == nullptr) continue;
      found.Add(item);
      (entry->isFile ? fileIds : dirIds).push_back(entry->id);
    }
    if (fileIds.empty() && dirIds.empty()) return;
    const std::string reply =
        ItemServer()->pasteFilesDirs(Buffer->ToDir->id, Buffer->makeCopy, fileIds, dirIds);
    if (!reply.empty()) throw TMyException(reply);
    // Copies exist only on the server so far, so the target is read again. Moved items are already
    // known and just change folders; the buffer is then emptied, while after a copy it stays
    // filled.
    if (Buffer->makeCopy) {
      Buffer->ToDir->Update(false, true);
    } else {
      Account().List.MoveItems(&found, Buffer->ToDir->id);
      Buffer->Clear();
    }
  } catch (...) {
    resultText = FailureText();
    LogFailure("TPasteItemsThread.Execute");
  }
}

}  // namespace vexil
