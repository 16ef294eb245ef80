/*
 * Composes where window grabs and control trees lie: grabs below the build folder, which
 * VEXIL_BINARY_DIR can override at run time, and trees below a source folder fixed at compile
 * time.
 */
#include "tests/support/Screens.h"

#include <cstdlib>

namespace vexil::test {

std::filesystem::path ScreensDir() {
  const char* binaryDir = std::getenv("VEXIL_BINARY_DIR");
  const std::filesystem::path dir =
      std::filesystem::path(binaryDir ? binaryDir : VEXIL_DEFAULT_BINARY_DIR) / "screens";
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path ScreenFile(const std::string& WindowClass, const std::string& State) {
  return ScreensDir() / (WindowClass + "-" + State + ".png");
}

std::filesystem::path WindowDumpsDir() {
  return std::filesystem::path(VEXIL_DEFAULT_SOURCE_DIR) / "tests" / "windowdumps";
}

}  // namespace vexil::test
