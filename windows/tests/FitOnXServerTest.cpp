// The client's windows on a real X server (FitOnXServer.h): each window's
// tests at a desktop font one point larger and at the default font.
#include "tests/support/FitOnXServer.h"

namespace vexil::test {
namespace {

// Runs the window tests by name: each entry pairs a label, from which WindowCheckName names the
// test, with a GoogleTest filter, and some entries add VEXIL_APP_TESTS. In a filter a star matches
// any run of characters and a colon separates alternatives, so TasksDefaultFont selects by four
// patterns. Neighbouring string literals are joined without a separator, so the colon has to stand
// inside one of them. A parameterised suite is matched with its instantiation's prefix, as in
// "Faces/FolderPropertiesLargerFontTest.*", a plain one without. Renaming a suite, a test or a
// prefix therefore means changing its filter here.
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
                     "TasksWindowTest.RetryAll*:TasksWindowUploadTest.*"},
        TWindowCheck{"TasksUploadLargerFont", "TasksUploadLargerFontTest.*"},
        TWindowCheck{"LinksLargerFont", "States/LinksLargerFontTest.*"},
        TWindowCheck{"LinksDefaultFont", "LinksWindowTest.*"},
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
        TWindowCheck{"HintFormExLargerFont", "States/HintFormExLargerFontTest.*"},
        TWindowCheck{"HintFormExDefaultFont",
                     "HintFormExTest.AnInfoFrame*:HintFormExTest.AScreenshot*:"
                     "HintFormExTest.TheWindowAndItsNotices*:HintFormExTest.ItsButtons*:"
                     "HintFormExTest.AnUpdateNotice*"},
        TWindowCheck{"HintFormLargerFont", "HintFormLargerFontTest.*"},
        TWindowCheck{"HintFormDefaultFont", "HintFormTest.ANoticeRises*"},
        TWindowCheck{"PNGMessageLargerFont", "Kinds/PNGMessageLargerFontTest.*", VEXIL_APP_TESTS},
        TWindowCheck{"PNGMessageDefaultFont",
                     "Kinds/PNGMessageKindsTest.*:PNGMessageTest.AWordWider*:"
                     "PNGMessageTest.ButtonRows*:PNGMessageTest.TheBusy*:"
                     "PNGMessageTest.ALanguageChosen*:PNGMessageTest.ThePathForm*",
                     VEXIL_APP_TESTS},
        TWindowCheck{"FormMDKinds", "Kinds/FormMDKindsTest.*", VEXIL_APP_TESTS},
        TWindowCheck{"FormMDDefaultFont",
                     "FormMDTest.ATextWider*:FormMDTest.ACountdown*:FormMDTest.TheDontAsk*:"
                     "FormMDTest.AComposedText*:FormMDTest.AConfirmation*",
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
