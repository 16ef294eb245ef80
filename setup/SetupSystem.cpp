/*
 * Answers questions about the machine, keeps the shutdown handler in one static shared by the
 * whole process, and searches a text backwards.
 */
#include "setup/SetupSystem.h"

#include <cctype>
#include <utility>

#include "platform/System.h"

namespace vexil::setup {
namespace {

TShutdownHandler& Handler() {
  static TShutdownHandler handler;
  return handler;
}

}  // namespace

bool IsWow64() {
  const std::string machine = SystemInfo().Machine();
  return machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" ||
         machine == "s390x" || machine == "riscv64";
}

TWinBit GetWinBit() {
  return IsWow64() ? TWinBit::wb64 : TWinBit::wb32;
}

bool IsVistaOrLater() {
  return true;
}

void SetShutdownHandler(TShutdownHandler handler) {
  Handler() = std::move(handler);
}

bool ShutdownWindows(unsigned flags) {
  return Handler() ? Handler()(flags) : false;
}

int LastCharPos(const std::string& text, char ch, int start) {
  // tolower is undefined for negative values, hence the cast.
  const auto fold = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  int from = static_cast<int>(text.size());
  // Position `start` itself is left out: in "a/b/c", 4 skips the second slash and gives 2. A
  // `start` beyond the text searches all of it.
  if (start > 0 && start - 1 < from) {
    from = start - 1;
  }
  for (int i = from - 1; i >= 0; --i) {
    if (fold(text[static_cast<std::size_t>(i)]) == fold(ch)) {
      return i + 1;
    }
  }
  return -1;
}

}  // namespace vexil::setup
