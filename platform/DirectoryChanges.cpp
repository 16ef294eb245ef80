/*
 * Reports what changes below a folder, using one inotify watch for each folder of the tree and
 * paths relative to the root, which itself is the empty path. Read waits, moves kernel records
 * into a queue, has Decode turn them into changes and then adds the writes that have gone quiet.
 * The map from watch to path must follow every move, since a record names only its watch and the
 * entry inside it. Wake touches nothing but the eventfd and may come from another thread; the rest
 * shares unlocked state and belongs to one thread at a time.
 */
#include "platform/DirectoryChanges.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/PlatformLog.h"

namespace vexil {
namespace {

// Links are not followed and only folders accepted, so the watches stay inside the tree;
// IN_EXCL_UNLINK ends the records about files that are already unlinked but still open.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr std::size_t kReadBuffer = 65536;
// How long a move's first half waits for its second before it counts as a
// move out of the tree.
constexpr int kMovePairingMs = 100;

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

std::string Parent(const std::string& relative) {
  const auto slash = relative.rfind('/');
  return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

bool Below(const std::string& path, const std::string& dir) {
  // The slash test keeps siblings apart: "a/bc" starts with "a/b" but does not lie below it.
  return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                         path[dir.size()] == '/');
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsUtf8(const std::string& text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = byte(i);
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c < 0x80) {
      more = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      // After E0 a second byte under A0 would be an overlong form, and after ED one over 9F a
      // surrogate; F0 and F4 are bounded likewise below.
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end fails here, before its bytes are read: a lead byte C3 at index
    // 1 of a two-byte text gives 1 + 1 >= 2.
    if (i + more >= text.size() && more > 0) return false;
    for (int k = 1; k <= more; ++k) {
      const unsigned char next = byte(i + k);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += more + 1;
  }
  return true;
}

// The name with its bytes outside printable ASCII as \xNN, for the log.
std::string Escaped(const std::string& text) {
  std::string out;
  static const char* digits = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 0xF];
    }
  }
  return out;
}

[[noreturn]] void Fail(int code, const std::string& call, const std::string& path) {
  throw EDirectoryChanges(code, call + " '" + path + "': " + std::strerror(code));
}

}  // namespace

TDirectoryChanges::TDirectoryChanges(std::string root) : root_(std::move(root)) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) Fail(errno, "inotify_init1", root_);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) {
    // Saved first, because close may change errno.
    const int code = errno;
    close(fd_);
    Fail(code, "eventfd", root_);
  }
  try {
    std::vector<TDirectoryChange> none;
    // What is already in the tree is watched but not reported. If this throws, the destructor does
    // not run, so both descriptors are closed by hand below.
    WatchTree("", false, none);
  } catch (...) {
    close(fd_);
    close(wake_);
    throw;
  }
}

TDirectoryChanges::~TDirectoryChanges() {
  close(fd_);
  close(wake_);
}

void TDirectoryChanges::Wake() {
  const std::uint64_t one = 1;
  // A full counter already wakes the reader.
  [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
}

TDirectoryChanges::TReadResult TDirectoryChanges::Read(std::vector<TDirectoryChange>& changes) {
  bool overflow = false;
  bool rootGone = false;
  // Decode empties the queue, so records are left here only when an exception cut an earlier call
  // short; they are then handled without waiting.
  if (records_.empty()) {
    const TWait wait = WaitFor(UntilQuiet(), true);
    // A wake goes before records: those stay in the kernel's queue, and pending writes in
    // written_, for the next Read.
    if (wait == TWait::wWoken) return TReadResult::rrWoken;
    if (wait == TWait::wRecords) overflow = !ReadRecords();
  }
  Decode(changes, overflow, rootGone);
  ReportQuiet(changes);
  // Once the kernel's queue is empty, no create record for a scanned entry is still to come. Names
  // left over were made before their folder's watch, and keeping them would swallow the report of
  // a later, real creation.
  if (records_.empty() && WaitFor(0, false) == TWait::wTimeout) scanned_.clear();
  // Tested before the overflow, because watching a root that is gone would throw. The plain result
  // below may come with no changes at all, for instance after records that only noted a write.
  if (rootGone) return TReadResult::rrRootGone;
  if (!overflow) return TReadResult::rrChanges;
  // The lost records may have told of new or moved folders, so the whole tree is walked again.
  Rewatch();
  return TReadResult::rrOverflow;
}

void TDirectoryChanges::Rewatch() {
  std::map<int, std::string> before;
  before.swap(watches_);
  std::vector<TDirectoryChange> none;
  // inotify gives a folder that is still watched its old descriptor back, so whatever is in the
  // old map but not in the new one belongs to a folder no longer found in the tree.
  WatchTree("", false, none);
  for (const auto& [wd, path] : before) {
    if (!watches_.contains(wd)) inotify_rm_watch(fd_, wd);
  }
}

int TDirectoryChanges::UntilQuiet() const {
  // To poll, -1 means no time limit; with no write pending, only a record or a wake ends the wait.
  if (written_.empty()) return -1;
  TClock::time_point last = TClock::time_point::max();
  for (const auto& [path, at] : written_) last = std::min(last, at);
  // Rounded up, so that poll does not return just before the write is due: 0.4 ms left becomes 1
  // ms. An overdue write is held at 0 below, since a negative value would wait forever.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      last + std::chrono::milliseconds(kWriteQuietMs) - TClock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

void TDirectoryChanges::ReportQuiet(std::vector<TDirectoryChange>& changes) {
  const auto due = TClock::now() - std::chrono::milliseconds(kWriteQuietMs);
  for (auto it = written_.begin(); it != written_.end();) {
    // Each further write moves the time forward, so a file that is written steadily and kept open
    // is reported only after a pause of kWriteQuietMs.
    if (it->second > due) {
      ++it;
      continue;
    }
    changes.push_back({TFileAction::faModified, it->first});
    it = written_.erase(it);
  }
}

TDirectoryChanges::TWait TDirectoryChanges::WaitFor(int timeoutMs, bool withWake) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  for (;;) {
    // Without withWake the eventfd is left out, so a wake that comes during such a wait is kept
    // for the next Read. A signal starts the wait over with the full timeout.
    const int ready = poll(fds, withWake ? 2 : 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail(errno, "poll", root_);
    if (ready == 0) return TWait::wTimeout;
    if (withWake && (fds[1].revents & POLLIN)) {
      std::uint64_t count = 0;
      // Reading sets the counter back to zero, so several wakes before this point count as one.
      [[maybe_unused]] const auto got = read(wake_, &count, sizeof count);
      return TWait::wWoken;
    }
    return TWait::wRecords;
  }
}

bool TDirectoryChanges::ReadRecords() {
  alignas(inotify_event) char buffer[kReadBuffer];
  const ssize_t got = read(fd_, buffer, sizeof buffer);
  if (got < 0) {
    // Nothing to read is no loss, so it counts as complete.
    if (errno == EAGAIN || errno == EINTR) return true;
    Fail(errno, "read", root_);
  }
  bool complete = true;
  for (ssize_t at = 0; at < got;) {
    const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
    // The overflow record belongs to no watch and is not queued; the records around it are still
    // used.
    if (e->mask & IN_Q_OVERFLOW) {
      complete = false;
    } else {
      records_.push_back({e->mask, e->cookie, e->wd, e->len ? std::string(e->name) : ""});
    }
    // The length includes the NULs that pad the name, so a record with len 16 takes 16 + 16 = 32
    // bytes; one without a name takes just 16.
    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
  }
  return complete;
}

bool TDirectoryChanges::PathOf(const TRecord& record, std::string& path) {
  const auto dir = watches_.find(record.wd);
  // Records still queued for a watch that has been given up find no path here and are dropped.
  if (dir == watches_.end()) return false;
  if (!IsUtf8(record.name)) {
    SkipName(Full(Join(dir->second, record.name)));
    return false;
  }
  path = Join(dir->second, record.name);
  return true;
}

void TDirectoryChanges::Decode(std::vector<TDirectoryChange>& changes, bool& overflow,
                               bool& rootGone) {
  while (!records_.empty()) {
    const TRecord r = records_.front();
    records_.pop_front();
    if (r.mask & IN_IGNORED) {
      // The kernel has already removed this watch, so only the map entry is left to clear.
      watches_.erase(r.wd);
      rootGone |= r.wd == rootWd_;
      continue;
    }
    if (r.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      // For a folder below the root, the record from its parent's watch tells the same, so only
      // the root matters here.
      rootGone |= r.wd == rootWd_;
      continue;
    }
    std::string path;
    if (!PathOf(r, path)) continue;
    const bool isDir = r.mask & IN_ISDIR;
    if (r.mask & IN_CREATE) {
      if (scanned_.erase(path)) continue;  // reported by its folder's scan
      changes.push_back({TFileAction::faAdded, path});
      // Entries may have been made in the new folder before its watch was set, so the scan reports
      // what it finds.
      if (isDir) WatchTree(path, true, changes);
    } else if (r.mask & IN_DELETE) {
      // Forgotten, so that a new entry of the same name is reported again.
      scanned_.erase(path);
      written_.erase(path);
      changes.push_back({TFileAction::faRemoved, path});
    } else if (r.mask & IN_MODIFY) {
      // Only the time is noted; the report comes when the file is closed or goes quiet.
      written_[path] = TClock::now();
    } else if (r.mask & IN_CLOSE_WRITE) {
      written_.erase(path);
      changes.push_back({TFileAction::faModified, path});
    } else if (r.mask & IN_MOVED_FROM) {
      MovedFrom(path, r, changes, overflow);
    } else if (r.mask & IN_MOVED_TO) {
      // MovedFrom takes out the second halves it matches, so this one came without a known origin.
      // The folder is reported as one addition, without its contents.
      changes.push_back({TFileAction::faAdded, path});
      if (isDir) WatchTree(path, false, changes);
    }
  }
}

void TDirectoryChanges::MovedFrom(const std::string& from, const TRecord& record,
                                  std::vector<TDirectoryChange>& changes, bool& overflow) {
  const auto match = [&] {
    return std::find_if(records_.begin(), records_.end(), [&](const TRecord& r) {
      return (r.mask & IN_MOVED_TO) && r.cookie == record.cookie;
    });
  };
  auto to = match();
  // Only an empty queue is worth a wait; if other records already follow without a match, the move
  // counts as one out of the tree.
  if (to == records_.end() && records_.empty() &&
      WaitFor(kMovePairingMs, false) == TWait::wRecords) {
    overflow |= !ReadRecords();
    // Searched again, because adding records invalidates the earlier iterator.
    to = match();
  }
  std::string target;
  // A target whose name is not UTF-8 or whose folder is not watched also counts as unpaired. The
  // second half is removed in either case, or Decode would report it as an addition.
  const bool paired = to != records_.end() && PathOf(*to, target);
  if (to != records_.end()) records_.erase(to);
  const bool isDir = record.mask & IN_ISDIR;
  // A written file keeps its pending report under the name it now has.
  if (const auto written = written_.find(from); written != written_.end()) {
    if (paired) written_[target] = written->second;
    written_.erase(from);
  }
  if (!paired) {
    changes.push_back({TFileAction::faRemoved, from});
    // A watch follows the folder wherever it goes, so without this, changes outside the tree would
    // be reported under the old path.
    if (isDir) Unwatch(from);
    return;
  }
  // From "a/x" to "a/y" is a rename, with the old name directly before the new one; from "a/x" to
  // "b/x" is a removal and an addition.
  if (Parent(from) == Parent(target)) {
    changes.push_back({TFileAction::faRenamedOld, from});
    changes.push_back({TFileAction::faRenamedNew, target});
  } else {
    changes.push_back({TFileAction::faRemoved, from});
    changes.push_back({TFileAction::faAdded, target});
  }
  // The watches themselves moved along with the folders; only their paths are out of date.
  if (isDir) Rewatch(from, target);
}

int TDirectoryChanges::Watch(const std::string& relative) {
  const std::string full = Full(relative);
  const int wd = inotify_add_watch(fd_, full.c_str(), kWatchMask);
  if (wd >= 0) {
    watches_[wd] = relative;
    return wd;
  }
  const int code = errno;
  // ENOSPC means that the limit on watches is reached, which would leave gaps in the tree, and
  // without the root there is nothing to watch; both end in an exception.
  if (code == ENOSPC || relative.empty()) Fail(code, "inotify_add_watch", full);
  // A folder gone meanwhile needs no watch; one the user may not read
  // cannot have one.
  if (code != ENOENT && code != ENOTDIR) {
    PlatformLog("TDirectoryChanges",
                "Folder not watched: '" + Escaped(full) + "': " + std::strerror(code));
  }
  return -1;
}

void TDirectoryChanges::WatchTree(const std::string& relative, bool report,
                                  std::vector<TDirectoryChange>& changes) {
  std::vector<std::string> pending{relative};
  while (!pending.empty()) {
    const std::string dir = pending.back();
    pending.pop_back();
    // The watch comes first, so that nothing made after the listing is missed.
    const int wd = Watch(dir);
    if (dir.empty()) rootWd_ = wd;
    if (wd < 0) continue;
    DIR* listing = opendir(Full(dir).c_str());
    // The folder keeps its own watch, but the folders inside it stay unknown.
    if (!listing) continue;
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = Join(dir, name);
      if (!IsUtf8(name)) {
        SkipName(Full(child));
        continue;
      }
      // The listing names the kind on most file systems: only an unknown
      // one costs a look at the entry itself.
      bool isDir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info {};
        // lstat does not follow a link, so a link to a folder counts as a plain entry, as it does
        // with d_type; so does an entry that has vanished.
        isDir = lstat(Full(child).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
      }
      if (report) {
        changes.push_back({TFileAction::faAdded, child});
        // The entry may also have a create record on its way, which Decode then leaves out.
        scanned_.insert(child);
      }
      if (isDir) pending.push_back(child);
    }
    closedir(listing);
  }
}

void TDirectoryChanges::Rewatch(const std::string& from, const std::string& to) {
  for (auto& [wd, path] : watches_) {
    // With "a" moved to "b", the path "a/sub" becomes "b" + "/sub", while "ab" stays as it is.
    if (Below(path, from)) path = to + path.substr(from.size());
  }
}

void TDirectoryChanges::Unwatch(const std::string& relative) {
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (Below(it->second, relative)) {
      // The kernel answers with an IN_IGNORED record, for which Decode then finds nothing left to
      // erase.
      inotify_rm_watch(fd_, it->first);
      it = watches_.erase(it);
    } else {
      ++it;
    }
  }
}

// One line per name, however many records it has.
void TDirectoryChanges::SkipName(const std::string& full) {
  if (skipped_.insert(full).second) {
    PlatformLog("TDirectoryChanges", "Name is not UTF-8, skipped: " + Escaped(full));
  }
}

std::string TDirectoryChanges::Full(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

}  // namespace vexil
