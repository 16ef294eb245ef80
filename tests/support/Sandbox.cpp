/*
 * Builds a temporary folder tree, points environment variables at it and undoes both at the end.
 * Each change of a variable first passes through Remember, which fills the map that the destructor
 * restores from. The environment belongs to the whole process, so sandboxes that overlap must end
 * in reverse order.
 */
#include "tests/support/Sandbox.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/RecordingOpener.h"
#include "tests/support/SandboxLayout.h"

namespace vexil::test {
namespace fs = std::filesystem;

Sandbox::Sandbox() {
  // The temporary folder is looked up before the loop below changes TMPDIR. mkdtemp then replaces
  // the X's in place, so the pattern becomes the real path.
  std::string pattern = (fs::temp_directory_path() / "vexil-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot create the sandbox folder");
  }
  root_ = pattern;
  for (const auto& [name, relative] : kSandboxLayout) {
    const fs::path dir = root_ / relative;
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    SetEnv(name, dir.string());
  }
  // Whatever the test opens reaches a quiet stand-in first on PATH (and so
  // on the PATH of the programs it starts), never the desktop's opener,
  // which would start the machine's file manager or browser on the test's
  // display.
  SetEnv("PATH", StandInOpener(root_ / "desktop-opener").PathFirst());
}

Sandbox::~Sandbox() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code ignored;
  // Removal needs write and search rights on the root, which a test may have taken away.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

void Sandbox::Remember(const char* name) {
  // Only the first value is kept: after two changes of one variable the map still holds the value
  // from before the sandbox. An empty optional marks a variable that was unset.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name);
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
}

void Sandbox::SetEnv(const char* name, const std::string& value) {
  Remember(name);
  setenv(name, value.c_str(), 1);
}

void Sandbox::UnsetEnv(const char* name) {
  Remember(name);
  unsetenv(name);
}

fs::path Sandbox::Dir(const std::string& relative) const {
  const fs::path dir = root_ / relative;
  fs::create_directories(dir);
  return dir;
}

fs::path Sandbox::WriteFile(const std::string& relative, const std::string& content) const {
  const fs::path path = root_ / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return path;
}

// A file that cannot be opened reads as an empty string.
std::string Sandbox::ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vexil::test
