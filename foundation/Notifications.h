#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vexil {

// Kind of a tray notification, in the order the notification window empties
// the queue's groups.
enum THintTypeEx {
  htError,
  htErrorPermission,
  htSingleError,
  htWarning,
  htInfo,
  htScreenshotInfo,
  htFileInfo,
  htSummaryInfo,
  htUpdate
};
inline constexpr int kHintTypeCount = htUpdate + 1;

// Icon of a tray balloon.
enum TBalloonFlags { bfNone, bfInfo, bfWarning, bfError };

// Where a notification is in its life: made, queued, taken out by the
// window, shown, hidden again, destroyed.
enum THintState { hsNone, hsNew, hsInQueue, hsView, hsViewed, hsRemoved };

// No maximum view time.
inline constexpr std::uint32_t kNoMaxTimeout = 0xFFFFFFFF;

// One notification. Held by counted references: the queue, the window and
// the producer that got it back each hold one, so a producer may still set
// the time-outs after the window took (and let go of) the item. Any thread
// reads and writes it; the events run on the main thread.
class TBaseHintItem {
 public:
  using TEvent = std::function<void(TBaseHintItem&)>;

  explicit TBaseHintItem(THintTypeEx AHintType);
  // A shown item is hidden first, so the window drops what presents it.
  virtual ~TBaseHintItem();
  TBaseHintItem(const TBaseHintItem&) = delete;
  TBaseHintItem& operator=(const TBaseHintItem&) = delete;

  THintTypeEx HintType() const { return FHintType; }
  THintState State() const { return FState.load(); }
  void SetState(THintState Value) { ApplyState(Value); }

  std::string Header;
  std::string Msg;
  std::atomic<std::uint32_t> ViewMinTimeout{0};
  std::atomic<std::uint32_t> ViewMaxTimeout{kNoMaxTimeout};
  std::atomic<bool> AnimatedView{true};
  // The window's control that presents the item, nil while not shown.
  std::atomic<void*> ViewControl{nullptr};

  void SetOnView(TEvent event);
  void SetOnHide(TEvent event);
  // Run DoView / DoHide on the main thread, then set hsView / hsViewed. A
  // failing event is logged and the state still set.
  void View();
  void Hide();

 protected:
  virtual void ApplyState(THintState Value) { FState.store(Value); }
  virtual void DoView();
  virtual void DoHide();
  void RunEvent(const TEvent& event, const char* context);
  TEvent Event(const TEvent& field) const;

  mutable std::mutex eventsMutex_;

 private:
  const THintTypeEx FHintType;
  std::atomic<THintState> FState{hsNone};
  TEvent FOnView, FOnHide;
};

// A finished screenshot upload.
class TScreenshotHintItem : public TBaseHintItem {
 public:
  TScreenshotHintItem() : TBaseHintItem(htScreenshotInfo) {}
  std::string ImageFileName;
  std::string PreviewFileName;
  std::string Link;  // filled by no producer, read by no window
};

// A file that was just synced.
class TFileInfoHintItem : public TBaseHintItem {
 public:
  TFileInfoHintItem() : TBaseHintItem(htFileInfo) {}
  std::string FileName;
};

// An available update; DontAskStr names the per-account flag that
// suppresses it (empty: the notice offers no such choice).
class TUpdateHintItem : public TBaseHintItem {
 public:
  TUpdateHintItem() : TBaseHintItem(htUpdate) {}
  std::string DontAskStr;
  std::atomic<bool> DontAskFlag{false};
  void SetOnHideEx(TEvent event);

 protected:
  void DoHide() override;

 private:
  TEvent FOnHideEx;
};

// The queue of tray notifications that the notification window shows. The
// program's hint manager installs itself here before any window exists and
// leaves at exit; producers on any thread add through it. The makers build
// an item with its kind's defaults and queue it; each answers the item (nil
// when it was not queued).
class IHintManager {
 public:
  virtual ~IHintManager() = default;
  // Queues the item in its kind's group (nil is ignored).
  virtual void AddHint(const std::shared_ptr<TBaseHintItem>& HintItem) = 0;

  std::shared_ptr<TBaseHintItem> AddHint(const std::string& Msg, const std::string& Header,
                                         THintTypeEx AHintType);
  std::shared_ptr<TScreenshotHintItem> AddScrInfoHint(const std::string& Header,
                                                      const std::string& Image,
                                                      const std::string& Preview);
  std::shared_ptr<TFileInfoHintItem> AddFileInfoHint(const std::string& Header,
                                                     const std::string& FileName);
  // Asks DoNotifyViewItem first: a vetoed notice is not queued (nil). Its
  // hiding reaches the manager installed at that time.
  std::shared_ptr<TUpdateHintItem> AddUpdateHint(const std::string& Header, const std::string& Msg,
                                                 const std::string& DontAskStr);

  // Whether an update notice may be queued; without a handler it may.
  virtual bool DoNotifyViewItem(TUpdateHintItem& /*HintItem*/) { return true; }
  // An update notice was hidden (or destroyed while shown).
  virtual void DoNotifyHideItem(TBaseHintItem& /*HintItem*/) {}
};

void SetHintManager(std::shared_ptr<IHintManager> manager);
std::shared_ptr<IHintManager> HintManager();

}  // namespace vexil
