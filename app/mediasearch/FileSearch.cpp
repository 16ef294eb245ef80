/*
 * Searches folder trees for folders made up mostly of media files and delivers them in one list.
 * Create sorts the roots into groups by device and starts one thread for each group; a thread
 * walks its roots in turn, gathers its finds and adds them to the shared results. The last thread
 * to count itself off hands the list to the completion, which runs at most once. One lock guards
 * the thread count, the results and the completion, while an atomic flag stops the walks.
 */
#include "app/mediasearch/FileSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "foundation/ProcThreads.h"
#include "platform/Clock.h"
#include "platform/MessageBus.h"

namespace vexil {
namespace {

// "/a" becomes "/a/", "/a/" stays and an empty path becomes "/". The walk joins and compares
// folders in this form.
std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The walk of one search root.
class TTreeSearch {
 public:
  TTreeSearch(const TSearchExts& exts, const TIgnoredDirs& ignored,
              const std::vector<TMountedDrive>& drives, const std::atomic<bool>& stop,
              TFSItems& found)
      : exts_(exts), ignored_(ignored), drives_(drives), stop_(stop), found_(found) {}

  // stat follows links, so a root may itself be a link to a folder, unlike the links met below it.
  // A root that is missing or no folder is skipped.
  void Run(const std::string& root) {
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    rootDevice_ = info.st_dev;
    root_ = WithSlash(root);
    SearchDir(root_);
  }

 private:
  // Another mount below the root is searched as its own root, if at all.
  bool OtherMount(const std::string& dir, const struct stat& info) const {
    // The device number tells most mounts apart. The list of drives catches one that shares the
    // root's number, such as a second mount of the same device. Drive roots are compared without
    // the final slash, so "/mnt/usb/" is looked up as "/mnt/usb".
    if (info.st_dev != rootDevice_) return true;
    const std::string path = dir.substr(0, dir.size() - 1);
    return std::any_of(drives_.begin(), drives_.end(), [&](const TMountedDrive& drive) {
      return drive.root == path && WithSlash(drive.root) != root_;
    });
  }

  // Calls itself for each subfolder and keeps one listing open per level. Files count only for the
  // folder they lie in directly, and subfolders are added to the result before their parent. A
  // stop leaves at the next entry and drops the folder being read.
  void SearchDir(const std::string& dir) {
    // Checked before the folder is opened, so nothing below an ignored folder is searched either.
    if (ignored_.IsDirIgnored(dir)) return;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
    if (!listing) return;
    // The descriptor belongs to the listing and is closed with it; it must not be closed
    // separately.
    const int dirFd = ::dirfd(listing.get());
    TFSItem item;
    item.FullPath = dir;
    item.InitPath = root_;
    while (const dirent* entry = ::readdir(listing.get())) {
      if (stop_.load()) return;
      const std::string name = entry->d_name;
      if (name.empty() || name[0] == '.') continue;  // ".", ".." and hidden entries
      struct stat info {};
      if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      // Not following links to folders also keeps a link to a parent folder from making the walk
      // endless. For a link to a file, info now describes the target, so its size is the one
      // counted.
      if (S_ISLNK(info.st_mode)) {
        // A link to a file counts as that file; a link to a folder is not followed.
        if (::fstatat(dirFd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
      }
      if (S_ISDIR(info.st_mode)) {
        const std::string sub = dir + name + "/";
        if (!OtherMount(sub, info)) SearchDir(sub);
      } else if (S_ISREG(info.st_mode)) {
        const int kind = GetMediaType(exts_, name);
        ++item.AllCount;
        ++item.GlobalTypes[static_cast<size_t>(kind)];
        // Kind 0 is a file that is no media: it raises AllCount but neither MediaCount nor Size.
        if (kind > 0) {
          ++item.MediaCount;
          item.Size += info.st_size;
        }
      }
    }
    // With 8 media files among 10 the folder is reported, with 7 it is not. The first test keeps
    // empty folders out of the percentage. The subfolders have been searched by now, whatever the
    // outcome here.
    if (item.AllCount > 0 && PercentOf(item.MediaCount, item.AllCount) >= 80 &&
        !ignored_.HasDirIgnored(dir)) {
      found_.push_back(std::move(item));
    }
  }

  // References, not copies: they must outlive the walk, which lasts for one call of SearchTree.
  const TSearchExts& exts_;
  const TIgnoredDirs& ignored_;
  const std::vector<TMountedDrive>& drives_;
  const std::atomic<bool>& stop_;
  TFSItems& found_;
  dev_t rootDevice_ = 0;
  std::string root_;
};

}  // namespace

// The shared pointer keeps the manager alive until the thread object is gone, even if the caller
// lets go of it. The thread frees itself, which is why Start keeps no pointer to it.
TZFileSearchThread::TZFileSearchThread(std::shared_ptr<TZFileSearchMan> Owner, TPathGroup Group)
    : FOwner(std::move(Owner)), FGroup(std::move(Group)) {
  SetFreeOnTerminate(true);
}

void TZFileSearchThread::SearchTree(const std::string& Root, const TSearchExts& SearchExts,
                                    const TIgnoredDirs& IgnoredDirs,
                                    const std::vector<TMountedDrive>& Drives,
                                    const std::atomic<bool>& stop, TFSItems& Found) {
  TTreeSearch(SearchExts, IgnoredDirs, Drives, stop, Found).Run(Root);
}

void TZFileSearchThread::Execute() {
  RunWorkerBody("TZFileSearchThread", [&] {
    const TIgnoredDirs ignored(FOwner->PathVexil(), FOwner->Drives());
    TFSItems found;
    // Roots on one device are walked one after another, so the threads do not compete for the same
    // disk.
    for (const std::string& root : FGroup.PathArr) {
      if (FOwner->Stopped().load() || Terminated()) return;
      SearchTree(root, FOwner->SearchExts(), ignored, FOwner->Drives(), FOwner->Stopped(), found);
    }
    // Tested again, because a stop during the last root leaves found incomplete.
    if (!FOwner->Stopped().load() && !Terminated()) FOwner->AddResults(std::move(found));
  });
  // The returns above leave only the lambda, so a stopped thread still counts itself off. Without
  // this TerminateSearches would wait forever.
  FOwner->OnSearchThreadTerminate(true);
}

TZFileSearchMan::TZFileSearchMan(Private, TSearchExts ASearchExts, std::string APathVexil,
                                 TOnComplete AOnComplete)
    : FSearchExts(std::move(ASearchExts)),
      FPathVexil(std::move(APathVexil)),
      FOnComplete(std::move(AOnComplete)) {}

std::shared_ptr<TZFileSearchMan> TZFileSearchMan::Create(const TSearchExts& ASearchExts,
                                                         const std::vector<std::string>& APathArr,
                                                         const std::string& APathVexil,
                                                         const TSearchDrivesSet& ASearchDrives,
                                                         TOnComplete AOnComplete) {
  auto man =
      std::make_shared<TZFileSearchMan>(Private{}, ASearchExts, APathVexil, std::move(AOnComplete));
  // Not done in the constructor, because shared_from_this needs a shared pointer that already owns
  // the object.
  man->Start(APathArr, ASearchDrives);
  return man;
}

void TZFileSearchMan::Start(const std::vector<std::string>& APathArr,
                            const TSearchDrivesSet& ASearchDrives) {
  // Filled before the first thread starts and only read afterwards, so the threads use it without
  // the lock.
  FDrives = MountedDrives();
  const TPathGroupArr groups =
      GroupPathsByDevice(SearchRoots(APathArr, ASearchDrives, FDrives), FDrives);
  {
    // The full count is set before the first thread starts. Otherwise a quick thread could bring
    // it to 0 and report completion while other groups still waited to start.
    std::lock_guard lock(FLock);
    FChildThreadCount = static_cast<int>(groups.size());
  }
  for (const TPathGroup& group : groups) {
    (new TZFileSearchThread(shared_from_this(), group))->Start();
  }
  // With nothing to search no thread would ever end and report: the search
  // is complete now, with nothing found.
  if (groups.empty()) {
    {
      std::lock_guard lock(FLock);
      FChildThreadCount = 1;
    }
    // The count of 1 drops to 0 in this call, so the completion runs on the calling thread, before
    // Create returns.
    OnSearchThreadTerminate(false);
  }
}

int TZFileSearchMan::SearchesCount() const {
  std::lock_guard lock(FLock);
  return FChildThreadCount;
}

// Must not be called from a search thread, which would wait for its own end. On return the walks
// are over, though a thread may still be finishing and hold the manager.
void TZFileSearchMan::TerminateSearches() {
  {
    std::lock_guard lock(FLock);
    FOnComplete = nullptr;
  }
  // Also stops a completion that a thread has already taken out and is waiting to run on the main
  // thread.
  FStopped.store(true);
  // The threads count themselves off on their own, so the wait holds even
  // when the main loop has stopped; on the main thread it keeps handling
  // the loop's messages meanwhile.
  while (SearchesCount() > 0) {
    if (MainLoop().OnHandlingThread()) MainLoop().ProcessPending();
    if (SearchesCount() > 0) Clock().Sleep(std::chrono::milliseconds(10));
  }
}

void TZFileSearchMan::AddResults(TFSItems Found) {
  if (Found.empty()) return;
  std::lock_guard lock(FLock);
  std::move(Found.begin(), Found.end(), std::back_inserter(FResults));
}

void TZFileSearchMan::OnSearchThreadTerminate(bool AFromThread) {
  TOnComplete complete;
  TFSItems results;
  {
    std::lock_guard lock(FLock);
    // The count drops first, so a thread is counted off even when there is no completion left to
    // call.
    if (--FChildThreadCount > 0 || !FOnComplete) return;
    // Taken out under the lock but called after it is released, so the completion may use the
    // manager's locking methods.
    complete = std::move(FOnComplete);
    FOnComplete = nullptr;
    results = std::move(FResults);
  }
  if (!AFromThread) {
    complete(*this, std::move(results));
    return;
  }
  // A search stopped before the main thread got to the completion stays
  // without one.
  Synchronize([self = shared_from_this(), &complete, &results] {
    if (!self->FStopped.load()) complete(*self, std::move(results));
  });
}

// AMan is set only when Create returns. With nothing to search the completion has run by then, so
// it should use the manager passed to it. A former manager in AMan is released, not stopped.
void StartFileSearch(const TSearchExts& ASearchExts, const std::vector<std::string>& APathArr,
                     const std::string& APathVexil, std::shared_ptr<TZFileSearchMan>& AMan,
                     TZFileSearchMan::TOnComplete AOnComplete,
                     const TSearchDrivesSet& ASearchDrives) {
  AMan = TZFileSearchMan::Create(ASearchExts, APathArr, APathVexil, ASearchDrives,
                                 std::move(AOnComplete));
}

}  // namespace vexil
