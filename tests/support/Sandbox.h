#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vexil::test {

// Points HOME, the XDG folders, TMPDIR and the machine folder at a fresh
// temporary tree, and puts everything back (and removes the tree) afterwards.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path Home() const { return root_ / "home"; }
  // A folder below the root, created on first use.
  std::filesystem::path Dir(const std::string& relative) const;
  // Writes `content` to a file below the root (parents created) and returns its path.
  std::filesystem::path WriteFile(const std::string& relative, const std::string& content) const;
  static std::string ReadFile(const std::filesystem::path& path);
  // Removes a variable from the environment until the sandbox goes.
  void UnsetEnv(const char* name);

 private:
  void SetEnv(const char* name, const std::string& value);
  void Remember(const char* name);

  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Fixture form of the sandbox for tests that need one throughout.
class SandboxTest : public ::testing::Test {
 protected:
  Sandbox sandbox;
};

}  // namespace vexil::test
