/*
 * Drives LogindWatch with a private D-Bus daemon in place of the system bus. Its address must be
 * in DBUS_SYSTEM_BUS_ADDRESS before Start; fake login managers then send signals over it, and the
 * watch turns them into window messages that the fixture collects in told. The test thread runs
 * the loop itself through ProcessPending.
 */
#include "platform/LogindWatch.h"

#include <dbus/dbus.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/Eventually.h"
#include "tests/support/PlatformLogCapture.h"
#include "tests/support/PrivateDbus.h"

namespace vexil {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// A login manager on the test's bus, or an impostor that does not own the
// login manager's name: it announces sleep and shutdown as logind does.
class FakeLogind {
 public:
  FakeLogind(const std::string& address, bool ownName) {
    bus_ = dbus_connection_open_private(address.c_str(), nullptr);
    // Leaves ready_ false on failure, which a constructor cannot return, so the test asks Ready().
    if (!bus_ || !dbus_bus_register(bus_, nullptr)) return;
    // An impostor needs no name. The real one must own it at once: without queueing, the request
    // fails rather than waits behind another owner.
    ready_ = !ownName ||
             dbus_bus_request_name(bus_, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                   nullptr) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
  }
  ~FakeLogind() {
    if (bus_) {
      // A private connection has to be closed before its last reference is dropped.
      dbus_connection_close(bus_);
      dbus_connection_unref(bus_);
    }
  }
  bool Ready() const { return ready_; }
  void Announce(const char* member, bool starting) {
    DBusMessage* signal = dbus_message_new_signal("/org/freedesktop/login1",
                                                  "org.freedesktop.login1.Manager", member);
    // libdbus reads a boolean through a pointer to dbus_bool_t, which is wider than bool, so the
    // flag is copied first.
    dbus_bool_t value = starting;
    dbus_message_append_args(signal, DBUS_TYPE_BOOLEAN, &value, DBUS_TYPE_INVALID);
    dbus_connection_send(bus_, signal, nullptr);
    // Sending just queues the signal, and no main loop serves this connection, so it is written
    // out here.
    dbus_connection_flush(bus_);
    dbus_message_unref(signal);
  }

 private:
  DBusConnection* bus_ = nullptr;
  bool ready_ = false;
};

// The window the watch tells, on a loop this test's thread drives.
class LogindWatchTest : public ::testing::Test {
 protected:
  LogindWatchTest() {
    window = Bus().CreateWindow(loop, [this](Message& m) {
      told.emplace_back(m.msg, m.wParam);
      return LResult{0};
    });
    // Binds the loop to this thread, so the handler runs here and told needs no lock.
    loop.ProcessPending();
  }
  ~LogindWatchTest() override {
    Bus().DestroyWindow(window);
    // The environment outlives the fixture; a later test would otherwise inherit the address of a
    // bus that is gone.
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  // Signals cross the bus and the watch's thread before they reach the loop, so the loop is run
  // repeatedly until enough have come.
  bool Told(std::size_t count) {
    return test::Eventually([&] {
      loop.ProcessPending();
      return told.size() >= count;
    });
  }

  MessageLoop loop;
  WindowHandle window = 0;
  std::vector<std::pair<std::uint32_t, WParam>> told;
};

TEST_F(LogindWatchTest, SleepWakeAndShutdownOfTheLoginManagerReachTheWindow) {
  test::PrivateDbus system;
  ASSERT_FALSE(system.Address().empty());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", system.Address().c_str(), 1);
  FakeLogind impostor(system.Address(), false);
  FakeLogind logind(system.Address(), true);
  ASSERT_TRUE(logind.Ready());
  auto watch = LogindWatch::Start(window);
  ASSERT_NE(watch, nullptr);

  impostor.Announce("PrepareForShutdown", true);  // not the login manager: ignored
  logind.Announce("PrepareForSleep", true);
  logind.Announce("PrepareForSleep", false);
  logind.Announce("PrepareForShutdown", false);  // a cancelled shutdown tells nothing
  logind.Announce("PrepareForShutdown", true);
  ASSERT_TRUE(Told(3));
  watch.reset();  // ends its thread
  // With the watch's thread ended, this last pass brings in a surplus message if there was one,
  // and ElementsAre would then fail.
  loop.ProcessPending();
  // Five signals give three messages: sleep true asks to suspend, sleep false resumes, and the
  // login manager's shutdown true asks to end the session.
  EXPECT_THAT(told, ElementsAre(Pair(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND),
                                Pair(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND),
                                Pair(WM_QUERYENDSESSION, 0u)));
}

TEST_F(LogindWatchTest, WithoutASystemBusOneLineIsLoggedAndNothingIsWatched) {
  test::PlatformLogCapture log;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vexil-system-bus", 1);
  EXPECT_EQ(LogindWatch::Start(window), nullptr);
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(LogindWatchTest, ABusThatGoesAwayEndsTheWatchQuietly) {
  auto system = std::make_unique<test::PrivateDbus>();
  setenv("DBUS_SYSTEM_BUS_ADDRESS", system->Address().c_str(), 1);
  auto watch = LogindWatch::Start(window);
  ASSERT_NE(watch, nullptr);
  system.reset();
  watch.reset();  // joins a thread that saw the bus close, or stops it
  loop.ProcessPending();
  // Losing the bus must not pass for sleep or shutdown.
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace vexil
