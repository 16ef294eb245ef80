/*
 * Records each change of an installation run as a step, so that a failed run can be taken back.
 * The recording calls append to one vector under a mutex; those that save an old state have to
 * come before the change that would destroy it. Undo walks the vector backwards through UndoStep,
 * so the order of appending decides whether a key or folder is empty by the time its own step is
 * undone. The free functions at the end send a change to the active journal, or make it plainly
 * when none is set.
 */
#include "setup/InstallJournal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>

#include "setup/SetupFiles.h"
#include "setup/SetupPrograms.h"
#include "setup/SetupRegistry.h"

namespace vexil::setup {
namespace fs = std::filesystem;

namespace {

std::atomic<TInstallJournal*> gActive{nullptr};

// lstat looks at the entry itself, so a link whose target is gone still exists here. An empty path
// does not.
bool Exists(const std::string& path) {
  struct stat info {};
  return !path.empty() && lstat(path.c_str(), &info) == 0;
}

// Moves `from` to `to`, across file systems by a copy (links as links, the
// mode kept) and a removal; true when `to` holds it and `from` is gone.
bool MoveEntry(const std::string& from, const std::string& to) {
  std::error_code failed;
  fs::rename(from, to, failed);
  if (!failed) return true;
  failed.clear();
  fs::copy(from, to, fs::copy_options::copy_symlinks, failed);
  if (failed) {
    fs::remove(to, failed);
    return false;
  }
  fs::remove(from, failed);
  // The file itself is asked, not the error code. If the source stays, the copy is taken away
  // again, so that the entry is not left in both places.
  if (Exists(from)) {
    fs::remove(to, failed);
    return false;
  }
  return true;
}

// The key's path and its parent levels, outermost first ("A", "A\B", ...).
std::vector<std::string> KeyLevels(const std::string& key) {
  std::vector<std::string> levels;
  // "A\B\C" gives "A", "A\B" and "A\B\C": the loop adds the text before each backslash, the line
  // after it the whole path. An empty path gives no levels.
  const std::string path = SetupKeyPath(key);
  for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
    levels.push_back(path.substr(0, at));
  if (!path.empty()) levels.push_back(path);
  return levels;
}

}  // namespace

TInstallJournal::TInstallJournal(std::string keepDir) : keepDir_(std::move(keepDir)) {
  if (!keepDir_.empty() && keepDir_.back() != '/') keepDir_ += '/';
}

TInstallJournal::~TInstallJournal() {
  if (ActiveJournal() == this) SetActiveJournal(nullptr);
}

// Needs mutex_ held by the caller. The running number makes the names "1", "2" and so on, so that
// files of the same name from different folders do not collide.
std::string TInstallJournal::NextKeptPath() {
  std::error_code ignored;
  fs::create_directories(keepDir_, ignored);
  return keepDir_ + std::to_string(++kept_);
}

bool TInstallJournal::SetAside(const std::string& path) {
  std::lock_guard lock(mutex_);
  struct stat info {};
  if (path.empty() || lstat(path.c_str(), &info) != 0) return true;
  // A folder is never the journal's to keep: the callers remove files.
  if (S_ISDIR(info.st_mode)) return false;
  const std::string kept = NextKeptPath();
  if (!MoveEntry(path, kept)) return false;
  // The owner is noted because a copy across file systems belongs to the running user; UndoStep
  // puts uid and gid back.
  steps_.push_back({TKind::File, path, kept, 0, {}, {}, info.st_uid, info.st_gid});
  return true;
}

void TInstallJournal::Created(const std::string& path) {
  std::lock_guard lock(mutex_);
  steps_.push_back({TKind::File, path, {}, 0, {}, {}, 0, 0});
}

bool TInstallJournal::CreateDirs(const std::string& dir) {
  std::lock_guard lock(mutex_);
  std::error_code failed;
  std::vector<fs::path> missing;
  // Climbs from `dir` to the first level that is there. For "/a/b/c" with only "/a" present it
  // collects "/a/b/c" and "/a/b", which the reversal puts in the order they can be made in.
  for (fs::path level = fs::path(dir).lexically_normal(); !level.empty();
       level = level.parent_path()) {
    if (fs::exists(fs::symlink_status(level, failed))) break;
    missing.push_back(level);
    // The root is its own parent, so without this the climb would not end.
    if (level == level.parent_path()) break;
  }
  std::reverse(missing.begin(), missing.end());
  for (const fs::path& level : missing) {
    // Only a level that this call really made is recorded. A trailing slash yields "/a/b" and then
    // "/a/b/"; the second is nothing new, so the folder gets one step.
    if (!fs::create_directory(level, failed) || failed) break;
    steps_.push_back({TKind::Dir, level.string(), {}, 0, {}, {}, 0, 0});
  }
  return fs::is_directory(dir, failed);
}

void TInstallJournal::DirRemoved(const std::string& dir) {
  std::lock_guard lock(mutex_);
  steps_.push_back({TKind::DirRemoved, dir, {}, 0, {}, {}, 0, 0});
}

// An empty optional stands for a value that was not there. A value changed twice gets two steps;
// run backwards, the oldest contents are written last and win.
void TInstallJournal::ValueChanging(Registry& hive, std::uint32_t root, const std::string& key,
                                    const std::string& name) {
  std::lock_guard lock(mutex_);
  const std::string path = SetupKeyPath(key);
  steps_.push_back({TKind::Value, path, {}, root, name, hive.ReadValue(path, name), 0, 0});
}

// Levels are appended outermost first, so Undo meets the innermost first and a parent can be empty
// by its turn.
void TInstallJournal::KeyCreating(Registry& hive, std::uint32_t root, const std::string& key) {
  std::lock_guard lock(mutex_);
  for (const std::string& level : KeyLevels(key)) {
    if (!hive.KeyExists(level)) steps_.push_back({TKind::Key, level, {}, root, {}, {}, 0, 0});
  }
}

// Locks once here; RecordKeyTree calls itself and must not lock, since std::mutex is not
// recursive.
void TInstallJournal::KeyDeleting(Registry& hive, std::uint32_t root, const std::string& key) {
  std::lock_guard lock(mutex_);
  RecordKeyTree(hive, root, SetupKeyPath(key));
}

// The key goes in before its values and sub-keys. On undo the values come first, each making its
// key again before it is written, and the KeyRemoved step brings back a key that held no values.
void TInstallJournal::RecordKeyTree(Registry& hive, std::uint32_t root, const std::string& key) {
  if (!hive.KeyExists(key)) return;
  steps_.push_back({TKind::KeyRemoved, key, {}, root, {}, {}, 0, 0});
  for (const std::string& name : hive.ValueNames(key))
    steps_.push_back({TKind::Value, key, {}, root, name, hive.ReadValue(key, name), 0, 0});
  for (const std::string& sub : hive.SubKeyNames(key)) RecordKeyTree(hive, root, key + "\\" + sub);
}

namespace {

using TKeyImage = std::map<std::string, RegValue>;
using THiveImage = std::map<std::pair<std::uint32_t, std::string>, TKeyImage>;

void ImageKey(Registry& hive, std::uint32_t root, const std::string& key, THiveImage& image) {
  // The indexing makes an entry even for a key without values, so that RecordRegistrar can tell an
  // empty key from one that is not there.
  TKeyImage& values = image[{root, key}];
  for (const std::string& name : hive.ValueNames(key)) {
    if (auto value = hive.ReadValue(key, name)) values[name] = *value;
  }
  // The walk starts at the hive's root with an empty key, whose children must not get a leading
  // backslash.
  for (const std::string& sub : hive.SubKeyNames(key))
    ImageKey(hive, root, key.empty() ? sub : key + "\\" + sub, image);
}

// The machine's and the classes' hives whole (the registrar writes no other).
THiveImage ImageHives() {
  THiveImage image;
  for (const std::uint32_t root : {kHkeyLocalMachine, kHkeyClassesRoot}) {
    const TSetupHive hive = OpenSetupHive(root, RegAccess::ReadOnly);
    if (hive) ImageKey(*hive, root, "", image);
  }
  return image;
}

bool SameValue(const RegValue& a, const RegValue& b) {
  return a.type == b.type && a.bytes == b.bytes && a.number == b.number;
}

}  // namespace

// Finds what `change` did by comparing an image of the hives from before with one from after.
// mutex_ is taken only once `change` has ended, so other recording calls are not held up
// meanwhile.
bool TInstallJournal::RecordRegistrar(const std::function<bool()>& change) {
  const THiveImage before = ImageHives();
  const bool answer = change();
  const THiveImage after = ImageHives();
  std::lock_guard lock(mutex_);
  // Made keys first, parents before children, then every value that
  // changed: undone in reverse, values go before their keys.
  for (const auto& [key, values] : after) {
    // The map sorts "A" before "A\B", which gives parents before children. The empty key is the
    // hive's root and gets no step.
    if (!key.second.empty() && !before.count(key))
      steps_.push_back({TKind::Key, key.second, {}, key.first, {}, {}, 0, 0});
  }
  for (const auto& [key, values] : before) {
    if (!key.second.empty() && !after.count(key))
      steps_.push_back({TKind::KeyRemoved, key.second, {}, key.first, {}, {}, 0, 0});
  }
  for (const auto& [key, values] : after) {
    const auto old = before.find(key);
    for (const auto& [name, value] : values) {
      std::optional<RegValue> previous;
      if (old != before.end()) {
        const auto found = old->second.find(name);
        if (found != old->second.end()) {
          if (SameValue(found->second, value)) continue;
          previous = found->second;
        }
      }
      steps_.push_back({TKind::Value, key.second, {}, key.first, name, previous, 0, 0});
    }
  }
  for (const auto& [key, values] : before) {
    const auto now = after.find(key);
    for (const auto& [name, value] : values) {
      // This pass over `before` catches what the one over `after` cannot see: values that are
      // gone, alone or with their key.
      if (now == after.end() || !now->second.count(name))
        steps_.push_back({TKind::Value, key.second, {}, key.first, name, value, 0, 0});
    }
  }
  return answer;
}

bool TInstallJournal::UndoStep(const TStep& step) {
  std::error_code failed;
  switch (step.kind) {
    case TKind::File: {
      // What the run put there goes, what was there comes back.
      if (Exists(step.path)) {
        if (fs::is_directory(fs::symlink_status(step.path, failed))) return false;
        fs::remove(step.path, failed);
        if (Exists(step.path)) return false;
      }
      if (step.kept.empty()) return true;
      fs::create_directories(fs::path(step.path).parent_path(), failed);
      if (!MoveEntry(step.kept, step.path)) return false;
      if (geteuid() == 0) {
        if (lchown(step.path.c_str(), step.uid, step.gid) != 0) return false;
      }
      return true;
    }
    case TKind::Dir:
      // Only when empty: anything else in it is not the run's.
      fs::remove(step.path, failed);
      // A folder that stays because it still holds something counts as undone.
      return !Exists(step.path) || !fs::is_empty(step.path, failed);
    case TKind::DirRemoved:
      fs::create_directories(step.path, failed);
      return fs::is_directory(step.path, failed);
    case TKind::Value:
    case TKind::Key:
    case TKind::KeyRemoved: {
      const TSetupHive hive = OpenSetupHive(step.root, RegAccess::ReadWrite);
      if (!hive) return false;
      if (step.kind == TKind::KeyRemoved) return hive->CreateKey(step.path);
      if (step.kind == TKind::Key) {
        if (!hive->KeyExists(step.path)) return true;
        if (!hive->ValueNames(step.path).empty() || !hive->SubKeyNames(step.path).empty())
          return true;  // someone else's values now
        return hive->DeleteKey(step.path);
      }
      if (step.value)
        return hive->CreateKey(step.path) && hive->WriteValue(step.path, step.name, *step.value);
      return !hive->ValueExists(step.path, step.name) || hive->DeleteValue(step.path, step.name);
    }
  }
  return false;
}

int TInstallJournal::Undo() {
  std::vector<TStep> steps;
  {
    std::lock_guard lock(mutex_);
    // The steps are moved out under the lock and undone without it. The journal is empty from here
    // on, and a second Undo finds nothing.
    steps.swap(steps_);
  }
  int left = 0;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    try {
      if (!UndoStep(*step)) ++left;
    } catch (...) {
      ++left;
    }
  }
  std::error_code ignored;
  fs::remove_all(keepDir_, ignored);
  return left;
}

void TInstallJournal::Commit() {
  std::lock_guard lock(mutex_);
  steps_.clear();
  std::error_code ignored;
  fs::remove_all(keepDir_, ignored);
}

std::size_t TInstallJournal::Size() const {
  std::lock_guard lock(mutex_);
  return steps_.size();
}

TInstallJournal* ActiveJournal() {
  return gActive;
}

void SetActiveJournal(TInstallJournal* journal) {
  gActive = journal;
}

bool JournalRemove(const std::string& path) {
  if (TInstallJournal* journal = ActiveJournal()) {
    if (journal->SetAside(path)) return true;
  }
  std::error_code ignored;
  fs::remove(path, ignored);
  return !Exists(path);
}

void JournalCreated(const std::string& path) {
  if (TInstallJournal* journal = ActiveJournal()) journal->Created(path);
}

bool JournalCreateDirs(const std::string& dir) {
  if (TInstallJournal* journal = ActiveJournal()) return journal->CreateDirs(dir);
  std::error_code failed;
  fs::create_directories(dir, failed);
  return fs::is_directory(dir, failed);
}

void JournalDirRemoved(const std::string& dir) {
  if (TInstallJournal* journal = ActiveJournal()) journal->DirRemoved(dir);
}

void JournalValueChanging(Registry& hive, std::uint32_t root, const std::string& key,
                          const std::string& name) {
  if (TInstallJournal* journal = ActiveJournal()) journal->ValueChanging(hive, root, key, name);
}

void JournalKeyCreating(Registry& hive, std::uint32_t root, const std::string& key) {
  if (TInstallJournal* journal = ActiveJournal()) journal->KeyCreating(hive, root, key);
}

void JournalKeyDeleting(Registry& hive, std::uint32_t root, const std::string& key) {
  if (TInstallJournal* journal = ActiveJournal()) journal->KeyDeleting(hive, root, key);
}

// Has to wait for the registrar's end, because the second image of the hives is taken as soon as
// the inner call returns.
bool JournalRegisterDll(const std::string& path) {
  if (TInstallJournal* journal = ActiveJournal())
    return journal->RecordRegistrar([&path] { return RegisterDllAndWait(path); });
  return RegisterDll(path);
}

// `wait` counts only without a journal; with one the call waits in either case, for the same
// reason as above.
bool JournalUnregisterDll(const std::string& path, bool wait) {
  if (TInstallJournal* journal = ActiveJournal())
    return journal->RecordRegistrar([&path] { return UnregisterDll(path, true); });
  return UnregisterDll(path, wait);
}

}  // namespace vexil::setup
