// The stored history events of a check before they are applied: superseded
// ones removed, the items they name fetched in batches.
#include "sync/SiteHistoryEvents.h"

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/UserOptions.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

using enum TSiteHistoryTaskOperation;
using TEvents = std::unique_ptr<TMyOwnedList<TSiteHistoryTask>>;

constexpr std::size_t kBatch = 100;
constexpr std::size_t kListStep = 1000;

std::string Fields(const TSiteHistoryTask& e) {
  return "ID=" + std::to_string(e.fileID) + "; IsFile=" + (e.IsFile ? "True" : "False") +
         "; Op=" + std::to_string(static_cast<int>(e.Operation)) + "; Comp=" + e.computerName;
}

void LogRemoved(int rule, const TSiteHistoryTask& e, const TSiteHistoryTask* deletion = nullptr) {
  std::string text = "Remove events " + std::to_string(rule) + ": Task = [" + Fields(e) + "]";
  if (deletion != nullptr) text += "]; History = [" + Fields(*deletion) + "]";
  Log().AddDbgText(text, "TSyncFolder.RemoveMultiplyEvents");
}

// The coalescing of one event against the stored events of its item; an
// item is its id and kind, since files and folders number their ids apart.
class TEventMerge {
 public:
  TEventMerge(TSQLiteDB& db, const TSiteHistoryTask& e) : db_(db), e_(e) {}

  void Run() {
    if (const TEvents deletions = Of({shtoDelete})) {
      MergeWithDeletion(*deletions);
      return;
    }
    KeepLast(shtoRename, 3);
    KeepLast(shtoUpdate, 4);
    KeepLast(shtoPermissionUpdate, 5);
    if (e_.Operation == shtoUnInvite) DropBefore(LastWithdrawal(), 6);
    if (e_.Operation == shtoInvite) {
      KeepLast(shtoInvite, 7);
      DropUpToWithdrawal(8);
    }
    db_.SetSHTCheckedById(e_.fileID, e_.IsFile, 0);
  }

 private:
  TEvents Of(const TSiteHistoryTaskOperationSet& ops) {
    return db_.GetSHTById(e_.fileID, e_.IsFile, ops, 0, 0);
  }
  static std::int64_t LastId(const TMyOwnedList<TSiteHistoryTask>& events) {
    std::int64_t last = 0;
    for (const TSiteHistoryTask* e : events.List()) last = std::max(last, e->ID);
    return last;
  }
  void Delete(std::int64_t below, const TSiteHistoryTaskOperationSet& ops) {
    db_.DeleteSHTDiapOfID(e_.fileID, e_.IsFile, 0, below, ops, false);
  }

  void MergeWithDeletion(const TMyOwnedList<TSiteHistoryTask>& deletions) {
    if (e_.Operation == shtoNew) {
      // Made and deleted by one computer: nothing of it up to the deletion
      // is left to apply; what came after it (a restore from the recycle
      // bin) stays. Otherwise the item's events stay unchecked for a later
      // one to judge.
      for (const TSiteHistoryTask* deletion : deletions.List()) {
        if (deletion->computerName != e_.computerName) continue;
        Delete(deletion->ID + 1, {});
        LogRemoved(1, e_, deletion);
        return;
      }
      return;
    }
    Delete(LastId(deletions), {});
    db_.SetSHTCheckedById(e_.fileID, e_.IsFile, 0);
    LogRemoved(2, e_);
  }

  void KeepLast(TSiteHistoryTaskOperation op, int rule) {
    const TEvents events = Of({op});
    if (!events || events->Count() < 2) return;
    Delete(LastId(*events), {op});
    LogRemoved(rule, e_);
  }

  // The id of the item's last withdrawal of an invitation; 0 without one.
  std::int64_t LastWithdrawal() {
    const TEvents withdrawals = Of({shtoUnInvite});
    return withdrawals ? LastId(*withdrawals) : 0;
  }
  // Invitations and withdrawals below `id` no longer count.
  void DropBefore(std::int64_t id, int rule) {
    if (id == 0) return;
    Delete(id, {shtoInvite, shtoUnInvite});
    LogRemoved(rule, e_);
  }
  // An invitation after the last withdrawal makes it and all before it
  // pointless; an invitation before it does not undo it, so then the last
  // withdrawal stays.
  void DropUpToWithdrawal(int rule) {
    const std::int64_t withdrawal = LastWithdrawal();
    const TEvents invitations = Of({shtoInvite});
    const bool invitedAfter = invitations && LastId(*invitations) > withdrawal;
    DropBefore(withdrawal == 0 ? 0 : withdrawal + (invitedAfter ? 1 : 0), rule);
  }

  TSQLiteDB& db_;
  const TSiteHistoryTask& e_;
};

// Ends the transaction however the merge ends.
class TSiteTaskTransaction {
 public:
  explicit TSiteTaskTransaction(TSQLiteDB& db) : db_(db) {
    db_.BeginTransaction(kName, TTableList::tlSiteTask, TSQLBeginTransactionType::btImmediate);
  }
  ~TSiteTaskTransaction() {
    try {
      db_.EndTransaction(kName, TTableList::tlSiteTask);
    } catch (...) {
      LogCurrentException(kName);
    }
  }
  TSiteTaskTransaction(const TSiteTaskTransaction&) = delete;
  TSiteTaskTransaction& operator=(const TSiteTaskTransaction&) = delete;

 private:
  static constexpr const char* kName = "TSyncFolder.RemoveMultiplyEvents";
  TSQLiteDB& db_;
};

// One kind's ids in steps of kBatch: the span of step `step`, empty past the end.
std::span<const std::int64_t> Step(const std::vector<std::int64_t>& ids, std::size_t step) {
  const std::size_t from = std::min(ids.size(), step * kBatch);
  return {ids.data() + from, std::min(kBatch, ids.size() - from)};
}

}  // namespace

THistoryWeb::THistoryWeb() {
  if (const auto sync = gSync.Get()) reserved_ = sync->HistoryMyWeb;
  if (!reserved_) pooled_ = AcquireMyWeb();
}

void RemoveMultiplyEvents() {
  try {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    // The marks a pass that was cut short left would hide their events.
    db->SetSHTNONCheckedAll();
    for (auto e = db->GetSHTFirst("", {}); e; e = db->GetSHTNextOfID(e->ID, "", {})) {
      CheckExit(true);
      // One item's merge at a time: a transaction over thousands of events
      // would hold every transfer's status change back until the last.
      const TSiteTaskTransaction transaction(*db);
      TEventMerge(*db, *e).Run();
    }
    db->SetSHTNONCheckedAll();
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCurrentException("TSyncFolder.RemoveMultiplyEvents");
  }
}

void GetItemInfoMultiBase() {
  try {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    const std::string own = UserOptions().ComputerNameExt();
    std::vector<std::int64_t> files, dirs;
    files.reserve(kListStep);
    dirs.reserve(kListStep);
    std::set<std::int64_t> seenFiles, seenDirs;
    for (auto e = db->GetSHTFirst(own, {shtoDelete}); e;
         e = db->GetSHTNextOfID(e->ID, own, {shtoDelete})) {
      CheckExit(true);
      auto& seen = e->IsFile ? seenFiles : seenDirs;
      if (!seen.insert(e->fileID).second) continue;
      auto& ids = e->IsFile ? files : dirs;
      if (ids.size() == ids.capacity()) ids.reserve(ids.size() + kListStep);
      ids.push_back(e->fileID);
    }
    if (files.empty() && dirs.empty()) return;
    const THistoryWeb web;
    const std::size_t steps = (std::max(files.size(), dirs.size()) + kBatch - 1) / kBatch;
    for (std::size_t step = 0; step < steps; ++step) {
      web->GetItemInfos(Step(files, step), Step(dirs, step));
    }
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCurrentException("TSyncFolder.GetItemInfoMultiBase");
  }
}

TOwnedRef<TMyItem> GetItemInfoCached(bool isFile, bool& isError, TMyWeb* web, std::int64_t id) {
  isError = false;
  std::shared_ptr<TSQLiteDB> db;
  try {
    db = GlobalDB();
  } catch (const TDBException&) {
  }
  if (db) {
    bool missing = true;
    if (TOwnedRef<TMyItem> item = db->GetHIInfo(id, isFile, missing)) return item;
  }
  if (web != nullptr) return web->getItemInfo(id, isFile, isError);
  return AcquireMyWeb()->getItemInfo(id, isFile, isError);
}

}  // namespace vexil
