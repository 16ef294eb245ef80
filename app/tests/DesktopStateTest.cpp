// The application state as the program makes it: its creation values, the
// status rule over the connection gate's flags and the free-space guard,
// pause and resume, and the sign-in switch.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/DesktopCreation.h"
#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/forms/Fonts.h"
#include "app/forms/QtFonts.h"
#include "app/stats/GALog.h"
#include "app/stats/SyncTester.h"
#include "foundation/AppRegistry.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/WindowMessages.h"
#include "foundation/tests/FakeSystem.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "platform/Registry.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/InetStatus.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "sync/SizeManager.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SyncTesterDriver.h"

namespace vexil::test {
namespace {

using AS = TApplicationStatus;

// gtest builds a new fixture for each test, but much of what the constructor creates is
// process-wide. The destructor therefore has to undo both the creation calls and whatever flags a
// test left set.
class DesktopStateTest : public SandboxTest {
 protected:
  // The fake system and the window recorder are members, so both exist before this body makes its
  // first creation call.
  DesktopStateTest() {
    // Set ahead of the creation calls because the expected volumeSN comes from it: the leading
    // 0000002a is 42 in decimal.
    system.machineId = "0000002a5e1f4c0d9b7a6e3f2c1d0b9a";
    CreateGlobals();
    StartLog();
    CreateTranslation();
    StartProgramServices();
    RegisterFonts();
    CreateDesktop();
    // The recorder becomes the main window only once the state exists, so it does not stand in as
    // that window during creation.
    InterfaceController()->MainWindow.Set(mainWindow);
  }
  ~DesktopStateTest() override {
    // The usage statistics the program services started end with them.
    RemoveUsageStatisticsSinks();
    StopUsageStatistics();
    // The guard, the login wait, the pause flag and the server state outlive the fixture object.
    // Left set, they would turn the next test's request for normal into another status.
    gSizeManager.Free();
    ResetWaitForLogin();
    if (IsPausedFlag()) SetPausedFlag(false);
    InetStatus().ApiServerInfo().SetState(TServerState::ssUnknown);
    // An empty listener replaces the current one before the controller and the globals go, so a
    // later gate change has nothing to call into.
    SetGateListener({});
    FreeMainController();
    gSync.Free();
    FreeGlobals();
    FreeInterfaceController();
    FreeTranslation();
    // Stopped last, so the log is still running while the other objects are freed.
    StopLog();
  }
  // The 0x401 and 0x41B posts since the last call, as "number(w,l)".
  std::vector<std::string> StatusPosts() {
    // Reading consumes: a call made only to drop earlier posts leaves the next call with just the
    // newer ones. Numbers print in decimal, so 0x401 appears as 1025 and 0x41B as 1051.
    std::vector<std::string> posts;
    for (const Message& m : mainWindow->Messages()) {
      if (m.msg != WM_PROCESSING_STATUS && m.msg != WM_UPDATE_SFOLDER_STATUS) continue;
      posts.push_back(std::to_string(m.msg) + "(" + std::to_string(m.wParam) + "," +
                      std::to_string(m.lParam) + ")");
    }
    return posts;
  }
  // The program's free-space guard holding the application for a full data
  // disk, which the fake disk keeps full; or no guard at all.
  void HoldForLowSpace(bool low) {
    // Freeing the guard is what lifts the hold. The fake disk's free space is not raised again.
    if (!low) {
      gSizeManager.Free();
      return;
    }
    // Lowered before the guard is made or told, so a look at the disk agrees with the report that
    // it is full.
    system.freeSpace = 4096;
    // An existing guard is reused, so consecutive table rows with low space share one.
    if (gSizeManager.Get() == nullptr) gSizeManager.Set(std::make_unique<TSizeManager>());
    SizeManager().DataDiskFull();
  }

  FakeSystem system;
  std::shared_ptr<MainWindowRecorder> mainWindow = std::make_shared<MainWindowRecorder>();
};

TEST_F(DesktopStateTest, TheStateKeepsTheFontSetTheFactoryMakes) {
  // The cast gives null for any other font set, which fails the expectation.
  EXPECT_TRUE(dynamic_cast<TMyFonts*>(Desktop().Fonts.get()));
}

TEST_F(DesktopStateTest, TheStateIsCreatedWithItsFixedValues) {
  const TDesktop& d = Desktop();
  const TFormatSettings& f = d.FormatSettings;
  const struct {
    const char* field;
    std::string value;
    std::string expected;
  } cases[] = {
      {"AppStatus", std::to_string(static_cast<int>(d.AppStatus())),
       std::to_string(static_cast<int>(AS::asNormal))},
      {"wsdlType", std::to_string(static_cast<int>(d.wsdlType)),
       std::to_string(static_cast<int>(TWSDLType::wtJax))},
      {"DateSeparator", std::string(1, f.DateSeparator), "."},
      {"TimeSeparator", std::string(1, f.TimeSeparator), ":"},
      {"ShortDateFormat", f.ShortDateFormat, "dd.MM.yyyy"},
      {"LongDateFormat", f.LongDateFormat, "d MMMM yyyy"},
      {"TimeAMString", f.TimeAMString, ""},
      {"TimePMString", f.TimePMString, ""},
      {"ShortTimeFormat", f.ShortTimeFormat, "h:mm"},
      {"LongTimeFormat", f.LongTimeFormat, "h:mm:ss"},
      {"TwoDigitYearCenturyWindow", std::to_string(f.TwoDigitYearCenturyWindow), "0"},
      // The first 8 hex digits of the machine id as a number.
      {"volumeSN", d.volumeSN, "42"},
      {"volumeSNMD5", d.volumeSNMD5, "a1d0c6e83f027327d8461063f4ac58a6"},
      {"signUpParam", d.signUpParam, "!!!sync4012!!:"},
      {"macAddress", d.macAddress, ""},
      {"apiAddr", d.ApiAddr(), ""},
      {"FLoggedIn", std::to_string(d.loggedIn()), "0"},
      {"Linked", std::to_string(d.Linked()), "0"},
      {"InProcess", std::to_string(d.InProcess.load()), "0"},
      {"ProcessingFormStatus", std::to_string(static_cast<int>(d.ProcessingFormStatus.load())),
       "0"},
      {"Downtime", std::to_string(d.Downtime), "0"},
      {"AllowSSLFromAPI", std::to_string(d.AllowSSLFromAPI), "0"},
  };
  // Values are compared as text so that one table can hold enums, flags, numbers and strings; the
  // field name tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.field;
  EXPECT_NE(d.Registry, nullptr);
}

TEST_F(DesktopStateTest, TheSyncEnginesTestEventsReachTheTestInterfaceWhileItRuns) {
  Desktop().SendTestEvent("STATUS_SYNC_START");  // no writer yet: nothing, no fault
  TSyncTesterDriver driver;
  gSyncTester.Set(std::make_unique<TSyncTester>());
  Desktop().SendTestEvent("STATUS_SYNC_START");
  Desktop().SendTestEvent("STATUS_SYNC_FINISH");
  // Freeing the tester yields the third event, STATUS_APP_CLOSE, so it must come before the events
  // are read.
  gSyncTester.Free();
  std::vector<std::string> events = driver.Events();
  // Sorted because the check is about which events arrived, not their order. The send made before
  // the tester existed would show up as a second STATUS_SYNC_START.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"STATUS_APP_CLOSE", "STATUS_SYNC_FINISH",
                                              "STATUS_SYNC_START"}));
}

TEST_F(DesktopStateTest, TheClientTagNamesTheInstallSourceWhenItIsReported) {
  Registry machine(RegRoot::LocalMachine);
  machine.WriteString("Software\\Vexil", "Source", "web");
  EXPECT_EQ(SignUpParam(Desktop()), "!!!sync4012!!:") << "the source is not to be reported";
  // The source enters the tag only with this second value set to "true"; the Source value alone
  // left the tag unchanged above.
  machine.WriteString("Software\\Vexil", "SourceInStat", "true");
  EXPECT_EQ(SignUpParam(Desktop()), "!!!sync_web4012!!:");
  // The tag is worked out at each call, so the new version shows at once: 1, 2, 3 become "123" and
  // the fourth part, 9, does not appear.
  Desktop().Version = {1, 2, 3, 9};
  EXPECT_EQ(SignUpParam(Desktop()), "!!!sync_web123!!:");
}

// Each row drops the hindrance that won the row before and keeps the lower ones, which proves the
// order: no connection, login wait, pause, low space. The second and third rows also show that an
// unknown or in-check server does not count as disconnected.
TEST_F(DesktopStateTest, ARequestForNormalBecomesTheFirstHindranceThatHolds) {
  const struct {
    TServerState server;
    bool waitForLogin;
    bool paused;
    bool lowSpace;
    AS expected;
  } cases[] = {
      {TServerState::ssNoConnect, true, true, true, AS::asNotConnected},
      {TServerState::ssUnknown, true, true, true, AS::asWaitForLogin},
      {TServerState::ssInCheck, false, true, true, AS::asPaused},
      {TServerState::ssOk, false, false, true, AS::asLowFreeSpace},
      {TServerState::ssOk, false, false, false, AS::asNormal},
  };
  // This and InProcess are 0 at creation; they get other values here, ahead of the processing post
  // expected as (14,1).
  Desktop().ProcessingFormStatus = TProcessingFormStatus::pfsCreateFolder;
  Desktop().InProcess = true;
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(row++);
    InetStatus().ApiServerInfo().SetState(c.server);
    c.waitForLogin ? SetWaitForLogin(TReloginType::rlRelogin, 0) : ResetWaitForLogin();
    if (IsPausedFlag() != c.paused) SetPausedFlag(c.paused);
    HoldForLowSpace(c.lowSpace);
    // Set directly, so that the request below is a change.
    Desktop().SetAppStatus(AS::asDowntime);
    // Drops the posts caused by the row's own setup, so the comparison below sees only those of
    // the request for normal.
    StatusPosts();
    Desktop().SetAppStatus(AS::asNormal);
    EXPECT_EQ(Desktop().AppStatus(), c.expected);
    // Paused here means any status in the table other than normal, low space and a lost connection
    // included, not just the user's pause.
    EXPECT_EQ(Desktop().GetPaused(), c.expected != AS::asNormal);
    const std::string processing = std::to_string(WM_PROCESSING_STATUS) + "(14,1)";
    const std::string folders = std::to_string(WM_UPDATE_SFOLDER_STATUS) + "(0,0)";
    EXPECT_EQ(StatusPosts(), (std::vector<std::string>{processing, folders}));
    Desktop().SetAppStatus(c.expected);
    EXPECT_TRUE(StatusPosts().empty()) << "an equal value posts nothing";
  }
}

TEST_F(DesktopStateTest, PauseIsRefusedWhilePausedOrWaitingAndResumeAlwaysClears) {
  Desktop().Pause(true);
  EXPECT_EQ(Desktop().AppStatus(), AS::asPaused);
  EXPECT_TRUE(IsPausedFlag());
  EXPECT_TRUE(Desktop().lockResume);
  // The argument differs from the first call's on purpose: had this call been carried out,
  // lockResume would have turned false.
  Desktop().Pause(false);
  EXPECT_TRUE(Desktop().lockResume) << "already paused: nothing";

  Desktop().Resume();
  EXPECT_FALSE(IsPausedFlag());
  EXPECT_FALSE(Desktop().lockResume);
  EXPECT_EQ(Desktop().AppStatus(), AS::asNormal);

  SetWaitForLogin(TReloginType::rlRelogin, 0);
  Desktop().Pause(true);
  EXPECT_FALSE(IsPausedFlag()) << "waiting for login: nothing";
  EXPECT_FALSE(Desktop().lockResume);
  // Set by hand, since the refused Pause left it false; this shows Resume clearing it even when no
  // pause is in force.
  Desktop().lockResume = true;
  Desktop().Resume();
  EXPECT_FALSE(Desktop().lockResume);
  // Resume does not end the login wait, so the status rule turns its return to normal into waiting
  // for login.
  EXPECT_EQ(Desktop().AppStatus(), AS::asWaitForLogin);
}

}  // namespace
}  // namespace vexil::test
