/*
 * Keeps the transfer totals in step with a set of counted keys. Add and Remove change a count and
 * a byte sum only when the set itself changed, and they do so under FLock, so no task is added or
 * taken off twice. A task without a direction has no key, and every call ignores it.
 */
#include "transfer/ActiveTotals.h"

#include "model/TransferRow.h"

namespace vexil {

bool TActiveTotals::KeyOf(const TDownloadTask& task, Key& key) {
  if (task.Action == TSyncTaskAction::staNone) return false;
  key = {task.Action == TSyncTaskAction::staUpload, task.id};
  return true;
}

void TActiveTotals::Count(bool upload, int count, std::int64_t size) {
  (upload ? UCount : DCount).fetch_add(count);
  (upload ? USummSize : DSummSize).fetch_add(size);
}

bool TActiveTotals::Add(const TDownloadTask& task) {
  Key key;
  if (!KeyOf(task, key)) return false;
  const std::lock_guard guard(FLock);
  if (!FCounted.insert(key).second) return false;
  Count(key.first, 1, task.FileSize);
  return true;
}

bool TActiveTotals::Remove(const TDownloadTask& task) {
  Key key;
  if (!KeyOf(task, key)) return false;
  const std::lock_guard guard(FLock);
  if (FCounted.erase(key) == 0) return false;
  // The size taken off is the task's present one. A task added at 100 bytes and grown to 150
  // without ChangeSize would leave the sum 50 too low.
  Count(key.first, -1, -task.FileSize);
  return true;
}

bool TActiveTotals::Contains(const TDownloadTask& task) const {
  Key key;
  if (!KeyOf(task, key)) return false;
  const std::lock_guard guard(FLock);
  return FCounted.contains(key);
}

void TActiveTotals::ChangeSize(const TDownloadTask& task, std::int64_t delta) {
  Key key;
  if (!KeyOf(task, key)) return;
  const std::lock_guard guard(FLock);
  if (FCounted.contains(key)) Count(key.first, 0, delta);
}

void TActiveTotals::Reset() {
  const std::lock_guard guard(FLock);
  FCounted.clear();
  FSpaceWarning = true;
  UCount = 0;
  DCount = 0;
  USummSize = 0;
  DSummSize = 0;
}

TActiveTotals& ActiveTotals() {
  static TActiveTotals totals;
  return totals;
}

}  // namespace vexil
