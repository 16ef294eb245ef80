#pragma once

#include <memory>
#include <string>

#include "foundation/AppRegistry.h"
#include "foundation/tests/ControllerTestSupport.h"

namespace vexil::test {

// The application state of a running program in a sandbox: per-user folder,
// machine identity and the application registry on the sandbox's hives, with
// the log read back by the test.
class OptionsTest : public ControllerTest {
 protected:
  OptionsTest() {
    userDir = sandbox.Dir("home/.local/share/Vexil").string();
    desktop->Path.userDir = userDir;
    desktop->volumeSN = "3735928559";
    desktop->volumeSNMD5 = "b9c0a0b4d5bfc6e1a2f3e4d5c6b7a8f9";
    desktop->Registry = registry;
  }

  std::string userDir;
  std::shared_ptr<TAppRegistry> registry =
      std::make_shared<TAppRegistry>([] { return std::string("anna@example.com"); });
};

}  // namespace vexil::test
