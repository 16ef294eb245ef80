// The uninstaller's windows on a real X server (FitOnXServer.h): the tests
// that grab them at the desktop's default font and one point larger.
#include "tests/support/FitOnXServer.h"

namespace vexil::test {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Uninstall, FitOnXServerTest,
    ::testing::Values(
        TWindowCheck{"LargerFont", "UninstallWindowsLargerFontTest.*"},
        TWindowCheck{"DefaultFont",
                     "UninstallWindowsTest.TheWizardSpeaks*:UninstallWindowsTest.ItsPagesShow*"}),
    WindowCheckName);

}  // namespace
}  // namespace vexil::test
