#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "foundation/Notifications.h"

namespace vexil {

using THintItemRef = std::shared_ptr<TBaseHintItem>;

// A locked list of notifications with a cursor (-1: none). Every operation
// takes the list's own re-entrant lock; lock/unlock let a caller combine
// several. The list holds one reference of each item: "freeing" an item
// lets go of it, and it goes once its last holder let go too.
class THintList {
 public:
  THintList() = default;
  virtual ~THintList();
  THintList(const THintList&) = delete;
  THintList& operator=(const THintList&) = delete;

  // The list's lock, as std::lock_guard takes it: several operations as
  // one, held also when one of them raises.
  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }

  // Appends the item (nil is ignored) and marks it hsNew.
  virtual void Add(const THintItemRef& HintItem);
  void Clear(bool FreeItems);
  // False (only the cursor reset) when Index lies outside the list.
  bool Delete(int Index, bool FreeItem);
  // Takes the first item out, marked hsInQueue; nil when empty.
  THintItemRef GetNextItem();
  // Empties ResList, then moves items into it until this list is empty or
  // ResList holds Limit (> 0) items; locks this list, then ResList.
  bool GetNextItems(THintList& ResList, int Limit);
  void SetOnView(const TBaseHintItem::TEvent& ViewEvent);
  void SetOnHide(const TBaseHintItem::TEvent& HideEvent);

  THintItemRef Current();
  THintItemRef First();
  THintItemRef Last();
  bool HasNext();
  bool HasPrev();
  THintItemRef Next(bool ASetTo);
  THintItemRef Prev(bool ASetTo);
  // Appends every item of SrcList, which keeps them too; locks this list,
  // then SrcList.
  void LoadFrom(THintList& SrcList);
  THintItemRef GetItem(int Index);
  int Count();

 protected:
  std::recursive_mutex lock_;
  std::vector<THintItemRef> FList;
  int FCurIdx = -1;
};

// A group that keeps at most one waiting item: a new one lets go of the old.
class TSingleHintList : public THintList {
 public:
  void Add(const THintItemRef& HintItem) override;
};

}  // namespace vexil
