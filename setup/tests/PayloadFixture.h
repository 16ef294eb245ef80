#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Test archives made with the real tools (7zz, bsdtar).
namespace vexil::setup::test {

// Runs a program in `cwd` with its output dropped; its exit code.
inline int RunTool(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {}) {
  const pid_t child = fork();
  if (child == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// A 7z archive at `archive` of everything in `source`, made by 7zz with
// `switches` (the payload's method unless given).
inline void Make7z(const std::filesystem::path& source, const std::filesystem::path& archive,
                   std::vector<std::string> switches = {"-m0=LZMA2", "-mf=off", "-mx1"}) {
  std::vector<std::string> argv{"7zz", "a", "-t7z", "-bso0", "-bsp0"};
  argv.insert(argv.end(), switches.begin(), switches.end());
  argv.push_back(archive.string());
  argv.push_back((source / "*").string());
  ASSERT_EQ(RunTool(argv), 0) << archive;
}

}  // namespace vexil::setup::test
