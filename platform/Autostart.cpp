#include "platform/Autostart.h"

#include <filesystem>
#include <fstream>

#include "platform/Folders.h"
#include "platform/PlatformLog.h"

namespace vexil {
namespace {

// One argument of an Exec line, quoted as the desktop entry format asks.
std::string ExecArgument(const std::string& arg) {
  const bool plain =
      !arg.empty() && arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos;
  if (plain) return arg;
  // Two levels: the Exec rules escape " ` $ \ inside quotes with a backslash,
  // and the file's string rules then double every backslash.
  std::string quoted = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    if (c == '%') quoted += '%';
    quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  return quoted + "\"";
}

}  // namespace

std::string AutostartEntryPath(const std::string& name) {
  return ConfigFolder() + "/autostart/" + name + ".desktop";
}

bool WriteAutostartEntry(const std::string& name, const std::vector<std::string>& argv) {
  const std::filesystem::path path = AutostartEntryPath(name);
  std::error_code failed;
  std::filesystem::create_directories(path.parent_path(), failed);
  std::string exec;
  for (const auto& arg : argv) {
    exec += (exec.empty() ? "" : " ") + ExecArgument(arg);
  }
  std::ofstream out(path, std::ios::trunc);
  out << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
      << "\nX-GNOME-Autostart-enabled=true\n";
  out.close();
  if (out.fail()) {
    PlatformLog("WriteAutostartEntry", "Cannot write " + path.string());
    return false;
  }
  return true;
}

bool RemoveAutostartEntry(const std::string& name) {
  std::error_code failed;
  std::filesystem::remove(AutostartEntryPath(name), failed);
  return !failed;
}

}  // namespace vexil
