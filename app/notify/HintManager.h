#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "app/notify/HintList.h"
#include "foundation/Notifications.h"

namespace vexil {

using TGroupListInfo = std::array<int, kHintTypeCount>;

// The process's notification queue: nine groups, one per kind, the two
// single-error kinds keeping one waiting item each. Producers add from any
// thread; after every change the listener (the notification window's
// controller) hears of it on the main thread through a short-lived worker,
// so a producer never waits for the window, and changes made while one
// notice is being delivered start no second one. Made at program start
// before any window, installed as the foundation's hint manager, freed at
// exit.
class THintManager : public IHintManager {
 public:
  using TNotifyUpdateEvent = std::function<void(THintManager&)>;
  using TViewExEvent = std::function<void(TBaseHintItem&, bool& AllowView)>;

  THintManager();
  ~THintManager() override;

  using IHintManager::AddHint;
  void AddHint(const std::shared_ptr<TBaseHintItem>& HintItem) override;

  // Moves up to Limit (0: all) items of that kind into HintList.
  bool GetHints(THintTypeEx HintType, THintList& HintList, int Limit);
  // The nine counts; answers their sum.
  int GetHintsInfo(TGroupListInfo& GroupListInfo);
  bool HasNextList();
  void Clear();
  void BeginUpdate();
  void EndUpdate();

  void SetOnNotifyUpdate(TNotifyUpdateEvent event);
  void SetOnNotifyViewItem(TViewExEvent event);
  void SetOnNotifyHideItem(TBaseHintItem::TEvent event);

  bool DoNotifyViewItem(TUpdateHintItem& HintItem) override;
  void DoNotifyHideItem(TBaseHintItem& HintItem) override;

  // Waits (bounded) until no change notice is on its way; for the exit.
  void WaitForNotices();
  // How many change notices are on their way.
  int NoticesOnTheirWay() const { return running_->load(); }

 private:
  void DoNotifyUpdate();
  void DoSyncNotifyUpdate();
  template <class E>
  E Event(const E& field);

  std::array<std::unique_ptr<THintList>, kHintTypeCount> FGroupList;
  std::atomic<int> FUpdateCount{0};
  std::mutex eventsMutex_;
  TNotifyUpdateEvent FOnNotifyUpdate;
  TViewExEvent FOnNotifyViewItem;
  TBaseHintItem::TEvent FOnNotifyHideItem;
  // The workers delivering notices still running; the destructor waits.
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace vexil
