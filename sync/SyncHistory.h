#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "foundation/MyList.h"
#include "model/SyncHistoryRow.h"

namespace vexil {

// The latest entry of each file, newest last, with two indexes kept in step
// with the list: by positive server id and by local folder and name (exact
// text: local paths tell case apart). The folder and name index holds views
// of the entry's own texts, which do not change while it is listed. Its
// operations take the list's lock for writing, so any thread may call them;
// the list does not free what it removes (its owner does).
class TSyncHistoryList : public TMyList<TSyncHistoryTask> {
 public:
  TSyncHistoryList();

  // Appends the entry; it replaces whatever the indexes held under its id
  // (a positive one) and under its folder and name.
  int Add(TSyncHistoryTask* Item) override;
  // Removes the entry at Index and the index entries that lead to it.
  void Delete(int Index) override;
  void Clear() override;
  // Frees the entries and empties the list and the indexes.
  void ClearItems() override;
  // The entry of that id, else the one of that folder and name, else nil;
  // the list keeps it.
  TSyncHistoryTask* FindTask(const std::string& Directory, const std::string& Name,
                             std::int64_t Id);
  // Where the entry stands in the list, -1 when it is not there.
  int IndexOfTask(const TSyncHistoryTask* Item);

 private:
  struct TNameKey {
    std::string_view directory;
    std::string_view name;
    bool operator==(const TNameKey&) const = default;
  };
  static TNameKey NameKey(const TSyncHistoryTask& Item) { return {Item.directory, Item.name}; }
  // The folder and name index holds the entries themselves, hashed and
  // compared by their texts, and is looked up by a key of views: a node is
  // the entry's pointer alone, where a key of its own would double it for
  // each of the tens of thousands of files of a sync up.
  struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(const TNameKey& key) const noexcept;
    std::size_t operator()(const TSyncHistoryTask* item) const noexcept {
      return (*this)(NameKey(*item));
    }
  };
  struct TNameEqual {
    using is_transparent = void;
    static TNameKey Key(const TNameKey& key) { return key; }
    static TNameKey Key(const TSyncHistoryTask* item) { return NameKey(*item); }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const noexcept {
      return Key(a) == Key(b);
    }
  };
  void Unindex(const TSyncHistoryTask* Item);

  std::unordered_map<std::int64_t, TSyncHistoryTask*> FOrderByID;
  std::unordered_set<TSyncHistoryTask*, TNameHash, TNameEqual> FOrderByName;
};

// The sync history of the signed-in account: the entries of this run, the
// latest entry of each file for the tray window, and the history table of
// sync.db. Owned by the sync controller; any thread. No operation raises:
// each logs its failure under "TSyncHistory.<operation>" and answers its
// neutral value (false, 0 or nil).
class TSyncHistory {
 public:
  TSyncHistory();
  ~TSyncHistory();
  TSyncHistory(const TSyncHistory&) = delete;
  TSyncHistory& operator=(const TSyncHistory&) = delete;

  // Takes over the caller's reference of Task: it joins this run's entries,
  // and a file's entry becomes its latest one (a deletion just drops the
  // latest one); the tray window hears when that list changed. Writers save
  // the entry first.
  void AddTask(TSyncHistoryTask* Task);
  static TSyncHistoryTask* FindTask(TSyncHistoryList& TaskList, const std::string& Directory,
                                    const std::string& Name, std::int64_t Id);
  // Rows Start .. Stop - 1 of the history table ordered by OrderByColumn
  // (every row when Start >= Stop); the caller owns the list.
  std::unique_ptr<TMyOwnedList<TSyncHistoryTask>> Load(int Start, int Stop,
                                                       const std::string& OrderByColumn,
                                                       bool IsDescSort);
  // Fills LastUpdates from the 50 newest rows after sign-in.
  void LoadLastUpdates();
  int Count();
  // Forgets the latest entries and empties the history table; this run's
  // entries stay.
  void Clear();
  // Writes this run's entries to the history table in one transaction.
  bool Save();
  // Reads the history file of older versions (Path/FileName) into this
  // run's entries; true also when there is none.
  bool LoadXML();

  std::string Path;
  std::string FileName;
  TMyOwnedList<TSyncHistoryTask> Tasks;
  TSyncHistoryList LastUpdates;  // owns its entries: copies of the ones in Tasks
};

// The sync controller's history, made on its first use; TExitException once
// the controller is gone.
std::shared_ptr<TSyncHistory> SyncHistory();

// What every writer of the history does with a new entry: saves it and
// hands it to the controller's history (an entry that failed to save is
// still listed). Takes over the caller's reference; never raises.
void RecordSyncHistory(TOwnedRef<TSyncHistoryTask> Task);

}  // namespace vexil
