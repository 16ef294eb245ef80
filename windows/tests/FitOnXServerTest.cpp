// The client's windows on a real X server (FitOnXServer.h): each window's
// tests at a desktop font one point larger and at the default font.
#include "tests/support/FitOnXServer.h"

namespace vexil::test {
namespace {

INSTANTIATE_TEST_SUITE_P(
    Windows, FitOnXServerTest,
    ::testing::Values(
        TWindowCheck{"Settle", "Changes/WindowSettleTest.*"},
        TWindowCheck{"FolderPropertiesLargerFont", "Faces/FolderPropertiesLargerFontTest.*"},
        TWindowCheck{"FolderPropertiesDefaultFont", "FolderPropertiesWindowTest.*"},
        TWindowCheck{"SearchFilesLargerFont", "Pages/SearchFilesLargerFontTest.*"},
        TWindowCheck{"SearchFilesDefaultFont", "SearchFilesWindowTest.*"},
        TWindowCheck{"TrayWinLargerFont", "States/TrayWinLargerFontTest.*"},
        TWindowCheck{"TrayWinDefaultFont", "TrayWinTest.*"},
        TWindowCheck{"SelectFoldersLargerFont", "SelectFoldersLargerFontTest.*"},
        TWindowCheck{"SelectFoldersDefaultFont", "SelectFoldersWindowTest.*"},
        TWindowCheck{"FilePropertiesLargerFont", "States/FilePropertiesLargerFontTest.*"},
        TWindowCheck{"FilePropertiesDefaultFont", "FilePropertiesWindowTest.*"},
        TWindowCheck{"FileShareLargerFont", "States/FileShareLargerFontTest.*"},
        TWindowCheck{"FileShareDefaultFont", "FileShareWindowTest.*"},
        TWindowCheck{"RecycleLargerFont", "RecycleLargerFontTest.*"},
        TWindowCheck{"RecycleDefaultFont", "RecycleWindowTest.*"},
        TWindowCheck{"SyncHistoryLargerFont", "SyncHistoryLargerFontTest.*"},
        TWindowCheck{"SyncHistoryDefaultFont", "SyncHistoryWindowTest.*"},
        TWindowCheck{"FileVersionsLargerFont", "FileVersionsLargerFontTest.*"},
        TWindowCheck{"FileVersionsDefaultFont", "FileVersionsWindowTest.*"},
        TWindowCheck{"TasksLargerFont", "TasksLargerFontTest.*"},
        TWindowCheck{"TasksDefaultFont",
                     "TasksWindowTest.TheErrorList*:TasksWindowTest.TransfersIn*:"
                     "TasksWindowTest.RetryAll*"},
        TWindowCheck{"ChangePasswordLargerFont", "ChangePasswordLargerFontTest.*"},
        TWindowCheck{"ChangePasswordDefaultFont", "ChangePasswordWindowTest.*"},
        TWindowCheck{"ViewLogLargerFont", "ViewLogLargerFontTest.*"},
        TWindowCheck{"ViewLogDefaultFont", "ViewLogWindowTest.TheNewestLine*"},
        TWindowCheck{"ProcessingLargerFont", "ProcessingLargerFontTest.*"},
        TWindowCheck{"ProcessingDefaultFont", "ProcessingWindowTest.With*"},
        TWindowCheck{"MainFormLargerFont", "States/MainFormLargerFontTest.*", VEXIL_APP_TESTS},
        TWindowCheck{"MainFormDefaultFont",
                     "MainFormTest.EachPageIsGrabbedWithALinkedAccount"
                     ":MainFormTest.TheAccountPageShowsTheAccountJoinedOrNot"
                     ":MainFormTest.ALongLoginIsCut*"
                     ":MainFormTest.TheUpgradeLinkOfAnAccountSignedInAfter*"
                     ":PreferencesWindowTest.ApplyOkAndCancel*",
                     VEXIL_APP_TESTS},
        TWindowCheck{"LoginLargerFont", "States/LoginLargerFontTest.*"},
        TWindowCheck{"LoginDefaultFont",
                     "LoginWindowTest.ANewUser*:LoginWindowTest.EveryPageTakes*:"
                     "LoginWindowTest.TheBackground*:LoginWindowTest.TheBusyPicture*:"
                     "LoginWindowTest.TheErrorLine*:LoginWindowTest.TheComputerName*:"
                     "LoginWindowTest.IntroductionTexts*:LoginWindowTest.ALongDefault*"}),
    WindowCheckName);

}  // namespace
}  // namespace vexil::test
