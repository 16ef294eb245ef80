#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Notifications.h"
#include "platform/MessageBus.h"

namespace vexil {

class WindowTimer;
class TTrayIconExt;

// The component's callback message and the balloon reports it carries in
// lParam (the values of the classic tray).
inline constexpr std::uint32_t WM_TRAY_CALLBACK = WM_USER + 1;
inline constexpr LParam NIN_BALLOONHIDE = 0x403;
inline constexpr LParam NIN_BALLOONTIMEOUT = 0x404;
// The most characters of the tooltip that reach the tray.
inline constexpr std::size_t kMaxTrayTipChars = 127;

// Milliseconds of the program clock as a 32-bit tick count (it wraps).
std::uint32_t TrayTickCount();

// What the desktop's tray draws for the component. The view reports presses
// and double clicks back to the component it was made for. Main thread.
class ITrayIconView {
 public:
  virtual ~ITrayIconView() = default;
  virtual void SetVisible(bool Value) = 0;
  // The picture of that icon number (101...106).
  virtual void SetIcon(int IconNumber) = 0;
  virtual void SetToolTip(const std::string& Text) = 0;
  virtual void ShowMessage(const std::string& Title, const std::string& Text, TBalloonFlags Flags,
                           int TimeoutMs) = 0;
};

// How the component reaches the desktop: the loop its window lives on, the
// maker of the tray's view and the probe whether a tray host runs. Without a
// maker the component is a null tray: the same state and rules, nothing
// drawn. Without a probe nobody watches for a tray host.
struct TTrayIconSetup {
  MessageLoop* loop = nullptr;  // the main loop when null
  std::function<std::unique_ptr<ITrayIconView>(TTrayIconExt&)> makeView;
  std::function<bool()> hostAvailable;
};

// The notification-area component: keeps what the tray shows (the icon list
// with its index, the tooltip, the visibility, a balloon, the animation) and
// hands it to the view. It owns a window on the setup's loop for its
// callback message and its timers (program clock): the animation ticks, the
// balloon's time-out, which the component reports itself because the tray
// reports none, and the watch for a tray host, whose arrival is posted to the
// main window as "TaskbarCreated". Main thread, except Animate (any thread).
class TTrayIconExt {
 public:
  using TNotifyEvent = std::function<void()>;
  using TMouseEvent = std::function<void(int X, int Y)>;

  explicit TTrayIconExt(TTrayIconSetup Setup = {});
  ~TTrayIconExt();
  TTrayIconExt(const TTrayIconExt&) = delete;
  TTrayIconExt& operator=(const TTrayIconExt&) = delete;

  // The icon numbers of the image list, by image index.
  void SetIcons(std::vector<int> IconNumbers);
  const std::vector<int>& Icons() const { return icons_; }
  // An index outside the list shows nothing new.
  void SetIconIndex(int Index);
  int IconIndex() const { return iconIndex_; }
  void SetHint(const std::string& Value);
  const std::string& Hint() const { return hint_; }
  // The part of the tooltip the tray gets (its first characters), its CR
  // and CR LF line breaks written as the desktop's tooltips break lines.
  std::string TrayHint() const;
  void SetVisible(bool Value);
  bool Visible() const { return visible_; }
  // Sends icon, tooltip and visibility to the tray again.
  void Refresh();

  std::string BalloonTitle;
  std::string BalloonHint;
  TBalloonFlags BalloonFlags = bfNone;
  int BalloonTimeout = 3000;
  std::uint32_t BalloonStartTime = 0;
  void ShowBalloonHint();
  // Clears the balloon's text, which takes a balloon still shown away.
  void HideBalloonHint();

  // Each tick runs OnAnimate and refreshes the icon; the component does not
  // step through its images itself.
  void SetAnimateInterval(std::chrono::milliseconds Interval);
  void SetAnimate(bool Value);
  bool Animate() const { return animate_.load(); }
  TNotifyEvent OnAnimate;
  // A press on the icon at a screen point, and a double click.
  TMouseEvent OnMouseDown;
  TNotifyEvent OnDblClick;

  // Reports of the view.
  void MouseDown(int X, int Y);
  void DblClick();

  // The component's window procedure: the balloon's hide and time-out
  // reports of the callback message, and the timers.
  LResult WindowProc(Message& message);
  WindowHandle Handle() const { return window_; }
  // Whether the last look found a tray host (true without a probe).
  bool HostRuns() const { return hostSeen_; }

 private:
  enum TTimerId : WParam { kAnimateTimer = 1, kBalloonTimer, kHostTimer };
  void OnTimer(WParam id);
  void WatchHost();
  void BalloonReport(LParam report);

  TTrayIconSetup setup_;
  std::unique_ptr<ITrayIconView> view_;
  WindowHandle window_ = 0;
  std::vector<int> icons_;
  int iconIndex_ = -1;
  std::string hint_;
  bool visible_ = false;
  std::atomic<bool> animate_{false};
  bool hostSeen_ = false;
  std::unique_ptr<WindowTimer> animateTimer_, balloonTimer_, hostTimer_;
};

}  // namespace vexil
