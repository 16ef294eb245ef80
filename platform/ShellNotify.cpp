/*
 * Keeps one process-wide record of change notifications, a listener and the announced folder
 * windows, with a mutex around each access to it. UpdateItem logs a notification and then calls
 * the listener; the queries return copies, so no caller holds a reference into the guarded data.
 */
#include "platform/ShellNotify.h"

#include <mutex>

namespace vexil::ShellNotify {
namespace {

struct Record {
  std::vector<std::string> requests;
  TListener listener;
  std::vector<TFolderWindow> windows;
};

std::mutex gLock;
Record gRecord;

}  // namespace

void UpdateItem(const std::string& path) {
  TListener listener;
  {
    std::lock_guard guard(gLock);
    gRecord.requests.push_back("update item " + path);
    // Copied under the lock, so that a SetListener or Reset on another thread cannot destroy the
    // function while it is being called.
    listener = gRecord.listener;
  }
  // Outside the lock: the listener may ask for the windows.
  if (listener) listener(path);
}

std::vector<std::string> Requests() {
  std::lock_guard guard(gLock);
  return gRecord.requests;
}

void SetListener(TListener listener) {
  std::lock_guard guard(gLock);
  gRecord.listener = std::move(listener);
}

void SetFolderWindows(std::vector<TFolderWindow> windows) {
  std::lock_guard guard(gLock);
  gRecord.windows = std::move(windows);
}

std::vector<WindowHandle> FolderWindows() {
  std::lock_guard guard(gLock);
  std::vector<WindowHandle> handles;
  for (const auto& window : gRecord.windows) handles.push_back(window.handle);
  return handles;
}

std::string WindowText(WindowHandle handle) {
  std::lock_guard guard(gLock);
  for (const auto& window : gRecord.windows) {
    if (window.handle == handle) return window.text;
  }
  return {};
}

void Reset() {
  std::lock_guard guard(gLock);
  gRecord = Record{};
}

}  // namespace vexil::ShellNotify
