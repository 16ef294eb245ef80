// Stands in for pkexec in the installation tests. Installed set-user-ID root
// in a folder of the test's, it appends its arguments to "pkexec.args"
// beside itself (one per line, a blank line after each call) and runs the
// program it was given as root, as pkexec does: with nothing of the caller's
// environment but what "pkexec.env" beside it lists (one NAME=value a line:
// the test's folders, its screen), PKEXEC_UID set to the caller's uid. Its
// exit is the program's; 127 when the program cannot be run.
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const uid_t caller = getuid();
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || argc < 2) return 127;
  const std::filesystem::path dir = self.parent_path();
  {
    std::ofstream record(dir / "pkexec.args", std::ios::app);
    for (int i = 0; i < argc; ++i) record << argv[i] << "\n";
    record << "\n";
  }
  std::vector<std::string> environment;
  std::ifstream listed(dir / "pkexec.env");
  for (std::string line; std::getline(listed, line);) {
    if (line.find('=') != std::string::npos) environment.push_back(line);
  }
  environment.push_back("PKEXEC_UID=" + std::to_string(caller));
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  if (setgroups(0, nullptr) != 0 || setresgid(0, 0, 0) != 0 || setresuid(0, 0, 0) != 0) return 127;
  execve(argv[1], argv + 1, envp.data());
  return 127;
}
