// The screenshot library: the exports of Faldron.h over the toolkit's screen
// grab and clipboard, the Print key of an X11 display and the headless
// driver's key folder.
#include "tools/faldron/Faldron.h"

#include <dlfcn.h>

#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

// The state of the switch and the work queued for the toolkit's main thread.
struct THook {
  std::mutex lock;
  std::unique_ptr<TPrintKeyGrab> grab;
  QPointer<QFileSystemWatcher> keyFolder;  // main thread only
  bool saidNoDisplay = false;
  std::vector<std::function<void()>> pending;
};

THook& Hook() {
  static THook* hook = new THook;  // outlives the host's exit handlers' captures
  return *hook;
}

// Runs on the main thread what the other threads queued. A caller queues its
// work under the hook's lock and posts a plain event to this object: only
// Qt's own event (its queue owns and frees it) crosses threads, so everything
// the work carries is handed over through our lock, where the thread checker
// sees the order. The event itself was made under that lock too, so it is
// read only once the lock is taken.
class TMainThreadCalls final : public QObject {
 public:
  static constexpr QEvent::Type kWake = QEvent::User;

 protected:
  bool event(QEvent* event) override {
    bool wake = false;
    std::vector<std::function<void()>> work;
    {
      THook& hook = Hook();
      const std::lock_guard guard(hook.lock);
      wake = event->type() == kWake;
      if (wake) work.swap(hook.pending);
    }
    if (!wake) return QObject::event(event);
    for (const std::function<void()>& call : work) call();
    return true;
  }
};

// The receiver, made on first use and moved to the application's thread
// (which tells it so by an event, outside the hook's lock); it lives to the
// end, like the hook.
QObject* MainThreadReceiver(QCoreApplication& application) {
  static QObject* const receiver = [&application] {
    auto* made = new TMainThreadCalls;
    made->moveToThread(application.thread());
    return made;
  }();
  return receiver;
}

// Queues `work` for the main thread; false without a toolkit application.
// Callable from any thread that does not hold the hook's lock.
bool RunOnMainThread(std::function<void()> work) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  QObject* receiver = MainThreadReceiver(*application);
  THook& hook = Hook();
  const std::lock_guard guard(hook.lock);
  hook.pending.push_back(std::move(work));
  // A wake for each call: the events of an application that goes are
  // dropped with it, so a queue left behind is run by the next one's wake.
  QCoreApplication::postEvent(receiver, new QEvent(TMainThreadCalls::kWake));
  return true;
}

bool QueueCapture() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  return RunOnMainThread(&Capture);
}

// Each file that appears in the folder is one press: it is removed, then the
// capture runs.
void TakeKeyFiles(const QString& folder) {
  QDir keys(folder);
  for (const QString& name : keys.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (keys.remove(name)) Capture();
  }
}

// Runs on the main thread, the only one that touches the watcher.
void SwitchKeyFolder(bool on, const QString& folder) {
  THook& hook = Hook();
  if (!on) {
    delete hook.keyFolder.data();
    return;
  }
  if (hook.keyFolder) return;
  auto* watcher = new QFileSystemWatcher(QStringList{folder}, QCoreApplication::instance());
  QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, TakeKeyFiles);
  hook.keyFolder = watcher;
  TakeKeyFiles(folder);  // pressed before the watch began
}

void WatchKeyFolder(bool on) {
  const QString folder = qEnvironmentVariable(kTestKeys);
  if (folder.isEmpty()) return;
  RunOnMainThread([on, folder] { SwitchKeyFolder(on, folder); });
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool SwitchKeyboardHook(bool on) {
  WatchKeyFolder(on);
  THook& hook = Hook();
  std::unique_lock guard(hook.lock);
  if (!on) {
    // Let go outside the lock: the key's thread, which the grab joins, may
    // be queueing a capture, which takes the lock.
    const std::unique_ptr<TPrintKeyGrab> grab = std::move(hook.grab);
    guard.unlock();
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
