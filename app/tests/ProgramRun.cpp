/*
 * Gives each sandbox its own program folder, writes the client's settings files there and starts
 * the client from it. Both writers and the constructor go through ProgramDir(), so they may be
 * called in any order and the first call makes the link.
 */
#include "app/tests/ProgramRun.h"

#include <fstream>

namespace vexil::test {
namespace fs = std::filesystem;

fs::path ProgramRun::ProgramDir(const Sandbox& sandbox) {
  const fs::path dir = sandbox.Dir("program");
  const fs::path program = dir / "Vexil";
  if (!fs::exists(program)) {
    std::error_code failed;
    // A hard link cannot cross file systems; the error_code form reports this without throwing,
    // and a copy is made instead.
    fs::create_hard_link(VEXIL_PROGRAM, program, failed);
    if (failed) fs::copy_file(VEXIL_PROGRAM, program);
  }
  return dir;
}

void ProgramRun::WriteHost(const Sandbox& sandbox, int port) {
  std::ofstream(ProgramDir(sandbox) / "host.txt") << "127.0.0.1\n" << port << "\n";
}

void ProgramRun::WriteParams(const Sandbox& sandbox, const std::vector<std::string>& lines) {
  // Opening truncates the file, so an empty list clears the switches of an earlier run.
  std::ofstream out(ProgramDir(sandbox) / "params.txt");
  for (const std::string& line : lines) out << line << "\n";
}

ProgramRun::ProgramRun(const Sandbox& sandbox, const std::vector<std::string>& args)
    : process_((ProgramDir(sandbox) / "Vexil").string(), args) {}

fs::path ClientDataDir(const Sandbox& sandbox) {
  const char* data = std::getenv("XDG_DATA_HOME");
  return fs::path(data ? data : (sandbox.Home() / ".local/share").string()) / "Vexil";
}

std::string ClientLog(const Sandbox& sandbox) {
  const fs::path log = ClientDataDir(sandbox) / "errors.log";
  return fs::exists(log) ? Sandbox::ReadFile(log) : std::string();
}

}  // namespace vexil::test
