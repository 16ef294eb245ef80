#pragma once

#include <string>
#include <utility>

#include "foundation/Exceptions.h"

#include "model/SiteHistoryTask.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"

namespace vexil {

class TMyWeb;

// A handler's failure, logged where it happened: silent like every
// TEmptyException, with the failure's text for the user.
class TSiteEventFailure : public TEmptyException {
 public:
  explicit TSiteEventFailure(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The handlers of server-history events: one event applied to its item
// through the sync actions, chosen by the event's operation. Made by one
// check of one sync folder and used on its history thread only. A handler
// that fails with an exception logs under its own name and raises
// TSiteEventFailure, so that the check applies the event again later; an
// action that answers false for an item that is not stopped fails it with
// its text too, or silently (TEmptyException) where it has none.
class TSiteHistoryHandlers {
 public:
  // `checked` is the folder whose history is applied; `web` the history
  // calls' web object (nil: the pool's); `isUpdate` becomes true when new
  // or changed content was handed on.
  TSiteHistoryHandlers(TSyncFolder& checked, TMyWeb* web, bool& isUpdate)
      : checked_(checked), web_(web), isUpdate_(isUpdate) {}

  // Applies `e` to `task` (nil: no item of this computer is known for it)
  // in the folder that receives it. `previous` is the event walked before
  // (nil for the first). A handler that turns the event into another
  // operation (row and object changed) has it applied again in its new form.
  void Dispatch(TSyncFolder& receiving, TSyncTask* task, TSiteHistoryTask& e,
                const TSiteHistoryTask* previous);

 private:
  using Op = TSiteHistoryTaskOperation;

  // Whether a stopped item lets the event through (separating first where
  // the event changes the item's place).
  static bool PassesStop(TSyncTask& task, Op op);
  // False when the event was turned into another operation.
  bool Run(TSyncFolder& receiving, TSyncTask* task, TSiteHistoryTask& e,
           const TSiteHistoryTask* previous);

  bool OnDelete(TSyncTask* task, const TSiteHistoryTask& e);
  bool OnRename(TSyncTask* task, const TSiteHistoryTask& e);
  bool OnUpdate(TSyncTask* task, const TSiteHistoryTask& e);
  bool OnNew(TSyncFolder& receiving, TSyncTask* task, const TSiteHistoryTask& e);
  bool OnMoveIn(TSyncFolder& receiving, TSyncTask* task, const TSiteHistoryTask& e);
  bool OnMoveOut(TSyncTask* task, const TSiteHistoryTask& e, const TSiteHistoryTask* previous);
  bool OnCopy(TSyncFolder& receiving, TSyncTask* task, const TSiteHistoryTask& e);
  bool CopyFolderContent(TSyncFolder& receiving, const TSyncTask& source, const TSyncTask& copy,
                         const std::string& computerName);
  bool OnInvite(TSyncTask* task, const TSiteHistoryTask& e);
  bool OnUnInvite(TSyncTask* task, const TSiteHistoryTask& e);
  bool OnPermissionUpdate(TSyncFolder& receiving, TSyncTask* task, TSiteHistoryTask& e);
  bool OnChangeFileProperties(TSyncTask* task, TSiteHistoryTask& e);
  bool OnInvitePermissionUpdate(TSyncTask* task, const TSiteHistoryTask& e);
  bool OnReanalyseAccount();
  bool OnRepeatUpload(TSyncFolder& receiving, TSyncTask* task);

  // The server's item of the event (of the event's kind unless told);
  // nil when the server does not know it; TSyncException when the
  // look-up failed.
  TOwnedRef<TMyItem> ItemInfo(const TSiteHistoryTask& e);
  TOwnedRef<TMyItem> ItemInfo(const TSiteHistoryTask& e, bool isFile);
  // A new item of the server's description below `parentId`.
  static TOwnedRef<TSyncTask> NewItem(const TMyItem& server, std::int64_t parentId,
                                      const TSyncFolder& receiving);
  // Adds a server item the folder does not know yet; false when it failed.
  static bool AddSiteItem(TSyncFolder& receiving, TSyncTask& item, bool withSubItems,
                          const std::string& computerName, const char* tag);

  TSyncFolder& checked_;
  TMyWeb* web_;
  bool& isUpdate_;
};

}  // namespace vexil
