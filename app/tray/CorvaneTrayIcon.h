#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tray/TrayIconExt.h"
#include "foundation/Seam.h"
#include "sync/TrayIcon.h"

namespace vexil {

// What the icon asks of the windowed program, which fills it at start: bring
// the minimized windows (but the tray window) back to normal. Empty, a
// press restores nothing and says so once in the log.
struct TTrayIconServices {
  Seam<std::function<void()>> RestoreForms{"TTrayIconServices.RestoreForms"};
  std::atomic<bool> reportedEmpty{false};
};
TTrayIconServices& TrayIconServices();

// The program's tray icon: owns the tray component and its six icons (101
// normal or offline, 102 in sync, 103 error, 104 and 105 the busy frames, 106
// warning and the unverified look), the tooltip, the busy animation and the
// balloon, remembers the last press, and opens and closes the tray window for
// the main controller. Registered with the tray-window controller while it
// exists. Main thread, except StartAnimate (any thread). Every operation
// logs its failure under "TCorvaneTrayIcon.<operation>" and answers neutrally;
// without the component (its creation failed) they do nothing.
class TCorvaneTrayIcon : public ICorvaneTrayIcon {
 public:
  explicit TCorvaneTrayIcon(TTrayIconSetup Setup = {});
  ~TCorvaneTrayIcon() override;
  TCorvaneTrayIcon(const TCorvaneTrayIcon&) = delete;
  TCorvaneTrayIcon& operator=(const TCorvaneTrayIcon&) = delete;

  void AddTrayIcon() override;
  void ChangeTrayIcon(std::uint8_t IconId) override;
  bool GetAnimated() override;
  std::string GetHint() override;
  std::uint8_t GetTrayIconId() override;
  void Hide() override;
  void SetHint(const std::string& Value) override;
  TRect ClickRect() override;
  void ShowTrayBalloon(THintTypeEx Icon, const std::string& Text,
                       const std::string& Title) override;
  void HideBalloonHint() override;
  void StartAnimate(bool Animate) override;
  bool GetMenuVisible() override;
  void ShowTrayWindow(const std::string& AStatusText, bool AIsError) override;
  bool CloseTrayWindow() override;
  WindowHandle TrayWindowHandle() override;
  void DisposeTrayWin() override {}
  void UpdateTrayWinLastFiles() override;
  void CreateTrayWindowInBk() {}

  // Frees the component: the icon leaves the tray and later calls do
  // nothing. The destructor runs it.
  void Destroy();
  // The component (nil without one), for the toolkit's reports and tests.
  TTrayIconExt* TrayIcon() const { return _TrayIcon.get(); }

 private:
  struct TPoint {
    int X = 0, Y = 0;
  };
  void OnMouseDown(int X, int Y);
  void OnDblClick();
  void OnAnimate();
  void SyncAnimate(bool Animate);

  std::unique_ptr<TTrayIconExt> _TrayIcon;
  std::vector<int> FTrayIcons;
  bool FAnimateState = false;
  TPoint MDownPoint;
  std::uint32_t LastCloseTrayWindowTime = 0;
};

}  // namespace vexil
