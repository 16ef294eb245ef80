// The screenshot library loaded as the program loads it, into a host with a
// toolkit application on the offscreen platform and a window on the message
// bus: its captures, the key folder of headless runs and its answer where no
// X11 display runs.
#include <dlfcn.h>
#include <stdlib.h>

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MessageBus.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

class TFilledWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), Qt::red);
  }
};

// What a window of the program hears: each screenshot message, with the size
// of the clipboard's picture when it arrived.
struct THeard {
  std::vector<QSize> pictures;
};

std::vector<std::string>& Warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

void KeepWarning(QtMsgType, const QMessageLogContext&, const QString& text) {
  Warnings().push_back(text.toStdString());
}

class FaldronTest : public test::SandboxTest {
 protected:
  using TSwitch = bool (*)(bool);
  using TCapture = bool (*)();

  void SetUp() override {
    keys = sandbox.Dir("keys");
    sandbox.UnsetEnv("FALDRON_TEST_KEYS");  // given back when the sandbox goes
    setenv("FALDRON_TEST_KEYS", keys.c_str(), 1);
    application = std::make_unique<QGuiApplication>(argc, argv);
    previousHandler = qInstallMessageHandler(KeepWarning);
    library = dlopen(VEXIL_FALDRON, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    switchHook = reinterpret_cast<TSwitch>(dlsym(library, "SwitchKeyboardHook"));
    captureNow = reinterpret_cast<TCapture>(dlsym(library, "FaldronCaptureNow"));
    ASSERT_NE(switchHook, nullptr);
    ASSERT_NE(captureNow, nullptr);
    const std::uint32_t screenshot = Bus().RegisterWindowMessage("VEXIL_WM_HANDLE_SCREENSHOT");
    window = Bus().CreateWindow(MainLoop(), [this, screenshot](Message& message) -> LResult {
      if (message.msg == screenshot) {
        heard.pictures.push_back(QGuiApplication::clipboard()->image().size());
      }
      return 0;
    });
  }

  void TearDown() override {
    if (switchHook != nullptr) switchHook(false);
    Drain();
    Bus().DestroyWindow(window);
    qInstallMessageHandler(previousHandler);
    application.reset();
  }

  // The toolkit's queue and the bus's main loop, as the program drains them.
  void Drain() {
    QCoreApplication::processEvents();
    MainLoop().ProcessPending();
  }

  ::testing::AssertionResult Heard(std::size_t messages) {
    return test::Eventually([&] {
      Drain();
      return heard.pictures.size() >= messages;
    });
  }

  void PressKey(const std::string& name) { std::ofstream(keys / name) << "Print"; }

  int argc = 1;
  char arg0[8] = "host";
  char* argv[2] = {arg0, nullptr};
  fs::path keys;
  std::unique_ptr<QGuiApplication> application;
  QtMessageHandler previousHandler = nullptr;
  void* library = nullptr;
  TSwitch switchHook = nullptr;
  TCapture captureNow = nullptr;
  WindowHandle window = 0;
  THeard heard;
};

// The picture of the whole screen, with the host's window where it stands,
// is on the clipboard before the message comes.
TEST_F(FaldronTest, CaptureNowPutsTheScreenOnTheClipboardBeforeTheMessage) {
  TFilledWindow shown;
  shown.setGeometry(100, 80, 200, 150);
  shown.show();
  ASSERT_TRUE(test::Eventually([&] {
    Drain();
    return shown.isExposed();
  }));
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();

  ASSERT_TRUE(captureNow());

  ASSERT_TRUE(Heard(1));
  EXPECT_EQ(heard.pictures.front(), screen);
  const QImage picture = QGuiApplication::clipboard()->image();
  ASSERT_EQ(picture.size(), screen);
  EXPECT_EQ(QColor(picture.pixel(200, 150)), QColor(Qt::red));
  EXPECT_EQ(QColor(picture.pixel(10, 10)), QColor(Qt::black));
  EXPECT_EQ(QColor(picture.pixel(screen.width() - 1, screen.height() - 1)), QColor(Qt::black));
}

// Asked from a thread of its own, as the key's thread asks, the capture still
// runs on the main thread: the message comes with the screen on the clipboard.
TEST_F(FaldronTest, ACaptureAskedFromAnotherThreadRunsOnTheMainThread) {
  bool queued = false;
  std::thread([&] { queued = captureNow(); }).join();
  ASSERT_TRUE(queued);

  ASSERT_TRUE(Heard(1));
  EXPECT_EQ(heard.pictures.front(), QGuiApplication::primaryScreen()->geometry().size());
}

// Without an X11 display the key cannot be taken: the answer is false each
// time, said once; the key folder still counts each file as one press and
// takes the files away, also those dropped before the switch.
TEST_F(FaldronTest, KeyFolderPressesWithoutDisplayAndTheRefusalIsSaidOnce) {
  PressKey("early");
  EXPECT_FALSE(switchHook(true));
  EXPECT_FALSE(switchHook(true));
  int said = 0;
  for (const std::string& warning : Warnings()) {
    said += warning.find("Faldron: no screenshot key on the \"offscreen\" platform") == 0 ? 1 : 0;
  }
  EXPECT_EQ(said, 1);

  ASSERT_TRUE(Heard(1));
  PressKey("first");
  ASSERT_TRUE(Heard(2));
  PressKey("second");
  ASSERT_TRUE(Heard(3));
  EXPECT_TRUE(test::Eventually([&] { return fs::is_empty(keys); }));
  for (const QSize& picture : heard.pictures) {
    EXPECT_EQ(picture, QGuiApplication::primaryScreen()->geometry().size());
  }
  EXPECT_TRUE(switchHook(false));
}

}  // namespace
}  // namespace vexil
