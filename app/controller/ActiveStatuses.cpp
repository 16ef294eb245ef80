/*
 * Builds the texts of the activity lines on a worker thread and passes them to the main thread.
 * GatherActiveStatuses takes a short look at the task lists through HeadOf and words what it
 * found; the thread does this once per pass, stores the result in Texts and calls the event
 * through Synchronize. Request, Stop and the thread body meet under lock_ and resumed_: suspended_
 * says whether the body sleeps, and LatesCount gathers requests made during a pass.
 */
#include "app/controller/ActiveStatuses.h"

#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"

namespace vexil {
namespace {

// What a pass reads of one list: its size and its first entry, held.
struct TListHead {
  int count = 0;
  TOwnedRef<TSharedObject> first;
};

// Takes a reference to the first entry while the lock is held, so the entry outlives its removal
// from the list and its name can be read after the lock is gone.
TListHead HeadOf(TActiveList& list, const char* lockName) {
  const TListLock<TActiveList> reading(list, TLockType::ltLockForRead, lockName);
  TListHead head;
  head.count = static_cast<int>(list.List().size());
  if (head.count > 0 && list.List().front() != nullptr) {
    list.List().front()->AddRef();
    head.first.reset(list.List().front());
  }
  return head;
}

// The name and kind of an entry of any of the lists.
struct TEntryName {
  std::string name;
  bool isFile = true;
};

// A null entry or one of another type gives an empty name and counts as a file.
TEntryName NameOf(TSharedObject* entry) {
  if (const auto* task = dynamic_cast<const TDownloadTask*>(entry))
    return {task->name, task->isFile};
  if (const auto* item = dynamic_cast<const TMyItem*>(entry)) return {item->name, item->isFile};
  if (const auto* error = dynamic_cast<const TSTaskError*>(entry))
    return {error->name, error->isFile};
  return {};
}

// One transfer direction: the single running transfer by name, else the count.
std::string TransferText(const TListHead& head, int count, const char* single, const char* many) {
  // The count and the list are read separately and may disagree: with a count of 1 and an empty
  // list the counted text is used, formatted with 1. A single entry without a name gives no text.
  if (count == 1 && head.count > 0) {
    const std::string name = NameOf(head.first.get()).name;
    return name.empty() ? std::string()
                        : TranslatedText("SyncTranslation", single) + " '" + name + "'";
  }
  return count > 0 ? Format(TranslatedText("SyncTranslation", many), {count}) : std::string();
}

// One list of other work; `many` (may be nil) names a count of several.
struct TOtherList {
  TActiveList TActiveTasks::*list;
  const char* lockName;
  const char* fileText;
  const char* folderText;
  const char* many;
};

std::string OtherText(const TListHead& head, const TOtherList& kind) {
  // Two moves, whose `many` is "movingItem", give the counted text with 2, while two additions,
  // whose `many` is null, name just the first.
  if (kind.many != nullptr && head.count > 1)
    return Format(TranslatedText("SyncTranslation", kind.many), {head.count});
  const TEntryName entry = NameOf(head.first.get());
  return Format(TranslatedText("SyncTranslation", entry.isFile ? kind.fileText : kind.folderText),
                {entry.name});
}

std::string ErrorText(const TListHead& head) {
  if (head.count > 1)
    return Format(TranslatedText("SyncTranslation", "countwarnsfound"), {head.count});
  const auto* error = dynamic_cast<const TSTaskError*>(head.first.get());
  if (error == nullptr) return {};
  return Format(TranslatedText("SyncTranslation", "unableToSync"), {error->name}) + "; " +
         error->text;
}

}  // namespace

TActiveStatusTexts GatherActiveStatuses(TActiveTasks& tasks,
                                        const std::function<void()>& betweenLists) {
  static const TOtherList kOther[] = {
      {&TActiveTasks::Add, "Add", "creatingFile", "creatingFolder", nullptr},
      {&TActiveTasks::Delete, "Delete", "deletingFile", "deletingFolder", nullptr},
      {&TActiveTasks::Rename, "Rename", "renamingFile", "renamingFolder", nullptr},
      {&TActiveTasks::Move, "Move", "movingFile", "movingFolder", "movingItem"},
      {&TActiveTasks::Restore, "Restore", "restoringFile", "restoringFolder", "restoringItem"},
  };
  const auto between = [&] {
    if (betweenLists) betweenLists();
  };
  TActiveStatusTexts texts;
  texts.uploadStatusText = TransferText(HeadOf(tasks.UActive, "UActive"), tasks.UCount.load(),
                                        "uploading", "uploadingCount_");
  between();
  texts.downloadStatusText = TransferText(HeadOf(tasks.DActive, "DActive"), tasks.DCount.load(),
                                          "downloading", "downloadingCount_");
  for (const TOtherList& kind : kOther) {
    between();
    const TListHead head = HeadOf(tasks.*kind.list, kind.lockName);
    // Each list with work overwrites the one before: the last one wins.
    if (head.count > 0) texts.otherStatusText = OtherText(head, kind);
  }
  between();
  const TListHead errors = HeadOf(tasks.Error, "Error");
  if (errors.count > 0) texts.errorStatusText = ErrorText(errors);
  return texts;
}

TGetActiveStatusesThread::TGetActiveStatusesThread(
    std::function<void(TThread&)> AOnGetActiveStatusesEvent)
    : OnGetActiveStatusesEvent(std::move(AOnGetActiveStatusesEvent)) {}

TGetActiveStatusesThread::~TGetActiveStatusesThread() {
  // Wakes a body that sleeps on resumed_, which must be able to end before the join that follows
  // can finish.
  Stop();
  TerminateAndWait();
}

void TGetActiveStatusesThread::Request() {
  const std::lock_guard guard(lock_);
  // A sleeping thread is woken without counting, as its coming pass serves this request; a counted
  // one would ask for a further pass.
  if (suspended_) {
    suspended_ = false;
    resumed_.notify_all();
  } else {
    LatesCount.fetch_add(1);
  }
}

bool TGetActiveStatusesThread::Suspended() const {
  const std::lock_guard guard(lock_);
  return suspended_;
}

void TGetActiveStatusesThread::Stop() {
  // The end flag is set before the lock is taken, so the body either sees it when it tests its
  // condition or is already asleep and gets the notice.
  Terminate();
  const std::lock_guard guard(lock_);
  suspended_ = false;
  resumed_.notify_all();
}

bool TGetActiveStatusesThread::WaitForEnd(std::chrono::milliseconds bound) {
  std::unique_lock guard(lock_);
  return resumed_.wait_for(guard, bound, [this] { return ended_; });
}

// On the first call justPassed is false, so suspended_ is left alone and a Request made before the
// body ran is not lost.
bool TGetActiveStatusesThread::WaitForRequest(bool justPassed) {
  std::unique_lock guard(lock_);
  // Requests counted during the pass are served by one more pass at once.
  if (justPassed && LatesCount.load() == 0) suspended_ = true;
  resumed_.wait(guard, [this] { return !suspended_ || Terminated(); });
  return !Terminated();
}

void TGetActiveStatusesThread::Execute() {
  try {
    bool passed = false;
    while (WaitForRequest(passed)) {
      if (CheckExit(false, true)) break;
      try {
        Pass();
      } catch (const TEmptyException&) {
        break;
      } catch (...) {
        LogCurrentException("TGetActiveStatusesThread.Execute (1)");
      }
      // Set after a failed pass too, so the thread sleeps until the next request instead of
      // repeating the failure in a tight loop.
      passed = true;
    }
  } catch (const TEmptyException&) {
  } catch (...) {
    LogCurrentException("TGetActiveStatusesThread.Execute (2)");
  }
  // Both a normal end and a caught exception reach this; without the flag WaitForEnd would wait
  // out its bound.
  const std::lock_guard guard(lock_);
  ended_ = true;
  resumed_.notify_all();
}

void TGetActiveStatusesThread::Pass() {
  // Cleared before gathering: requests up to here are served by this pass, while three that come
  // later leave a count of 3, which gives one more pass, not three.
  LatesCount.exchange(0);
  Texts = {};
  Texts = GatherActiveStatuses(Sync().ActiveTasks, [] { CheckExit(true, true); });
  HandOver();
  Pause();
}

void TGetActiveStatusesThread::Pause() {
  for (int waited = 0; waited < 500; waited += 50) {
    if (Terminated()) throw TExitException();
    TMyProc::MySleep(50, 50);
  }
}

void TGetActiveStatusesThread::HandOver() {
  if (!OnGetActiveStatusesEvent) return;
  // Caught where it runs: the main thread's loop would not pass it back.
  Synchronize([this] {
    try {
      OnGetActiveStatusesEvent(*this);
    } catch (...) {
      LogCurrentException("TGetActiveStatusesThread.GetActiveStatusesEvent");
    }
  });
}

}  // namespace vexil
