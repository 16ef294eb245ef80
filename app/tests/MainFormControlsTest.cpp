// The main window's controls as they are kept until the window has toolkit
// controls for them: what switches together, the design's start and the
// errors the controller sees.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/RecordingMainForm.h"
#include "foundation/Format.h"

namespace vexil::test {
namespace {

// GoogleTest builds a new fixture for each test, so nothing set in one test is seen by the next.
class MainFormControlsTest : public ::testing::Test {
 protected:
  // Must stay above form: members are initialised in declaration order, and form is constructed
  // from this vector.
  std::vector<std::string> record;
  TRecordingMainForm form{record};
};

TEST_F(MainFormControlsTest, GroupedControlsSwitchTogether) {
  struct TCase {
    const char* what;
    // Holds a pointer to a member function of the interface. Calling it with the form as first
    // argument dispatches virtually to the fake's override.
    std::function<void(IMainForm&, bool)> set;
    std::vector<const char*> controls;
    // Selects which flag the row checks, so one loop serves both the visible and the enabled
    // groups.
    bool TControlState::*property;
  };
  const TCase cases[] = {
      {"verify item",
       &IMainForm::ShowVerifyMenuItem,
       {"miTVerifyAcc", "miTVerifyDelim"},
       &TControlState::visible},
      {"history item",
       &IMainForm::ShowViewHistoryMenuItem,
       {"miTViewHistory", "miN2"},
       &TControlState::visible},
      {"free-space item",
       &IMainForm::ShowFreeSpaceMenuItem,
       {"miTFreeSpace", "miN4"},
       &TControlState::visible},
      {"pause item",
       &IMainForm::ShowPauseMenuItem,
       {"miPauseSync", "miN5"},
       &TControlState::visible},
      {"proxy server",
       &IMainForm::EnableProxyServerPort,
       {"lProxyServer", "eProxyServer", "lProxyPort", "eProxyPort", "cbAuthenticate"},
       &TControlState::enabled},
      {"proxy credentials",
       &IMainForm::EnableProxyCredentials,
       {"lProxyUser", "eProxyUser", "lProxyPassword", "eProxyPassword"},
       &TControlState::enabled},
      {"upload limit",
       &IMainForm::EnableUploadLimit,
       {"eUMaxSpeed", "udUMaxSpeed", "lUMaxSpeed"},
       &TControlState::enabled},
      {"download limit",
       &IMainForm::EnableDownloadLimit,
       {"eDMaxSpeed", "udDMaxSpeed", "lDMaxSpeed"},
       &TControlState::enabled},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both values are needed. Most flags start as true, so only false shows that the call reached
    // them; "udUMaxSpeed" starts disabled, so there true is the telling one.
    for (const bool value : {true, false}) {
      c.set(form, value);
      for (const char* control : c.controls) EXPECT_EQ(form.Control(control).*c.property, value);
    }
  }
}

TEST_F(MainFormControlsTest, TheWindowStartsAsDesignedAndReadsBackWhatWasSet) {
  EXPECT_EQ(form.GetUploadLimitValue(), "64");
  EXPECT_EQ(form.GetDownloadLimitValue(), "64");
  EXPECT_FALSE(form.Control("udUMaxSpeed").enabled);
  EXPECT_FALSE(form.Control("eProxyPassword").enabled);
  EXPECT_FALSE(form.Control("cbUseIESettings").visible);
  EXPECT_EQ(form.GetDeleteActionIndex(), -1);

  form.SetUseSSLState(true);
  form.SetUploadLimitState(true);
  form.SetProxyPortValue("8080");
  form.SetDeleteActionIndex(2);
  form.SetPauseMenuChecked(true);
  EXPECT_TRUE(form.GetUseSSLChecked());
  EXPECT_TRUE(form.GetUToLimitSpeedChecked());
  // Only the upload box was checked, so this catches the two limit boxes sharing one entry.
  EXPECT_FALSE(form.GetDToLimitSpeedChecked());
  EXPECT_EQ(form.GetProxyPortValue(), "8080");
  EXPECT_EQ(form.GetDeleteActionIndex(), 2);
  EXPECT_TRUE(form.GetPauseMenuChecked());
  // The cast brings both sides to the ISyncForm pointer type that GetSelf returns.
  EXPECT_EQ(form.GetSelf(), static_cast<ISyncForm*>(&form));
  EXPECT_EQ(form.GetOwnerObject(), form.GetSelf());
}

TEST_F(MainFormControlsTest, ALimitThatIsNoIntegerRaisesAndKeepsTheOldValue) {
  // The leading zero shows that the text passes through an integer rather than being stored as
  // typed.
  form.SetUploadLimitValue("0128");
  EXPECT_EQ(form.GetUploadLimitValue(), "128");
  // Nothing at all, a trailing letter, a fraction, and a number above 2147483647, the largest
  // 32-bit signed integer.
  for (const char* text : {"", "12a", "1.5", "99999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(form.SetUploadLimitValue(text), EConvertError);
    EXPECT_THROW(form.SetDownloadLimitValue(text), EConvertError);
  }
  // "128" is left from the first call and "64" from the start, so a refused text changed neither
  // edit.
  EXPECT_EQ(form.GetUploadLimitValue(), "128");
  EXPECT_EQ(form.GetDownloadLimitValue(), "64");
}

TEST_F(MainFormControlsTest, TheStatusItemsOfTheTrayMenuAreCutToTheMenusWidth) {
  // 400 characters are meant to exceed the menu's width, so that the cut really happens.
  const std::string longText(400, 'x');
  form.SetUploadStatusMenuText(longText);
  const std::string shown = form.Control("miTUploadStatus").text;
  // The width is measured with the form's own canvas, and the dots checked below count towards it.
  EXPECT_LT(form.GetCanvas()(shown), 350);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  form.SetStatusMenuCaption(longText);
  EXPECT_EQ(form.Control("miTStatus").text, longText) << "only the four status items are cut";
}

TEST_F(MainFormControlsTest, OperationsOnTheWindowAreRecordedWithTheirArguments) {
  form.SetActivePage(3);
  form.ShowErrorHint("Not a number", form.GetProxyPortEdit());
  form.ApplyWindowState(TWindowState::wsMinimized);
  form.SetControlsEx(true);
  EXPECT_EQ(form.Control("pcMain").index, 3);
  EXPECT_EQ(form.GetWindowState(), TWindowState::wsMinimized);
  // The whole log is compared, so an extra, missing or reordered line fails. GetProxyPortEdit
  // above adds no line, as it only returns an identifier.
  EXPECT_EQ(form.Calls(),
            (std::vector<std::string>{"SetActivePage(3)", "ShowErrorHint(Not a number, eProxyPort)",
                                      "ApplyWindowState(wsMinimized)", "SetControlsEx(True)"}));
}

}  // namespace
}  // namespace vexil::test
