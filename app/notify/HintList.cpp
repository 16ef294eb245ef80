/*
 * Keeps shared notifications in order and hands them from one list to another, with a cursor for
 * stepping through them. Methods call each other while already holding the lock, which works
 * because the mutex is recursive. Items enter at the back through the virtual Add and leave at the
 * front through GetNextItem; GetNextItems combines the two.
 */
#include "app/notify/HintList.h"

namespace vexil {

namespace {
using TGuard = std::lock_guard<std::recursive_mutex>;
}  // namespace

THintList::~THintList() {
  Clear(true);
}

void THintList::Add(const THintItemRef& HintItem) {
  if (!HintItem) return;
  TGuard guard(lock_);
  FList.push_back(HintItem);
  HintItem->SetState(hsNew);
}

void THintList::Clear(bool /*FreeItems*/) {
  std::vector<THintItemRef> released;
  {
    TGuard guard(lock_);
    FCurIdx = -1;
    released.swap(FList);
  }
  // Items whose last reference this was go outside the lock: a shown one
  // hides itself through the main thread on the way.
  released.clear();
}

bool THintList::Delete(int Index, bool /*FreeItem*/) {
  // Declared before the guard and so destroyed after it: the list's reference is dropped once this
  // call has released the lock.
  THintItemRef released;
  TGuard guard(lock_);
  FCurIdx = -1;
  if (Index < 0 || Index >= static_cast<int>(FList.size())) return false;
  released = FList[static_cast<std::size_t>(Index)];
  FList.erase(FList.begin() + Index);
  return true;
}

THintItemRef THintList::GetNextItem() {
  TGuard guard(lock_);
  if (FList.empty()) return nullptr;
  THintItemRef item = FList.front();
  FList.erase(FList.begin());
  item->SetState(hsInQueue);
  return item;
}

// Both locks stay held for the whole move. With three items waiting, Limit 2 moves two and Limit 0
// moves all three. Moved items end up hsNew, because Add sets the state after GetNextItem did.
bool THintList::GetNextItems(THintList& ResList, int Limit) {
  TGuard guard(lock_);
  TGuard result(ResList.lock_);
  ResList.Clear(true);
  while (Limit <= 0 || ResList.Count() < Limit) {
    THintItemRef item = GetNextItem();
    if (!item) break;
    ResList.Add(item);
  }
  return ResList.Count() > 0;
}

void THintList::SetOnView(const TBaseHintItem::TEvent& ViewEvent) {
  TGuard guard(lock_);
  for (const THintItemRef& item : FList) item->SetOnView(ViewEvent);
}

void THintList::SetOnHide(const TBaseHintItem::TEvent& HideEvent) {
  TGuard guard(lock_);
  for (const THintItemRef& item : FList) item->SetOnHide(HideEvent);
}

THintItemRef THintList::Current() {
  TGuard guard(lock_);
  return FCurIdx >= 0 && FCurIdx < Count() ? FList[static_cast<std::size_t>(FCurIdx)] : nullptr;
}

THintItemRef THintList::First() {
  TGuard guard(lock_);
  if (FList.empty()) return nullptr;
  FCurIdx = 0;
  return FList.front();
}

THintItemRef THintList::Last() {
  TGuard guard(lock_);
  if (FList.empty()) return nullptr;
  FCurIdx = Count() - 1;
  return FList.back();
}

bool THintList::HasNext() {
  TGuard guard(lock_);
  return FCurIdx < Count() - 1;
}

bool THintList::HasPrev() {
  TGuard guard(lock_);
  return Count() >= 2 && FCurIdx > 0;
}

THintItemRef THintList::Next(bool ASetTo) {
  TGuard guard(lock_);
  // A cursor of -1 passes too when there are items, so the first Next(true) lands on index 0. From
  // cursor 1 of three, Next(false) returns item 2 and leaves the cursor at 1.
  if (!HasNext()) return nullptr;
  if (ASetTo) ++FCurIdx;
  return FList[static_cast<std::size_t>(ASetTo ? FCurIdx : FCurIdx + 1)];
}

THintItemRef THintList::Prev(bool ASetTo) {
  TGuard guard(lock_);
  if (!HasPrev()) return nullptr;
  if (ASetTo) --FCurIdx;
  return FList[static_cast<std::size_t>(ASetTo ? FCurIdx : FCurIdx - 1)];
}

void THintList::LoadFrom(THintList& SrcList) {
  TGuard guard(lock_);
  TGuard source(SrcList.lock_);
  for (const THintItemRef& item : SrcList.FList) Add(item);
}

THintItemRef THintList::GetItem(int Index) {
  TGuard guard(lock_);
  return Index >= 0 && Index < Count() ? FList[static_cast<std::size_t>(Index)] : nullptr;
}

int THintList::Count() {
  TGuard guard(lock_);
  return static_cast<int>(FList.size());
}

void TSingleHintList::Add(const THintItemRef& HintItem) {
  // Held across both steps, so no other thread finds the group empty between the old item and the
  // new.
  TGuard guard(lock_);
  Clear(true);
  THintList::Add(HintItem);
}

}  // namespace vexil
