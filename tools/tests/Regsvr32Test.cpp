// regsvr32's arguments and exit codes, run as the installer runs it.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class Regsvr32Test : public test::SandboxTest {
 protected:
  // regsvr32 with `args` in the folder `folder` (the test's own when empty),
  // its output caught.
  TRun Run(const std::vector<std::string>& args, const std::string& folder = "") {
    const std::string out = (sandbox.Root() / "regsvr32.out").string();
    const std::string err = (sandbox.Root() / "regsvr32.err").string();
    const std::string enter = folder.empty() ? "" : "cd '" + folder + "' && ";
    // The shell only sets the folder and the redirections, then exec puts the program in its
    // place, so the exit code waited for is the program's own. The program's path arrives as $0
    // and the arguments as "$@", never as script text, so spaces and empty arguments reach it
    // unchanged.
    std::vector<std::string> shellArgs = {
        "-c", enter + "exec \"$0\" \"$@\" >'" + out + "' 2>'" + err + "'", VEXIL_REGSVR32};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    test::ChildProcess child("/bin/sh", shellArgs);
    TRun run;
    // The output files are read only after the wait, when the program has finished writing them.
    run.exitCode = child.Wait(60s);
    run.out = test::Sandbox::ReadFile(out);
    run.err = test::Sandbox::ReadFile(err);
    return run;
  }
};

TEST_F(Regsvr32Test, WithoutExactlyOneModuleOrWithAnUnknownOptionItShowsItsUse) {
  // Silence does not cover wrong use: "/s" alone must still print the usage. "/silent" shows that
  // an option is not matched by its first letter, and the empty string that an empty name is no
  // module.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"/s"},
      {"/s", "/u"},
      {VEXIL_FAILING_SERVER, VEXIL_EMPTY_SERVER},
      {"/x", VEXIL_FAILING_SERVER},
      {"/silent", VEXIL_FAILING_SERVER},
      {""},
  };
  for (const auto& args : cases) {
    const TRun run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << args.size();
    EXPECT_NE(run.err.find("Usage: regsvr32 [/s] [/u] <module>"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(Regsvr32Test, WhatIsNoLoadableModuleIsNotLoaded) {
  const std::string text = sandbox.WriteFile("notes.so", "not a module").string();
  // One path does not exist and the other is a readable file that is no library; both must end in
  // the same exit code 3.
  for (const std::string& module : {(sandbox.Root() / "missing.so").string(), text}) {
    const TRun run = Run({module});
    EXPECT_EQ(run.exitCode, 3) << module;
    EXPECT_NE(run.err.find("The module " + module + " failed to load"), std::string::npos)
        << run.err;
  }
}

TEST_F(Regsvr32Test, AModuleWithoutTheEntryPointSaysSo) {
  TRun run = Run({VEXIL_EMPTY_SERVER});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("the entry point DllRegisterServer was not found"), std::string::npos)
      << run.err;
  // With "/u" the missing entry named in the message must be the unregistering one, under the same
  // exit code.
  run = Run({"/u", VEXIL_EMPTY_SERVER});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("DllUnregisterServer"), std::string::npos) << run.err;
}

TEST_F(Regsvr32Test, TheEntryPointsOutcomeIsTheExitCode) {
  // This module fails to register but unregisters well, so one file serves both outcomes: 5 with
  // the message on the error output, 0 with the message on the standard output.
  TRun run = Run({VEXIL_FAILING_SERVER});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_NE(run.err.find("The call to DllRegisterServer in " + std::string(VEXIL_FAILING_SERVER) +
                         " failed: 0x80004005"),
            std::string::npos)
      << run.err;
  run = Run({"/u", VEXIL_FAILING_SERVER});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "DllUnregisterServer in " + std::string(VEXIL_FAILING_SERVER) + " succeeded.\n");
}

// Options come in either order and case, with "/" or "-".
TEST_F(Regsvr32Test, OptionsInAnyOrderAndCase) {
  // The module may stand before its options too. Unregistering succeeds here, so exit code 0 shows
  // that the "u" was understood, and the empty output that the "s" was.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-U", "-S", VEXIL_FAILING_SERVER},
        std::vector<std::string>{VEXIL_FAILING_SERVER, "/s", "/U"}}) {
    const TRun run = Run(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out + run.err, "");
  }
  // A silent failure is told by the exit code alone; without "/S" this call would print the
  // 0x80004005 message.
  const TRun run = Run({"/S", VEXIL_FAILING_SERVER});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.out + run.err, "");
}

// A relative name is taken from the working folder and reported in full.
TEST_F(Regsvr32Test, ARelativeModuleNameIsMadeAbsolute) {
  const fs::path folder = sandbox.Dir("with space");
  fs::copy_file(VEXIL_FAILING_SERVER, folder / "server.so");
  // The copy exists only in this folder, so the name resolves only from there. The expected path
  // has no "./" left in it, and the folder's space must survive.
  const TRun run = Run({"/u", "./server.so"}, folder.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "DllUnregisterServer in " + (folder / "server.so").string() + " succeeded.\n");
}

}  // namespace
}  // namespace vexil
