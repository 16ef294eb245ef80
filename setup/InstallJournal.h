#pragma once

#include <sys/types.h>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"

// The record of every change an installation run makes to the machine, in
// the order made, so that a run that fails at any step is undone step by
// step in reverse and leaves the machine as it found it: the files and links
// it laid down go, the folders and keys it made go (when empty again), the
// values it wrote get their old contents back, what it removed or replaced
// (an update's previous product) comes back from the journal's own folder,
// and what the module registrar wrote into or took out of the machine's and
// the classes' hives is taken out or put back.
//
// One journal is active per process at a time (Begin .. Commit or Undo);
// the install thread owns it, and the update walk it runs meanwhile on
// another thread writes to it too (the calls lock). With none active the
// free functions below do the plain change and record nothing, as in the
// uninstaller. Nothing here raises: a step that cannot be undone is left and
// counted.
namespace vexil::setup {

class TInstallJournal {
 public:
  // Kept files are moved into (or copied to) `keepDir`, made on first use.
  explicit TInstallJournal(std::string keepDir);
  ~TInstallJournal();
  TInstallJournal(const TInstallJournal&) = delete;
  TInstallJournal& operator=(const TInstallJournal&) = delete;

  // Moves the file or link at `path` into the journal before it would be
  // removed or replaced; true when nothing is left at `path` (also when
  // nothing was there).
  bool SetAside(const std::string& path);
  // A file or link that the run made where nothing was.
  void Created(const std::string& path);
  // Makes `dir` and its missing parents, recording each level made; true
  // when the folder exists afterwards.
  bool CreateDirs(const std::string& dir);
  // An empty folder that the run removed (made again first on undo).
  void DirRemoved(const std::string& dir);
  // Before the value `name` of `key` in `hive` (the open hive of the root
  // with the classic number `root`, read through as it is) is written or
  // deleted: its contents now, or that it was missing.
  void ValueChanging(Registry& hive, std::uint32_t root, const std::string& key,
                     const std::string& name);
  // Before `key` is made: each missing level of it.
  void KeyCreating(Registry& hive, std::uint32_t root, const std::string& key);
  // Before `key` is removed whole: its values and sub-keys, all levels.
  void KeyDeleting(Registry& hive, std::uint32_t root, const std::string& key);
  // Runs `change` (a registrar run, to its end) and records what it changed
  // in the machine's and the classes' hives; its answer.
  bool RecordRegistrar(const std::function<bool()>& change);

  // The changes in reverse; the number of steps that could not be undone.
  // The journal is empty afterwards.
  int Undo();
  // Keeps the changes: the kept files go, the journal is empty.
  void Commit();
  std::size_t Size() const;

 private:
  // Key: made by the run; KeyRemoved: removed whole, made again first.
  // Dir: made by the run; DirRemoved: removed by it.
  enum class TKind { File, Dir, DirRemoved, Value, Key, KeyRemoved };
  struct TStep {
    TKind kind;
    std::string path;  // the file, folder or key
    std::string kept;  // File: the kept copy, empty when nothing was there
    std::uint32_t root = 0;
    std::string name;  // Value: its name
    std::optional<RegValue> value;
    uid_t uid = 0;
    gid_t gid = 0;
  };
  bool UndoStep(const TStep& step);
  void RecordKeyTree(Registry& hive, std::uint32_t root, const std::string& key);
  std::string NextKeptPath();

  mutable std::mutex mutex_;
  std::string keepDir_;
  std::vector<TStep> steps_;
  int kept_ = 0;
};

// The active journal (none outside an installation run).
TInstallJournal* ActiveJournal();
void SetActiveJournal(TInstallJournal* journal);

// The changes the actions and the update walk make, recorded in the active
// journal when there is one.
// Removes the file or link at `path` (set aside when journaled); true when it is gone.
bool JournalRemove(const std::string& path);
// After a file or link was made at `path`.
void JournalCreated(const std::string& path);
// fs::create_directories with each new level recorded.
bool JournalCreateDirs(const std::string& dir);
void JournalDirRemoved(const std::string& dir);
void JournalValueChanging(Registry& hive, std::uint32_t root, const std::string& key,
                          const std::string& name);
void JournalKeyCreating(Registry& hive, std::uint32_t root, const std::string& key);
void JournalKeyDeleting(Registry& hive, std::uint32_t root, const std::string& key);
// The registrar on `path`: with a journal to its end and recorded, without
// one as RegisterDll and UnregisterDll do.
bool JournalRegisterDll(const std::string& path);
bool JournalUnregisterDll(const std::string& path, bool wait);

}  // namespace vexil::setup
