/*
 * Keeps the state of the tray icon and replays it to a view that may be missing or arrive later.
 * The setters for icon, tooltip and visibility store their value first and pass it on only when a
 * view exists, so Refresh can send it again. Timer ticks and the tray's reports arrive through one
 * window: WindowProc sorts them, and OnTimer runs the animation, the balloon's end and the host
 * watch.
 */
#include "app/tray/TrayIconExt.h"

#include <string_view>
#include <utility>

#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/WindowMessages.h"
#include "platform/Clock.h"
#include "platform/Utf8.h"
#include "platform/WindowTimer.h"

namespace vexil {
namespace {

using std::chrono::milliseconds;
// How often the component looks whether a tray host came (back).
constexpr milliseconds kHostWatchInterval{2000};

// A tooltip's lines, CR or CR LF between them, with "\n" between them.
std::string WithNewLines(std::string_view text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      lines += text[i];
      continue;
    }
    lines += '\n';
    // Skips the LF of a CR LF pair, which would otherwise add a second break.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return lines;
}

}  // namespace

std::uint32_t TrayTickCount() {
  const auto ms =
      std::chrono::duration_cast<milliseconds>(Clock().SteadyNow().time_since_epoch()).count();
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; an unsigned
  // difference of two counts stays right across the wrap.
  return static_cast<std::uint32_t>(ms);
}

TTrayIconExt::TTrayIconExt(TTrayIconSetup Setup) : setup_(std::move(Setup)) {
  MessageLoop& loop = setup_.loop ? *setup_.loop : MainLoop();
  window_ = Bus().CreateWindow(loop, [this](Message& message) { return WindowProc(message); });
  animateTimer_ = std::make_unique<WindowTimer>(window_, kAnimateTimer, milliseconds(500));
  balloonTimer_ = std::make_unique<WindowTimer>(window_, kBalloonTimer, milliseconds(3000));
  try {
    hostSeen_ = !setup_.hostAvailable || setup_.hostAvailable();
    if (hostSeen_ && setup_.makeView) view_ = setup_.makeView(*this);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the window has to be released
    // here, after its timers.
    animateTimer_.reset();
    balloonTimer_.reset();
    Bus().DestroyWindow(window_);
    throw;
  }
  if (setup_.hostAvailable) {
    hostTimer_ = std::make_unique<WindowTimer>(window_, kHostTimer, kHostWatchInterval, true);
  }
}

TTrayIconExt::~TTrayIconExt() {
  // The timers end before the window they post to.
  animateTimer_.reset();
  balloonTimer_.reset();
  hostTimer_.reset();
  Bus().DestroyWindow(window_);
}

void TTrayIconExt::SetIcons(std::vector<int> IconNumbers) {
  icons_ = std::move(IconNumbers);
}

void TTrayIconExt::SetIconIndex(int Index) {
  // Stored even when out of range or without a view, since Refresh passes it in again.
  iconIndex_ = Index;
  if (view_ && Index >= 0 && Index < static_cast<int>(icons_.size())) {
    view_->SetIcon(icons_[static_cast<std::size_t>(Index)]);
  }
}

void TTrayIconExt::SetHint(const std::string& Value) {
  hint_ = Value;
  if (view_) view_->SetToolTip(TrayHint());
}

std::string TTrayIconExt::TrayHint() const {
  // Cuts before converting, so a CR LF pair uses two of the 127 characters though it ends up as
  // one break.
  return WithNewLines(Utf8FirstChars(hint_, kMaxTrayTipChars));
}

void TTrayIconExt::SetVisible(bool Value) {
  visible_ = Value;
  if (view_) view_->SetVisible(Value);
}

void TTrayIconExt::Refresh() {
  SetIconIndex(iconIndex_);
  SetHint(hint_);
  SetVisible(visible_);
}

void TTrayIconExt::ShowBalloonHint() {
  if (view_) view_->ShowMessage(BalloonTitle, BalloonHint, BalloonFlags, BalloonTimeout);
  // Switched off and on so that a balloon that replaces another gets its full time.
  // BalloonStartTime is not set here; BalloonReport measures from whatever the caller stored.
  balloonTimer_->SetEnabled(false);
  balloonTimer_->SetInterval(milliseconds(BalloonTimeout));
  balloonTimer_->SetEnabled(true);
}

void TTrayIconExt::HideBalloonHint() {
  BalloonHint.clear();
}

void TTrayIconExt::SetAnimateInterval(std::chrono::milliseconds Interval) {
  animateTimer_->SetInterval(Interval);
}

void TTrayIconExt::SetAnimate(bool Value) {
  animate_ = Value;
  animateTimer_->SetEnabled(Value);
}

void TTrayIconExt::MouseDown(int X, int Y) {
  if (OnMouseDown) OnMouseDown(X, Y);
}

void TTrayIconExt::DblClick() {
  if (OnDblClick) OnDblClick();
}

// A report that comes in the first half of the balloon's time keeps the
// text: the tray may report a balloon that another one pushed away.
void TTrayIconExt::BalloonReport(LParam report) {
  if (report != NIN_BALLOONHIDE && report != NIN_BALLOONTIMEOUT) return;
  const std::uint32_t half = static_cast<std::uint32_t>(BalloonTimeout) / 2;
  // With a timeout of 3000, a report 1500 ms after the start keeps the text and one at 1501 clears
  // it.
  if (half < TrayTickCount() - BalloonStartTime) HideBalloonHint();
}

LResult TTrayIconExt::WindowProc(Message& message) {
  if (message.msg == WM_TRAY_CALLBACK) BalloonReport(message.lParam);
  if (message.msg == WM_TIMER) OnTimer(message.wParam);
  return 0;
}

void TTrayIconExt::OnTimer(WParam id) {
  switch (id) {
    case kAnimateTimer:
      animateTimer_->Handled();
      // A tick already posted when the animation was switched off is dropped here.
      if (!Animate()) return;
      if (OnAnimate) OnAnimate();
      Refresh();
      return;
    case kBalloonTimer:
      balloonTimer_->Handled();
      balloonTimer_->SetEnabled(false);
      BalloonReport(NIN_BALLOONTIMEOUT);
      return;
    case kHostTimer:
      hostTimer_->Handled();
      WatchHost();
      return;
    default:
      return;
  }
}

// A tray host that came (back) hears of the icon again through the main
// window, as the shell tells every window when its taskbar is made anew.
void TTrayIconExt::WatchHost() {
  const bool available = setup_.hostAvailable();
  // Only a change from absent to present counts: looks that find no, no, yes, yes act once, on the
  // third.
  const bool arrived = available && !hostSeen_;
  hostSeen_ = available;
  if (!arrived) return;
  // A view made earlier is kept when the host returns. A new one has no icon or tooltip until the
  // component's state is sent again.
  if (!view_ && setup_.makeView) view_ = setup_.makeView(*this);
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(controller->MainHandle(), Bus().RegisterWindowMessage(kTaskbarCreated),
                            0, 0);
  }
}

}  // namespace vexil
