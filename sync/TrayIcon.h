#pragma once

namespace vexil {

// The tray icon as the sync engine uses it. The windowed program makes the
// icon and binds it in the controller's window factories under the name
// "ICorvaneTrayIcon" as this interface (its own, larger interface of the
// icon derives from it). Any thread.
class ICorvaneTrayIcon {
 public:
  virtual ~ICorvaneTrayIcon() = default;
  // Tells the tray window, when it is open, to reload its list of recently
  // synced files.
  virtual void UpdateTrayWinLastFiles() = 0;
};

inline constexpr const char* kTrayIconForm = "ICorvaneTrayIcon";

}  // namespace vexil
