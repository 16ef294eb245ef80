#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/mediasearch/SearchRules.h"
#include "platform/Thread.h"

namespace vexil {

class TZFileSearchMan;

// One search thread: the roots of one disk group, one after the other,
// depth first. Hidden entries (a leading ".") are skipped, files and folders
// alike; symbolic links are never followed (a link to a folder is neither
// entered nor counted) and no other mount below the root is entered, so
// nothing is visited twice or forever. Unreadable or vanishing folders end
// their own part silently. It frees itself when it ends, after it counted
// itself off at the manager.
class TZFileSearchThread : public TThread {
 public:
  TZFileSearchThread(std::shared_ptr<TZFileSearchMan> Owner, TPathGroup Group);

  // The found folders of one folder tree (for the thread's body and tests);
  // stops when `stop` is set.
  static void SearchTree(const std::string& Root, const TSearchExts& SearchExts,
                         const TIgnoredDirs& IgnoredDirs, const std::vector<TMountedDrive>& Drives,
                         const std::atomic<bool>& stop, TFSItems& Found);

 protected:
  void Execute() override;

 private:
  std::shared_ptr<TZFileSearchMan> FOwner;
  TPathGroup FGroup;
};

// One search: started at construction (one thread per disk group, see
// GroupPathsByDevice), its results collected from the threads that were not
// stopped, and OnComplete called once on the main thread after the last
// thread, unless the search was stopped; with nothing to search at once,
// from Create, with no results. The caller keeps the manager by
// counted reference; each thread holds it too until it ended.
class TZFileSearchMan : public std::enable_shared_from_this<TZFileSearchMan> {
 public:
  using TOnComplete = std::function<void(TZFileSearchMan& Sender, TFSItems Results)>;

  // Made through Create only (its threads hold it by counted reference).
  struct Private {};
  TZFileSearchMan(Private, TSearchExts ASearchExts, std::string APathVexil,
                  TOnComplete AOnComplete);
  static std::shared_ptr<TZFileSearchMan> Create(const TSearchExts& ASearchExts,
                                                 const std::vector<std::string>& APathArr,
                                                 const std::string& APathVexil,
                                                 const TSearchDrivesSet& ASearchDrives,
                                                 TOnComplete AOnComplete);

  // Search threads still running.
  int SearchesCount() const;
  // Stops the search: no completion; each running thread is told to stop and
  // its results are dropped; waits in 10 ms steps (on the program clock,
  // handling messages on the main thread) until every thread ended.
  void TerminateSearches();

  const TSearchExts& SearchExts() const { return FSearchExts; }
  const std::string& PathVexil() const { return FPathVexil; }
  const std::vector<TMountedDrive>& Drives() const { return FDrives; }
  const std::atomic<bool>& Stopped() const { return FStopped; }

 private:
  friend class TZFileSearchThread;
  void Start(const std::vector<std::string>& APathArr, const TSearchDrivesSet& ASearchDrives);
  void AddResults(TFSItems Found);
  // A thread ended (AFromThread: on that thread; the completion then runs
  // on the main thread); the last one completes the search.
  void OnSearchThreadTerminate(bool AFromThread);

  const TSearchExts FSearchExts;
  const std::string FPathVexil;
  std::vector<TMountedDrive> FDrives;
  std::atomic<bool> FStopped{false};
  mutable std::mutex FLock;  // guards everything below
  TOnComplete FOnComplete;
  int FChildThreadCount = 0;
  TFSItems FResults;
};

// Starts a search and stores its manager in AMan.
void StartFileSearch(const TSearchExts& ASearchExts, const std::vector<std::string>& APathArr,
                     const std::string& APathVexil, std::shared_ptr<TZFileSearchMan>& AMan,
                     TZFileSearchMan::TOnComplete AOnComplete,
                     const TSearchDrivesSet& ASearchDrives);

}  // namespace vexil
