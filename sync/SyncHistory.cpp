/*
 * Keeps the history of synchronized items in the database and in two lists in memory: Tasks, and
 * LastUpdates with clones of the latest file entries for the tray window. RecordSyncHistory writes
 * an entry's row and then hands the entry to the shared history, which SyncHistory makes on first
 * use. AddTask puts it into Tasks and renews the file's place in LastUpdates, and LoadLastUpdates
 * sends stored rows down the same path. TSyncHistoryList keeps an index by id and one by folder
 * and name beside the list itself, so the three must change together under its write lock.
 */
#include "sync/SyncHistory.h"

#include <pugixml.hpp>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/XmlFile.h"
#include "model/SyncController.h"
#include "sync/LegacyXml.h"
#include "sync/SyncHistorySave.h"
#include "sync/TrayIcon.h"

namespace vexil {
namespace {

using namespace LegacyXml;

// Room each index reserves when a list is made, not a limit on its entries.
constexpr std::size_t kIndexCapacity = 8192;
// Counts rows read, not entries shown: if 10 of the 50 rows concern one file, at most 41 entries
// remain in LastUpdates.
constexpr int kLastUpdatesOnStart = 50;

// The write lock of a list for one scope.
template <class L>
class ListWriteLock {
 public:
  // AddTask holds this lock on LastUpdates while it calls FindTask, IndexOfTask, Delete and Add,
  // which each take it again, so Lock must let the same thread enter repeatedly.
  explicit ListWriteLock(L& list) : list_(list) { list_.Lock(); }
  ~ListWriteLock() { list_.UnLock(); }
  ListWriteLock(const ListWriteLock&) = delete;
  ListWriteLock& operator=(const ListWriteLock&) = delete;

 private:
  L& list_;
};

// The key may lead to a later entry by now; that one has to stay findable when the older entry
// goes.
template <class Map, class Key>
void EraseIfLeadsTo(Map& map, const Key& key, const TSyncHistoryTask* item) {
  const auto it = map.find(key);
  if (it != map.end() && it->second == item) map.erase(it);
}

// The tray window reloads its list of recent files, when there is one.
void RefreshTrayWindow() {
  const auto controller = gInterfaceController.Get();
  if (!controller) return;
  // Only an icon that exists: making one is the main thread's business.
  if (const auto tray = controller->Forms.Made<ICorvaneTrayIcon>(kTrayIconForm)) {
    tray->UpdateTrayWinLastFiles();
  }
}

// ---- The history file of older versions ----

// The entry of one record element; raises for a value that does not read.
TOwnedRef<TSyncHistoryTask> ReadRecord(const pugi::xml_node& record,
                                       const TFormatSettings& format) {
  TOwnedRef<TSyncHistoryTask> task(new TSyncHistoryTask());
  task->name = record.child_value("name");
  task->isFile = StrToBoolOrDefault(record.child_value("isFile"), false);
  task->url = record.child_value("url");
  task->directory = record.child_value("directory");
  task->Action = ReadOrdinal(record, "Action", TSyncHistoryTaskAction::shtaRestored);
  task->size = ReadNumber<std::int64_t>(record, "size");
  task->Elapsed = ReadNumber<int>(record, "Elapsed");
  task->TimeFinish = ReadDateTime(record, "TimeFinish", format);
  task->optionalStr = record.child_value("optionalStr");
  // Both are optional: a record without them keeps the values a new task starts with.
  if (HasText(record, "id")) task->id = ReadNumber<std::int32_t>(record, "id");
  if (HasText(record, "computerName")) task->computerName = record.child_value("computerName");
  return task;
}

}  // namespace

// ---- TSyncHistoryList ----

TSyncHistoryList::TSyncHistoryList() {
  // Entries are distinct objects; the duplicate check would make Add a scan.
  SetDuplicates(TDuplicates::dupAccept);
  FOrderByID.reserve(kIndexCapacity);
  FOrderByName.reserve(kIndexCapacity);
}

// Weighting one part keeps a swapped pair, such as "a" in "b" and "b" in "a", from getting the
// same hash as a plain sum would give.
std::size_t TSyncHistoryList::TNameHash::operator()(const TNameKey& key) const noexcept {
  const std::hash<std::string_view> hash;
  return hash(key.directory) * 31 + hash(key.name);
}

// Reads id, folder and name from the entry, so it must run while the entry is alive and those
// fields are as they were when it was added.
void TSyncHistoryList::Unindex(const TSyncHistoryTask* Item) {
  if (Item->id > 0) EraseIfLeadsTo(FOrderByID, Item->id, Item);
  const auto byName = FOrderByName.find(NameKey(*Item));
  if (byName != FOrderByName.end() && *byName == Item) FOrderByName.erase(byName);
}

int TSyncHistoryList::Add(TSyncHistoryTask* Item) {
  const ListWriteLock writing(*this);
  const int index = TMyList::Add(Item);
  if (Item->id > 0) FOrderByID[Item->id] = Item;
  // The entry itself is the key: one it replaces under the same folder and
  // name goes first.
  if (const auto byName = FOrderByName.find(NameKey(*Item)); byName != FOrderByName.end()) {
    FOrderByName.erase(byName);
  }
  // Inserting alone would keep the older entry, as a set ignores an equal key. The replaced one
  // stays in the list: with ids 7 and 9 for the same file, both are found by id, but the name
  // leads to 9.
  FOrderByName.insert(Item);
  return index;
}

void TSyncHistoryList::Delete(int Index) {
  const ListWriteLock writing(*this);
  // Must come before the removal, while the position still leads to the entry.
  Unindex(GetItems(Index));
  TMyList::Delete(Index);
}

void TSyncHistoryList::Clear() {
  const ListWriteLock writing(*this);
  FOrderByID.clear();
  FOrderByName.clear();
  TMyList::Clear();
}

void TSyncHistoryList::ClearItems() {
  const ListWriteLock writing(*this);
  // The indexes hold plain pointers to the entries, so they are emptied before the list gives the
  // entries up.
  FOrderByID.clear();
  FOrderByName.clear();
  TMyList::ClearItems();
}

// The id wins, so an entry is found even under another folder or name. Ids of 0 or less are not
// indexed and fall through to the name. The pointer is not owned, and the lock ends with the call:
// a caller that goes on using it must hold the list's lock itself, as AddTask does.
TSyncHistoryTask* TSyncHistoryList::FindTask(const std::string& Directory, const std::string& Name,
                                             std::int64_t Id) {
  const ListWriteLock writing(*this);
  if (const auto byId = FOrderByID.find(Id); byId != FOrderByID.end()) return byId->second;
  const auto byName = FOrderByName.find(TNameKey{Directory, Name});
  return byName == FOrderByName.end() ? nullptr : *byName;
}

// Compares addresses, so a clone with equal fields is not found.
int TSyncHistoryList::IndexOfTask(const TSyncHistoryTask* Item) {
  const ListWriteLock writing(*this);
  const auto& items = List();
  for (std::size_t i = items.size(); i-- > 0;) {  // the latest entries are the likely ones
    if (items[i] == Item) return static_cast<int>(i);
  }
  return -1;
}

// ---- TSyncHistory ----

TSyncHistory::TSyncHistory() {
  Tasks.SetDuplicates(TDuplicates::dupAccept);
}

TSyncHistory::~TSyncHistory() {
  LastUpdates.ClearItems();
}

// Failures are logged here and do not reach the caller. Uploading a file twice leaves one entry in
// LastUpdates: the second call removes and frees the first clone and appends its own at the end. A
// deletion removes the clone and adds none; folders go into Tasks only.
void TSyncHistory::AddTask(TSyncHistoryTask* Task) {
  if (Task == nullptr) return;
  bool changed = false;
  try {
    // Held for writing, not reading: two writers that both found the same
    // latest entry would both remove and free it.
    const ListWriteLock writing(LastUpdates);
    Tasks.Add(Task);
    if (Task->isFile) {
      TSyncHistoryTask* existing = FindTask(LastUpdates, Task->directory, Task->name, Task->id);
      const int index = existing != nullptr ? LastUpdates.IndexOfTask(existing) : -1;
      if (index >= 0) {
        // Delete takes the entry out without freeing it, and reads its fields for the indexes, so
        // Free has to come after.
        LastUpdates.Delete(index);
        existing->Free();
        changed = true;
      }
      if (Task->Action != TSyncHistoryTaskAction::shtaDeleted) {
        // A clone, because LastUpdates frees its entries on its own while Tasks keeps the
        // original.
        LastUpdates.Add(Task->Clone().release());
        changed = true;
      }
    }
  } catch (...) {
    LogCurrentException("TSyncHistory.AddTask");
  }
  // The write lock is released by now, so the tray's reload does not run under it.
  if (changed) {
    CatchAndLog("TSyncHistory.AddTask", 0, [] {
      RefreshTrayWindow();
      return 0;
    });
  }
}

TSyncHistoryTask* TSyncHistory::FindTask(TSyncHistoryList& TaskList, const std::string& Directory,
                                         const std::string& Name, std::int64_t Id) {
  return TaskList.FindTask(Directory, Name, Id);
}

std::unique_ptr<TMyOwnedList<TSyncHistoryTask>> TSyncHistory::Load(int Start, int Stop,
                                                                   const std::string& OrderByColumn,
                                                                   bool IsDescSort) {
  using TList = std::unique_ptr<TMyOwnedList<TSyncHistoryTask>>;
  return CatchAndLog("TSyncHistory.Load", TList{}, [&] {
    return GlobalDB()->GetItems<TSyncHistoryTask>(TTableList::tlSHistory, 0, Start, Stop,
                                                  OrderByColumn, IsDescSort);
  });
}

void TSyncHistory::LoadLastUpdates() {
  try {
    const auto page = Load(0, kLastUpdatesOnStart, "rowid", true);
    if (!page) return;
    // The page is newest first; the oldest goes in first, so the newest ends last.
    for (int i = page->Count() - 1; i >= 0; --i) {
      TSyncHistoryTask* task = page->GetItems(i);
      // Taken out of the page first, since the page owns its entries. Going from the end, a
      // removal shifts none of those still to come: rows 9, 8, 7 are added as 7, 8, 9.
      page->Delete(i);
      AddTask(task);
    }
  } catch (...) {
    LogCurrentException("TSyncHistory.LoadLastUpdates");
  }
}

int TSyncHistory::Count() {
  return CatchAndLog("TSyncHistory.Count", 0, [] {
    const int count = GlobalDB()->GetItemsCount(TTableList::tlSHistory, 0);
    return count < 0 ? 0 : count;  // the query failed (logged where it ran)
  });
}

void TSyncHistory::Clear() {
  try {
    LastUpdates.ClearItems();
    GlobalDB()->DeleteItems(TTableList::tlSHistory, 0, false);
  } catch (...) {
    LogCurrentException("TSyncHistory.Clear");
  }
}

bool TSyncHistory::Save() {
  try {
    const auto db = GlobalDB();
    db->BeginTransaction("TSyncHistory.Save", TTableList::tlSHistory,
                         TSQLBeginTransactionType::btImmediate);
    bool saved = true;
    try {
      const ListWriteLock writing(Tasks);
      // Save stands before the && so that a failed row does not keep the rest from being written.
      // The qualifier is needed because the member Save hides the free function.
      for (int i = 0; i < Tasks.Count(); ++i) saved = vexil::Save(*Tasks.GetItems(i)) && saved;
    } catch (...) {
      // Ends the transaction on the raising path too, so that it does not stay open.
      db->EndTransaction("TSyncHistory.Save", TTableList::tlSHistory);
      throw;
    }
    // EndTransaction comes first in the condition: it must run even when a row has failed.
    return db->EndTransaction("TSyncHistory.Save", TTableList::tlSHistory) && saved;
  } catch (...) {
    LogCurrentException("TSyncHistory.Save");
    return false;
  }
}

// A missing file counts as success. Entries are gathered aside and join Tasks after the whole file
// is read, so a failure adds none. They bypass AddTask, which leaves LastUpdates and the tray
// untouched.
bool TSyncHistory::LoadXML() {
  std::vector<TOwnedRef<TSyncHistoryTask>> read;
  try {
    const std::string file = Path + "/" + FileName;
    if (!std::filesystem::exists(file)) return true;
    const auto document = TXmlFile::Read(file);
    const TFormatSettings format = Desktop().FormatSettings;
    for (const pugi::xml_node record : document->document_element().child("Tasks").children()) {
      if (record.type() != pugi::node_element) continue;
      try {
        read.push_back(ReadRecord(record, format));
      } catch (const std::invalid_argument&) {
        // a record that does not convert is skipped
      }
    }
  } catch (...) {
    LogCurrentException("TSyncHistory.LoadXML");
    return false;
  }
  for (auto& task : read) Tasks.Add(task.release());
  return true;
}

// ---- The controller's history and its writers ----

std::shared_ptr<TSyncHistory> SyncHistory() {
  static std::mutex making;
  TSync& sync = Sync();
  // Covers both the look and the Set, so two first callers cannot each make a history and lose the
  // entries of one.
  const std::lock_guard lock(making);
  auto history = sync.History.Get();
  if (!history) {
    history = std::make_shared<TSyncHistory>();
    sync.History.Set(history);
  }
  return history;
}

void RecordSyncHistory(TOwnedRef<TSyncHistoryTask> Task) {
  if (!Task) return;
  try {
    // The result is not used: a row that could not be written still enters the history in memory,
    // while an exception skips that step.
    Save(*Task);
    // Ownership is given up only after AddTask returns. If SyncHistory raises, Task still owns the
    // entry and frees it.
    SyncHistory()->AddTask(Task.get());
    Task.release();  // the history holds it now
  } catch (...) {
    LogCurrentException("TSyncHistory.AddTask");
  }
}

}  // namespace vexil
