#pragma once

#include <string>
#include <vector>

// The setup programs' switches, read once at start-up (any case, any
// order; other arguments are ignored).
namespace vexil::setup {

struct TSetupSwitches {
  bool silent = false;   // "/silent": no wizard; an update only
  bool admin = false;    // "/admin": started elevated by the first instance
  bool stealth = false;  // "/stealth": the client's command line is left for the first instance
  std::string userVar;   // "/uservar=<path>": the hand-over file, the path's case kept
};

TSetupSwitches& SetupSwitches();
void ParseCommandLine(const std::vector<std::string>& args);

}  // namespace vexil::setup
