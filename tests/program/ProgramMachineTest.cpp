// What the program scenarios need of the machine, checked once before all
// of them (each scenario requires this test, see CMakeLists.txt): a machine
// that cannot give a computer its own namespaces fails the run at once, with
// one line that names what it lacks, instead of every scenario waiting for
// a program that never started.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramComputer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs unshare(1) with `args`: "" when it ended well, else the first line
// of its error output (or of the program's it ran).
std::string Refusal(const Sandbox& sandbox, const std::vector<std::string>& args) {
  const fs::path errors = sandbox.Root() / "unshare.err";
  std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" 2>'" + errors.string() + "'",
                                    "/usr/bin/unshare"};
  shell.insert(shell.end(), args.begin(), args.end());
  ChildProcess unshare("/bin/sh", shell);
  if (unshare.Wait(60s) == 0) return "";
  std::string line;
  std::getline(std::ifstream(errors) >> std::ws, line);
  return line.empty() ? "unshare ended without a word" : line;
}

std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The file's text, or "(none)" where there is no file.
std::string TextOf(const fs::path& file) {
  return fs::exists(file) ? Sandbox::ReadFile(file) : "(none)";
}

TEST(ProgramMachine, GivesEachComputerItsOwnHostNameAndMachineId) {
  if (!RootIsMountPoint()) {
    FAIL() << "The program scenarios need a root that is a mount point of its own, which this "
              "one (a chroot into a plain folder) is not: bind-mount the folder on itself first";
  }
  Sandbox sandbox;
  struct Need {
    const char* what;
    std::vector<std::string> args;
  };
  std::vector<Need> needs;
  if (geteuid() != 0) needs.push_back({"user namespaces", {"--user", "--map-root-user", "true"}});
  needs.push_back({"UTS and mount namespaces", ComputerNamespaces()});
  needs.back().args.push_back("true");
  for (const Need& need : needs) {
    if (const std::string refusal = Refusal(sandbox, need.args); !refusal.empty()) {
      FAIL() << "The program scenarios need " << need.what
             << ", which this machine refuses: " << refusal;
    }
  }

  // The machine's own id where it has one, and one that no machine has: a
  // minimal Debian has no /etc/machine-id.
  const std::string absent = "/etc/vexil-no-machine-id-" + std::to_string(getpid());
  ASSERT_FALSE(fs::exists(absent));
  for (const fs::path& target : {fs::path("/etc/machine-id"), fs::path(absent)}) {
    SCOPED_TRACE(target);
    const std::string hostBefore = HostName(), idBefore = TextOf(target);
    const fs::path dir = sandbox.Dir("computer" + std::to_string(target == absent));
    const fs::path machineId = dir / "machine-id", layer = dir / "layer", seen = dir / "seen";
    std::ofstream(machineId) << MachineIdOf("probe") << "\n";
    fs::create_directories(layer);
    const fs::path program = sandbox.WriteFile(
        dir.filename().string() + "/program",
        "#!/bin/sh\n{ hostname; cat '" + target.string() + "'; } >'" + seen.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);

    if (const std::string refusal =
            Refusal(sandbox, ComputerIdentity("probe", machineId, target, layer, program));
        !refusal.empty()) {
      FAIL() << "The program scenarios cannot give a computer its own host name and machine id "
                "on this machine: "
             << refusal;
    }
    EXPECT_EQ(TextOf(seen), "probe\n" + MachineIdOf("probe") + "\n");
    // The machine itself kept its name and id, and the folder the overlay
    // lay over gained nothing.
    EXPECT_EQ(HostName(), hostBefore);
    EXPECT_EQ(TextOf(target), idBefore);
    EXPECT_TRUE(fs::is_empty(layer));
  }
}

}  // namespace
}  // namespace vexil::test
