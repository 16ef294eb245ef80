#pragma once

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/GUI.h"
#include "app/controller/MainController.h"
#include "app/tests/RecordingLoginForm.h"
#include "app/tests/RecordingMainForm.h"
#include "app/update/UpdateCheck.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/AppRegistry.h"
#include "foundation/Desktop.h"
#include "foundation/TextTable.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil::test {

// The program's main loop on the test's thread: the workers' end handlers
// reach it as they reach the program's main thread, so the controller's own
// waits, which handle the main loop's messages, see them too.
class MainLoopSynchronizer {
 public:
  MainLoopSynchronizer() {
    window_ = Bus().CreateWindow(MainLoop(), [](Message& m) {
      std::any_cast<std::function<void()>>(m.payload)();
      return LResult{0};
    });
    SetThreadSynchronizer([this](const std::function<void()>& work) {
      if (MainLoop().OnHandlingThread()) return work();
      Bus().SendMessage(window_, WM_USER, 0, 0, std::function<void()>(work));
    });
    MainLoop().ProcessPending();
  }
  ~MainLoopSynchronizer() {
    SetThreadSynchronizer(nullptr);
    Bus().DestroyWindow(window_);
  }
  void Pump() { MainLoop().ProcessPending(); }

 private:
  WindowHandle window_ = 0;
};

// The wizard's controller of the program (the application state's) with a
// recording window, a recording main window, the sandbox's registry, user
// options and data folders, against the stand-in service. The 24-hour update
// check that a sign-in starts waits on the clock without moving it, so the
// day it waits does not pass for the rest of the program on the auto clock.
class LoginFixture : public ServiceApiTest {
 protected:
  LoginFixture() {
    clock.HoldSleepsWhere([] { return TUpdateRegularThread::WaitsOnThisThread(); });
    Log().SetLogFileName(logFile);
    CreateTranslation();
    desktop->Registry = registry;
    // The sign-in's settings load points the connection check at the
    // server's ping page: the stand-in service's, which answers, as the
    // service does for the program (an empty server made it a host-less
    // address whose failing ping marked the service unreachable).
    desktop->SetServer("127.0.0.1", std::to_string(Service().Port()));
    desktop->Path.userDir = userDir;
    desktop->FLoggedIn = false;
    userOptions->Path = userDir;
    userOptions->SetComputerName("");
    gSync.Set(std::make_unique<TSync>());
    desktop->Services.SetPausedFlag.Set([](bool paused) { SetPausedFlag(paused); });
    MainController().AttachForm(&mainForm);
    TSyncFormClasses::Register("TfLogin", [this](ISyncFormController* creator) -> ISyncForm* {
      made = std::make_unique<TRecordingLoginForm>(*static_cast<TLoginController*>(creator));
      return made.get();
    });
  }
  ~LoginFixture() override {
    EXPECT_TRUE(Eventually([&] {
      sync.Pump();
      EndRegularCheck();
      return gThreadCount.Login.load() == 0 && gThreadCount.GetAccountData.load() == 0 &&
             gThreadCount.UnlinkAccount.load() == 0 && gThreadCount.SignUp.load() == 0 &&
             gThreadCount.VerifyEmail.load() == 0 && gThreadCount.UpdateRegular.load() == 0;
    }));
    WaitForShellThreads(std::chrono::seconds(10));
    TSyncFormClasses::Register("TfLogin", {});
    made.reset();
    MainController().DetachForm(&mainForm);
    FreeMainController();
    FreeGUI();
    gSync.Free();
    FreeGlobalDB();
    DBResetAll(true);
    desktop->Registry = nullptr;
    FreeTranslation();
  }

  TLoginController& Login() { return GUI().Login; }
  // Tells the running 24-hour check to end; it notices at its next step.
  void EndRegularCheck() {
    {
      const std::lock_guard lock(desktop->Update.Lock);
      if (desktop->Update.UpdateRegularThread) desktop->Update.UpdateRegularThread->Terminate();
    }
    clock.WakeAll();
  }
  // The wizard window, made by the controller.
  TRecordingLoginForm& Window() {
    if (!made) Login().OnFormShow();  // never: the controller makes it
    return *made;
  }
  // Opens the wizard on its start page as the program does.
  TRecordingLoginForm& Opened(TLoginFormPage page = TLoginFormPage::lfpStart) {
    Login().Open(page);
    EXPECT_TRUE(made) << "the wizard was made";
    return *made;
  }
  // Waits for the workers' results until `done` holds.
  bool Until(const std::function<bool()>& done) {
    return Eventually([&] {
      sync.Pump();
      return done();
    });
  }
  // The messages the main window received.
  std::vector<Message> MainMessages(std::uint32_t msg) {
    std::vector<Message> found;
    for (const Message& m : mainForm.Messages()) {
      if (m.msg == msg) found.push_back(m);
    }
    return found;
  }
  static std::string Text(const char* group, const char* key) { return TranslatedText(group, key); }
  // Signs in on the sign-in page with `login` and `password` typed.
  void SignIn(TRecordingLoginForm& window, const std::string& typedLogin,
              const std::string& password) {
    window.SetActivePage(TLoginFormPage::lfpLogin);
    window.Type("login", typedLogin);
    window.Type("password", password);
    ASSERT_TRUE(window.state.nextEnabled);
    Login().OnNextMouseUp();
  }

  std::string userDir = sandbox.Dir("home/.local/share/Vexil").string();
  std::shared_ptr<TAppRegistry> registry =
      std::make_shared<TAppRegistry>([this] { return account->Login(); });
  MainLoopSynchronizer sync;
  std::vector<std::string> record;
  TRecordingMainForm mainForm{record};
  std::unique_ptr<TRecordingLoginForm> made;
};

}  // namespace vexil::test
