#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/MessageBus.h"

struct DBusConnection;

namespace vexil {

// The taskbar button of a window as the shell and the window manager keep
// it: its progress bar, overlay icon, thumbnail tooltip, thumbnail picture and
// clip, thumbnail toolbar, the tab operations and the flash. The program's
// taskbar component talks only to this interface; a test puts a recording one
// in its place. Main thread.

// Progress states, with the shell's values.
enum TaskbarProgressFlag : std::uint32_t {
  TBPF_NOPROGRESS = 0,
  TBPF_INDETERMINATE = 1,
  TBPF_NORMAL = 2,
  TBPF_ERROR = 4,
  TBPF_PAUSED = 8,
};

// Which members of a thumbnail-button record are valid.
enum ThumbButtonMask : std::uint32_t {
  THB_BITMAP = 1,
  THB_ICON = 2,
  THB_TOOLTIP = 4,
  THB_FLAGS = 8,
};

// The thumbnail-button-clicked code in the high word of WM_COMMAND's wParam.
constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t THBN_CLICKED = 0x1800;
// The window manager asks the window for its thumbnail picture.
constexpr std::uint32_t WM_DWMSENDICONICTHUMBNAIL = 0x0323;
// Window-manager attributes the thumbnail picture switches.
constexpr std::uint32_t DWMWA_FORCE_ICONIC_REPRESENTATION = 7;
constexpr std::uint32_t DWMWA_HAS_ICONIC_BITMAP = 10;
constexpr std::uint32_t DWMWA_DISALLOW_PEEK = 11;
// Flash flags: the caption, the taskbar button, both; 0 stops.
constexpr std::uint32_t FLASHW_STOP = 0;
constexpr std::uint32_t FLASHW_CAPTION = 1;
constexpr std::uint32_t FLASHW_TRAY = 2;

// A picture as 32-bit ARGB pixels, row by row.
struct TaskbarBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool operator==(const TaskbarBitmap&) const = default;
};

struct TaskbarRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TaskbarRect&) const = default;
};

// One button of the thumbnail toolbar (the tooltip holds up to 259 characters).
struct ThumbBarButton {
  std::uint32_t mask = 0;
  std::uint32_t id = 0;
  std::uint32_t bitmap = 0;
  std::string tip;
  std::uint32_t flags = 0;
  bool operator==(const ThumbBarButton&) const = default;
};

class ITaskbarList {
 public:
  virtual ~ITaskbarList() = default;
  // The tab operations.
  virtual HRESULT AddTab(WindowHandle hwnd) = 0;
  virtual HRESULT DeleteTab(WindowHandle hwnd) = 0;
  virtual HRESULT SetActiveAlt(WindowHandle hwnd) = 0;
  virtual HRESULT RegisterTab(WindowHandle tab, WindowHandle mdi) = 0;
  virtual HRESULT UnregisterTab(WindowHandle tab) = 0;
  virtual HRESULT SetTabOrder(WindowHandle tab, WindowHandle insertBefore) = 0;
  virtual HRESULT SetTabActive(WindowHandle tab, WindowHandle mdi, std::int32_t flags) = 0;
  virtual HRESULT MarkFullscreenWindow(WindowHandle hwnd, bool fullscreen) = 0;
  // Progress; the values are signed 64-bit, whatever the caller holds.
  virtual HRESULT SetProgressValue(WindowHandle hwnd, std::int64_t completed,
                                   std::int64_t total) = 0;
  virtual HRESULT SetProgressState(WindowHandle hwnd, std::uint32_t flags) = 0;
  // No icon removes the overlay.
  virtual HRESULT SetOverlayIcon(WindowHandle hwnd, const TaskbarBitmap* icon,
                                 const std::string& description) = 0;
  virtual HRESULT SetThumbnailTooltip(WindowHandle hwnd, const std::string& tip) = 0;
  // No rectangle shows the whole window.
  virtual HRESULT SetThumbnailClip(WindowHandle hwnd, const TaskbarRect* clip) = 0;
  virtual HRESULT ThumbBarAddButtons(WindowHandle hwnd,
                                     const std::vector<ThumbBarButton>& buttons) = 0;
  virtual HRESULT ThumbBarUpdateButtons(WindowHandle hwnd,
                                        const std::vector<ThumbBarButton>& buttons) = 0;
  virtual HRESULT ThumbBarSetImageList(WindowHandle hwnd,
                                       const std::vector<TaskbarBitmap>& images) = 0;
  // The window manager's side.
  virtual HRESULT SetWindowAttribute(WindowHandle hwnd, std::uint32_t attribute, bool value) = 0;
  virtual HRESULT SetIconicThumbnail(WindowHandle hwnd, const TaskbarBitmap& picture,
                                     std::uint32_t flags) = 0;
  virtual HRESULT InvalidateIconicBitmaps(WindowHandle hwnd) = 0;
  virtual bool FlashWindow(WindowHandle hwnd, std::uint32_t flags, std::uint32_t count,
                           std::uint32_t timeout) = 0;
  virtual HRESULT SetAppUserModelID(const std::string& id) = 0;
  virtual std::string AppUserModelID() = 0;
};

// What the desktop keeps of a button that it cannot show: the Linux
// launchers know no overlay icon, thumbnail, clip, toolbar, tabs, full-screen
// flag or application model id. Tests read it.
struct TaskbarRecord {
  struct Button {
    bool tab = true;  // the window has its button until the tab is deleted
    bool fullscreen = false;
    std::uint32_t state = TBPF_NOPROGRESS;
    std::int64_t completed = 0, total = 0;
    std::optional<TaskbarBitmap> overlay;
    std::string overlayText;
    std::string tooltip;
    std::optional<TaskbarRect> clip;
    std::vector<ThumbBarButton> buttons;
    std::vector<TaskbarBitmap> images;
    std::map<std::uint32_t, bool> attributes;
    std::optional<TaskbarBitmap> thumbnail;
    int invalidations = 0;
    std::uint32_t flash = FLASHW_STOP;
  };
  std::map<WindowHandle, Button> windows;
  std::map<WindowHandle, std::pair<WindowHandle, WindowHandle>> tabs;  // tab: mdi, before
  std::string appId;
};

// The desktop's taskbar: the launcher entry API ("LauncherEntry" on the
// session bus) for the progress and the urgent flag of the program's
// launcher (application://<desktop id>), and a record of everything else.
// Each change of a window's progress, state or flash sends one Update signal
// with "progress" (0 to 1), "progress-visible" and "urgent": no progress and
// the indeterminate state (which the launchers cannot draw) hide the bar,
// normal and paused show it, the error state shows it and asks for
// attention, as does a flash of the taskbar button; a deleted tab hides it.
// A maximum of 0 or less hides the bar.
class LauncherEntryTaskbar final : public ITaskbarList {
 public:
  // The desktop file id of the program's launcher, set when it is built.
  static const char* DefaultDesktopId();
  // Null, with one platform log line, when the session bus cannot be reached
  // or the id is no plain file name (empty or with a "/").
  static std::unique_ptr<LauncherEntryTaskbar> Create(
      const std::string& desktopId = DefaultDesktopId());
  ~LauncherEntryTaskbar() override;
  LauncherEntryTaskbar(const LauncherEntryTaskbar&) = delete;
  LauncherEntryTaskbar& operator=(const LauncherEntryTaskbar&) = delete;

  const std::string& AppUri() const { return appUri_; }
  const TaskbarRecord& Record() const { return record_; }

  HRESULT AddTab(WindowHandle hwnd) override;
  HRESULT DeleteTab(WindowHandle hwnd) override;
  HRESULT SetActiveAlt(WindowHandle hwnd) override;
  HRESULT RegisterTab(WindowHandle tab, WindowHandle mdi) override;
  HRESULT UnregisterTab(WindowHandle tab) override;
  HRESULT SetTabOrder(WindowHandle tab, WindowHandle insertBefore) override;
  HRESULT SetTabActive(WindowHandle tab, WindowHandle mdi, std::int32_t flags) override;
  HRESULT MarkFullscreenWindow(WindowHandle hwnd, bool fullscreen) override;
  HRESULT SetProgressValue(WindowHandle hwnd, std::int64_t completed, std::int64_t total) override;
  HRESULT SetProgressState(WindowHandle hwnd, std::uint32_t flags) override;
  HRESULT SetOverlayIcon(WindowHandle hwnd, const TaskbarBitmap* icon,
                         const std::string& description) override;
  HRESULT SetThumbnailTooltip(WindowHandle hwnd, const std::string& tip) override;
  HRESULT SetThumbnailClip(WindowHandle hwnd, const TaskbarRect* clip) override;
  HRESULT ThumbBarAddButtons(WindowHandle hwnd,
                             const std::vector<ThumbBarButton>& buttons) override;
  HRESULT ThumbBarUpdateButtons(WindowHandle hwnd,
                                const std::vector<ThumbBarButton>& buttons) override;
  HRESULT ThumbBarSetImageList(WindowHandle hwnd,
                               const std::vector<TaskbarBitmap>& images) override;
  HRESULT SetWindowAttribute(WindowHandle hwnd, std::uint32_t attribute, bool value) override;
  HRESULT SetIconicThumbnail(WindowHandle hwnd, const TaskbarBitmap& picture,
                             std::uint32_t flags) override;
  HRESULT InvalidateIconicBitmaps(WindowHandle hwnd) override;
  bool FlashWindow(WindowHandle hwnd, std::uint32_t flags, std::uint32_t count,
                   std::uint32_t timeout) override;
  HRESULT SetAppUserModelID(const std::string& id) override;
  std::string AppUserModelID() override;

 private:
  LauncherEntryTaskbar(DBusConnection* bus, std::string appUri);
  // Sends the launcher's state as the window's button now shows it.
  HRESULT Update(const TaskbarRecord::Button& button);

  DBusConnection* bus_;
  std::string appUri_;
  TaskbarRecord record_;
};

}  // namespace vexil
