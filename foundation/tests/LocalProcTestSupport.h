#pragma once

#include "foundation/InterfaceController.h"
#include "foundation/tests/ControllerTestSupport.h"
#include "platform/FolderSettings.h"

namespace vexil::test {

// The local file layer with the program's controller and a fresh record of
// folder settings.
class LocalProcTest : public ControllerTest {
 protected:
  LocalProcTest() {
    CreateInterfaceController();
    FolderSettings::Reset();
  }
  ~LocalProcTest() override { FreeInterfaceController(); }
};

}  // namespace vexil::test
