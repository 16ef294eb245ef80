/*
 * Tests that TMainMessageMap turns window messages into calls on an IMainMessageHandler with the
 * parameters read correctly. A message goes through Bus() to a window on the fixture's
 * MessageLoop; pumping that loop runs the window procedure, which calls map.Dispatch, and the
 * RecordingHandler writes the resulting call down as text for comparison. Most traffic comes from
 * a worker thread, so the recorded calls are shared under a mutex and the test thread has to keep
 * pumping while a sender waits. Some tests skip the window and call Dispatch directly, to check
 * payload types and the quit action.
 */
#include "app/mainwindow/MainMessageMap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/WindowMessages.h"
#include "foundation/tests/LogTestSupport.h"
#include "serverapi/AccountServices.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/InetStatus.h"
#include "tests/support/Eventually.h"

namespace vexil {
namespace {

using test::Eventually;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Takes the widest signed type, so that pages, hint kinds, answers and 64-bit folder ids are all
// written by one conversion.
std::string Text(std::int64_t value) {
  return std::to_string(value);
}

// A controller that writes down each call as "Name(arguments)".
class RecordingHandler : public IMainMessageHandler {
 public:
  // Returns a copy made under the lock, so the worker can inspect the calls while the loop's
  // thread goes on recording.
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

  // A bool in the braced list widens to 0 or 1, which is how flags appear in the expected texts.
  void OnActivateAppMessage(bool a) override { Add("OnActivateAppMessage", {a}); }
  LResult OnCopyDataMessage(const CopyData& d) override {
    Add("OnCopyDataMessage(" + Text(static_cast<std::int64_t>(d.tag)) + "," + d.data + ")");
    // A value of its own, so the table can tell that the handler's answer, not a default of 0,
    // travels back to the sender.
    return 9;
  }
  void OnPowerBroadCast(WParam e) override { Add("OnPowerBroadCast", {Num(e)}); }
  bool OnCloseQuery() override {
    Add("OnCloseQuery()");
    return mayClose;
  }
  // OnCloseQuery refuses until a test sets this.
  bool mayClose = false;
  void SyncExit() override { Add("SyncExit()"); }
  void AddTrayIcon() override { Add("AddTrayIcon()"); }
  void ThreadSaveScreenshot() override { Add("ThreadSaveScreenshot()"); }
  // The recorded order is the handler's: lParam first, then wParam. A message with wParam 51 and
  // lParam 1 is written as "(1,51)".
  void OnSetProcessingStatusMessage(LParam p, WParam s) override {
    Add("OnSetProcessingStatusMessage", {p, Num(s)});
  }
  void OnShowBalloonHintMessage(const std::string& t, THintTypeEx k) override {
    Add("OnShowBalloonHintMessage(" + t + "," + Text(k) + ")");
  }
  // The parameter is one byte wide, so the upper bits are gone before the call is recorded: a
  // wParam of 0x100 shows up as 0.
  void OnAnimateTrayIconMessage(std::uint8_t v) override { Add("OnAnimateTrayIconMessage", {v}); }
  void OnShowSFolderStatusMessage(bool l) override { Add("OnShowSFolderStatusMessage", {l}); }
  void OnFillSpaceBarMessage() override { Add("OnFillSpaceBarMessage()"); }
  // An empty path leaves nothing after the comma, as in "OnOpenLoginFormMessage(0,)".
  void OnOpenLoginFormMessage(int page, const std::string& path) override {
    Add("OnOpenLoginFormMessage(" + Text(page) + "," + path + ")");
  }
  void OnShowAccountStatusMessage(std::uint8_t v) override {
    Add("OnShowAccountStatusMessage", {v});
  }
  void OnUpdateActiveStatusMessage(WParam v) override {
    Add("OnUpdateActiveStatusMessage", {Num(v)});
  }
  void OnEnableActiveStatusTimerMessage(WParam v) override {
    Add("OnEnableActiveStatusTimerMessage", {Num(v)});
  }
  void OnSuggestUpdateMessage() override { Add("OnSuggestUpdateMessage()"); }
  void OnOpenProcessingFormMessage(WParam s, LParam p) override {
    Add("OnOpenProcessingFormMessage", {Num(s), p});
  }
  void OnSetMoveProgressMessage(WParam d, LParam t) override {
    Add("OnSetMoveProgressMessage", {Num(d), t});
  }
  void OnSetAnalyzeProgressMessage(WParam s, LParam p) override {
    Add("OnSetAnalyzeProgressMessage", {Num(s), p});
  }
  void OnSyncFolderMissingMessage(std::int64_t id) override {
    Add("OnSyncFolderMissingMessage", {id});
  }
  void OnUpdateAnalysisStatusMessage(std::int64_t id) override {
    Add("OnUpdateAnalysisStatusMessage", {id});
  }
  void OnUpdateSFolderStatusMessage() override { Add("OnUpdateSFolderStatusMessage()"); }
  // Records whether a task came along, not which one. The answer 4 differs from the default 0, so
  // a lost return value would show.
  LResult OnSetActionForDeleteOnServerMessage(TSyncTask* task) override {
    Add(std::string("OnSetActionForDeleteOnServerMessage(") + (task ? "task" : "null") + ")");
    return 4;
  }
  void OnDeleteActionChosenMessage(WParam all, LParam action) override {
    Add("OnDeleteActionChosenMessage", {Num(all), action});
  }
  // A message without a hint reaches the handler as a null pointer and is recorded as "null".
  void OnShowHintMessage(const RHintMess* hint) override {
    Add("OnShowHintMessage(" + (hint ? hint->Mess : std::string("null")) + ")");
  }
  void OnShowNoSpaceFreeAccMessage() override { Add("OnShowNoSpaceFreeAccMessage()"); }
  void OnShowHintExMessage() override { Add("OnShowHintExMessage()"); }
  void OnFreeSpaceLimit(bool low) override { Add("OnFreeSpaceLimit", {low}); }
  void OnNeedVerificationMessage(std::uint8_t v) override { Add("OnNeedVerificationMessage", {v}); }
  void OnChangeLanguageMessage() override { Add("OnChangeLanguageMessage()"); }
  void OnShowMessUploadMessage() override { Add("OnShowMessUploadMessage()"); }
  void OnShowMessDownloadMessage() override { Add("OnShowMessDownloadMessage()"); }
  void OnShowTasksFormMessage(WParam a) override { Add("OnShowTasksFormMessage", {Num(a)}); }
  void OnInetStateChangedMessage(bool c) override { Add("OnInetStateChangedMessage", {c}); }
  // The scoped enum needs the cast to enter the list; `ignore` is written as 0 or 1.
  void OnNeedReloginMessage(TReloginType t, bool ignore) override {
    Add("OnNeedReloginMessage", {static_cast<std::int64_t>(t), ignore});
  }
  void OnVerifiedChangedMessage() override { Add("OnVerifiedChangedMessage()"); }

 private:
  // Converts explicitly, because an unsigned word inside a braced list of std::int64_t would be a
  // narrowing conversion and not compile.
  static std::int64_t Num(std::uintptr_t v) { return static_cast<std::int64_t>(v); }
  // Puts a comma before an argument unless the text still ends with the opening bracket. For {1,
  // 51} the text grows from "Name(" to "Name(1", then "Name(1,51" and finally "Name(1,51)". The
  // lock is taken in the string overload alone; the mutex is not recursive, so it must not be held
  // here as well.
  void Add(const std::string& name, std::initializer_list<std::int64_t> args) {
    std::string call = name + "(";
    for (const std::int64_t a : args) call += (call.back() == '(' ? "" : ",") + Text(a);
    Add(call + ")");
  }
  void Add(const std::string& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
  }
  // Guards calls_, which the loop's thread appends to while the worker may be reading it.
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The main window as the senders reach it: a window on a loop this test's
// thread drives, its procedure the message map over a recording controller.
class MainMessageMapTest : public test::LogTest {
 protected:
  MainMessageMapTest() {
    Log().SetLogFileName(logFile);
    // The procedure returns what Dispatch returns, and that value is the answer a SendMessage
    // caller gets.
    window = Bus().CreateWindow(loop, [this](Message& m) { return map.Dispatch(m); });
    loop.ProcessPending();  // binds the loop to this thread
  }
  // The destructor body runs before the members are destroyed, so the window is gone before the
  // loop, map and handler that its procedure uses.
  ~MainMessageMapTest() override { Bus().DestroyWindow(window); }

  // Runs `senders` on a worker while this thread handles what arrives, until
  // the worker is done and `calls` calls were recorded.
  void FromWorker(const std::function<void()>& senders, std::size_t calls) {
    // Written by the worker and read by this thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      senders();
      done = true;
    });
    // Pumping has to come before the join: a worker inside SendMessage waits for this thread to
    // handle its message, and joining first would leave both waiting. The count is a lower bound,
    // so further calls do not keep the wait from ending.
    EXPECT_TRUE(Eventually([&] {
      loop.ProcessPending();
      return done && handler.Count() >= calls;
    }));
    worker.join();
    // Handles what was still queued when the condition became true, such as messages beyond the
    // first `calls` ones.
    loop.ProcessPending();
  }

  // Declared before the map, which keeps a reference to it; members are built in this order and
  // destroyed in reverse.
  RecordingHandler handler;
  std::atomic<int> quits{0};
  // The second argument is the quit action. Here it counts, so a test can see how often the map
  // asked for the end without a loop really stopping.
  TMainMessageMap map{handler, [this] { ++quits; }};
  MessageLoop loop;
  WindowHandle window = 0;
};

// Drives one table of messages through the window from a worker, mixing posted and sent ones, and
// compares the calls, their order and the answers to the sent messages.
TEST_F(MainMessageMapTest, EachMessageBecomesOneControllerCallWithItsParametersRead) {
  RHintMess hint;
  hint.Mess = "Get the app";
  struct Row {
    std::uint32_t msg;
    WParam wParam;
    LParam lParam;
    std::any payload;
    bool sent;
    const char* call;  // nullptr: no call
    LResult answer;    // of a sent message
  };
  // High half 5, low half all ones: 25769803775. If the low half were widened with its sign before
  // the two were joined, the result would be -1, so this id exposes that mistake.
  const std::int64_t bigId = (std::int64_t{5} << 32) | 0xFFFFFFFF;
  // The values make a wrong reading visible. Bits above the low byte must vanish: 0x108 is page 8,
  // and 0x102 in WM_NEED_RELOGIN is type 2. The flag of that message is inverted on the way:
  // wParam 1 is recorded as 0, and wParam 0 as 1.
  const Row rows[] = {
      {WM_PROCESSING_STATUS, 51, 1, {}, false, "OnSetProcessingStatusMessage(1,51)", 0},
      {WM_SHOW_BALLOON_HINT, htWarning, 0, std::string("busy: Ärger.txt"), true,
       "OnShowBalloonHintMessage(busy: Ärger.txt,3)", 0},
      {WM_ANIMATE_TRAY_ICON, 0x100, 0, {}, false, "OnAnimateTrayIconMessage(0)", 0},
      {WM_ANIMATE_TRAY_ICON, 1, 0, {}, false, "OnAnimateTrayIconMessage(1)", 0},
      {WM_SHOW_SFOLDER_STATUS, 1, 0, {}, false, "OnShowSFolderStatusMessage(1)", 0},
      {WM_FILL_SPACE_BAR, 0, 0, {}, false, "OnFillSpaceBarMessage()", 0},
      {WM_OPEN_LOGIN_FORM, 0, 0, {}, false, "OnOpenLoginFormMessage(0,)", 0},
      {WM_OPEN_LOGIN_FORM, 0x108, 0, std::string("/home/ann/Синхро 同期"), true,
       "OnOpenLoginFormMessage(8,/home/ann/Синхро 同期)", 0},
      {WM_SHOW_ACCOUNT_STATUS, 0x101, 0, {}, false, "OnShowAccountStatusMessage(1)", 0},
      {WM_UPDATE_ACTIVE_STATUS, 1, 0, {}, false, "OnUpdateActiveStatusMessage(1)", 0},
      {WM_ENABLE_ACTIVE_STATUS_TIMER,
       0x200,
       0,
       {},
       false,
       "OnEnableActiveStatusTimerMessage(0)",
       0},
      {WM_SUGGEST_UPDATE, 0, 0, {}, false, "OnSuggestUpdateMessage()", 0},
      {WM_OPEN_PROCESSING_FORM, 41, 0, {}, false, "OnOpenProcessingFormMessage(41,0)", 0},
      {WM_SET_MOVE_PROGRESS, 3, 10, {}, false, "OnSetMoveProgressMessage(3,10)", 0},
      {WM_SET_ANALYZE_PROGRESS, 1, 55, {}, false, "OnSetAnalyzeProgressMessage(1,55)", 0},
      // The low half read without its sign, however the sender widened it.
      {WM_SYNC_FOLDER_MISSING, 5, -1, {}, true, "OnSyncFolderMissingMessage(", 0},
      {WM_UPDATE_ANALYSIS_STATUS, 5, 0xFFFFFFFF, {}, false, "OnUpdateAnalysisStatusMessage(", 0},
      {WM_UPDATE_SFOLDER_STATUS, 0, 0, {}, false, "OnUpdateSFolderStatusMessage()", 0},
      {WM_SET_ACTION_FOR_DELETE_ON_SERVER,
       0,
       0,
       {},
       true,
       "OnSetActionForDeleteOnServerMessage(null)",
       4},
      {WM_DELETE_ACTION_CHOSEN, 1, 2, {}, false, "OnDeleteActionChosenMessage(1,2)", 0},
      {WM_SHOW_HINT, 0, 0, hint, false, "OnShowHintMessage(Get the app)", 0},
      {WM_SHOW_HINT, 0, 0, {}, false, "OnShowHintMessage(null)", 0},
      {WM_SHOW_NO_SPACE_FREE_ACC, 0, 0, {}, false, "OnShowNoSpaceFreeAccMessage()", 0},
      {WM_SHOW_HINT_EX, 0, 0, {}, false, "OnShowHintExMessage()", 0},
      {WM_FREE_SPACE_RUN_OUT, 0, 0, {}, false, "OnFreeSpaceLimit(0)", 0},
      {WM_FREE_SPACE_LOW, 0, 0, {}, false, "OnFreeSpaceLimit(1)", 0},
      {WM_NEED_VERIFICATION, 0, 0x100, {}, false, "OnNeedVerificationMessage(0)", 0},
      {WM_CHANGE_LANGUAGE, 0, 0, {}, false, "OnChangeLanguageMessage()", 0},
      {WM_SHOW_MESS_UPLOAD, 0, 0, {}, false, "OnShowMessUploadMessage()", 0},
      {WM_SHOW_MESS_DOWNLOAD, 0, 0, {}, false, "OnShowMessDownloadMessage()", 0},
      {WM_SHOW_TASKS_FORM, 3, 0, {}, false, "OnShowTasksFormMessage(3)", 0},
      {WM_INET_STATE_CHANGED, 1, 2, {}, false, "OnInetStateChangedMessage(1)", 0},
      {WM_NEED_RELOGIN, 1, 0x102, {}, false, "OnNeedReloginMessage(2,0)", 0},
      {WM_NEED_RELOGIN, 0, 1, {}, false, "OnNeedReloginMessage(1,1)", 0},
      {WM_VERIFIED_CHANGED, 0, 2, {}, false, "OnVerifiedChangedMessage()", 0},
      {WM_COPYDATA, 0, 0, CopyData{5, "open"}, true, "OnCopyDataMessage(5,open)", 9},
      {WM_ACTIVATEAPP, 0, 0, {}, false, "OnActivateAppMessage(0)", 0},
      {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, {}, false, "OnPowerBroadCast(7)", 0},
      {WM_QUERYENDSESSION, 0, 0, {}, true, "SyncExit()", 1},
      {Bus().RegisterWindowMessage(kTaskbarCreated), 0, 0, {}, false, "AddTrayIcon()", 0},
      {Bus().RegisterWindowMessage(kHandleScreenshotMessageName),
       0,
       0,
       {},
       false,
       "ThreadSaveScreenshot()",
       0},
      // Numbers the window does not handle get the default handling.
      {WM_USER + 41, 1, 1, {}, true, nullptr, 0},
      {WM_USER + 0x1FF, 0, 0, {}, true, nullptr, 0},
  };
  // The call each row makes ("" for none); a call that ends in "(" takes the
  // joined folder id.
  std::vector<std::string> calls;
  // Rows without a call add nothing here, yet keep an empty entry in `calls` so that its indexes
  // still match those of `rows`.
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    std::string call = row.call ? row.call : "";
    if (!call.empty() && call.back() == '(') call += Text(bigId) + ")";
    calls.push_back(call);
    if (!call.empty()) expected.push_back(call);
  }
  // The worker collects its findings here and the test asserts on them afterwards. The vector
  // needs no lock, as this thread reads it after FromWorker has joined the worker.
  std::vector<std::string> failures;
  FromWorker(
      [&] {
        // One worker issues the rows in table order, which is what makes the recorded order
        // predictable across posts and sends.
        for (std::size_t i = 0; i < std::size(rows); ++i) {
          const Row& row = rows[i];
          const std::string what = "message " + std::to_string(row.msg);
          if (!row.sent) {
            if (!Bus().PostMessage(window, row.msg, row.wParam, row.lParam, row.payload))
              failures.push_back(what + " was not posted");
            continue;
          }
          // Blocks until the test thread, pumping inside FromWorker, has run the window procedure.
          const LResult answer =
              Bus().SendMessage(window, row.msg, row.wParam, row.lParam, row.payload);
          // A sent message returns only once its call has run (after the
          // posts before it).
          const auto made = handler.Calls();
          // The last recorded call must be this row's: earlier posts were handled before it, and
          // later rows have not been issued yet.
          if (!calls[i].empty() && (made.empty() || made.back() != calls[i]))
            failures.push_back(what + " returned before its handler ran");
          if (answer != row.answer) failures.push_back(what + " answered " + Text(answer));
        }
      },
      expected.size());
  EXPECT_THAT(failures, ElementsAre());
  EXPECT_THAT(handler.Calls(), ElementsAreArray(expected));
}

// Feeds Dispatch an int where these messages expect other payload types. The map must answer 0,
// make no call and log the drop.
TEST_F(MainMessageMapTest, APayloadOfAnotherTypeIsLoggedAndDropped) {
  const std::uint32_t typed[] = {WM_SHOW_BALLOON_HINT, WM_OPEN_LOGIN_FORM,
                                 WM_SHOW_HINT,         WM_SET_ACTION_FOR_DELETE_ON_SERVER,
                                 WM_COPYDATA,          WM_SYNCHRONIZE};
  for (const std::uint32_t msg : typed) {
    Message message{msg, 0, 0, 42};
    EXPECT_EQ(map.Dispatch(message), 0) << msg;
  }
  // Texts and the records that need one are required.
  Message bare{WM_SHOW_BALLOON_HINT, htInfo, 0, {}};
  // An empty payload counts as a wrong type for this message, whereas WM_SHOW_HINT and
  // WM_SET_ACTION_FOR_DELETE_ON_SERVER pass it on as null, as the table in the test above shows.
  map.Dispatch(bare);
  EXPECT_THAT(handler.Calls(), ElementsAre());
  // Six typed messages plus the bare balloon hint.
  EXPECT_EQ(CountOf(LogUpToNow(), "payload is of another type"), 7);
}

// WM_DESTROY runs the quit action without asking the handler. WM_CLOSE asks OnCloseQuery first and
// quits if the answer is true, so the count goes 1, 1, 2.
TEST_F(MainMessageMapTest, TheWindowsDestructionAndAnAllowedCloseEndTheLoop) {
  Message destroy{WM_DESTROY, 0, 0, {}};
  map.Dispatch(destroy);
  EXPECT_EQ(quits.load(), 1);
  Message close{WM_CLOSE, 0, 0, {}};
  map.Dispatch(close);
  EXPECT_EQ(quits.load(), 1) << "the controller said no: the window only hides";
  handler.mayClose = true;
  map.Dispatch(close);
  EXPECT_EQ(quits.load(), 2);
  // Two entries for the two closes; the destruction made no call.
  EXPECT_THAT(handler.Calls(), ElementsAre("OnCloseQuery()", "OnCloseQuery()"));
}

TEST_F(MainMessageMapTest, ABurstArrivesWholeAndInOrderAndNothingReachesAGoneWindowOrLoop) {
  constexpr int kBurst = 10000;
  FromWorker(
      [&] {
        // The index travels in wParam, so a lost, repeated or reordered message shows up as a
        // mismatch at its position.
        for (int i = 0; i < kBurst; ++i) Bus().PostMessage(window, WM_SET_MOVE_PROGRESS, i, kBurst);
      },
      kBurst);
  const auto calls = handler.Calls();
  // Fatal, because the loop below indexes `calls` up to kBurst.
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(kBurst));
  for (int i = 0; i < kBurst; ++i) {
    ASSERT_EQ(calls[i], "OnSetMoveProgressMessage(" + Text(i) + "," + Text(kBurst) + ")");
  }

  EXPECT_FALSE(Bus().PostMessage(0, WM_SHOW_HINT_EX, 0, 0)) << "no window: the post is lost";
  // From here on the loop takes nothing more, although the window itself still exists.
  loop.Quit();
  EXPECT_FALSE(Bus().PostMessage(window, WM_SHOW_HINT_EX, 0, 0));
  // Starts at a value the stopped loop does not give, so the 0 checked below is known to come from
  // SendMessage.
  LResult answer = -1;
  // This thread joins without pumping, so the send has to return by itself; a sender left waiting
  // would hang the test here.
  std::thread sender([&] { answer = Bus().SendMessage(window, WM_QUERYENDSESSION, 0, 0); });
  sender.join();
  EXPECT_EQ(answer, 0) << "a stopped loop answers no sender";
  loop.ProcessPending();
  // The count is unchanged after another pump: neither the refused posts nor the unanswered send
  // reached the handler.
  EXPECT_EQ(handler.Count(), static_cast<std::size_t>(kBurst));
}

// The senders of the connection state, the re-login request and the
// verification and this window read one layout.
class MainWindowState : public IMainWindowState {
 public:
  // Stands in for the main window's state; the handle is the one useful answer, leading the
  // senders to the test's window.
  explicit MainWindowState(WindowHandle handle) : handle_(handle) {}
  bool MainFormVisible() override { return false; }
  void ShowApplicationWindow() override {}
  WindowHandle GetHandle() override { return handle_; }

 private:
  WindowHandle handle_;
};

// Here the program's own senders fill in the parameters instead of a table, so a change of layout
// on one side alone breaks this test.
TEST_F(MainMessageMapTest, TheConnectionAndSignInSendersAndTheWindowAgreeOnTheParameters) {
  CreateInterfaceController();
  // The controller must exist before the window state is set on it, and the state must be set
  // before the worker starts sending.
  gInterfaceController.Get()->MainWindow.Set(std::make_shared<MainWindowState>(window));
  InetStatus().SetOnChangeState(OnChangeInetState);
  TServerInfo& api = InetStatus().ApiServerInfo();
  // Kept so the server state can be put back at the end.
  const TServerState before = api.State();
  FromWorker(
      [&] {
        api.SetState(TServerState::ssOk);
        api.SetState(TServerState::ssNoConnect);
        // The second argument arrives inverted as the handler's `ignore` flag: 1 here is recorded
        // as 0, and 0 in the next call as 1.
        SetWaitForLogin(TReloginType::rlAccRemoved, 1);
        SetWaitForLogin(TReloginType::rlVerify, 0);
      },
      4);
  // Removed before the state is restored, so that restoring it does not send another message.
  InetStatus().SetOnChangeState(nullptr);
  api.SetState(before);
  ResetWaitForLogin();
  gInterfaceController.Get()->MainWindow.Set(nullptr);
  FreeInterfaceController();
  const int removed = static_cast<int>(TReloginType::rlAccRemoved);
  const int verify = static_cast<int>(TReloginType::rlVerify);
  // The application state's own refreshes come between.
  std::vector<std::string> told;
  // Keeps the two kinds of call under test. Their order relative to each other is still checked,
  // while other refreshes may fall anywhere between them.
  for (const std::string& call : handler.Calls()) {
    if (call.starts_with("OnInetState") || call.starts_with("OnNeedRelogin")) told.push_back(call);
  }
  EXPECT_THAT(told, ElementsAre("OnInetStateChangedMessage(1)", "OnInetStateChangedMessage(0)",
                                "OnNeedReloginMessage(" + Text(removed) + ",0)",
                                "OnNeedReloginMessage(" + Text(verify) + ",1)"));
}

}  // namespace
}  // namespace vexil
