/*
 * Queues notifications in one list per kind and tells a single listener when the queue changes. A
 * change starts a detached worker, which calls the listener through Synchronize; the listener then
 * takes items out with GetHints. FUpdateCount holds notices back while it is above zero, both
 * between BeginUpdate and EndUpdate and during a delivery.
 */
#include "app/notify/HintManager.h"

#include <chrono>
#include <thread>

#include "foundation/CatchAndLog.h"
#include "platform/Thread.h"

namespace vexil {

THintManager::THintManager() {
  for (int kind = 0; kind < kHintTypeCount; ++kind) {
    const bool single = kind == htErrorPermission || kind == htSingleError;
    FGroupList[static_cast<std::size_t>(kind)] =
        single ? std::make_unique<TSingleHintList>() : std::make_unique<THintList>();
  }
}

THintManager::~THintManager() {
  // The listener goes first, so a worker that has not fetched it yet delivers nothing. The wait
  // follows because workers still use this object.
  SetOnNotifyUpdate(nullptr);
  WaitForNotices();
}

template <class E>
E THintManager::Event(const E& field) {
  // Returns a copy, so the handler runs without the lock and may itself call a setter. A handler
  // replaced right after the copy can still run once more.
  std::lock_guard lock(eventsMutex_);
  return field;
}

void THintManager::AddHint(const std::shared_ptr<TBaseHintItem>& HintItem) {
  if (!HintItem) return;
  FGroupList[static_cast<std::size_t>(HintItem->HintType())]->Add(HintItem);
  DoNotifyUpdate();
}

bool THintManager::GetHints(THintTypeEx HintType, THintList& HintList, int Limit) {
  return FGroupList[static_cast<std::size_t>(HintType)]->GetNextItems(HintList, Limit);
}

int THintManager::GetHintsInfo(TGroupListInfo& GroupListInfo) {
  int sum = 0;
  // Each Count locks its own group only, so the sum is no snapshot of one moment while producers
  // are adding.
  for (std::size_t kind = 0; kind < FGroupList.size(); ++kind) {
    GroupListInfo[kind] = FGroupList[kind]->Count();
    sum += GroupListInfo[kind];
  }
  return sum;
}

bool THintManager::HasNextList() {
  TGroupListInfo info{};
  return GetHintsInfo(info) > 0;
}

void THintManager::Clear() {
  for (const auto& list : FGroupList) list->Clear(true);
  DoNotifyUpdate();
}

void THintManager::BeginUpdate() {
  FUpdateCount.fetch_add(1);
}

void THintManager::EndUpdate() {
  // fetch_sub returns the old value: with two nested updates the inner end sees 2 and stays
  // silent, the outer sees 1 and notifies.
  if (FUpdateCount.fetch_sub(1) == 1) DoNotifyUpdate();
}

void THintManager::SetOnNotifyUpdate(TNotifyUpdateEvent event) {
  std::lock_guard lock(eventsMutex_);
  FOnNotifyUpdate = std::move(event);
}

void THintManager::SetOnNotifyViewItem(TViewExEvent event) {
  std::lock_guard lock(eventsMutex_);
  FOnNotifyViewItem = std::move(event);
}

void THintManager::SetOnNotifyHideItem(TBaseHintItem::TEvent event) {
  std::lock_guard lock(eventsMutex_);
  FOnNotifyHideItem = std::move(event);
}

bool THintManager::DoNotifyViewItem(TUpdateHintItem& HintItem) {
  bool allow = true;
  if (const auto handler = Event(FOnNotifyViewItem)) handler(HintItem, allow);
  return allow;
}

void THintManager::DoNotifyHideItem(TBaseHintItem& HintItem) {
  if (const auto handler = Event(FOnNotifyHideItem)) handler(HintItem);
}

// The producer never waits: a worker hands the notice to the main thread.
void THintManager::DoNotifyUpdate() {
  if (FUpdateCount.load() != 0) return;
  try {
    // Counted before the thread exists, so WaitForNotices cannot miss one that is just starting;
    // the catch takes the count back if the start fails.
    running_->fetch_add(1);
    std::thread([this, running = running_] {
      DoSyncNotifyUpdate();
      running->fetch_sub(1);
    }).detach();
  } catch (...) {
    running_->fetch_sub(1);
    LogCurrentException("THintManager.DoNotifyUpdate");
  }
}

void THintManager::DoSyncNotifyUpdate() {
  const TNotifyUpdateEvent handler = Event(FOnNotifyUpdate);
  if (!handler) return;
  FUpdateCount.fetch_add(1);
  try {
    Synchronize([&] { handler(*this); });
  } catch (...) {
    LogCurrentException("THintManager.DoSyncNotifyUpdate");
  }
  FUpdateCount.fetch_sub(1);
}

void THintManager::WaitForNotices() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (running_->load() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace vexil
