/*
 * Builds the command line for the test host program and starts it as a child process. Both
 * constructors resolve the program with the same path helper and hand its arguments to the process
 * member, so waiting, signalling and killing are left to that member.
 */
#include "tests/support/TransferHostLauncher.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace vexil::test {
namespace {

// The environment variable wins over the directory compiled in, so the same test binary can run
// against another build tree. A variable that is set but empty still counts as set and gives a
// path relative to the working directory.
std::filesystem::path ProgramPath() {
  const char* binaryDir = std::getenv("VEXIL_BINARY_DIR");
  return std::filesystem::path(binaryDir ? binaryDir : VEXIL_DEFAULT_BINARY_DIR) / "tests" /
         "support" / "host" / "transfer_host";
}

std::vector<std::string> SyncArguments(const TSyncHostArgs& args) {
  std::vector<std::string> arguments = {"--mode",     args.serve ? "serve" : "sync",
                                        "--api",      args.api,
                                        "--login",    args.login,
                                        "--password", args.password,
                                        "--user-dir", args.userDir.string(),
                                        "--root",     args.root.string(),
                                        "--computer", args.computerName,
                                        "--sandbox",  args.sandbox.string(),
                                        "--bound",    std::to_string(args.boundSeconds)};
  // The flag is left out altogether when no report is wanted, so the host never receives an empty
  // file name.
  if (!args.heapReport.empty()) {
    arguments.insert(arguments.end(), {"--heap-report", args.heapReport.string()});
  }
  return arguments;
}

}  // namespace

TransferHostLauncher::TransferHostLauncher(const std::string& api, const std::string& login,
                                           const std::string& password,
                                           const std::filesystem::path& userDir)
    : process_(ProgramPath().string(), {"--api", api, "--login", login, "--password", password,
                                        "--user-dir", userDir.string()}) {}

TransferHostLauncher::TransferHostLauncher(const TSyncHostArgs& args)
    : process_(ProgramPath().string(), SyncArguments(args)) {}

}  // namespace vexil::test
