#include "foundation/Constants.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "foundation/BuildSettings.h"
#include "foundation/CaseFold.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"

namespace vexil {

namespace {

// Start links on the service's web site; the others are asked from the server.
constexpr std::array<const char*, kToolLinkCount> kStartLinkPaths = {
    "", "", "/download/q7Lm2Rbt/vexilD.sisx", "/download/Zk4wNd9E/Vexil_blackberry_desktop.rar"};

struct LinkTable {
  std::mutex mutex;
  std::array<std::string, kToolLinkCount> links;
};

LinkTable& Links() {
  static LinkTable table;
  return table;
}

std::atomic<uint32_t> gScreenshotMessage{0};

void CheckToolIndex(int index) {
  if (index < 0 || index >= kToolLinkCount) {
    throw std::out_of_range("tool link index " + std::to_string(index));
  }
}

}  // namespace

const std::array<std::string, kAdvDirectoryCount>& AdvDirectoryNamesUpper() {
  // Made on first use and never changed, so no caller can see it half filled
  // or empty (an empty name would match any folder).
  static const std::array<std::string, kAdvDirectoryCount> names = [] {
    std::array<std::string, kAdvDirectoryCount> upper;
    for (int i = 0; i < kAdvDirectoryCount; ++i) {
      upper[i] = CaseFold(kAdvDirectoryNames[i]);
    }
    return upper;
  }();
  return names;
}

std::string GetToolLink(int index) {
  CheckToolIndex(index);
  std::lock_guard lock(Links().mutex);
  return Links().links[index];
}

void SetToolLink(int index, const std::string& link) {
  CheckToolIndex(index);
  std::lock_guard lock(Links().mutex);
  Links().links[index] = link;
}

uint32_t WM_HANDLE_SCREENSHOT() {
  return gScreenshotMessage.load();
}

void InitConstants() {
  gScreenshotMessage = Bus().RegisterWindowMessage(kHandleScreenshotMessageName);
  AdvDirectoryNamesUpper();
  LinkTable& table = Links();
  std::lock_guard lock(table.mutex);
  for (int i = 0; i < kToolLinkCount; ++i) {
    const std::string path = kStartLinkPaths[i];
    table.links[i] = path.empty() ? "" : build::kWebSite + path;
  }
}

void FreeConstants() {
  LinkTable& table = Links();
  std::lock_guard lock(table.mutex);
  table.links = {};
}

}  // namespace vexil
