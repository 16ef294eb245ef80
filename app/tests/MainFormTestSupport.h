#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/controls/PNGButton.h"
#include "app/forms/Fonts.h"
#include "app/forms/QtFonts.h"
#include "app/mainwindow/Main.h"
#include "app/tests/HandFiredTimer.h"
#include "app/tests/LargerFonts.h"
#include "app/tests/RecordingTaskbar.h"
#include "app/tests/RecordingTrayIcon.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/AppRegistry.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/UserOptions.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/MessageBus.h"
#include "serverapi/Account.h"
#include "sync/tests/SyncedRow.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Sandbox.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {

// The real main window made by its real controller in the test's process
// (offscreen), the program started as far as it starts without a sign-in,
// on a manual fake clock; its animations step by a test's hand and the
// pointer is where the test puts it. Link() makes it the window of a
// signed-in account with a sync folder whose root is in sync. The
// program's end quits its main loop for good, so each test runs in a
// process of its own (as CTest runs them).
class MainFormTest : public SandboxTest {
 public:
  static constexpr std::int64_t kRootId = 100;
  static constexpr std::int64_t kTenGiB = 10'737'418'240;

  MainFormTest() : MainFormTest(0) {}
  // The window made on a desktop whose font, and the program's window font
  // set, are `LargerPoints` points larger (0: as they are).
  explicit MainFormTest(int LargerPoints) {
    EnsureQtApplication();
    if (LargerPoints != 0) desktopFont.emplace(LargerPoints);
    TfMain::StepTimerSource = [this] {
      timers.push_back(std::make_shared<StepTimerState>());
      return std::make_unique<HandFiredTimer>(timers.back());
    };
    TfMain::CursorSource = [this] { return cursor; };
    TfMain::TaskbarSource = [this] { return std::make_unique<RecordingTaskbar>(taskbar); };
    CreateGlobals();
    StartLog();
    CreateTranslation();
    SetCommandLine({"-debug"});
    StartProgramServices();
    if (LargerPoints != 0) {
      InterfaceController()->FontSets.Bind([LargerPoints] {
        return std::make_shared<TLargerFonts>(TMyFonts(ScreenDpi()), LargerPoints);
      });
    }
    gInterfaceController.Get()->Forms.Bind<ICorvaneTrayIcon>(
        kTrayIconForm, [this]() -> std::shared_ptr<ICorvaneTrayIcon> { return tray; });
    RegisterMainFormClass();
    MainLoop().ProcessPending();  // this thread drives the main loop
    MainController().InitMainForm();
    window = dynamic_cast<TfMain*>(MainController().CurrentSyncForm());
  }
  ~MainFormTest() override {
    // The program's bounded waits at its end pass on their own.
    clock.SetMode(FakeClock::Mode::Auto);
    EXPECT_TRUE(UnloadProgram([] {
      if (auto* form = dynamic_cast<TSyncForm*>(MainController().CurrentSyncForm())) form->Free();
    })) << "every worker ended";
    if (databaseMade) FreeGlobalDB();
    DBResetAll(true);
    SetCommandLine({});
    TfMain::StepTimerSource = [] { return MakeMainThreadStepTimer(); };
    TfMain::CursorSource = [] { return QCursor::pos(); };
    TfMain::TaskbarSource = nullptr;
    if (const auto controller = gInterfaceController.Get(); controller && desktopFont) {
      controller->FontSets.Bind(nullptr);
    }
  }

  // A signed-in account of `quota` bytes with `share` percent used, and a
  // sync folder whose root is in sync; the window laid out again for it.
  void Link(double share = 34.9, std::int64_t quota = kTenGiB, bool premium = false) {
    TAccount& account = Account();
    account.SetLogin("ann@example.com");
    account.Space = quota;
    account.FreeSpace = static_cast<std::int64_t>(static_cast<double>(quota) * (100 - share) / 100);
    account.premium = premium;
    TDesktop& desktop = Desktop();
    desktop.SetLoggedIn(true);
    desktop.Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/ann@example.com").string();
    CreateGlobalDB(desktop.Path.myUserDir + "/sync.db");
    GlobalDB()->CreateDB();
    databaseMade = true;
    rootPath = sandbox.Dir("home/Vexil").string();
    EXPECT_TRUE(SyncedRow(kRootId, 0, "Vexil", false, sandbox.Dir("home").string(), kRootId)
                    ->Save({}, true));
    auto* folder = new TSyncFolder();
    folder->ID = kRootId;
    folder->PCFolder = rootPath;
    folder->SetStatus(TSyncFolderStatus::sfsAnalyzed);
    TSync& sync = Sync();
    sync.List.Add(folder);
    sync.SetActiveSFolder(folder);
    sync.activeRootName = "Vexil";
    UserOptions().SetComputerName("desk");
    window->SetTranslation();
    window->SetControlsEx(false);
    window->ShowSFolderStatus(true);
    window->FillSpaceBar(true);
  }

  // Time passes in steps of a millisecond; the window's animations take
  // each step that is due.
  void Run(std::chrono::milliseconds span) {
    for (auto passed = std::chrono::milliseconds(0); passed < span; ++passed) {
      clock.Advance(std::chrono::milliseconds(1));
      for (std::size_t i = 0; i < timers.size(); ++i) timers[i]->Fire();
    }
  }

  template <class T = QWidget>
  T* Find(const char* name) const {
    T* control = window->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  // Where a control sits in the window.
  QRect InWindow(const char* name) const {
    const QWidget* control = Find(name);
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
  }
  // What a control shows as its text.
  std::string Text(const char* name) const {
    QWidget* control = Find(name);
    if (auto* label = dynamic_cast<QLabel*>(control)) return label->text().toStdString();
    if (auto* button = dynamic_cast<QAbstractButton*>(control)) return button->text().toStdString();
    if (auto* edit = dynamic_cast<QLineEdit*>(control)) return edit->text().toStdString();
    if (auto* box = dynamic_cast<QGroupBox*>(control)) return box->title().toStdString();
    if (auto* picture = dynamic_cast<TsCustomPNGButton*>(control)) {
      return picture->Caption().toStdString();
    }
    return {};
  }

  std::optional<TLargerDesktopFont> desktopFont;
  FakeClock clock{FakeClock::Mode::Manual};
  std::vector<std::shared_ptr<StepTimerState>> timers;
  QPoint cursor{-1000, -1000};
  std::shared_ptr<RecordingTaskbar::State> taskbar = std::make_shared<RecordingTaskbar::State>();
  std::shared_ptr<TRecordingTrayIcon> tray = std::make_shared<TRecordingTrayIcon>();
  TfMain* window = nullptr;
  std::string rootPath;
  bool databaseMade = false;
};

}  // namespace vexil::test
