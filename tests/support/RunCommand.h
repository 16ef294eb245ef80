#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace vexil::test {

// What a shell command a test gives (its own text, the paths in it quoted
// by the test) printed on its output and error, and whether it ended with 0.
struct TCommandResult {
  bool succeeded = false;
  std::string output;
};

inline TCommandResult RunCommand(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  TCommandResult result;
  std::array<char, 512> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) result.output += buffer.data();
  result.succeeded = pipe && pclose(pipe.release()) == 0;
  return result;
}

}  // namespace vexil::test
