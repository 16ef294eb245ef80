// The application state's status, pause and link switches, and its address
// routines of service downloads.
#include "foundation/Desktop.h"

#include <gmock/gmock.h>

#include <chrono>
#include <future>

#include "foundation/WindowMessages.h"
#include "foundation/tests/ControllerTestSupport.h"
#include "foundation/tests/LocalFilesTestSupport.h"
#include "tests/support/Slowdown.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
using AS = TApplicationStatus;

// The name after the last "/" of the path goes, while the query stays. In the first case the host
// and "Download" also become lower case, but the id AbC keeps its case. Addresses without a
// download part or a query, or with the forDownloadHelper mark, come back unchanged.
TEST(DesktopUrls, TheFileNameOfADownloadAddressIsDropped) {
  struct Case {
    const char* address;
    const char* result;
  };
  const Case cases[] = {
      {"http://S.example/Download/AbC/File Name.txt?x=1&Y=2",
       "http://s.example/download/AbC/?x=1&Y=2"},
      {"http://h/download/abc?x=1", "http://h/download/?x=1"},         // no further "/"
      {"http://h/download/abc?r=/a/b", "http://h/download/?r=/a/b"},   // a "/" of the query
      {"http://h/download/abc/f.txt", "http://h/download/abc/f.txt"},  // no query
      {"http://h/files/abc/f.txt?x=1", "http://h/files/abc/f.txt?x=1"},
      {"http://h/download/abc/f.txt?forDownloadHelper=true",
       "http://h/download/abc/f.txt?forDownloadHelper=true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TDesktop::DeleteFileNameFromUrl(c.address), c.result) << c.address;
  }
  // Everything before the download part is returned with its case and port; the part itself is
  // found in any case.
  EXPECT_EQ(TDesktop::ExtractServerFromUrl("http://H.example:8080/DOWNLOAD/abc/f?x"),
            "http://H.example:8080");
  EXPECT_EQ(TDesktop::ExtractServerFromUrl("http://h/files/f"), "http://h/files/f");
}

// Publishes the controller in the global slot and gives it a recording window, so the messages
// that the state posts can be read back in order.
class DesktopTest : public ControllerTest {
 protected:
  DesktopTest() {
    Log().SetLogFileName(logFile);
    controller.MainWindow.Set(mainWindow);
    // The fixture owns the controller; the slot only lends it.
    gInterfaceController.Set(
        std::shared_ptr<TInterfaceController>(&controller, [](TInterfaceController*) {}));
  }
  // Runs before the base class destroys the controller, so the global slot never points to a dead
  // one.
  ~DesktopTest() override {
    gInterfaceController.Free();
    controller.MainWindow.Set(nullptr);
  }
  // The message numbers the main window got since the last call.
  std::vector<std::uint32_t> Posted() {
    mainWindow->Pump();
    std::vector<std::uint32_t> numbers;
    for (const Message& m : mainWindow->messages) numbers.push_back(m.msg);
    mainWindow->messages.clear();
    return numbers;
  }

  std::shared_ptr<RecordingMainWindow> mainWindow = std::make_shared<RecordingMainWindow>();
};

// Only asNormal is a request: the StatusThatApplies service decides what it turns into, here
// asPaused. Other states are taken as given, and a change posts two messages while a repeated
// state posts none.
TEST_F(DesktopTest, ARequestForNormalBecomesTheStateThatApplies) {
  AS applies = AS::asPaused;
  desktop->Services.StatusThatApplies.Set([&] { return applies; });
  desktop->SetAppStatus(AS::asNotConnected);
  EXPECT_EQ(desktop->AppStatus(), AS::asNotConnected);
  EXPECT_THAT(Posted(), ::testing::ElementsAre(WM_PROCESSING_STATUS, WM_UPDATE_SFOLDER_STATUS));
  desktop->SetAppStatus(AS::asNotConnected);
  EXPECT_THAT(Posted(), ::testing::IsEmpty()) << "unchanged: nothing";

  desktop->SetAppStatus(AS::asNormal);
  EXPECT_EQ(desktop->AppStatus(), AS::asPaused);
  EXPECT_TRUE(desktop->GetPaused());
  EXPECT_THAT(Posted(), ::testing::ElementsAre(WM_PROCESSING_STATUS, WM_UPDATE_SFOLDER_STATUS));
  applies = AS::asNormal;
  desktop->SetAppStatus(AS::asNormal);
  EXPECT_FALSE(desktop->GetPaused());
}

TEST_F(DesktopTest, WithoutItsServicesTheStateSaysSoOnceAndKeepsItsDefaults) {
  desktop->SetAppStatus(AS::asDowntime);
  desktop->SetAppStatus(AS::asNormal);
  EXPECT_EQ(desktop->AppStatus(), AS::asNormal);
  // With no service to switch the flag, Pause leaves both the state and the resume lock untouched.
  desktop->Pause(true);
  EXPECT_FALSE(desktop->GetPaused());
  EXPECT_FALSE(desktop->lockResume);
  // Leaves the normal state and asks for it again, so the missing service is needed a second time;
  // the log must still name it only once.
  desktop->SetAppStatus(AS::asDowntime);
  desktop->SetAppStatus(AS::asNormal);
  const auto lines = LoggedLines();
  EXPECT_EQ(CountContaining(lines, "Service 'StatusThatApplies' not installed"), 1);
  EXPECT_EQ(CountContaining(lines, "Service 'SetPausedFlag' not installed"), 1);
}

TEST_F(DesktopTest, PausingIsRefusedWhilePausedOrWaitingForLogin) {
  std::vector<bool> switched;
  desktop->Services.SetPausedFlag.Set([&](bool paused) {
    switched.push_back(paused);
    desktop->SetAppStatus(paused ? AS::asPaused : AS::asNormal);
  });
  // The argument is the resume lock, not whether to pause. A refused call must not change it, so
  // Pause(false) below leaves it true.
  desktop->Pause(true);
  EXPECT_TRUE(desktop->GetPaused());
  EXPECT_TRUE(desktop->lockResume);
  desktop->Pause(false);
  EXPECT_TRUE(desktop->lockResume) << "already paused: nothing";
  desktop->SetAppStatus(AS::asWaitForLogin);
  desktop->Pause(false);
  EXPECT_EQ(switched, std::vector<bool>{true});
}

// The first post holds the form status in wParam and InProcess as 0 or 1 in lParam; the folder
// status post after it carries zeros.
TEST_F(DesktopTest, TheStatusPostCarriesTheOperationShownAndWhetherItRuns) {
  desktop->ProcessingFormStatus = TProcessingFormStatus::pfsMarkSynced;
  desktop->InProcess = true;
  desktop->SetAppStatus(AS::asDowntime);
  mainWindow->Pump();
  ASSERT_EQ(mainWindow->messages.size(), 2u);
  EXPECT_EQ(mainWindow->messages[0].wParam, 29u);
  EXPECT_EQ(mainWindow->messages[0].lParam, 1);
  EXPECT_EQ(mainWindow->messages[1].wParam, 0u);
  EXPECT_EQ(mainWindow->messages[1].lParam, 0);
}

// The state was never paused here, yet the service is still told false, so a stored flag can't
// outlast a Resume.
TEST_F(DesktopTest, ResumeClearsTheFlagAndTheLockEvenWhenNotPaused) {
  std::vector<bool> switched;
  desktop->Services.SetPausedFlag.Set([&](bool paused) { switched.push_back(paused); });
  desktop->lockResume = true;
  desktop->Resume();
  EXPECT_FALSE(desktop->lockResume);
  EXPECT_EQ(switched, std::vector<bool>{false});
}

TEST_F(DesktopTest, TheSignInSwitchStoresTheFlagAndHasItShown) {
  std::vector<bool> shown;
  // The callback reads the state back, so storing the flag after the call would already fail
  // inside it.
  desktop->Services.ShowAccountStatus.Set([&](bool joined) {
    EXPECT_EQ(desktop->loggedIn(), joined) << "stored before it is shown";
    shown.push_back(joined);
  });
  desktop->SetLoggedIn(true);
  desktop->SetLoggedIn(false);
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(DesktopTest, TheLinkedSwitchInstallsTheDatabaseHandlerOnChange) {
  std::vector<bool> installs;
  desktop->Services.SetDBErrorHandler.Set([&](bool install) { installs.push_back(install); });
  // Discards whatever was posted before, so that only the posts of the link switch are counted.
  Posted();
  desktop->SetLinked(true);
  // Repeating the same value neither installs the handler again nor posts, hence two installs and
  // two posts from three calls.
  desktop->SetLinked(true);
  desktop->SetLinked(false);
  EXPECT_EQ(installs, (std::vector<bool>{true, false}));
  EXPECT_THAT(Posted(), ::testing::ElementsAre(WM_UPDATE_SFOLDER_STATUS, WM_UPDATE_SFOLDER_STATUS));
}

// WaitIfPaused sleeps in rounds of 40 slices of 50 ms and looks at the state again only after a
// full round, so a pause lifted midway still costs the rest of its 2 seconds. The manual clock
// makes each slice end only when the test advances it.
TEST_F(DesktopTest, AWorkerWaitsWhilePausedInWholeRoundsOfShortSlices) {
  FakeClock manual(FakeClock::Mode::Manual);
  desktop->SetAppStatus(AS::asLowFreeSpace);
  auto waiting = std::async(std::launch::async, [&] { desktop->WaitIfPaused(); });
  // One slice of time once the worker sits in a sleep, then (bounded, real
  // time) its next sleep; false once it has returned instead.
  const auto nextSlice = [&] {
    // The count is taken before the clock moves, because the worker may enter its next sleep at
    // once and would otherwise be missed.
    const std::size_t before = manual.Sleeps().size();
    manual.Advance(50ms);
    for (const auto deadline = std::chrono::steady_clock::now() + Stretched(5s);
         std::chrono::steady_clock::now() < deadline;) {
      if (waiting.wait_for(1ms) == std::future_status::ready) return false;
      if (manual.Sleeps().size() > before) return true;
    }
    return false;
  };
  // The worker has to be asleep before time is advanced, or the first slice would start after the
  // step and not be ended by it.
  bool stepped = manual.WaitForSleepers(1, Stretched(5s));
  for (int slice = 0; slice < 20 && stepped; ++slice) stepped = nextSlice();
  EXPECT_TRUE(stepped) << "the worker sleeps while paused";
  desktop->SetAppStatus(AS::asNormal);  // halfway through the first round
  // Runs until the worker returns, which makes nextSlice false; the limit of 100 ends the loop if
  // it never does.
  for (int slice = 0; slice < 100 && nextSlice(); ++slice) {
  }
  const bool done = waiting.wait_for(Stretched(5s)) == std::future_status::ready;
  // The future of std::async blocks in its destructor until the worker ends, so a failed assertion
  // with the worker still asleep would hang the test.
  if (!done) {  // never leave the worker behind
    desktop->stopProcess = true;
    manual.WakeAll();
  }
  ASSERT_TRUE(done);
  const auto sleeps = manual.Sleeps();
  // Twenty slices before the change and twenty after it: 40 * 50 ms = 2 s, one round.
  EXPECT_EQ(sleeps.size(), 40u) << "the round is slept to its end";
  for (const auto& slice : sleeps) EXPECT_EQ(slice, 50ms);

  desktop->SetAppStatus(AS::asPaused);
  // Set before the call because nobody advances the clock any more: the wait has to end by
  // raising, not by sleeping.
  desktop->stopProcess = true;
  EXPECT_THROW(desktop->WaitIfPaused(), TExitException);
}

}  // namespace
}  // namespace vexil::test
