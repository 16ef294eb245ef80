/*
 * Turns the argument list into one process-wide set of switches, which other code reads through
 * SetupSwitches.
 */
#include "setup/SetupCommandLine.h"

#include <algorithm>

namespace vexil::setup {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

TSetupSwitches& SetupSwitches() {
  static TSetupSwitches switches;
  return switches;
}

void ParseCommandLine(const std::vector<std::string>& args) {
  TSetupSwitches& s = SetupSwitches();
  // Starts from the defaults, so a second parse keeps nothing of the first.
  s = {};
  constexpr std::string_view kUserVar = "/uservar=";
  for (const std::string& arg : args) {
    const std::string lower = Lower(arg);
    if (lower == "/silent") s.silent = true;
    if (lower == "/admin") s.admin = true;
    if (lower == "/stealth") s.stealth = true;
    if (lower.rfind(kUserVar, 0) == 0) {
      // Cut from the original argument, not the lowered one: "/UserVar=/tmp/Ab" gives "/tmp/Ab". A
      // repeated switch overwrites the earlier path.
      std::string path = arg.substr(kUserVar.size());
      if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = path.substr(1, path.size() - 2);
      s.userVar = path;
    }
  }
}

}  // namespace vexil::setup
