// The installer's windows on a real X server (FitOnXServer.h): the tests
// that grab them at the desktop's default font and one point larger.
#include "tests/support/FitOnXServer.h"

namespace vexil::test {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Setup, FitOnXServerTest,
    ::testing::Values(
        TWindowCheck{"LargerFont", "SetupWindowsLargerFontTest.*"},
        TWindowCheck{
            "WizardDefaultFont",
            "SetupWindowsTest.ACancelledLanguageQuestion*:"
            "SetupWindowsTest.AnInstallationFromTheLanguage*:"
            "SetupWindowsTest.ThePagesKeepTheirLayoutRules:"
            "SetupWindowsTest.EveryPageShowsTheInstallersPicture*:"
            "SetupWindowsTest.APageWhosePicture*:SetupWindowsTest.TheSilentUpdatesNotice*"},
        TWindowCheck{"MessageBoxDefaultFont",
                     "SetupMessageBoxTest.TheWizardsCloseQuestion*:"
                     "SetupMessageBoxTest.AnEmptyButtonSetShowsOneOk:"
                     "SetupMessageBoxTest.TheMissingOpenersWarning*"}),
    WindowCheckName);

}  // namespace
}  // namespace vexil::test
