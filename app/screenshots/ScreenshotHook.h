#pragma once

#include <atomic>
#include <mutex>
#include <string>

namespace vexil {

// The name under which the program finds its screenshot library.
inline constexpr const char* kScreenshotLibrary = "libFaldron.so";

// The screenshot library seen from the program: loaded at the first switch,
// once, from the program's folder first and then by the system's library
// search, and its export "SwitchKeyboardHook" looked up. The library stays
// loaded for the object's life and beyond (its capture may still be queued).
// Callable from any thread.
class TScreenshotHook {
 public:
  explicit TScreenshotHook(std::string programFolder);

  // The export's answer for `on`; false, with nothing else changed, when the
  // library or its export is missing (said once in the debug log). A refused
  // switch on (no display that lets the key be taken) is said once in the log.
  bool Switch(bool on);
  // Whether the export was found (after the first Switch).
  bool Found();

 private:
  using TSwitch = bool (*)(bool);
  void Load();

  const std::string programFolder_;
  std::once_flag loaded_;
  TSwitch switch_ = nullptr;
  std::atomic<bool> saidRefused_{false};
};

// The program's hook, from the library beside the executable: the program's
// start switches it on once and leaves it on for the whole run.
bool SwitchScreenshotHook(bool on);

}  // namespace vexil
