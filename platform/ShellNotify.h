#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBus.h"

namespace vexil {

// The file manager's side of the overlay icons. No Linux file manager draws
// the overlays the other clients' shells draw, so the layer records the change
// notifications the program sends (a file-manager stand-in listens here) and
// keeps the list of open folder windows that such a stand-in announces.
// Any thread.
namespace ShellNotify {

// The icon of an item (file or folder, by absolute path) may have changed:
// the shell's "update item" notification.
void UpdateItem(const std::string& path);
// Every notification so far, one line "update item <path>" each, oldest first.
std::vector<std::string> Requests();
// Called, on the notifying thread, for every notification; empty for none.
using TListener = std::function<void(const std::string& path)>;
void SetListener(TListener listener);

// One open folder window: its handle and the text of its address bar; an
// empty text stands for a window that closed meanwhile.
struct TFolderWindow {
  WindowHandle handle = 0;
  std::string text;
};
void SetFolderWindows(std::vector<TFolderWindow> windows);
// The open folder windows, in the order they were announced.
std::vector<WindowHandle> FolderWindows();
// The window's text; empty for a window that is not (or no longer) open.
std::string WindowText(WindowHandle handle);

// Forgets the notifications, the listener and the windows.
void Reset();

}  // namespace ShellNotify
}  // namespace vexil
