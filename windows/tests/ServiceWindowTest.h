#pragma once

#include <QApplication>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/FormEvents.h"
#include "app/forms/QtMessageLoop.h"
#include "foundation/Globals.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {

// The windows of a signed-in program against one stand-in service per
// suite, on the offscreen platform: the test's thread is the main thread,
// whose message loop the Qt loop drains; a worker's hand-over to the main
// thread waits until the test pumps. The usage events the windows send are
// recorded, the questions they ask answered by script.
class ServiceWindowTest : public ServiceApiTest {
 protected:
  ServiceWindowTest() {
    EnsureQtApplication();
    qtLoop_ = std::make_unique<TQtMessageLoop>();
    MainLoop().ProcessPending();  // this thread drives the main loop
    window_ = Bus().CreateWindow(MainLoop(), [](Message& m) {
      std::any_cast<std::function<void()>>(m.payload)();
      return LResult{0};
    });
    SetThreadSynchronizer([this](const std::function<void()>& work) {
      if (MainLoop().OnHandlingThread()) return work();
      Bus().SendMessage(window_, WM_USER, 0, 0, std::function<void()>(work));
    });
    FormOpenedEvent().Set([this](const std::string& label) {
      const std::lock_guard guard(eventsLock_);
      events_.push_back(label);
    });
  }
  ~ServiceWindowTest() override {
    EXPECT_TRUE(Eventually([this] {
      Pump();
      return WorkersGone();
    })) << "the windows' workers ended";
    // An item a window restored starts the report thread of finished files
    // with its history record; that thread ends only on the stop flag.
    desktop->stopProcess = true;
    EXPECT_TRUE(Eventually([] { return gThreadCount.SyncFinished.load() == 0; }));
    FormOpenedEvent().Set(nullptr);
    SetThreadSynchronizer(nullptr);
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->deleteLater();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Bus().DestroyWindow(window_);
    qtLoop_.reset();
  }

  // Handles what waits for the main thread.
  static void Pump() {
    MainLoop().ProcessPending();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Pumps until `done` holds (bounded, real time).
  static ::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
    return Eventually([&] {
      Pump();
      return done();
    });
  }

  // No worker of the secondary windows runs any more.
  static bool WorkersGone() {
    const TThreadCount& c = gThreadCount;
    return c.FillRecycle == 0 && c.RecycleDelete == 0 && c.RecycleDeleteAll == 0 &&
           c.RecycleRestore == 0 && c.FillSHistoryList == 0 && c.FillLogList == 0 &&
           c.ClearLog == 0 && c.FillFileVersion == 0 && c.FileVersionDelete == 0 &&
           c.FileVersionRestore == 0 && c.FillTaskList == 0 && c.GetDTask == 0 &&
           c.GetDirDescription == 0 && c.SaveFileProperties == 0;
  }

  std::vector<std::string> Events() {
    const std::lock_guard guard(eventsLock_);
    return events_;
  }

  // An admin call's id answer as a number.
  static std::int64_t IdOf(const LocalServiceLauncher::TValues& values) {
    const auto id = values.find("id");
    return id == values.end() ? 0 : std::stoll(id->second);
  }
  // A file of the account with that content below `parent` (0: the root).
  std::int64_t NewFile(const std::string& name, const std::string& content = "abc",
                       std::int64_t parent = 0) {
    httplib::Params params{{"login", login}, {"name", name}, {"content", content}};
    if (parent != 0) params.emplace("parent", std::to_string(parent));
    return IdOf(Service().Admin("/admin/file", params));
  }
  // Moves an item to the recycle bin as the web site does.
  void Trash(std::int64_t id, bool isFile) {
    Service().Admin("/admin/change", {{"login", login},
                                      {"op", "delete"},
                                      {"id", std::to_string(id)},
                                      {"file", isFile ? "1" : "0"}});
  }

  ScriptedDialogs dialogs;

 private:
  std::unique_ptr<TQtMessageLoop> qtLoop_;
  WindowHandle window_ = 0;
  std::mutex eventsLock_;
  std::vector<std::string> events_;
};

}  // namespace vexil::test
