/*
 * Reads the clipboard's picture and tries again while the result is null. Each attempt runs on the
 * main thread through Synchronize and fills a local picture of the caller, while the pauses
 * between attempts are spent on the calling thread.
 */
#include "app/screenshots/ClipboardImage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <chrono>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

namespace vexil {

namespace {

constexpr int kClipboardAttempts = 3;
constexpr auto kClipboardRetryWait = std::chrono::milliseconds(50);

QImage ReadClipboard() {
  QImage picture;
  Synchronize([&picture] {
    try {
      if (QClipboard* clipboard = QGuiApplication::clipboard()) picture = clipboard->image();
    } catch (const std::exception& e) {
      if (TLog* log = gLog.Get()) log->AddException("LoadBMPFromClipboard", e);
    }
  });
  return picture;
}

}  // namespace

QImage LoadImageFromClipboard() {
  for (int attempt = 1;; ++attempt) {
    QImage picture = ReadClipboard();
    // The third attempt returns whatever it got, null included, so a call pauses at most twice,
    // 100 ms in all.
    if (!picture.isNull() || attempt == kClipboardAttempts) return picture;
    Clock().Sleep(kClipboardRetryWait);
  }
}

QImage ClipboardScreenshot() {
  QImage picture = LoadImageFromClipboard();
  if (picture.isNull()) throw TScreenshotException("No CF_BITMAP in Clipboard");
  return picture;
}

}  // namespace vexil
