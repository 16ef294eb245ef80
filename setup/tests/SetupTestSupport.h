#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "setup/SetupPaths.h"
#include "tests/support/Sandbox.h"

namespace vexil::setup::test {

// A sandbox that stands for the machine too: the install root
// (VEXIL_INSTALL_ROOT) is its folder "root", the machine folder and the
// user's folders are the sandbox's, and the folder globals are filled from
// them (InitPaths); they are cleared again afterwards.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() {
    setenv("VEXIL_INSTALL_ROOT", (sandbox.Root() / "root").c_str(), 1);
    Folders() = {};
  }
  ~SetupTest() override {
    Folders() = {};
    unsetenv("VEXIL_INSTALL_ROOT");
    unsetenv("PKEXEC_UID");
  }
  void SetUp() override { ASSERT_TRUE(InitPaths(TPathsMode::Own)); }

  std::string RootPath(const std::string& relative) const {
    return (sandbox.Root() / "root" / relative).string();
  }

  vexil::test::Sandbox sandbox;
};

}  // namespace vexil::setup::test
