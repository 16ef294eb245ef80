/*
 * Drives the opener's file manager calls over private session buses, with a fake service that
 * answers them on a thread of its own. A test starts a bus, puts its address into
 * DBUS_SESSION_BUS_ADDRESS for the code under test and gives the same address to the fake, which
 * claims the file manager's name there. A call then goes through the bus to the fake, which notes
 * the addresses under a mutex and replies, and the test reads the notes. The variable belongs to
 * the whole process, so the tests remove it when they are done.
 */
#include <dbus/dbus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Opener.h"
#include "tests/support/BareSessionBus.h"
#include "tests/support/PlatformLogCapture.h"
#include "tests/support/PrivateDbus.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

// A file manager that answers ShowItems and ShowFolders, keeping the
// addresses it was given, and tells the locations of its windows.
class FakeFileManager {
 public:
  explicit FakeFileManager(const std::string& address, std::vector<std::string> locations = {})
      : locations_(std::move(locations)) {
    bus_ = dbus_connection_open_private(address.c_str(), nullptr);
    // On failure no thread is started and ready_ stays false; the destructor copes with both, as
    // it tests the thread and the connection before it touches them.
    if (!bus_ || !dbus_bus_register(bus_, nullptr)) return;
    // Without queueing, a name already taken is refused at once instead of being waited for. The
    // name is settled before the thread starts, so ready_ needs no lock, and a call that arrives
    // before Serve runs waits on the connection.
    ready_ =
        dbus_bus_request_name(bus_, "org.freedesktop.FileManager1", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                              nullptr) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeFileManager() {
    // The thread must have ended before the connection is closed, since Serve uses bus_ without a
    // lock.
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
  std::vector<std::string> Opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  void Serve() {
    // Waits at most 50 ms for traffic, so that stop_ is noticed soon even on a silent bus; a lost
    // connection ends the loop too.
    while (!stop_ && dbus_connection_read_write(bus_, 50)) {
      // One read can bring in several messages, so the queue is emptied before the next wait.
      while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
        const bool items =
            dbus_message_is_method_call(message, "org.freedesktop.FileManager1", "ShowItems");
        const bool folders =
            dbus_message_is_method_call(message, "org.freedesktop.FileManager1", "ShowFolders");
        if (items || folders) {
          char** uris = nullptr;
          int count = 0;
          const char* startup = nullptr;
          // Both calls carry a list of addresses and a startup id. A call with other arguments
          // records nothing but still gets its reply, so the caller is not left waiting. The list
          // is allocated for us and must be freed, while `startup` points into the message.
          if (dbus_message_get_args(message, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &uris,
                                    &count, DBUS_TYPE_STRING, &startup, DBUS_TYPE_INVALID)) {
            // Noted before the reply goes out: a caller that has its answer finds the addresses in
            // Shown() or Opened().
            std::lock_guard lock(mutex_);
            for (int i = 0; i < count; ++i) (items ? shown_ : opened_).push_back(uris[i]);
            dbus_free_string_array(uris);
          }
          Reply(message, nullptr);
        } else if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get")) {
          // The property's name is not looked at; whatever is asked for, the answer is the list of
          // locations.
          Reply(message, &locations_);
        }
        // Popping handed over a reference to the message, so it is given back here, also for
        // messages nobody answered.
        dbus_message_unref(message);
      }
    }
  }
  // An empty return, or one whose value is the list `strings`.
  void Reply(DBusMessage* call, const std::vector<std::string>* strings) {
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (strings) {
      DBusMessageIter out, variant, array;
      dbus_message_iter_init_append(reply, &out);
      // The value of a property travels in a variant, here holding an array of strings. Containers
      // are closed in the reverse order of their opening, the array before the variant.
      dbus_message_iter_open_container(&out, DBUS_TYPE_VARIANT, "as", &variant);
      dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &array);
      for (const std::string& text : *strings) {
        // For a string libdbus wants the address of a char pointer, not the pointer itself, hence
        // the variable.
        const char* item = text.c_str();
        dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &item);
      }
      dbus_message_iter_close_container(&variant, &array);
      dbus_message_iter_close_container(&out, &variant);
    }
    // The connection takes its own reference to the reply, so ours is dropped right after.
    dbus_connection_send(bus_, reply, nullptr);
    dbus_message_unref(reply);
  }

  const std::vector<std::string> locations_;
  DBusConnection* bus_ = nullptr;
  bool ready_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> shown_;
  std::vector<std::string> opened_;
};

TEST(FileManagerBus, AnsweringFileManagerGetsTheItemAsFileAddress) {
  test::Sandbox sandbox;
  test::PrivateDbus bus;
  ASSERT_FALSE(bus.Address().empty());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  FakeFileManager manager(bus.Address());
  ASSERT_TRUE(manager.Ready());
  EXPECT_TRUE(ShowItemInFileManager("/home/ann/Vexil/a b#ö.txt"));
  // A raw '#' would start a fragment and cut the name short, so it becomes %23, the space %20, and
  // the ö its two UTF-8 bytes, %C3%B6. The slashes stay.
  EXPECT_EQ(manager.Shown(), std::vector<std::string>{"file:///home/ann/Vexil/a%20b%23%C3%B6.txt"});
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The folders of the windows, as local paths: other schemes and addresses
// that are no path are passed over. A folder opens by its file address.
TEST(FileManagerBus, TheWindowsLocalFoldersAreReadAndAFolderOpensByItsAddress) {
  test::Sandbox sandbox;
  test::PrivateDbus bus;
  ASSERT_FALSE(bus.Address().empty());
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  FakeFileManager manager(
      bus.Address(), {"file:///home/ann/a%20b", "sftp://host/home/ann", "file:///home/ann/%C3%B6/",
                      "file:///home/ann/bad%zz", "trash:///", "file:///"});
  ASSERT_TRUE(manager.Ready());
  // Three of the six remain, in their order: sftp and trash are other schemes, and %zz is no
  // hexadecimal escape. A slash at the end is kept, and the bare root stays "/".
  EXPECT_EQ(FileManagerOpenFolders(),
            (std::vector<std::string>{"/home/ann/a b", "/home/ann/\xC3\xB6/", "/"}));
  EXPECT_TRUE(ShowFolderInFileManager("/home/ann/a b#"));
  EXPECT_EQ(manager.Opened(), std::vector<std::string>{"file:///home/ann/a%20b%23"});
  // The folder went through ShowFolders and not ShowItems, which would have shown it selected in
  // its parent.
  EXPECT_EQ(manager.Shown(), std::vector<std::string>{});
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
  // The three refused calls have left one line between them, and the two queries below must add
  // none.
  EXPECT_EQ(log.Lines().size(), 1u);
  // That none runs is the answer of these, not a failure.
  EXPECT_EQ(FileManagerOpenFolders(), std::vector<std::string>{});
  EXPECT_FALSE(FileManagerRuns());
  EXPECT_EQ(log.Lines().size(), 1u);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The names a bus would start a program for (ListActivatableNames), or
// "no answer" when it could not be asked.
std::vector<std::string> ActivatableNames(const std::string& address) {
  DBusConnection* bus = dbus_connection_open_private(address.c_str(), nullptr);
  if (bus == nullptr) return {"no answer"};
  // Replaced only once a reply has been read, so a bus that names nothing gives an empty list and
  // not "no answer".
  std::vector<std::string> names{"no answer"};
  DBusMessage* call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "ListActivatableNames");
  // Registering comes first, as a bus takes no other call from a connection that has not said
  // hello.
  if (dbus_bus_register(bus, nullptr) && call != nullptr) {
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, call, 10000, nullptr);
    char** list = nullptr;
    int count = 0;
    if (reply != nullptr && dbus_message_get_args(reply, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING,
                                                  &list, &count, DBUS_TYPE_INVALID)) {
      // The strings are copied here, before the array that holds them is freed.
      names.assign(list, list + count);
      dbus_free_string_array(list);
    }
    if (reply != nullptr) dbus_message_unref(reply);
  }
  if (call != nullptr) dbus_message_unref(call);
  // A private connection has to be closed by its owner before the last reference goes; libdbus
  // does not do it on release.
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
  return names;
}

// The tests' own buses start no program: on a machine whose session
// services hold a file manager (Nautilus's FileManager1), a test's call to
// show an item is refused at once and never opens the machine's file manager.
TEST(FileManagerBus, TheTestsBusesStartNoProgramOfTheMachine) {
  test::Sandbox sandbox;
  test::PrivateDbus forked;
  test::BareSessionBus bare(sandbox.Root());
  for (const std::string* address : {&forked.Address(), &bare.Address()}) {
    ASSERT_FALSE(address->empty());
    // The bus lists its own name even when it knows no service files, so this one entry means that
    // nothing can be started.
    EXPECT_EQ(ActivatableNames(*address), std::vector<std::string>{"org.freedesktop.DBus"});
  }
  test::PlatformLogCapture log;
  setenv("DBUS_SESSION_BUS_ADDRESS", forked.Address().c_str(), 1);
  EXPECT_FALSE(ShowItemInFileManager("/home/ann/a.txt"));
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_EQ(log.Lines().size(), 1u);
  // This is the bus's own wording for a name without a service, which shows that the call reached
  // the bus and was turned down there.
  EXPECT_NE(log.Lines()[0].find("was not provided by any .service files"), std::string::npos)
      << log.Lines()[0];
}

}  // namespace
}  // namespace vexil
