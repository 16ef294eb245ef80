#include "tests/support/TransferHostLauncher.h"

#include <cstdlib>

namespace vexil::test {
namespace {

std::filesystem::path ProgramPath() {
  const char* binaryDir = std::getenv("VEXIL_BINARY_DIR");
  return std::filesystem::path(binaryDir ? binaryDir : VEXIL_DEFAULT_BINARY_DIR) / "tests" /
         "support" / "host" / "transfer_host";
}

}  // namespace

TransferHostLauncher::TransferHostLauncher(const std::string& api, const std::string& login,
                                           const std::string& password,
                                           const std::filesystem::path& userDir)
    : process_(ProgramPath().string(), {"--api", api, "--login", login, "--password", password,
                                        "--user-dir", userDir.string()}) {}

}  // namespace vexil::test
