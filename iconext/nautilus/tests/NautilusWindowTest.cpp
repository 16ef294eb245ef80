// The adapter in the real file manager: Nautilus under an X display and a
// session bus of the test's own, with a window on a sync folder. Nautilus
// loads extensions from one folder only and finds icons in the theme's
// search path; a mount namespace of its own puts the built adapter in that
// folder and the emblems under /usr/local/share, where an installation puts
// them. What the adapter tells Nautilus is read from its trace
// (VEXIL_NAUTILUS_TRACE), what Nautilus draws from the screen, and whether
// its main loop answers from its D-Bus interface.
#include <gio/gio.h>
#include <sqlite3.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "iconext/tests/client/ClientOverlay.h"
#include "iconext/tests/client/FakeClient.h"
#include "iconext/tests/client/TestFiles.h"
#include "platform/Opener.h"
#include "platform/Registry.h"
#include "tests/support/BareSessionBus.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Screens.h"
#include "tests/support/VncScreen.h"
#include "tests/support/XDisplayScreen.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The answers the adapter gave the file manager, from its trace: each
// path's last emblem ("-" for none).
std::map<std::string, std::string> Answers(const fs::path& trace) {
  std::map<std::string, std::string> answers;
  std::istringstream lines(test::Sandbox::ReadFile(trace));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) answers[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return answers;
}

class NautilusWindowTest : public test::SandboxTest {
 protected:
  NautilusWindowTest()
      : root(sandbox.Dir("sync").string()),
        dbFile((sandbox.Dir("home/.local/share/Vexil") / "overlay.db").string()),
        trace(sandbox.Root() / "adapter-trace") {
    test::ChildProcess regsvr32(VEXIL_REGSVR32, {"/s", VEXIL_OSMIRA});
    EXPECT_EQ(regsvr32.Wait(60s), 0);
    test::SetSyncFolderPath(root, 1);
  }

  // Nautilus with a window on the sync folder; false when it is missing.
  bool StartFileManager() {
    display =
        std::make_unique<test::XDisplayScreen>(sandbox.Dir("display"), kScreenWidth, kScreenHeight);
    bus = std::make_unique<test::BareSessionBus>(sandbox.Dir("bus"));
    if (!display->Ready() || bus->Address().empty()) return false;
    const fs::path extensions = sandbox.Dir("extensions");
    fs::create_symlink(VEXIL_NAUTILUS_ADAPTER, extensions / "libvexil-nautilus.so");
    const fs::path share = sandbox.Dir("local-share");
    const fs::path emblems = share / "icons/hicolor/scalable/emblems";
    fs::create_directories(emblems);
    for (const auto& icon : fs::directory_iterator(VEXIL_EMBLEMS_DIR)) {
      fs::copy_file(icon.path(), emblems / icon.path().filename());
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The adapter carries the address checker's runtime, which Nautilus
    // does not: the runtime starts as the adapter loads, and watches the
    // adapter's own code only.
    const std::string asanOptions = std::string(asan && *asan ? std::string(asan) + ":" : "") +
                                    "verify_asan_link_order=0:detect_leaks=0";
    manager = std::make_unique<test::ChildProcess>(
        FindProgram("unshare"),
        std::vector<std::string>{
            "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
            "mount --bind \"$1\" \"$2\" && mount --bind \"$3\" /usr/local/share && "
            "shift 3 && exec \"$@\"",
            "sh", extensions.string(), VEXIL_NAUTILUS_EXTENSION_DIR, share.string(), "nautilus",
            "--new-window", root},
        std::vector<std::string>{
            "DISPLAY=" + display->Display(), "DBUS_SESSION_BUS_ADDRESS=" + bus->Address(),
            "GDK_BACKEND=x11", "GSK_RENDERER=cairo", "GSETTINGS_BACKEND=memory",
            "GIO_USE_VFS=local", "GTK_A11Y=none", "XDG_DATA_DIRS",
            "VEXIL_NAUTILUS_TRACE=" + trace.string(), "ASAN_OPTIONS=" + asanOptions});
    return true;
  }

  // Waits until the adapter's last answer for each path is the emblem given.
  ::testing::AssertionResult ShowsEventually(const std::map<std::string, std::string>& emblems,
                                             std::chrono::milliseconds bound = 10s) {
    std::map<std::string, std::string> answers;
    const bool shown = test::Eventually(
        [&] {
          answers = Answers(trace);
          for (const auto& [path, emblem] : emblems) {
            const auto answer = answers.find(path);
            if (answer == answers.end() || answer->second != emblem) return false;
          }
          return true;
        },
        bound, 20ms);
    if (shown) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "the adapter's last answers:";
    for (const auto& [path, emblem] : answers) failure << "\n  " << path << " " << emblem;
    return failure;
  }

  // One call into Nautilus's main loop over its D-Bus interface (its
  // application's actions are answered there); its time, or -1 s when it
  // failed.
  SteadyClock::duration CallTime() {
    if (!connection) {
      connection = g_dbus_connection_new_for_address_sync(
          bus->Address().c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      if (!connection) return -1s;
    }
    const auto start = SteadyClock::now();
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.gnome.Nautilus", "/org/gnome/Nautilus", "org.gtk.Actions", "List", nullptr,
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 30000, nullptr, nullptr);
    const auto taken = SteadyClock::now() - start;
    if (!reply) return -1s;
    g_variant_unref(reply);
    return taken;
  }

  // Calls into the main loop for `span`; the calls' times, in order.
  std::vector<SteadyClock::duration> CallTimes(std::chrono::milliseconds span) {
    std::vector<SteadyClock::duration> times;
    const auto end = SteadyClock::now() + span;
    while (SteadyClock::now() < end) times.push_back(CallTime());
    return times;
  }

  ~NautilusWindowTest() override {
    if (connection) g_object_unref(connection);
    manager.reset();
    bus.reset();
    display.reset();
  }

  std::string File(const std::string& name) const { return test::MakeFile(root, name); }

  std::string root;
  std::string dbFile;
  fs::path trace;
  std::unique_ptr<test::XDisplayScreen> display;
  std::unique_ptr<test::BareSessionBus> bus;
  std::unique_ptr<test::ChildProcess> manager;
  GDBusConnection* connection = nullptr;
};

// Whether the frame has a pixel of exactly that colour: the emblems' own
// fills, drawn unscaled in their inner pixels, are of no other picture of
// the window.
bool HasColour(const test::VncScreen::TFrame& frame, std::uint32_t colour) {
  return std::find(frame.pixels.begin(), frame.pixels.end(), colour) != frame.pixels.end();
}

::testing::AssertionResult SaveFrame(const test::VncScreen::TFrame& frame,
                                     const std::string& windowClass, const std::string& state) {
  QImage image(frame.width, frame.height, QImage::Format_RGB32);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) image.setPixel(x, y, 0xFF000000u | frame.At(x, y));
  }
  const std::string file = test::ScreenFile(windowClass, state).string();
  if (!image.save(QString::fromStdString(file), "PNG")) {
    return ::testing::AssertionFailure() << "cannot write " << file;
  }
  return ::testing::AssertionSuccess();
}

// The emblems of a synced, a syncing and a failed file show, by their own
// names, drawn from the theme's search path; a change of state shows; while
// overlay.db and the registry file are held locked and the lookups of the
// files shown meanwhile wait for them, Nautilus's main loop answers, and
// the states come after the lock; a damaged, then missing, overlay.db
// neither ends Nautilus nor stops it answering.
TEST_F(NautilusWindowTest, TheFileManagerShowsTheEmblemsAndNeverWaitsForTheFiles) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "The thread checker's runtime cannot start inside Nautilus, which lacks it";
#endif
  if (FindProgram("nautilus").empty()) GTEST_SKIP() << "Nautilus is not installed";
  const std::string synced = File("synced.txt");
  const std::string syncing = File("syncing.txt");
  const std::string failed = File("failed.txt");
  {
    test::TClientOverlay client(dbFile, root);
    client.AddUpdating(syncing);
    client.AddError(failed, "hint");
  }
  // Changed from here on by a program that keeps overlay.db in the rollback
  // journal's mode, as clients before the write-ahead log left it: its
  // transactions keep readers out.
  sqlite3* overlay = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dbFile.c_str(), &overlay, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const auto run = [](sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  };
  ASSERT_EQ(run(overlay, "PRAGMA journal_mode = DELETE"), SQLITE_OK);
  test::TFakeClient running;
  ASSERT_TRUE(StartFileManager()) << "no X display or session bus";
  ASSERT_TRUE(ShowsEventually(
      {{synced, "vexil-ok"}, {syncing, "vexil-update"}, {failed, "vexil-error"}}, 60s));

  // Drawn from the emblems' own pictures: each one's fill is on the screen.
  test::VncScreen screen(display->Port());
  test::VncScreen::TFrame frame;
  EXPECT_TRUE(test::Eventually(
      [&] {
        frame = screen.Grab();
        return HasColour(frame, 0x2e9d4a) && HasColour(frame, 0x2f78c4) &&
               HasColour(frame, 0xd1392b);
      },
      30s, 200ms));
  EXPECT_TRUE(SaveFrame(frame, "Nautilus", "emblems"));

  ASSERT_EQ(run(overlay, "INSERT INTO Error VALUES ('" + synced + "', 'hint')"), SQLITE_OK);
  EXPECT_TRUE(ShowsEventually({{synced, "vexil-error"}}));

  // Held locked, and the registry by a writer.
  sqlite3* registry = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Registry::HivePath(RegRoot::CurrentUser).c_str(), &registry,
                            SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  ASSERT_EQ(run(overlay, "BEGIN EXCLUSIVE"), SQLITE_OK);
  ASSERT_EQ(run(registry, "BEGIN EXCLUSIVE"), SQLITE_OK);
  // Files Nautilus shows anew under the lock, one of them failed meanwhile.
  // A lookup queued under the lock waits for as long as the lock is held
  // (the worker asks again beyond the handlers' own waits): a lookup on the
  // main loop would hold it as long, and no call into it would be answered
  // meanwhile. Nautilus asks about one item at a time, so which item waits
  // depends on what it asked first.
  const std::string added = File("added.txt");
  const std::string addedFailed = File("added-failed.txt");
  ASSERT_EQ(run(overlay, "INSERT INTO Error VALUES ('" + addedFailed + "', 'hint')"), SQLITE_OK);
  ASSERT_EQ(run(overlay, "DELETE FROM Updating"), SQLITE_OK);
  // Held beyond the handlers' waits for overlay.db (2 s, then 10 s of
  // retries) and the registry's (5 s), calling into the main loop all along.
  const std::vector<SteadyClock::duration> times = CallTimes(15s);
  const std::map<std::string, std::string> underLock = Answers(trace);
  EXPECT_TRUE(std::any_of(underLock.begin(), underLock.end(), [](const auto& answer) {
    return answer.second == "?";
  })) << "no lookup queued and still waiting";
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(std::count_if(times.begin(), times.end(), [](auto taken) { return taken < 0s; }), 0)
      << "calls into the main loop failed while the lookup waited, of " << times.size();
  ASSERT_EQ(run(registry, "COMMIT"), SQLITE_OK);
  ASSERT_EQ(run(overlay, "COMMIT"), SQLITE_OK);
  sqlite3_close(registry);
  sqlite3_close(overlay);
  EXPECT_TRUE(ShowsEventually({{synced, "vexil-error"},
                               {syncing, "vexil-ok"},
                               {added, "vexil-ok"},
                               {addedFailed, "vexil-error"}}));

  // A damaged overlay.db, then none: Nautilus goes on and answers.
  const auto answers = [&] {
    for (const SteadyClock::duration taken : CallTimes(2s)) {
      if (taken < 0s) return false;
    }
    return true;
  };
  std::ofstream(dbFile, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
  EXPECT_TRUE(answers()) << "with a damaged overlay.db";
  fs::remove(dbFile);
  EXPECT_TRUE(answers()) << "without overlay.db";
  EXPECT_TRUE(manager->Running());
}

}  // namespace
}  // namespace vexil
