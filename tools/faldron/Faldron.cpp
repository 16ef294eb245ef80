// The screenshot library: the exports of Faldron.h over the toolkit's screen
// grab and clipboard, the Print key of an X11 display and the headless
// driver's key folder.
#include "tools/faldron/Faldron.h"

#include <dlfcn.h>

#include <QClipboard>
#include <QDir>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QtGlobal>

#include <memory>
#include <mutex>

#include "tools/faldron/PrintKeyGrab.h"

namespace {

constexpr const char* kMessageName = "VEXIL_WM_HANDLE_SCREENSHOT";
constexpr const char* kHostEntry = "VexilBroadcastRegisteredMessage";
constexpr const char* kTestKeys = "FALDRON_TEST_KEYS";

// The whole primary screen. A platform that keeps no picture of the desktop
// (offscreen) answers a null grab for it: the screen's area is then made up of
// the host's own visible windows where they stand, on black.
QImage GrabPrimaryScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  QImage whole = screen->grabWindow(0).toImage();
  if (!whole.isNull()) return whole;
  const QRect area = screen->geometry();
  whole = QImage(area.size(), QImage::Format_RGB32);
  whole.fill(Qt::black);
  QPainter painter(&whole);
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (!window->isVisible() || window->screen() != screen) continue;
    const QPixmap picture = screen->grabWindow(window->winId());
    if (!picture.isNull())
      painter.drawPixmap(window->geometry().topLeft() - area.topLeft(), picture);
  }
  return whole;
}

// Runs on the toolkit's main thread: the picture goes on the clipboard before
// the message is posted, so the program finds it there.
void Capture() {
  const QImage picture = GrabPrimaryScreen();
  if (picture.isNull()) {
    qWarning("Faldron: the primary screen gave no picture");
    return;
  }
  QGuiApplication::clipboard()->setImage(picture);
  using TBroadcast = int (*)(const char*);
  auto broadcast = reinterpret_cast<TBroadcast>(dlsym(RTLD_DEFAULT, kHostEntry));
  if (broadcast != nullptr) broadcast(kMessageName);
}

bool QueueCapture() {
  QCoreApplication* application = QCoreApplication::instance();
  if (qobject_cast<QGuiApplication*>(application) == nullptr) return false;
  return QMetaObject::invokeMethod(application, &Capture, Qt::QueuedConnection);
}

// Each file that appears in the folder is one press: it is removed, then the
// capture runs.
void TakeKeyFiles(const QString& folder) {
  QDir keys(folder);
  for (const QString& name : keys.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (keys.remove(name)) Capture();
  }
}

// The state of the switch; the watcher lives on the toolkit's main thread.
struct THook {
  std::mutex lock;
  std::unique_ptr<TPrintKeyGrab> grab;
  QPointer<QFileSystemWatcher> keyFolder;
  bool saidNoDisplay = false;
};

THook& Hook() {
  static THook* hook = new THook;  // outlives the host's exit handlers' captures
  return *hook;
}

void WatchKeyFolder(bool on) {
  const QString folder = qEnvironmentVariable(kTestKeys);
  QCoreApplication* application = QCoreApplication::instance();
  if (folder.isEmpty() || application == nullptr) return;
  QMetaObject::invokeMethod(
      application,
      [on, folder, application] {
        THook& hook = Hook();
        if (!on) {
          delete hook.keyFolder.data();
          return;
        }
        if (hook.keyFolder) return;
        auto* watcher = new QFileSystemWatcher(QStringList{folder}, application);
        QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, TakeKeyFiles);
        hook.keyFolder = watcher;
        TakeKeyFiles(folder);  // pressed before the watch began
      },
      Qt::QueuedConnection);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool SwitchKeyboardHook(bool on) {
  WatchKeyFolder(on);
  THook& hook = Hook();
  const std::lock_guard guard(hook.lock);
  if (!on) {
    hook.grab.reset();
    return true;
  }
  if (hook.grab) return true;
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  if (x11) hook.grab = TPrintKeyGrab::Start([] { QueueCapture(); });
  if (hook.grab) return true;
  if (!hook.saidNoDisplay) {
    hook.saidNoDisplay = true;
    qWarning(
        "Faldron: no screenshot key on the \"%s\" platform (the Print key is taken only on an "
        "X11 display that leaves it free)",
        qPrintable(QGuiApplication::platformName()));
  }
  return false;
}

extern "C" __attribute__((visibility("default"))) bool FaldronCaptureNow() {
  return QueueCapture();
}
