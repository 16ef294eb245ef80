/*
 * Covers the controller as the meeting point of the program's layers: interfaces bound to
 * factories by name, messages between threads, the start event, dialogs and the tray icon. Higher
 * layers bind a factory and callers ask by name and interface; a request that cannot be met gives
 * null and a log line. Several tests use the controller from worker threads, also while the global
 * one is being freed. The message tests run the loop on the test thread and let a worker post and
 * send to it.
 */
#include "foundation/InterfaceController.h"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "foundation/ThreadMng.h"
#include "foundation/tests/ControllerTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil {
namespace {

using test::ControllerTest;
using test::Eventually;

// Windows as the higher layers declare them.
struct ITray {
  virtual ~ITray() = default;
};
struct FakeTray : ITray {};
struct IFonts {
  virtual ~IFonts() = default;
};
struct FakeFonts : IFonts {};
struct FakeMonitor : IFolderMonitor {
  void Stop() override {}
  void Start() override {}
};

// GetFormInstance keeps the object it made and hands out the same one again, while
// CreateFormInstance calls the factory each time. Made only looks up what GetFormInstance has
// kept.
TEST_F(ControllerTest, TrayIconIsMadeOnceFontsEveryTime) {
  int traysMade = 0;
  controller.Forms.Bind<ITray>("ICorvaneTrayIcon", [&] {
    ++traysMade;
    return std::make_shared<FakeTray>();
  });
  controller.Forms.Bind<IFonts>("IFont", [] { return std::make_shared<FakeFonts>(); });

  EXPECT_FALSE(controller.Forms.Made<ITray>("ICorvaneTrayIcon")) << "asking makes none";
  const auto tray = controller.GetFormInstance<ITray>("ICorvaneTrayIcon");
  ASSERT_TRUE(tray);
  EXPECT_EQ(controller.GetFormInstance<ITray>("ICorvaneTrayIcon"), tray);
  EXPECT_EQ(controller.Forms.Made<ITray>("ICorvaneTrayIcon"), tray);
  // The interface asked for has to match the one bound; a mismatch gives null and not the tray
  // under a wrong type.
  EXPECT_FALSE(controller.Forms.Made<IFonts>("ICorvaneTrayIcon")) << "another interface";
  EXPECT_EQ(traysMade, 1);

  const auto fonts = controller.CreateFormInstance<IFonts>("IFont");
  ASSERT_TRUE(fonts);
  // The first object is still held by fonts, so a different address proves a second object and not
  // reused memory.
  EXPECT_NE(controller.CreateFormInstance<IFonts>("IFont"), fonts);
  // The form without a type argument accepts whichever interface is bound under the name, so no
  // mismatch can arise.
  EXPECT_TRUE(controller.CreateFormInstance("IFont"));  // whatever is bound

  // No test code binds this factory: the controller comes with one that makes TThreadMng objects.
  // The pair keeps both alive, so their addresses can be compared.
  const auto managers =
      std::make_pair(controller.CreateThreadMngInstance(), controller.CreateThreadMngInstance());
  ASSERT_TRUE(managers.first && managers.second);
  EXPECT_NE(managers.first, managers.second);
  EXPECT_TRUE(dynamic_cast<TThreadMng*>(managers.first.get()));
  EXPECT_EQ(CountContaining(LoggedLines(), "not supported"), 0);
}

TEST_F(ControllerTest, EveryEmptyFactoryLogsOneNotSupportedLineWithItsName) {
  // Replaces the ready-made factory, so that a factory that is present but returns null is covered
  // as well as one that is absent.
  controller.ThreadMngs.Bind([] { return nullptr; });  // an object without the interface
  controller.Forms.Bind<IFonts>("ISHistoryForm", [] { return std::make_shared<FakeFonts>(); });
  controller.Forms.Bind<ITray>("ITaskForm", [] { return std::make_shared<FakeTray>(); });
  // Binding nullptr removes the earlier factory, so ITaskForm must behave like a name that was
  // never bound.
  controller.Forms.Bind<ITray>("ITaskForm", nullptr);  // taken back
  // Each function returns true when its request came back empty. The table order matters, since
  // the log lines are matched to the cases by position.
  const std::pair<const char*, std::function<bool()>> cases[] = {
      {"ISearchFilesDialog", [&] { return !controller.CreateFormInstance("ISearchFilesDialog"); }},
      {"IOverlayIcon", [&] { return !controller.CreateOverlayIconInstance("/o/overlay.db"); }},
      {"IFont", [&] { return !controller.CreateFormInstance<IFonts>("IFont"); }},
      {"IPNGMessageForm", [&] { return !controller.CreatePNGMessageFormInstance(); }},
      {"IFolderMonitor", [&] { return !controller.CreateFolderMonitorInstance(nullptr); }},
      {"IRegistry", [&] { return !controller.CreateRegistryInstance(); }},
      {"IThreadMng", [&] { return !controller.CreateThreadMngInstance(); }},
      {"ICorvaneTrayIcon", [&] { return !controller.GetFormInstance<ITray>("ICorvaneTrayIcon"); }},
      // Bound, but with another interface than the one asked for.
      {"ISHistoryForm", [&] { return !controller.CreateFormInstance<ITray>("ISHistoryForm"); }},
      {"ITaskForm", [&] { return !controller.GetFormInstance<ITray>("ITaskForm"); }},
  };
  for (const auto& [name, empty] : cases) {
    EXPECT_TRUE(empty()) << name;
  }
  const auto lines = LoggedLines();
  // Equal counts mean exactly one line for each request, with none logged twice and none silent.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(std::string("|||<no>|||<no>|||<no>|||Interface '") + cases[i].first +
                            "' not supported"),
              std::string::npos)
        << lines[i];
  }
}

TEST_F(ControllerTest, FailingConstructorIsLoggedWhereTheFactoryHasAContext) {
  desktop->FLoggedIn = true;  // the log names exception classes while signed in
  controller.FolderMonitors.Bind([](TSyncFolder*) -> std::shared_ptr<IFolderMonitor> {
    throw TFolderMonitorException("inotify limit reached");
  });
  controller.Forms.Bind<IFonts>(
      "IFont", []() -> std::shared_ptr<IFonts> { throw std::runtime_error("no fonts"); });

  // Here the exception is caught inside: it is logged with its class name, and the empty result
  // then adds the usual "not supported" line. Together these are the two lines expected below.
  EXPECT_FALSE(controller.CreateFolderMonitorInstance(nullptr));
  // A form factory's exception passes straight to the caller and leaves nothing in the log.
  EXPECT_THROW(controller.CreateFormInstance<IFonts>("IFont"), std::runtime_error);

  const auto lines = LoggedLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("TInterfaceController.CreateFolderMonitorInstance|||"
                          "TFolderMonitorException|||inotify limit reached"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("Interface 'IFolderMonitor' not supported"), std::string::npos);
}

TEST_F(ControllerTest, FolderMonitorIsMadeForItsFolder) {
  // Only a recognisable address, with no object behind it. The factory below stores and compares
  // it and must not follow it.
  TSyncFolder* const folder = reinterpret_cast<TSyncFolder*>(0x1234);
  TSyncFolder* seen = nullptr;
  controller.FolderMonitors.Bind([&](TSyncFolder* f) {
    seen = f;
    return std::make_shared<FakeMonitor>();
  });
  EXPECT_TRUE(controller.CreateFolderMonitorInstance(folder));
  EXPECT_EQ(seen, folder);
}

// The program's end frees the controller while worker threads use it: every
// call meets either the live object or the silent stop, never a freed one.
TEST_F(ControllerTest, FreeingTheGlobalControllerUnderEightWorkersStopsThemSilently) {
  // Makes the global controller that the workers share; the fixture's own controller is not used
  // here.
  CreateInterfaceController();
  constexpr int kThreads = 8;
  std::atomic<int> calls{0};
  std::atomic<int> stopped{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Half take it guarded (TExitException once gone), half test it for nil.
    const bool guarded = i % 2 == 0;
    threads.emplace_back([&, guarded] {
      try {
        for (;;) {
          // Taken anew on each pass, so a worker notices the end at its next turn:
          // InterfaceController() throws, while Get() gives null and leaves the loop.
          const auto used = guarded ? InterfaceController() : gInterfaceController.Get();
          if (!used) break;
          used->PostMessage(used->MainHandle(), WM_USER, 0, 0);
          EXPECT_NE(used->CreateThreadMngInstance(), nullptr);
          calls.fetch_add(1);
        }
      } catch (const TExitException&) {
      }
      // Reached on both ways out. Another kind of exception would leave the thread function and
      // end the whole test program.
      stopped.fetch_add(1);
    });
  }
  // Waits for 160 calls in all, so that the controller is freed while the workers are busy and not
  // before they have begun.
  EXPECT_TRUE(Eventually([&] { return calls.load() >= kThreads * 20; }));
  FreeInterfaceController();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(stopped.load(), kThreads);
  EXPECT_EQ(gInterfaceController.Get(), nullptr);
}

// A window on a loop the test thread drives.
class ControllerMessageTest : public ControllerTest {
 protected:
  ~ControllerMessageTest() override {
    loop.Quit();
    // The handler writes to handled through this, so the window has to go while the members still
    // exist.
    Bus().DestroyWindow(window);
  }

  MessageLoop loop;
  std::vector<Message> handled;
  // Declared last because its initialiser needs the loop, and its handler the list, to exist
  // already.
  WindowHandle window = Bus().CreateWindow(loop, [this](Message& m) -> LResult {
    handled.push_back(m);
    if (m.msg == WM_CLOSE) {
      loop.Quit();
    }
    // Answering wParam + 1 lets a sender prove that the reply came from this handler: 41 gives 42.
    return static_cast<LResult>(m.wParam + 1);
  });
};

TEST_F(ControllerMessageTest, WorkerPostsArriveOnTheLoopAndSendsGetTheAnswer) {
  std::promise<LResult> answer;
  std::thread worker([&] {
    // The post comes before the send and must also be handled first, as handled[0] shows. The
    // values check the widths: 0xFFFFFFFF stays unsigned and -2 keeps its sign.
    controller.PostMessage(window, WM_USER + 27, 0xFFFFFFFF, -2);
    answer.set_value(controller.SendMessage(window, WM_USER + 3, 41, 0));
    controller.PostMessage(window, WM_CLOSE, 0, 0);
  });
  // The loop has to run while the worker is sending, since SendMessage waits for the handler's
  // answer. The WM_CLOSE posted last makes Run return, after three messages in all.
  loop.Run();
  worker.join();
  EXPECT_EQ(answer.get_future().get(), 42);
  ASSERT_EQ(handled.size(), 3u);
  EXPECT_EQ(handled[0].msg, WM_USER + 27);
  EXPECT_EQ(handled[0].wParam, 0xFFFFFFFFu);
  EXPECT_EQ(handled[0].lParam, -2);
}

TEST_F(ControllerMessageTest, PostToAnInvalidHandleAnswersFalseWithoutLogging) {
  EXPECT_FALSE(controller.PostMessage(0, WM_USER, 0, 0));
  // A handle that is not zero but belongs to no window must be turned down just as quietly as
  // zero.
  EXPECT_FALSE(controller.PostMessage(window + 1000, WM_USER, 0, 0));
  EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(ControllerTest, StartSQueueEventStartsSignalledAndHoldsWaitersUntilSet) {
  EXPECT_TRUE(controller.StartSQueueEvent().IsSet());
  controller.WaitForStartSQueue();  // returns at once

  controller.StartSQueueEvent().ResetEvent();
  std::promise<void> released;
  std::thread waiter([&] {
    controller.WaitForStartSQueue();
    released.set_value();
  });
  auto done = released.get_future();
  // The 250 ms running out is the wanted result and shows that the waiter is held. The 10 seconds
  // further down are only an upper limit that a passing run does not use up.
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(250)), std::future_status::timeout);
  controller.StartSQueueEvent().SetEvent();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  waiter.join();
}

TEST_F(ControllerTest, StartSQueueWaiterStopsWithTheApplication) {
  controller.StartSQueueEvent().ResetEvent();
  std::promise<bool> stopped;
  std::thread waiter([&] {
    try {
      controller.WaitForStartSQueue();
      stopped.set_value(false);
    } catch (const TExitException&) {
      stopped.set_value(true);
    }
  });
  // The event stays reset, so only the stop flag can end the wait. The result is the same whether
  // the waiter has already begun waiting or not.
  desktop->stopProcess = true;
  auto result = stopped.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(result.get());
  waiter.join();
}

TEST_F(ControllerTest, DialogsAreForwardedWithTheSessionList) {
  test::ScriptedDialogs dialogs;
  // The second argument ticks the box for not asking again, which is why the answer is afterwards
  // found in the session list under the request's dontAskID.
  dialogs.Answer(mrYes, true);
  TMessageDialogRequest request;
  request.caption = "Vexil";
  request.text = "Delete the folder?";
  request.buttons = {mbYes, mbNo};
  request.showDontAsk = true;
  request.dontAskID = "delete-folder";
  bool dontAsk = false;
  TDontShowList* list = nullptr;
  EXPECT_EQ(controller.MessageDlgExTHREAD(dontAsk, list, request), mrYes);
  EXPECT_TRUE(dontAsk);
  ASSERT_EQ(list, &DontShowList());
  EXPECT_EQ(list->Find("delete-folder"), mrYes);
  EXPECT_EQ(dialogs.Last().text, "Delete the folder?");

  // Makes the next dialog fail. The caller then gets mrNone and one log line instead of an
  // exception, and the new id keeps the answer remembered above out of this case.
  dialogs.Fail();
  request.dontAskID = "other";
  EXPECT_EQ(controller.MessageDlgEx(dontAsk, list, request), mrNone);
  EXPECT_EQ(CountContaining(LoggedLines(), "TInterfaceController.MessageDlgEx|||"), 1);
}

TEST_F(ControllerTest, HideTrayIconShowsTheApplicationWindowOnlyWhileTheMainFormIsHidden) {
  struct Window : IMainWindowState {
    bool visible = true;
    int shown = 0;
    bool MainFormVisible() override { return visible; }
    void ShowApplicationWindow() override { ++shown; }
  };
  controller.HideTrayIcon();  // no main window yet: nothing to do
  const auto window = std::make_shared<Window>();
  controller.MainWindow.Set(window);
  controller.HideTrayIcon();
  // The main form is visible at first, so hiding the tray icon leaves the application window
  // alone; only the call after visible turns false adds to the count.
  EXPECT_EQ(window->shown, 0);
  window->visible = false;
  controller.HideTrayIcon();
  EXPECT_EQ(window->shown, 1);
}

}  // namespace
}  // namespace vexil
