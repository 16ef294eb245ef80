/*
 * Watches a sync folder with real inotify and reports the changes that no ignore event accounts
 * for. The constructor watches the existing directories; a test then changes files and calls
 * Drain, which collects the records, turns them into history actions and consumes one ignore event
 * for each. The folder is held by reference and must outlive the monitor.
 */
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/SyncFolder.h"

namespace vexil::test {

// A stand-in of a sync folder's monitor, over real inotify: it watches the
// folder's whole tree and treats each record as the monitor does, consuming
// one ignore event per record (the table in LocalProcFiles.h).
class InotifyMonitor {
 public:
  explicit InotifyMonitor(TSyncFolder& folder) : folder_(folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The iterator below yields only what lies inside the folder, so the root needs its own watch.
    Watch(folder.PCFolder);
    std::error_code failed;
    for (std::filesystem::recursive_directory_iterator it(folder.PCFolder, failed), end;
         !failed && it != end; it.increment(failed)) {
      // Links to directories are skipped, so the walk stays inside the tree.
      if (it->is_directory() && !it->is_symlink()) Watch(it->path().string());
    }
  }
  ~InotifyMonitor() { close(fd_); }
  InotifyMonitor(const InotifyMonitor&) = delete;
  InotifyMonitor& operator=(const InotifyMonitor&) = delete;

  // Takes every record until the tree is quiet for 150 ms; the records no
  // ignore event matched, as "<action> <path>".
  std::vector<std::string> Drain() {
    // Records are collected completely before being interpreted, because a move arrives as two
    // records and the first needs a look ahead at the second.
    std::vector<Record> records;
    pollfd p{fd_, POLLIN, 0};
    // The 150 ms wait starts afresh after each read, so steady activity keeps the loop going.
    while (poll(&p, 1, 150) > 0) {
      // The records are read in place as inotify_event, so the buffer needs that type's alignment.
      alignas(inotify_event) char buffer[65536];
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        // The name is absent when a record concerns the watched directory itself, and the watch's
        // own path is then used.
        const std::string path = watches_[e->wd] + (e->len ? "/" + std::string(e->name) : "");
        records.push_back({e->mask, e->cookie, path});
        // inotify does not cover subdirectories, so a new one needs its own watch. A directory
        // moved within the tree keeps its descriptor, and Watch then replaces its old path.
        if ((e->mask & (IN_CREATE | IN_MOVED_TO)) && (e->mask & IN_ISDIR)) Watch(path);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    std::vector<std::string> unmatched;
    for (size_t i = 0; i < records.size(); ++i) {
      const Record& r = records[i];
      if (r.mask & IN_MOVED_FROM) {
        const Record* to = PairOf(records, i);
        // Moving /s/a to /s/b is a rename and consumes an old-name and a new-name event. Moving it
        // to /s/d/a counts as a deletion and an addition, and moving it out of the tree as a
        // deletion alone.
        if (to && Parent(to->path) == Parent(r.path)) {
          Consume(A::shtaRenamedOld, r.path, unmatched);
          Consume(A::shtaRenamedNew, to->path, unmatched);
        } else {
          Consume(A::shtaDeleted, r.path, unmatched);
          if (to) Consume(A::shtaAdded, to->path, unmatched);
        }
      } else if ((r.mask & IN_MOVED_TO) && !paired_.count(i)) {
        Consume(A::shtaAdded, r.path, unmatched);
      } else if (r.mask & IN_CREATE) {
        Consume(A::shtaAdded, r.path, unmatched);
      } else if (r.mask & IN_DELETE) {
        Consume(A::shtaDeleted, r.path, unmatched);
      } else if (r.mask & IN_CLOSE_WRITE) {
        Consume(A::shtaUpdated, r.path, unmatched);
      }
    }
    // The keys are positions in this call's records and would mark the wrong ones in the next.
    paired_.clear();
    return unmatched;
  }

 private:
  using A = TSyncHistoryTaskAction;
  struct Record {
    uint32_t mask;
    uint32_t cookie;
    std::string path;
  };

  void Watch(const std::string& path) {
    const int wd = inotify_add_watch(
        fd_, path.c_str(),
        IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DONT_FOLLOW);
    if (wd >= 0) watches_[wd] = path;
  }
  // The kernel gives both halves of a move the same cookie. The match is noted in paired_ so that
  // Drain does not count the arrival twice.
  const Record* PairOf(const std::vector<Record>& records, size_t from) {
    for (size_t k = from + 1; k < records.size(); ++k) {
      if ((records[k].mask & IN_MOVED_TO) && records[k].cookie == records[from].cookie) {
        paired_[k] = true;
        return &records[k];
      }
    }
    return nullptr;
  }
  static std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }
  void Consume(A action, const std::string& path, std::vector<std::string>& unmatched) {
    // A successful DeleteEvent uses up its ignore event, so two equal records need two of them.
    if (!folder_.IgnoreEvents.DeleteEvent(path, action)) {
      unmatched.push_back(std::to_string(static_cast<int>(action)) + " " + path);
    }
  }

  TSyncFolder& folder_;
  int fd_ = -1;
  std::map<int, std::string> watches_;
  std::map<size_t, bool> paired_;
};

}  // namespace vexil::test
