// The progress window's controller against a fake window: the opening with
// its abort flag, the messages workers post to the published handle, the
// update's end and the window's geometry rules.
#include "app/update/ProcessingController.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/GUI.h"
#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/tests/FakeProcessingForm.h"
#include "app/tests/RecordingHints.h"
#include "app/tests/RecordingTrayIcon.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcTexts.h"
#include "foundation/WindowMessages.h"
#include "foundation/tests/LogTestSupport.h"
#include "platform/MessageBus.h"

namespace vexil::test {
namespace {

using S = TProcessingFormStatus;

// Runs the progress window's controller against a fake window that notes each call as a string, so
// a test can compare whole sequences, order included. The fixture builds the interface and main
// controllers, binds fakes for the tray icon and the progress window, and registers a bus window
// that stands for the main window. Tests open a window directly and then act as workers by posting
// to the handle in the shared desktop state. That handle is 0 whenever no progress window is open.
class ProcessingControllerTest : public LogTest {
 protected:
  ProcessingControllerTest() {
    Log().SetLogFileName(logFile);
    CreateInterfaceController();
    SetCommandLine({});
    MainController();
    TFormFactories& forms = InterfaceController()->Forms;
    // The factory lambda reads the tray member, which is already constructed here because default
    // member initializers run before the constructor's body.
    forms.Bind<ICorvaneTrayIcon>(kTrayIconForm,
                                 [this]() -> std::shared_ptr<ICorvaneTrayIcon> { return tray; });
    forms.MakeOnce<ICorvaneTrayIcon>(kTrayIconForm);
    progress.Bind();
    // Keeps just the message number of whatever reaches the main window; the update test reads
    // toMain to see that the offer was requested.
    mainWindow = Bus().CreateWindow(MainLoop(), [this](Message& m) -> LResult {
      toMain.push_back(m.msg);
      return 0;
    });
    InterfaceController()->MainWindow.Set(std::make_shared<TMainWindowHandle>(mainWindow));
    SetHintManager(hints);
    MainLoop().ProcessPending();  // this thread drives the main loop
  }
  // Teardown runs while the members are still alive, since they are destroyed only after this
  // body. The interface controller was created first and goes last, after the main controller and
  // the GUI.
  ~ProcessingControllerTest() override {
    progress.Unbind();
    SetHintManager(nullptr);
    Bus().DestroyWindow(mainWindow);
    FreeMainController();
    FreeGUI();
    FreeInterfaceController();
  }

  // The main window's handle as the interface controller reads it.
  class TMainWindowHandle : public IMainWindowState {
   public:
    explicit TMainWindowHandle(WindowHandle handle) : handle_(handle) {}
    WindowHandle GetHandle() override { return handle_; }
    bool MainFormVisible() override { return false; }
    void ShowApplicationWindow() override {}

   private:
    WindowHandle handle_;
  };

  // Returns null when the abort flag stopped the opening, so callers check the result before using
  // it.
  IProcessingForm* Open(S status = S::pfsLoad, bool bar = false) {
    return OpenProcessingForm(status, bar);
  }
  // Posts to the published handle as a worker does, and lets the main loop
  // handle it.
  bool Post(std::uint32_t msg, WParam w, LParam l) {
    // The handle is read anew for each post, so once the window has closed it is 0 and the post
    // fails. The result is taken before the loop runs, so a message that itself closes the window
    // still counts as posted.
    const bool posted = Bus().PostMessage(desktop->processingHandle.load(), msg, w, l);
    MainLoop().ProcessPending();
    return posted;
  }
  // Empties the record as it returns it, so the next expectation sees only the calls made since.
  // An unread record would spill into the following comparison.
  std::vector<std::string> Take() { return std::exchange(record, {}); }
  static std::string Busy(S s) { return "busy " + std::to_string(static_cast<int>(s)); }
  static std::string Done(S s) { return "done " + std::to_string(static_cast<int>(s)); }

  // Must stay declared before the three references below, which bind to its members and are
  // initialized in declaration order.
  FakeProgressWindows progress;
  std::vector<std::string>& record = progress.record;
  std::vector<std::unique_ptr<TFakeProcessingForm>>& windows = progress.windows;
  std::function<void()>& onDoFormCreate = progress.onDoFormCreate;
  std::shared_ptr<TBalloonTrayIcon> tray = std::make_shared<TBalloonTrayIcon>();
  std::shared_ptr<TRecordingHints> hints = std::make_shared<TRecordingHints>();
  WindowHandle mainWindow = 0;
  std::vector<std::uint32_t> toMain;
};

// The fake notes taskbar states by their enum number, so the expected text is built from the enum
// and not written out as a digit.
const std::string kBusyState =
    "taskbar " + std::to_string(static_cast<int>(TTaskState::Identerminate));
const std::string kNoState = "taskbar " + std::to_string(static_cast<int>(TTaskState::Noprogres));

TEST_F(ProcessingControllerTest, OpeningPublishesTheNewWindowAndShowsItBusyInFront) {
  EXPECT_EQ(desktop->processingHandle.load(), 0u);
  IProcessingForm* first = Open(S::pfsLoad, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(tray->Take(), std::vector<std::string>{"hide balloon"});
  EXPECT_EQ(Take(), (std::vector<std::string>{"frames", "arrange with bar", "show", kBusyState,
                                              Busy(S::pfsLoad), "front"}));
  EXPECT_EQ(desktop->processingHandle.load(), first->GetHandle());
  // Saved now because the next opening closes this window, and the test later checks that the new
  // window got a different handle.
  const WindowHandle firstHandle = first->GetHandle();

  // A second request, even in the same turn of the loop, replaces the first.
  IProcessingForm* second = Open(S::pfsDownloadUpdate, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Take(), (std::vector<std::string>{"close", "frames", "arrange without bar", "show",
                                              kBusyState, Busy(S::pfsDownloadUpdate), "front"}));
  // The fake list keeps closed windows too, so the first one can still be inspected after its
  // replacement.
  EXPECT_TRUE(windows[0]->closed);
  EXPECT_EQ(desktop->processingHandle.load(), second->GetHandle());
  EXPECT_NE(second->GetHandle(), firstHandle);
  EXPECT_EQ(OpenProcessingController()->processStatus, S::pfsDownloadUpdate);
  EXPECT_FALSE(OpenProcessingController()->showProgress);

  second->Close();
  EXPECT_EQ(desktop->processingHandle.load(), 0u) << "no window, no handle";
  EXPECT_EQ(OpenProcessingController(), nullptr);
}

TEST_F(ProcessingControllerTest, AWorkThatEndedFirstLeavesNoWindowAndTheNextRequestShowsOne) {
  // Ended before the request was handled: no window is made at all.
  desktop->ProcessingAbortFlag = 1;
  EXPECT_EQ(Open(), nullptr);
  EXPECT_TRUE(windows.empty());
  // The abort flag is used up by the request it stopped; left at 1, it would also swallow the next
  // one.
  EXPECT_EQ(desktop->ProcessingAbortFlag.load(), 0);
  EXPECT_EQ(desktop->processingHandle.load(), 0u);

  // Ended while the window was being made: it closes again unseen.
  onDoFormCreate = [this] { desktop->ProcessingAbortFlag = 1; };
  EXPECT_EQ(Open(), nullptr);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(windows[0]->closed);
  // There is no "show" between arranging and closing, which is what proves the window was never
  // seen.
  EXPECT_EQ(Take(), (std::vector<std::string>{"frames", "arrange without bar", "close"}));
  EXPECT_EQ(desktop->ProcessingAbortFlag.load(), 0);
  EXPECT_EQ(desktop->processingHandle.load(), 0u);

  // Without this reset the hook would raise the flag again and the last opening would be aborted
  // as well.
  onDoFormCreate = nullptr;
  ASSERT_NE(Open(), nullptr);
  // Index 1, because the first request made no window and the aborted one still holds index 0.
  EXPECT_TRUE(windows[1]->visible);
}

TEST_F(ProcessingControllerTest, WorkersStepsReachTheWindowThroughItsHandle) {
  ASSERT_NE(Open(S::pfsLoad, true), nullptr);
  Take();
  struct TCase {
    std::uint32_t msg;
    WParam w;
    LParam l;
    std::vector<std::string> seen;
  };
  // The steps share one window and run in order, so the closing step has to be last. For a status
  // message, l = 1 means busy and 0 means done. Progress is clamped to 0..100: 150 shows as 100,
  // and -5, passed through WParam, shows as 0.
  const TCase steps[] = {
      {WM_PROCESSING_STATUS,
       WParam(S::pfsGetFolderLink),
       1,
       {kBusyState, Busy(S::pfsGetFolderLink)}},
      {WM_UPDATE_PROGRESS, 40, 0, {"bar 40"}},
      {WM_UPDATE_PROGRESS, 150, 0, {"bar 100"}},
      {WM_UPDATE_PROGRESS, static_cast<WParam>(-5), 0, {"bar 0"}},
      // Done with a status: the animation stops, the window stays.
      {WM_PROCESSING_STATUS, WParam(S::pfsGetFileLink), 0, {kNoState, Done(S::pfsGetFileLink)}},
      // An unknown status: empty text, logged, the window stays.
      {WM_PROCESSING_STATUS, 999, 1, {kBusyState, "busy 999"}},
      // Done without a status closes.
      {WM_PROCESSING_STATUS, 0, 0, {kNoState, Done(S::pfsNone), "close"}},
  };
  for (const TCase& step : steps) {
    EXPECT_TRUE(Post(step.msg, step.w, step.l));
    EXPECT_EQ(Take(), step.seen) << "message 0x" << std::hex << step.msg << " " << step.w;
  }
  EXPECT_EQ(desktop->processingHandle.load(), 0u);
  EXPECT_FALSE(Post(WM_UPDATE_PROGRESS, 50, 0)) << "a post after the window closed goes nowhere";
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(Contains(LogUpToNow(), "Unknown processing status 999"));
  EXPECT_EQ(TMyProc::GetStatusText(static_cast<S>(999)), "");
}

TEST_F(ProcessingControllerTest, AFinishedUpdateDownloadClosesAndAsksTheMainWindowToOfferIt) {
  ASSERT_NE(Open(S::pfsDownloadUpdate, true), nullptr);
  Take();
  EXPECT_TRUE(Post(WM_UPDATE_DOWNLOADED, 0, 0));
  // Another turn of the loop delivers a message that was queued while the first one was being
  // handled.
  MainLoop().ProcessPending();
  EXPECT_EQ(Take(), std::vector<std::string>{"close"});
  EXPECT_EQ(toMain, std::vector<std::uint32_t>{WM_SUGGEST_UPDATE});
}

TEST_F(ProcessingControllerTest, AnUpdateThatCouldNotStartShowsItsReasonAsAnErrorAndCloses) {
  ASSERT_NE(Open(S::pfsGetFileLink, true), nullptr);
  Take();
  OpenProcessingController()->OnGetProgramUpdateTerminate("");
  EXPECT_TRUE(Take().empty()) << "no reason: the download goes on";
  EXPECT_TRUE(hints->hints.empty());
  OpenProcessingController()->OnGetProgramUpdateTerminate("The update server did not answer");
  // The window is gone after this call, so the controller must not be fetched and used again here.
  EXPECT_EQ(Take(), std::vector<std::string>{"close"});
  ASSERT_EQ(hints->hints.size(), 1u);
  EXPECT_EQ(hints->hints[0],
            std::make_pair(std::string("The update server did not answer"), htError));
}

TEST(ProcessingLayout, TheControlsSitBesideTheAnimationWithOrWithoutTheBar) {
  using namespace TProcessingLayout;
  const TControls bar = Arrange(90, 13, true);
  EXPECT_EQ(bar.clientWidth, 200);
  EXPECT_EQ(bar.clientHeight, 54);
  EXPECT_EQ(bar.group, (TBounds{0, 0, 200, 54}));
  EXPECT_EQ(bar.animation, (TBounds{2, 2, 50, 50}));
  EXPECT_EQ(bar.label, (TBounds{57, 10, 90, 13}));
  EXPECT_EQ(bar.bar.Left, 57);
  EXPECT_EQ(bar.bar.Top, 28);
  EXPECT_EQ(bar.bar.Width, 133);
  EXPECT_TRUE(bar.barVisible);

  // Without the bar the label is centred on the animation, halves to even.
  const std::pair<int, int> heights[] = {{13, 21}, {14, 20}, {15, 19}, {16, 19}, {17, 19}};
  for (const auto& [height, top] : heights) {
    const TControls plain = Arrange(90, height, false);
    EXPECT_FALSE(plain.barVisible);
    EXPECT_EQ(plain.label.Top, top) << "label height " << height;
  }
  EXPECT_EQ(HalfToEven(13), 6);
  EXPECT_EQ(HalfToEven(15), 8);
  EXPECT_EQ(HalfToEven(50), 25);

  EXPECT_EQ(StatusClientWidth(57, 300), 419) << "a long text widens the window";
  // The four numbers are edges, not a size: the bottom is 800 although the top is 24. Near the
  // corner leaves a gap of 20, so 1280 - 200 - 20 = 1060 and 800 - 54 - 20 = 726; in the corner
  // leaves none, so 1280 - 419 = 861.
  const TRect area{0, 24, 1280, 800};
  EXPECT_EQ(PlacedNearCorner(area, 200, 54), (TBounds{1060, 726, 200, 54}));
  EXPECT_EQ(PlacedInCorner(area, 419, 54), (TBounds{861, 746, 419, 54}));
}

}  // namespace
}  // namespace vexil::test
