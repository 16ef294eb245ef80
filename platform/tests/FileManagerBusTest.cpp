#include <dbus/dbus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Opener.h"
#include "tests/support/PlatformLogCapture.h"
#include "tests/support/PrivateDbus.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

// A file manager that answers ShowItems and keeps the addresses it was given.
class FakeFileManager {
 public:
  explicit FakeFileManager(const std::string& address) {
    bus_ = dbus_connection_open_private(address.c_str(), nullptr);
    if (!bus_ || !dbus_bus_register(bus_, nullptr)) return;
    ready_ =
        dbus_bus_request_name(bus_, "org.freedesktop.FileManager1", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                              nullptr) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeFileManager() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (bus_) {
      dbus_connection_close(bus_);
      dbus_connection_unref(bus_);
    }
  }
  bool Ready() const { return ready_; }
  std::vector<std::string> Shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  void Serve() {
    while (!stop_ && dbus_connection_read_write(bus_, 50)) {
      while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
        if (dbus_message_is_method_call(message, "org.freedesktop.FileManager1", "ShowItems")) {
          char** items = nullptr;
          int count = 0;
          const char* startup = nullptr;
          if (dbus_message_get_args(message, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &items,
                                    &count, DBUS_TYPE_STRING, &startup, DBUS_TYPE_INVALID)) {
            std::lock_guard lock(mutex_);
            for (int i = 0; i < count; ++i) shown_.push_back(items[i]);
            dbus_free_string_array(items);
          }
          DBusMessage* reply = dbus_message_new_method_return(message);
          dbus_connection_send(bus_, reply, nullptr);
          dbus_message_unref(reply);
        }
        dbus_message_unref(message);
      }
    }
  }
  DBusConnection* bus_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> shown_;
};

TEST(FileManagerBus, AnsweringFileManagerGetsTheItemAsFileAddress) {
  test::Sandbox sandbox;
  test::PrivateDbus bus;
  ASSERT_FALSE(bus.Address().empty());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  FakeFileManager manager(bus.Address());
  ASSERT_TRUE(manager.Ready());
  EXPECT_TRUE(ShowItemInFileManager("/home/ann/Vexil/a b#ö.txt"));
  EXPECT_EQ(manager.Shown(), std::vector<std::string>{"file:///home/ann/Vexil/a%20b%23%C3%B6.txt"});
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(FileManagerBus, WithoutBusOrFileManagerNothingIsShown) {
  test::Sandbox sandbox;
  test::PlatformLogCapture log;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_FALSE(ShowItemInFileManager("/home/ann/a.txt"));
  test::PrivateDbus bus;  // a bus on which no file manager runs
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  EXPECT_FALSE(ShowItemInFileManager("/home/ann/a.txt"));
  EXPECT_FALSE(ShowItemInFileManager(""));
  EXPECT_EQ(log.Lines().size(), 1u);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace vexil
