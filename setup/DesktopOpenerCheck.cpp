#include "setup/DesktopOpenerCheck.h"

#include "foundation/DesktopOpen.h"
#include "setup/ActionBuilders.h"
#include "setup/SetupCommandLine.h"

namespace vexil::setup {
namespace {

// Why the user may go on: nothing but opening depends on the opener.
constexpr const char* kGoesOn =
    "Vexil opens links, files and folders with it. The installation goes on without it.";

}  // namespace

bool CheckDesktopOpener(const std::string& caption, std::ostream& silentOutput) {
  if (DesktopOpenerInstalled()) return true;
  const std::string note = DesktopOpenerMissingNote();
  if (SetupSwitches().silent) {
    silentOutput << "Warning: " << note << "\n" << std::flush;
    return false;
  }
  ShowWarningMessage(caption, note + "\n\n" + kGoesOn);
  return false;
}

}  // namespace vexil::setup
