#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexil {

// The kinds of change a directory watch reports, numbered as the program's
// change records are (1 to 5).
enum class TFileAction : std::uint32_t {
  faAdded = 1,
  faRemoved = 2,
  faModified = 3,
  faRenamedOld = 4,
  faRenamedNew = 5
};

// One change below the watched root; Name is relative to it ("d/a.txt").
struct TDirectoryChange {
  TFileAction Action;
  std::string Name;
  bool operator==(const TDirectoryChange&) const = default;
};

// The tree could not be watched or read; Code is the system's error number
// (ENOSPC: the user's watch limit, fs.inotify.max_user_watches, is reached).
class EDirectoryChanges : public std::runtime_error {
 public:
  EDirectoryChanges(int code, const std::string& what) : std::runtime_error(what), Code(code) {}
  int Code;
};

// The changes of one directory tree, read from inotify: one watch per
// directory and a map from watch to relative path. Inotify records map to
// the change kinds as follows:
//   IN_CREATE                          added; a new folder is watched and its
//                                      entries (all levels) are reported as
//                                      added too, each once
//   IN_DELETE                          removed
//   IN_CLOSE_WRITE                     modified: one record per finished
//                                      write
//   IN_MODIFY with no IN_CLOSE_WRITE   modified, once the file has had no
//     within kWriteQuietMs             write for that long: a change with
//                                      no writer's close (truncate(2) by
//                                      name, a writer that keeps the file
//                                      open) is reported too, and a write
//                                      that ends in a close only once.
//                                      IN_ATTRIB makes none: attribute and
//                                      time changes carry no content
//   IN_MOVED_FROM + IN_MOVED_TO        same folder: renamed old, renamed new;
//     (paired by cookie)               different folders: removed at the old
//                                      path, added at the new one, as two
//                                      consecutive records; a moved folder's
//                                      watches follow it
//   IN_MOVED_FROM alone (~100 ms)      removed; the folder's watches end
//   IN_MOVED_TO alone                  added; a folder moved in is watched,
//                                      its entries are not reported
//   IN_DELETE_SELF, IN_MOVE_SELF,      of the root: the watch ends (RootGone)
//   IN_IGNORED, IN_UNMOUNT
//   IN_Q_OVERFLOW                      Overflow: changes were lost; so
//                                      may be the records that keep the
//                                      watches right, so the whole tree is
//                                      watched again as it now is (folders
//                                      made meanwhile included, those gone
//                                      dropped), its entries not reported
// A name that is not UTF-8 is skipped with one log line, and so is a
// sub-folder that cannot be watched for lack of rights.
//
// One thread reads (Read); Wake may be called from any thread. Raises
// EDirectoryChanges when the root cannot be watched, a read fails or the
// watch limit is reached.
class TDirectoryChanges {
 public:
  enum class TReadResult { rrChanges, rrOverflow, rrWoken, rrRootGone };
  // How long a file written to without a close must stay unwritten before
  // its change is reported.
  static constexpr int kWriteQuietMs = 1000;

  explicit TDirectoryChanges(std::string root);
  ~TDirectoryChanges();
  TDirectoryChanges(const TDirectoryChanges&) = delete;
  TDirectoryChanges& operator=(const TDirectoryChanges&) = delete;

  // Waits for the next read of records and appends its changes. rrOverflow
  // and rrRootGone may come with changes read before them; rrWoken comes
  // only from Wake.
  TReadResult Read(std::vector<TDirectoryChange>& changes);
  // Makes the pending (or next) Read return rrWoken.
  void Wake();
  int WatchCount() const { return static_cast<int>(watches_.size()); }
  // True while a file written to without a writer's close still awaits its
  // report (a later Read gives it once the file has fallen quiet).
  bool AwaitsQuiet() const { return !written_.empty(); }

 private:
  struct TRecord {
    std::uint32_t mask;
    std::uint32_t cookie;
    int wd;
    std::string name;  // relative to the root
  };
  enum class TWait { wRecords, wWoken, wTimeout };

  using TClock = std::chrono::steady_clock;

  // Waits for records (and, withWake, for Wake); -1: no time limit.
  TWait WaitFor(int timeoutMs, bool withWake);
  // Until the first written file falls quiet (ms); -1 when none is written.
  int UntilQuiet() const;
  // Reports the written files that fell quiet.
  void ReportQuiet(std::vector<TDirectoryChange>& changes);
  // Reads what is pending into records_; false for an overflow.
  bool ReadRecords();
  void Decode(std::vector<TDirectoryChange>& changes, bool& overflow, bool& rootGone);
  // A move's first half: paired with its second half, or a move out.
  void MovedFrom(const std::string& from, const TRecord& record,
                 std::vector<TDirectoryChange>& changes, bool& overflow);
  // The record's path; false (a non-UTF-8 name logged) when it has none.
  bool PathOf(const TRecord& record, std::string& path);
  void SkipName(const std::string& full);
  int Watch(const std::string& relative);
  // Watches a new folder's tree; with `report` its entries are added too.
  void WatchTree(const std::string& relative, bool report, std::vector<TDirectoryChange>& changes);
  void Rewatch(const std::string& from, const std::string& to);
  // Watches the tree as it is after an overflow.
  void Rewatch();
  void Unwatch(const std::string& relative);
  std::string Full(const std::string& relative) const;

  std::string root_;
  int fd_ = -1;
  int wake_ = -1;
  int rootWd_ = -1;
  std::map<int, std::string> watches_;
  std::deque<TRecord> records_;
  // Entries a new folder's scan reported, whose own creation record may
  // still be queued; dropped once the queue has been read empty.
  std::set<std::string> scanned_;
  std::set<std::string> skipped_;  // names not UTF-8, logged once
  // Files written to since their last report, with no writer's close yet,
  // by the time of their last write.
  std::map<std::string, TClock::time_point> written_;
};

}  // namespace vexil
