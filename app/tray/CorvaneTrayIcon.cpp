/*
 * Drives the program's tray icon: it picks the picture, hint, balloon and animation, and passes
 * mouse events on to the main controller or the folder browser. Icon numbers are turned into
 * indexes in ChangeTrayIcon, which the constructor, the animation ticks and the end of an
 * animation go through. The small tray window belongs to the tray window controller, which is told
 * of this object on construction and released in Destroy. Methods that reach the icon component
 * check that it exists, and exceptions are logged here instead of reaching the caller.
 */
#include "app/tray/CorvaneTrayIcon.h"

#include <filesystem>

#include "app/controller/MainController.h"
#include "app/tray/TrayWinController.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcShell.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcVersions.h"
#include "foundation/WindowMessages.h"
#include "model/InterfaceControllerLinks.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/Thread.h"
#include "serverapi/Account.h"

namespace vexil {
namespace {

// Icons are numbered 101 to 106 and the component counts from 0, so index = number - 101; the
// range check and GetTrayIconId rely on this.
constexpr int kFirstIcon = 101;
constexpr int kLastIcon = 106;
constexpr int kWarningIndex = 5;  // icon 106
constexpr int kAnimateFrame1 = 104;
constexpr int kAnimateFrame2 = 105;
constexpr int kBalloonTimeout = 3000;
constexpr std::uint32_t kCloseReopenGuardMs = 100;

// Having no account yet counts as verified, so the warning icon appears only for an account known
// to be unverified.
bool AccountVerified() {
  const auto account = gAccount.Get();
  return !account || account->Verified.load();
}

// The missing callback is reported at most once: exchange returns the old flag while setting it,
// so later clicks stay quiet.
void RestoreForms() {
  TTrayIconServices& services = TrayIconServices();
  if (const auto restore = services.RestoreForms.Get()) {
    restore();
  } else if (!services.reportedEmpty.exchange(true) && gLog.Get()) {
    Log().AddText("Nothing restores the minimized windows", "TCorvaneTrayIcon.OnMouseDown");
  }
}

// Where the double click opens the active root: its entry among the user's
// favourite places when that is a folder, else the root's own folder.
std::string DoubleClickTarget(TSync& sync) {
  std::string target = FavouritesFolder(Desktop().OSType);
  if (!target.empty()) target += "/" + sync.activeRootName.Get() + "/";
  // With an error code, a path that is missing or unreadable gives false instead of throwing, and
  // the root's own folder is tried. With no active root either, the favourites path is returned as
  // it is.
  std::error_code ignored;
  if (!std::filesystem::is_directory(target, ignored)) {
    const TSyncFolderRef active = sync.GetActiveSFolderRef();
    if (active.get()) target = active.get()->PCFolder;
  }
  return target;
}

}  // namespace

TTrayIconServices& TrayIconServices() {
  static TTrayIconServices services;
  return services;
}

TCorvaneTrayIcon::TCorvaneTrayIcon(TTrayIconSetup Setup) {
  try {
    LastCloseTrayWindowTime = TrayTickCount();
    TrayWinController().SetTray(this);
    // The pictures are the program's own until an image library exists.
    _TrayIcon = std::make_unique<TTrayIconExt>(std::move(Setup));
    FAnimateState = false;
    MDownPoint = {};
    for (int number = kFirstIcon; number <= kLastIcon; ++number) FTrayIcons.push_back(number);
    // The pictures must be in place before an index is chosen, and the handlers are set before the
    // icon becomes visible, so an early click finds them. The closing ChangeTrayIcon replaces
    // index 1 with the one that fits the account.
    _TrayIcon->SetIcons(FTrayIcons);
    _TrayIcon->SetIconIndex(1);
    _TrayIcon->OnMouseDown = [this](int X, int Y) { OnMouseDown(X, Y); };
    _TrayIcon->OnDblClick = [this] { OnDblClick(); };
    _TrayIcon->SetVisible(true);
    SetHint("Vexil");
    ChangeTrayIcon(kFirstIcon);
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.Create");
  }
}

TCorvaneTrayIcon::~TCorvaneTrayIcon() {
  Destroy();
}

// May run more than once, as the destructor calls it again: a reset icon is skipped. The window
// controller is looked up without creating it, and is cleared only if it still points here, so a
// tray set later keeps its place.
void TCorvaneTrayIcon::Destroy() {
  try {
    if (TTrayWinController* controller = TrayWinControllerIfMade();
        controller && controller->Tray() == this) {
      controller->SetTray(nullptr);
    }
    if (_TrayIcon) _TrayIcon->SetVisible(false);
    _TrayIcon.reset();
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.Destroy ");
  }
}

void TCorvaneTrayIcon::AddTrayIcon() {
  try {
    if (_TrayIcon) _TrayIcon->Refresh();
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.AddTrayIcon");
  }
}

void TCorvaneTrayIcon::ChangeTrayIcon(std::uint8_t IconId) {
  try {
    if (!_TrayIcon || CheckExit(false, false)) return;
    if (IconId < kFirstIcon || IconId > kLastIcon) {
      throw TMyException("No tray icon " + std::to_string(IconId));
    }
    int index = IconId - kFirstIcon;
    // Only 101 and 102 give way to the warning. For an unverified account 101 becomes index 0,
    // then 5, which is icon 106, while animation frame 104 keeps index 3.
    if (index <= 1 && !AccountVerified()) index = kWarningIndex;
    _TrayIcon->SetIconIndex(index);
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.ChangeTrayIcon");
  }
}

bool TCorvaneTrayIcon::GetAnimated() {
  return CatchAndLog("TCorvaneTrayIcon.GetAnimated", false,
                     [&] { return _TrayIcon && _TrayIcon->Animate(); });
}

std::string TCorvaneTrayIcon::GetHint() {
  return CatchAndLog("TCorvaneTrayIcon.GetHint", std::string(),
                     [&] { return _TrayIcon ? _TrayIcon->Hint() : std::string(); });
}

// Tells the icon actually shown, which can be 106 after 101 was asked for; 0 means there is no
// icon or reading it failed.
std::uint8_t TCorvaneTrayIcon::GetTrayIconId() {
  return CatchAndLog("TCorvaneTrayIcon.GetTrayIconId", std::uint8_t{0}, [&] {
    return static_cast<std::uint8_t>(_TrayIcon ? _TrayIcon->IconIndex() + kFirstIcon : 0);
  });
}

void TCorvaneTrayIcon::Hide() {
  try {
    if (_TrayIcon) _TrayIcon->SetVisible(false);
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.Hide");
  }
}

void TCorvaneTrayIcon::SetHint(const std::string& Value) {
  try {
    const auto desktop = gDesktop.Get();
    if (!_TrayIcon || !desktop) return;
    // The version comes from the desktop object, so without it the old hint stays. The carriage
    // return puts the given text on a second line.
    _TrayIcon->SetHint("Vexil " + TMyProc::VersionToStr(desktop->Version, true, true, true) + "\r" +
                       Value);
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.SetHint");
  }
}

// A square of two units a side around the last press: a press at (10, 20) gives 9, 19, 11, 21.
TRect TCorvaneTrayIcon::ClickRect() {
  return {MDownPoint.X - 1, MDownPoint.Y - 1, MDownPoint.X + 1, MDownPoint.Y + 1};
}

void TCorvaneTrayIcon::ShowTrayBalloon(THintTypeEx Icon, const std::string& Text,
                                       const std::string& Title) {
  try {
    if (!_TrayIcon) return;
    _TrayIcon->BalloonStartTime = TrayTickCount();
    _TrayIcon->BalloonFlags = TMyProc::HintTypeToBalloonType(Icon);
    _TrayIcon->BalloonTitle = Title;
    _TrayIcon->BalloonHint = Text;
    _TrayIcon->BalloonTimeout = kBalloonTimeout;
    _TrayIcon->ShowBalloonHint();
    // Stamped again after the call, so the time spent showing the balloon is not counted as
    // display time.
    _TrayIcon->BalloonStartTime = TrayTickCount();
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.ShowTrayBalloon");
  }
}

void TCorvaneTrayIcon::HideBalloonHint() {
  try {
    if (_TrayIcon) _TrayIcon->HideBalloonHint();
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.HideBalloonHint");
  }
}

// Starting while already animated does nothing, but a stop is passed on regardless.
// TEmptyException ends the call without a log entry; other exceptions are logged.
void TCorvaneTrayIcon::StartAnimate(bool Animate) {
  try {
    CheckExit(true, false);
    if (!_TrayIcon) return;
    // The component's flag is atomic, so a worker may read it here.
    if (Animate && _TrayIcon->Animate()) return;
    Synchronize([this, Animate] { SyncAnimate(Animate); });
  } catch (const TEmptyException&) {
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.StartAnimate");
  }
}

void TCorvaneTrayIcon::SyncAnimate(bool Animate) {
  try {
    // Checked again here, because the icon may have gone between the request and this call.
    if (!_TrayIcon) return;
    if (Animate) {
      _TrayIcon->SetAnimateInterval(std::chrono::milliseconds(500));
      _TrayIcon->OnAnimate = [this] { OnAnimate(); };
      _TrayIcon->SetAnimate(true);
      return;
    }
    _TrayIcon->SetAnimate(false);
    if (CheckExit(false, false)) return;
    // The last tick leaves frame 104 or 105 showing, so the icon for the current state is put
    // back, unless the program is exiting.
    ChangeTrayIcon(TMainController::GetTrayMainIcon());
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.StartAnimate (Sync)");
  }
}

void TCorvaneTrayIcon::OnAnimate() {
  try {
    // Flips before choosing, so the first tick after construction shows 104 and the next 105.
    // Stopping does not reset the flag, so a later run may begin with either frame.
    FAnimateState = !FAnimateState;
    ChangeTrayIcon(FAnimateState ? kAnimateFrame1 : kAnimateFrame2);
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.OnAnimate");
  }
}

bool TCorvaneTrayIcon::GetMenuVisible() {
  return CatchAndLog("TCorvaneTrayIcon.GetMenuVisible", false,
                     [] { return TrayWinController().FormVisible(); });
}

void TCorvaneTrayIcon::ShowTrayWindow(const std::string& /*AStatusText*/, bool /*AIsError*/) {
  try {
    TTrayWinController& controller = TrayWinController();
    // The form is set up before it is fetched; CurrentSyncForm may still give null, and then
    // nothing is shown.
    controller.InitTrayWinForm();
    controller.SetNiceDay();
    if (ISyncForm* form = controller.CurrentSyncForm()) form->Show();
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.ShowTrayWindow");
  }
}

// True means the window was closed now or at most 100 ms ago, so one click need not close and
// reopen it. Closed at 5000, a call at 5080 gives true and one at 5101 false; the same tick, or a
// counter that has wrapped to a lower value, also gives false.
bool TCorvaneTrayIcon::CloseTrayWindow() {
  try {
    ISyncForm* form = TrayWinController().CurrentSyncForm();
    if (form && form->IsFormVisible()) {
      form->SetVisible(false);
      LastCloseTrayWindowTime = TrayTickCount();
      return true;
    }
    const std::uint32_t now = TrayTickCount();
    return now > LastCloseTrayWindowTime && now - LastCloseTrayWindowTime <= kCloseReopenGuardMs;
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.CloseTrayWindow");
    return false;
  }
}

WindowHandle TCorvaneTrayIcon::TrayWindowHandle() {
  return CatchAndLog("TCorvaneTrayIcon.TrayWindowHandle", WindowHandle{0},
                     [] { return TrayWinController().FormHandle(); });
}

void TCorvaneTrayIcon::UpdateTrayWinLastFiles() {
  try {
    const WindowHandle window = TrayWindowHandle();
    // Posted, so the window updates its list when it handles the message; handle 0, also the
    // result of a failed lookup, means there is no window to tell.
    if (window != 0) Bus().PostMessage(window, WM_UPDATE_LAST_FILES, 0, 0);
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.UpdateTrayWinLastFiles");
  }
}

void TCorvaneTrayIcon::OnMouseDown(int X, int Y) {
  try {
    // The point is stored first, so ClickRect already describes this press when the popup handler
    // runs. Minimized windows are restored even during exit, whereas the popup is not opened then.
    MDownPoint = {X, Y};
    RestoreForms();
    if (!CheckExit(false, false)) MainController().OnTrayPopup();
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.OnMouseDown");
  }
}

void TCorvaneTrayIcon::OnDblClick() {
  try {
    const auto sync = gSync.Get();
    // Without a sync object or with an empty list there is no root to open, so the double click
    // does nothing.
    if (!sync || sync->List.Count() == 0) return;
    TLocalProc::BrowseFolder(DoubleClickTarget(*sync), true, false);
  } catch (...) {
    LogCurrentException("TCorvaneTrayIcon.OnDblClick");
  }
}

}  // namespace vexil
