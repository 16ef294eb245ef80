#pragma once

#include <string>
#include <vector>

namespace vexil {

// The desktop's start-at-login list: one XDG autostart entry per program,
// $XDG_CONFIG_HOME/autostart/<name>.desktop.
std::string AutostartEntryPath(const std::string& name);
// Writes the entry that starts `argv` at login; false when it cannot be written.
bool WriteAutostartEntry(const std::string& name, const std::vector<std::string>& argv);
// Removes the entry; true when none is left.
bool RemoveAutostartEntry(const std::string& name);

}  // namespace vexil
