// The desktop's taskbar over the launcher entry API of the session bus.
#include "platform/TaskbarList.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstdlib>

#include "platform/PlatformLog.h"

#ifndef VEXIL_DESKTOP_ID
#define VEXIL_DESKTOP_ID "vexil.desktop"
#endif

namespace vexil {
namespace {

constexpr const char* kLauncherInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kLauncherPath = "/com/canonical/unity/launcherentry/vexil";

// Releases the message on every way out of Update. A message already queued lives on, because the
// connection holds its own reference to it.
struct MessageUnref {
  void operator()(DBusMessage* m) const { dbus_message_unref(m); }
};

// Adds one key and its variant to an open a{sv} array. `value` must point to the exact type
// libdbus reads for `type`: a double for DBUS_TYPE_DOUBLE, but a dbus_bool_t for
// DBUS_TYPE_BOOLEAN, since that is wider than a C++ bool. The chain stops at the first step that
// fails, and the caller must then not send the message.
bool AppendEntry(DBusMessageIter& dict, const char* key, int type, const void* value) {
  // The signature of a basic type is its type code as a one-character string.
  const char signature[2] = {static_cast<char>(type), '\0'};
  DBusMessageIter entry, variant;
  return dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
         dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
         dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) &&
         dbus_message_iter_append_basic(&variant, type, value) &&
         dbus_message_iter_close_container(&entry, &variant) &&
         dbus_message_iter_close_container(&dict, &entry);
}

// The bar's fill, 0 to 1; nothing when the maximum gives none.
std::optional<double> Fraction(const TaskbarRecord::Button& b) {
  if (b.total <= 0) return std::nullopt;
  // The cast comes before the division, as integers would give 0 for anything short of the
  // maximum. 50 of 200 gives 0.25; 300 of 200 gives 1.5, which the clamp turns into 1.0, and a
  // negative count ends at 0.0.
  const double f = static_cast<double>(b.completed) / static_cast<double>(b.total);
  return std::clamp(f, 0.0, 1.0);
}

}  // namespace

const char* LauncherEntryTaskbar::DefaultDesktopId() {
  return VEXIL_DESKTOP_ID;
}

std::unique_ptr<LauncherEntryTaskbar> LauncherEntryTaskbar::Create(const std::string& desktopId) {
  if (desktopId.empty() || desktopId.find('/') != std::string::npos ||
      desktopId.find('\0') != std::string::npos) {
    PlatformLog("LauncherEntryTaskbar", "Refused desktop file id \"" + desktopId + "\"");
    return nullptr;
  }
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) {
    PlatformLog("LauncherEntryTaskbar", "No session bus: the taskbar shows no progress");
    return nullptr;
  }
  DBusError error;
  dbus_error_init(&error);
  // A private connection is shared with no other user of libdbus in the process, which is what
  // allows this class to close it.
  DBusConnection* bus = dbus_connection_open_private(address, &error);
  // A connection opened by address is not yet known to the bus; it has to register before it may
  // send other messages.
  if (bus && !dbus_bus_register(bus, &error)) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    bus = nullptr;
  }
  // Both failures, opening and registering, arrive here with their reason in `error`. The text is
  // copied into the log line before the error is freed.
  if (!bus) {
    PlatformLog("LauncherEntryTaskbar",
                std::string("No session bus: ") + (error.message ? error.message : "D-Bus error"));
    dbus_error_free(&error);
    return nullptr;
  }
  // Keeps libdbus from ending the whole process when the session bus goes away.
  dbus_connection_set_exit_on_disconnect(bus, false);
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<LauncherEntryTaskbar>(
      new LauncherEntryTaskbar(bus, "application://" + desktopId));
}

// Takes over the caller's reference to a connection that must be registered and not null: the
// destructor and Update use it unchecked.
LauncherEntryTaskbar::LauncherEntryTaskbar(DBusConnection* bus, std::string appUri)
    : bus_(bus), appUri_(std::move(appUri)) {}

LauncherEntryTaskbar::~LauncherEntryTaskbar() {
  // Signals still queued are written out first; a private connection must then be closed before
  // its last reference is dropped.
  dbus_connection_flush(bus_);
  dbus_connection_close(bus_);
  dbus_connection_unref(bus_);
}

// Works out the launcher's state from the one button passed in. The signal names the application
// and not the window, so with several windows the latest call decides what is shown.
HRESULT LauncherEntryTaskbar::Update(const TaskbarRecord::Button& b) {
  const std::optional<double> fraction = Fraction(b);
  // The state is compared as a whole value, so a combination such as TBPF_NORMAL with TBPF_PAUSED
  // (10) hides the bar.
  const bool shown = b.tab && fraction &&
                     (b.state == TBPF_NORMAL || b.state == TBPF_PAUSED || b.state == TBPF_ERROR);
  const double progress = fraction.value_or(0.0);
  const dbus_bool_t visible = shown;
  // An error counts only while the tab exists, even if no maximum is set and the bar is hidden; a
  // flash counts without a tab too. Flags of 3 include FLASHW_TRAY and ask for attention,
  // FLASHW_CAPTION alone does not.
  const dbus_bool_t urgent = (b.tab && b.state == TBPF_ERROR) || (b.flash & FLASHW_TRAY) != 0;
  std::unique_ptr<DBusMessage, MessageUnref> signal(
      dbus_message_new_signal(kLauncherPath, kLauncherInterface, "Update"));
  if (!signal) return E_OUTOFMEMORY;
  DBusMessageIter args, dict;
  const char* uri = appUri_.c_str();
  dbus_message_iter_init_append(signal.get(), &args);
  // The arguments have the signature sa{sv}: the application's URI, then the properties.
  const bool built = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &uri) &&
                     dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict) &&
                     AppendEntry(dict, "progress", DBUS_TYPE_DOUBLE, &progress) &&
                     AppendEntry(dict, "progress-visible", DBUS_TYPE_BOOLEAN, &visible) &&
                     AppendEntry(dict, "urgent", DBUS_TYPE_BOOLEAN, &urgent) &&
                     dbus_message_iter_close_container(&args, &dict);
  if (!built || !dbus_connection_send(bus_, signal.get(), nullptr)) return E_OUTOFMEMORY;
  // Sending only queues the message; the flush blocks until it is written. S_OK does not mean that
  // a launcher has taken it.
  dbus_connection_flush(bus_);
  return S_OK;
}

HRESULT LauncherEntryTaskbar::AddTab(WindowHandle hwnd) {
  record_.windows[hwnd].tab = true;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::DeleteTab(WindowHandle hwnd) {
  // A window not seen before gets a new entry whose tab is true, so its first deletion still sends
  // a signal that hides the bar; a repeated one sends nothing.
  TaskbarRecord::Button& b = record_.windows[hwnd];
  const bool had = b.tab;
  b.tab = false;
  return had ? Update(b) : S_OK;
}

HRESULT LauncherEntryTaskbar::SetActiveAlt(WindowHandle hwnd) {
  // The lookup alone creates the window's entry when there is none.
  record_.windows[hwnd];
  return S_OK;
}

HRESULT LauncherEntryTaskbar::RegisterTab(WindowHandle tab, WindowHandle mdi) {
  // Registering a tab again replaces its entry and clears the order set before.
  record_.tabs[tab] = {mdi, 0};
  return S_OK;
}

HRESULT LauncherEntryTaskbar::UnregisterTab(WindowHandle tab) {
  record_.tabs.erase(tab);
  return S_OK;
}

HRESULT LauncherEntryTaskbar::SetTabOrder(WindowHandle tab, WindowHandle insertBefore) {
  record_.tabs[tab].second = insertBefore;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::SetTabActive(WindowHandle tab, WindowHandle mdi, std::int32_t) {
  // Changes only the owner; the order from SetTabOrder stays.
  record_.tabs[tab].first = mdi;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::MarkFullscreenWindow(WindowHandle hwnd, bool fullscreen) {
  record_.windows[hwnd].fullscreen = fullscreen;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::SetProgressValue(WindowHandle hwnd, std::int64_t completed,
                                               std::int64_t total) {
  // Both values are stored before the signal is built. They show no bar by themselves: a new
  // button stays in TBPF_NOPROGRESS until SetProgressState changes it.
  TaskbarRecord::Button& b = record_.windows[hwnd];
  b.completed = completed;
  b.total = total;
  return Update(b);
}

HRESULT LauncherEntryTaskbar::SetProgressState(WindowHandle hwnd, std::uint32_t flags) {
  TaskbarRecord::Button& b = record_.windows[hwnd];
  b.state = flags;
  return Update(b);
}

HRESULT LauncherEntryTaskbar::SetOverlayIcon(WindowHandle hwnd, const TaskbarBitmap* icon,
                                             const std::string& description) {
  TaskbarRecord::Button& b = record_.windows[hwnd];
  // The picture is copied, so the caller's pointer is not needed after the call.
  b.overlay = icon ? std::optional<TaskbarBitmap>(*icon) : std::nullopt;
  b.overlayText = description;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::SetThumbnailTooltip(WindowHandle hwnd, const std::string& tip) {
  record_.windows[hwnd].tooltip = tip;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::SetThumbnailClip(WindowHandle hwnd, const TaskbarRect* clip) {
  record_.windows[hwnd].clip = clip ? std::optional<TaskbarRect>(*clip) : std::nullopt;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::ThumbBarAddButtons(WindowHandle hwnd,
                                                 const std::vector<ThumbBarButton>& buttons) {
  record_.windows[hwnd].buttons = buttons;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::ThumbBarUpdateButtons(WindowHandle hwnd,
                                                    const std::vector<ThumbBarButton>& buttons) {
  std::vector<ThumbBarButton>& held = record_.windows[hwnd].buttons;
  // Replaces held buttons in place by id, whatever their mask says, and ignores unknown ids. With
  // 1 and 2 held, an update of 2 and 5 changes only 2.
  for (const ThumbBarButton& button : buttons) {
    auto it = std::find_if(held.begin(), held.end(),
                           [&](const ThumbBarButton& h) { return h.id == button.id; });
    if (it != held.end()) *it = button;
  }
  return S_OK;
}

HRESULT LauncherEntryTaskbar::ThumbBarSetImageList(WindowHandle hwnd,
                                                   const std::vector<TaskbarBitmap>& images) {
  record_.windows[hwnd].images = images;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::SetWindowAttribute(WindowHandle hwnd, std::uint32_t attribute,
                                                 bool value) {
  record_.windows[hwnd].attributes[attribute] = value;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::SetIconicThumbnail(WindowHandle hwnd, const TaskbarBitmap& picture,
                                                 std::uint32_t) {
  record_.windows[hwnd].thumbnail = picture;
  return S_OK;
}

HRESULT LauncherEntryTaskbar::InvalidateIconicBitmaps(WindowHandle hwnd) {
  ++record_.windows[hwnd].invalidations;
  return S_OK;
}

bool LauncherEntryTaskbar::FlashWindow(WindowHandle hwnd, std::uint32_t flags, std::uint32_t,
                                       std::uint32_t) {
  TaskbarRecord::Button& b = record_.windows[hwnd];
  // The new flags replace the old ones, so FLASHW_STOP withdraws the call for attention unless the
  // error state still asks for it. Count and timeout are not used.
  b.flash = flags;
  return Update(b) == S_OK;
}

HRESULT LauncherEntryTaskbar::SetAppUserModelID(const std::string& id) {
  record_.appId = id;
  return S_OK;
}

std::string LauncherEntryTaskbar::AppUserModelID() {
  return record_.appId;
}

}  // namespace vexil
