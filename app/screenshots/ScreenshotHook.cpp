/*
 * Loads the screenshot library on first use and passes on and off requests to its export. Switch
 * and Found share one once-flag, so whichever comes first runs Load, and switch_ can be read
 * without a lock afterwards.
 */
#include "app/screenshots/ScreenshotHook.h"

#include <dlfcn.h>

#include <utility>

#include "app/controller/DesktopOperations.h"
#include "foundation/Log.h"

namespace vexil {

TScreenshotHook::TScreenshotHook(std::string programFolder)
    : programFolder_(std::move(programFolder)) {}

void TScreenshotHook::Load() {
  const std::string beside = programFolder_ + "/" + kScreenshotLibrary;
  void* library = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) library = dlopen(kScreenshotLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library != nullptr) {
    switch_ = reinterpret_cast<TSwitch>(dlsym(library, "SwitchKeyboardHook"));
  }
  if (switch_ != nullptr) return;
  // This point is reached both when no library opened and when the export is absent; dlerror
  // describes the latest failure, so it is read before another dl call can replace the text.
  const char* why = dlerror();
  if (TLog* log = gLog.Get()) {
    log->AddDbgText(std::string("No screenshot library: ") + (why != nullptr ? why : beside),
                    "SwitchScreenshotHook");
  }
}

bool TScreenshotHook::Switch(bool on) {
  std::call_once(loaded_, [this] { Load(); });
  if (switch_ == nullptr) return false;
  const bool switched = switch_(on);
  // Where the display lets no program take the key (Wayland, no display),
  // the log tells why screenshots never come.
  if (on && !switched && !saidRefused_.exchange(true)) {
    // The exchange answers the previous value, so of several threads refused at once just one
    // writes this line.
    if (TLog* log = gLog.Get()) {
      log->AddText("The screenshot key is not available on this display", "SwitchScreenshotHook",
                   false);
    }
  }
  return switched;
}

bool TScreenshotHook::Found() {
  std::call_once(loaded_, [this] { Load(); });
  return switch_ != nullptr;
}

bool SwitchScreenshotHook(bool on) {
  static TScreenshotHook* programHook = new TScreenshotHook(ExeFolder());  // lives to the end
  return programHook->Switch(on);
}

}  // namespace vexil
