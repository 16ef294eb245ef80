#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sync/TrayIcon.h"

namespace vexil::test {

// The tray icon as the controller drives it: icon changes and the busy
// animation recorded in order ("icon 103", "animate on"), the tooltip and
// the state kept, the tray window's handle as the test sets it. Main thread.
class TRecordingTrayIcon : public ICorvaneTrayIcon {
 public:
  void ChangeTrayIcon(std::uint8_t IconId) override {
    iconId = IconId;
    calls.push_back("icon " + std::to_string(IconId));
  }
  void StartAnimate(bool Animate) override {
    animated = Animate;
    calls.push_back(Animate ? "animate on" : "animate off");
  }
  void SetHint(const std::string& Value) override {
    hint = Value;
    ++hintsSet;
  }
  WindowHandle TrayWindowHandle() override { return trayWindow; }
  bool GetAnimated() override { return animated; }
  std::string GetHint() override { return hint; }
  std::uint8_t GetTrayIconId() override { return iconId; }

  void AddTrayIcon() override {}
  void Hide() override {}
  TRect ClickRect() override { return {}; }
  void ShowTrayBalloon(THintTypeEx, const std::string&, const std::string&) override {}
  void HideBalloonHint() override {}
  bool GetMenuVisible() override { return false; }
  void ShowTrayWindow(const std::string& text, bool isError) override {
    calls.push_back("show tray window \"" + text + "\"" + (isError ? " as error" : ""));
  }
  bool CloseTrayWindow() override {
    calls.push_back("close tray window");
    return trayWindowClosed;
  }
  void DisposeTrayWin() override {}
  void UpdateTrayWinLastFiles() override {}

  // The calls since the last Take.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  std::uint8_t iconId = 101;
  bool animated = false;
  std::string hint;
  int hintsSet = 0;
  WindowHandle trayWindow = 0;
  bool trayWindowClosed = false;  // what CloseTrayWindow answers
};

}  // namespace vexil::test
