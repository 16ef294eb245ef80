/*
 * Keeps one process-wide settings object behind a mutex; readers get a copy, so a later
 * SetServiceSettings does not change what they already hold.
 */
#include "serverapi/ServiceSettings.h"

#include <mutex>

namespace vexil {
namespace {

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

TServiceSettings& Current() {
  static TServiceSettings settings;
  return settings;
}

}  // namespace

TServiceSettings ServiceSettings() {
  std::lock_guard guard(SettingsLock());
  return Current();
}

void SetServiceSettings(const TServiceSettings& settings) {
  std::lock_guard guard(SettingsLock());
  Current() = settings;
}

}  // namespace vexil
