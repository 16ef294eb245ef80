/*
 * Creates test files, counts this process's descriptors through /proc and collects symbol names
 * from the output of nm.
 */
#include "iconext/tests/client/TestFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace vexil::test {

namespace fs = std::filesystem;

std::string MakeFile(const std::string& root, const std::string& name) {
  const std::string path = root + "/" + name;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
  return path;
}

int OpenDescriptors(const std::string& file) {
  int count = 0;
  std::error_code failed;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", failed)) {
    // Each entry links to the open file's full path and the comparison is exact, so a relative
    // path or one through a symlink counts 0.
    if (fs::read_symlink(fd.path(), failed) == file) ++count;
  }
  return count;
}

std::set<std::string> DynamicSymbols(const std::string& module, bool defined) {
  const std::string command = std::string("nm -D ") +
                              (defined ? "--defined-only" : "--undefined-only") +
                              " --format=just-symbols '" + module + "'";
  std::set<std::string> names;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, out)) {
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!name.empty()) names.insert(name);
  }
  // pclose waits for nm and gives its exit status; a failure marks the test failed, yet the names
  // read so far are still returned.
  EXPECT_EQ(pclose(out), 0) << command;
  return names;
}

}  // namespace vexil::test
