// The tray window of the running program, seen and pressed as a person at
// the desktop would: the program runs on an X display of the test's own,
// read and pressed through a VNC screen, and the test is the desktop's tray
// host on a bus of its own, which reports the press on the program's icon.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include "foundation/BuildSettings.h"
#include "tests/program/ProgramScenario.h"
#include "tests/program/ProgramScreen.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateDbus.h"
#include "tests/support/TrayHost.h"
#include "tests/support/VncScreen.h"
#include "tests/support/XDisplayScreen.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using TBox = VncScreen::TBox;

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 195;
// The part with the recent files or the greeting.
constexpr int kCentreWidth = 270;
constexpr int kCentreHeight = 165;
// The errors window (its list, the columns' sum + 30 by 270, without a
// frame on a display with no window manager) and its first row's middle.
constexpr int kErrorsWidth = 180 + 300 + 30;
constexpr int kErrorsHeight = 270;
constexpr int kFirstRowY = 28;

// The item's tooltip as a tray host reads it (the item's ToolTip property:
// icon name, icon pictures, title and text): its title, and its text on a
// line of its own when it has one; nothing when the item did not answer.
std::optional<std::string> ToolTipOf(const std::string& address, const std::string& item) {
  const std::size_t slash = item.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::string name = item.substr(0, slash), path = item.substr(slash);
  DBusConnection* caller = dbus_connection_open_private(address.c_str(), nullptr);
  if (caller == nullptr) return std::nullopt;
  std::optional<std::string> shown;
  if (dbus_bus_register(caller, nullptr)) {
    DBusMessage* call = dbus_message_new_method_call(name.c_str(), path.c_str(),
                                                     "org.freedesktop.DBus.Properties", "Get");
    const char* interface = "org.kde.StatusNotifierItem";
    const char* property = "ToolTip";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(caller, call, 10000, &error);
    DBusMessageIter args, variant, tip;
    if (reply != nullptr && dbus_message_iter_init(reply, &args) &&
        dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&args, &variant);
      if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRUCT) {
        dbus_message_iter_recurse(&variant, &tip);
        std::vector<std::string> texts;
        do {
          if (dbus_message_iter_get_arg_type(&tip) != DBUS_TYPE_STRING) continue;
          const char* text = nullptr;
          dbus_message_iter_get_basic(&tip, &text);
          texts.emplace_back(text != nullptr ? text : "");
        } while (dbus_message_iter_next(&tip));
        if (texts.size() == 3) shown = texts[1] + (texts[2].empty() ? "" : "\n" + texts[2]);
      }
    }
    if (reply != nullptr) dbus_message_unref(reply);
    dbus_error_free(&error);
    dbus_message_unref(call);
  }
  dbus_connection_close(caller);
  dbus_connection_unref(caller);
  return shown;
}

class ProgramTrayWindowTest : public ProgramScenario {
 protected:
  // Starts alpha on the display with the tray host running and waits for
  // its first sync and its tray icon.
  void StartWithTray() {
    display = std::make_unique<XDisplayScreen>(sandbox.Dir("display"), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(display->Ready()) << "Xvfb or x11vnc did not start";
    ASSERT_FALSE(bus.Address().empty());
    host = std::make_unique<TrayHost>(bus.Address());
    ASSERT_TRUE(host->Ready());
    alpha.SetEnvironment("QT_QPA_PLATFORM", "xcb");
    alpha.SetEnvironment("DISPLAY", display->Display());
    alpha.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    ASSERT_TRUE(alpha.StartAndWaitForSync());
    screen = std::make_unique<VncScreen>(display->Port(), 60s);
    ASSERT_TRUE(Eventually([&] { return !host->Items().empty(); }, 60s, 100ms))
        << "no tray icon registered\n"
        << alpha.LogTail();
  }

  // The user presses the program's tray icon, which the host shows in the
  // screen's bottom-right corner; the window that opens, once its picture
  // settled (`frame`).
  std::optional<TBox> PressTrayIcon() {
    const int x = kScreenWidth - 12, y = kScreenHeight - 12;
    screen->Move(x, y);
    if (!host->Activate(host->Items().front(), x, y)) return std::nullopt;
    std::optional<TBox> window;
    const bool seen = Eventually(
        [&] {
          frame = screen->Grab();
          window = VncScreen::Painted(frame);
          return window && window->width == kWindowWidth && window->height == kWindowHeight;
        },
        60s, 100ms);
    if (!seen || !Settled(*window)) return std::nullopt;
    return window;
  }

  // Waits until the picture in `box` stays the same between two looks
  // 200 ms apart, at most 10 s; `frame` then holds it. A window is seen
  // while it is still being drawn: a grab of it is no picture of its state
  // yet, nor a base to compare a later state with.
  ::testing::AssertionResult Settled(const TBox& box) {
    std::optional<VncScreen::TFrame> shown;
    return Eventually(
        [&] {
          frame = screen->Grab();
          const bool settled = shown && !VncScreen::Changed(*shown, frame, box);
          shown = frame;
          return settled;
        },
        10s, 200ms);
  }

  // The part of the last frame in `box` as screens/<window class>-<state>.png.
  ::testing::AssertionResult SaveScreenPart(const TBox& box, const std::string& windowClass,
                                            const std::string& state) const {
    return vexil::test::SaveScreenPart(frame, box, windowClass, state);
  }

  PrivateDbus bus;
  std::unique_ptr<XDisplayScreen> display;
  std::unique_ptr<TrayHost> host;
  std::unique_ptr<VncScreen> screen;
  VncScreen::TFrame frame;
};

// The files synced last are listed in the window that a press on the tray
// icon opens in the corner above it; a press on a row opens the file's
// folder.
TEST_F(ProgramTrayWindowTest, APressOnTheTrayIconShowsTheFilesSyncedLast) {
  fs::create_directories(alpha.Root() / "Reports");
  WriteFile(alpha.Root() / "Reports", "march.txt", "the figures of March");
  ASSERT_NO_FATAL_FAILURE(StartWithTray());
  ASSERT_TRUE(Converged());

  // The icon's tooltip as the tray host shows it: the program and its
  // version, the folder's status on the line under it.
  std::optional<std::string> tip;
  EXPECT_TRUE(Eventually(
      [&] {
        tip = ToolTipOf(bus.Address(), host->Items().front());
        return tip == std::string("Vexil v") + build::kVersionText + "\nFolder is synchronized";
      },
      60s, 100ms))
      << (tip ? *tip : "no tooltip") << "\n"
      << alpha.LogTail();

  const auto window = PressTrayIcon();
  ASSERT_TRUE(window) << alpha.LogTail();
  EXPECT_EQ(*window, (TBox{kScreenWidth - kWindowWidth, kScreenHeight - kWindowHeight, kWindowWidth,
                           kWindowHeight}))
      << "in the corner of the screen the tray is in";
  // The window opens with the greeting and lists the files once its worker
  // read them: the first row, left of its Share button, is on the row's own
  // face, not the window's.
  const int rowX = window->left + 60, rowY = window->top + 45;
  const auto rowShown = [&] {
    return frame.At(rowX, rowY) != frame.At(window->left + 5, window->top + 100);
  };
  ASSERT_TRUE(Eventually(
      [&] {
        frame = screen->Grab();
        return rowShown();
      },
      30s, 100ms))
      << alpha.LogTail();
  ASSERT_TRUE(Settled(*window));
  EXPECT_TRUE(SaveScreenPart(*window, "TfTrayWin", "program"));

  // A press on the row: the file's folder opens (no file manager answers on
  // the bus to show the file itself). The set-up's own opening of the sync
  // folder may come at any time.
  const std::vector<std::string> folder{(alpha.Root() / "Reports").string()};
  const auto opened = [&] {
    const auto calls = alpha.Opener().Calls();
    return std::find(calls.begin(), calls.end(), folder) != calls.end();
  };
  EXPECT_FALSE(opened());
  screen->Click(rowX, rowY, 50ms);
  EXPECT_TRUE(Eventually(opened, 30s, 100ms)) << alpha.LogTail();
  EXPECT_EQ(alpha.Stop(), 0);
}

// Before anything is synced the window greets the user; a file synced while
// it is open takes the greeting's place.
TEST_F(ProgramTrayWindowTest, TheOpenWindowGreetsUntilAFileIsSyncedAndThenListsIt) {
  ASSERT_NO_FATAL_FAILURE(StartWithTray());
  ASSERT_TRUE(Converged());

  const auto window = PressTrayIcon();
  ASSERT_TRUE(window) << alpha.LogTail();
  EXPECT_TRUE(SaveScreenPart(*window, "TfTrayWin", "program-greeting"));
  const VncScreen::TFrame greeting = frame;

  WriteFile(alpha.Root(), "plan.txt", "the plan for April");
  ASSERT_TRUE(Converged());
  // The rows replace the greeting in the centre part; the button strip and
  // the status line keep their place.
  const TBox centre{window->left, window->top, kCentreWidth, kCentreHeight};
  EXPECT_TRUE(Eventually(
      [&] {
        frame = screen->Grab();
        return VncScreen::Changed(greeting, frame, centre).has_value();
      },
      30s, 100ms))
      << alpha.LogTail();
  ASSERT_TRUE(Settled(*window));
  EXPECT_EQ(VncScreen::Painted(frame), window) << "the window stays where it was";
  EXPECT_TRUE(SaveScreenPart(*window, "TfTrayWin", "program-file-synced"));
  EXPECT_EQ(alpha.Stop(), 0);
}

// The requests of the service's log whose text holds `part`.
std::size_t Requests(LocalServiceLauncher& service, const std::string& part) {
  const auto requests = service.Requests();
  return static_cast<std::size_t>(std::count_if(
      requests.begin(), requests.end(),
      [&](const std::string& request) { return request.find(part) != std::string::npos; }));
}

// A file whose upload the service refuses is listed in the errors window,
// which the tray window's status line opens; once the service takes uploads
// again, the program still leaves the file alone until the user chooses
// Retry in the row's popup, and then the file arrives. Until then nothing
// the program shows says the file is synced: the state it shows (the tray
// icon's tooltip, which is the preferences' "State:" text) names the failed
// file and the tray window does not list it among the recent files; once it
// arrived, the state says the folder is synchronized.
TEST_F(ProgramTrayWindowTest, AFailedUploadIsRetriedFromTheErrorsWindowAndArrives) {
  WriteFile(alpha.Root(), "notes.txt", "the notes of the meeting");
  service.ScriptFault("/upload", "alert", 1000, "cause=5432 no fileobj");
  ASSERT_NO_FATAL_FAILURE(StartWithTray());
  const auto tip = [&] { return host->ToolTip(host->Items().front()); };
  // The first upload and the program's own second try are refused (five
  // posts each): the file then waits in the errors list.
  std::vector<std::string> tips;
  const auto seeTip = [&] {
    if (std::string now = tip(); tips.empty() || tips.back() != now) tips.push_back(now);
  };
  ASSERT_TRUE(Eventually(
      [&] {
        seeTip();
        return Requests(service, "/upload\t") >= 10;
      },
      120s, 200ms))
      << alpha.LogTail();
  EXPECT_TRUE(Eventually(
      [&] {
        seeTip();
        return tips.back().find("Unable to sync 'notes.txt'") != std::string::npos;
      },
      60s, 200ms))
      << tips.back() << "\n"
      << alpha.LogTail();
  for (const std::string& shown : tips) {
    EXPECT_EQ(shown.find("Folder is synchronized"), std::string::npos) << shown;
  }
  service.ClearFaults();
  const std::size_t passes = Requests(service, "/rest/history");
  ASSERT_TRUE(
      Eventually([&] { return Requests(service, "/rest/history") >= passes + 2; }, 120s, 500ms))
      << alpha.LogTail();
  EXPECT_FALSE(ServiceNow().contains("notes.txt")) << "the program waits for the user";

  // The tray window's status line names the error; a press on it opens the
  // errors window in the middle of the screen.
  const auto tray = PressTrayIcon();
  ASSERT_TRUE(tray) << alpha.LogTail();
  // No row: the greeting's plain face where the first row's would be.
  ASSERT_TRUE(Settled(*tray));
  EXPECT_EQ(frame.At(tray->left + 150, tray->top + 45), frame.At(tray->left + 5, tray->top + 100))
      << "the failed file is listed as recently synced";
  EXPECT_TRUE(SaveScreenPart(*tray, "TfTrayWin", "program-upload-failed"));
  std::optional<TBox> errors;
  const bool opened = Eventually(
      [&] {
        screen->Click(tray->left + 45, tray->top + kWindowHeight - 15, 50ms);
        frame = screen->Grab();
        errors = VncScreen::WindowAt(frame, kScreenWidth / 2, kScreenHeight / 2);
        return errors && errors->width == kErrorsWidth && errors->height == kErrorsHeight;
      },
      60s, 1000ms);
  ASSERT_TRUE(opened) << alpha.LogTail();
  ASSERT_TRUE(Settled(*errors));
  EXPECT_TRUE(SaveScreenPart(*errors, "TfTasks", "program-errors"));

  // The row's popup, then Retry, its first item, below and right of the
  // pointer: what changes over the settled list once the popup was asked for.
  const VncScreen::TFrame before = frame;
  const int rowX = errors->left + 60, rowY = errors->top + kFirstRowY;
  screen->RightClick(rowX, rowY, 50ms);
  std::optional<TBox> popup;
  ASSERT_TRUE(Eventually(
      [&] {
        frame = screen->Grab();
        popup = VncScreen::Changed(before, frame, TBox{rowX, rowY, 200, 120});
        return popup && popup->height > 40;
      },
      30s, 100ms))
      << alpha.LogTail();
  EXPECT_TRUE(SaveScreenPart(*popup, "TfTasks", "program-popup"));
  screen->Click(popup->left + 30, popup->top + 12, 50ms);

  EXPECT_TRUE(Converged());
  EXPECT_TRUE(ServiceNow().contains("notes.txt"));
  EXPECT_TRUE(Eventually([&] { return tip().find("Folder is synchronized") != std::string::npos; },
                         60s, 200ms))
      << tip();
  EXPECT_EQ(alpha.Stop(), 0);
}

}  // namespace
}  // namespace vexil::test
