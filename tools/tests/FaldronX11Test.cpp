// The screenshot library on an X11 display of its own (Xvfb): the Print key,
// pressed through the display's test extension as a keyboard presses it,
// takes a screenshot of the whole screen; a key another client holds is not
// taken, and switching off lets it go.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MessageBus.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A connection of the test to the display, as another program has one.
class TOtherClient {
 public:
  explicit TOtherClient(const std::string& display) : xcb_(xcb_connect(display.c_str(), nullptr)) {}
  ~TOtherClient() { xcb_disconnect(xcb_); }
  bool Usable() const { return xcb_connection_has_error(xcb_) == 0; }
  xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data->root; }

  // The key code that carries the Print symbol (0xff61) in the display's map.
  xcb_keycode_t PrintKey() const {
    const xcb_setup_t* setup = xcb_get_setup(xcb_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
        xcb_get_keyboard_mapping_reply(
            xcb_,
            xcb_get_keyboard_mapping(xcb_, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr),
        &std::free);
    if (!map) return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
    for (int i = 0; i < length; ++i) {
      if (symbols[i] == 0xff61) {
        return static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
      }
    }
    return 0;
  }
  // True when this client could take the key for itself.
  bool Grab(xcb_keycode_t key) {
    xcb_generic_error_t* error =
        xcb_request_check(xcb_, xcb_grab_key_checked(xcb_, 1, Root(), XCB_MOD_MASK_ANY, key,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
  }
  void Ungrab(xcb_keycode_t key) {
    xcb_ungrab_key(xcb_, key, Root(), XCB_MOD_MASK_ANY);
    Sync();
  }
  // Down and up, as the keyboard sends them.
  void Press(xcb_keycode_t key) {
    xcb_test_fake_input(xcb_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, Root(), 0, 0, 0);
    xcb_test_fake_input(xcb_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, Root(), 0, 0, 0);
    Sync();
  }

 private:
  // A round trip: what was sent has been handled.
  void Sync() { std::free(xcb_get_input_focus_reply(xcb_, xcb_get_input_focus(xcb_), nullptr)); }
  xcb_connection_t* xcb_;
};

class FaldronX11Test : public test::SandboxTest {
 protected:
  using TSwitch = bool (*)(bool);

  void SetUp() override {
    ASSERT_TRUE(StartDisplay()) << "no Xvfb display could be started";
    for (const char* name :
         {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "FALDRON_TEST_KEYS"}) {
      sandbox.UnsetEnv(name);  // given back when the sandbox goes
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    application = std::make_unique<QGuiApplication>(argc, argv);
    library = dlopen(VEXIL_FALDRON, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    switchHook = reinterpret_cast<TSwitch>(dlsym(library, "SwitchKeyboardHook"));
    ASSERT_NE(switchHook, nullptr);
    const std::uint32_t screenshot = Bus().RegisterWindowMessage("VEXIL_WM_HANDLE_SCREENSHOT");
    window = Bus().CreateWindow(MainLoop(), [this, screenshot](Message& message) -> LResult {
      if (message.msg == screenshot)
        pictures.push_back(QGuiApplication::clipboard()->image().size());
      return 0;
    });
  }

  void TearDown() override {
    if (switchHook != nullptr) switchHook(false);
    if (window != 0) Bus().DestroyWindow(window);
    application.reset();
    if (server) {
      server->Signal(SIGTERM);  // Xvfb takes its lock and socket away
      server->Wait(10s);
    }
  }

  // Xvfb on a free display number; the numbers of the other tests running
  // beside this one are skipped.
  bool StartDisplay() {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const int number = 200 + (getpid() + attempt * 37) % 700;
      if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      display = ":" + std::to_string(number);
      server = std::make_unique<test::ChildProcess>(
          "/usr/bin/Xvfb",
          std::vector<std::string>{display, "-nolisten", "tcp", "-screen", "0",
                                   std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24"});
      if (test::Eventually([&] { return !server->Running() || TOtherClient(display).Usable(); },
                           20s, 20ms) &&
          server->Running()) {
        return true;
      }
      server.reset();
    }
    return false;
  }

  ::testing::AssertionResult Heard(std::size_t messages) {
    return test::Eventually([&] {
      QCoreApplication::processEvents();
      MainLoop().ProcessPending();
      return pictures.size() >= messages;
    });
  }

  int argc = 1;
  char arg0[8] = "host";
  char* argv[2] = {arg0, nullptr};
  std::string display;
  std::unique_ptr<test::ChildProcess> server;
  std::unique_ptr<QGuiApplication> application;
  void* library = nullptr;
  TSwitch switchHook = nullptr;
  WindowHandle window = 0;
  std::vector<QSize> pictures;
};

TEST_F(FaldronX11Test, ThePrintKeyTakesAScreenshotOfTheWholeScreen) {
  TOtherClient keyboard(display);
  const xcb_keycode_t print = keyboard.PrintKey();
  ASSERT_NE(print, 0);
  ASSERT_TRUE(switchHook(true));
  EXPECT_TRUE(switchHook(true)) << "switched on twice, taken once";
  EXPECT_FALSE(keyboard.Grab(print)) << "the library holds the key";

  keyboard.Press(print);
  ASSERT_TRUE(Heard(1));
  keyboard.Press(print);
  ASSERT_TRUE(Heard(2));
  for (const QSize& picture : pictures) EXPECT_EQ(picture, QSize(kWidth, kHeight));

  EXPECT_TRUE(switchHook(false));
  EXPECT_TRUE(keyboard.Grab(print)) << "switched off, the key is free again";
}

TEST_F(FaldronX11Test, AKeyThatAnotherProgramHoldsIsNotTaken) {
  TOtherClient other(display);
  const xcb_keycode_t print = other.PrintKey();
  ASSERT_NE(print, 0);
  ASSERT_TRUE(other.Grab(print));
  EXPECT_FALSE(switchHook(true));
  other.Ungrab(print);
  EXPECT_TRUE(switchHook(true)) << "the key let go is taken at the next switch";
}

}  // namespace
}  // namespace vexil
