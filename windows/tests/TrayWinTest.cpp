// The tray window over its real controller on the offscreen screen, with the
// sync history's recent updates and real files in the sandbox: its layout,
// the rows and their highlight, the greeting, the status line, the "just
// now" rewrite on the fake clock, the clicks, the placement and the close on
// losing the activation.
#include "windows/tray/TrayWin.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <any>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/controls/PNGButton.h"
#include "app/tests/WindowStandIns.h"
#include "foundation/DateTime.h"
#include "foundation/FileTypes.h"
#include "foundation/InterfaceController.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "serverapi/Account.h"
#include "sync/SyncHistory.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Each test gets its own account, file types and main-thread synchronizer, and the destructor
// takes these process-wide pieces down again so that nothing carries over into the next test.
class TrayWinTest : public SyncedItemTest {
 protected:
  static void SetUpTestSuite() { EnsureQtApplication(); }
  TrayWinTest() {
    // The window's timers run on the fake clock, moved only by the test.
    clock.SetMode(FakeClock::Mode::Manual);
    // Now() starts from this moment, and Recent dates its entries back from it, so their ages do
    // not depend on the real time.
    clock.SetLocalNow(2026, 6, 1, 12, 0, 0);
    gFileTypesList.Set(std::make_unique<TFileTypesList>());
    auto account = std::make_unique<TAccount>();
    account->FLogin = "user@example.com";
    gAccount.Set(std::move(account));
    // The handler runs the function carried in the payload. any_cast needs exactly
    // std::function<void()>, which is why the sender below builds that type explicitly.
    synchronizer = Bus().CreateWindow(MainLoop(), [](Message& m) {
      std::any_cast<std::function<void()>>(m.payload)();
      return LResult{0};
    });
    // Work requested on the loop's own thread runs at once. From another thread it goes as a
    // message to the synchronizer window, whose handler runs it on the loop's thread.
    SetThreadSynchronizer([this](const std::function<void()>& work) {
      if (MainLoop().OnHandlingThread()) return work();
      Bus().SendMessage(synchronizer, WM_USER, 0, 0, std::function<void()>(work));
    });
    MainLoop().ProcessPending();
    TFormFactories& forms = gInterfaceController.Get()->Forms;
    forms.Bind<ITasksController>(kTasksController,
                                 [this] { return std::make_shared<TasksStandIn>(record); });
    RegisterTrayWinForm();
  }
  ~TrayWinTest() override {
    SetScreenGeometrySource(nullptr);
    if (TfTrayWin* window = Window()) window->close();
    // The loop has to keep being pumped while the refresh threads end, since they may have handed
    // work to the main thread. Only then may the controller and the synchronizer go.
    EXPECT_TRUE(Eventually([] {
      Settle();
      return gThreadCount.LastUpdatedFiles.load() == 0;
    }));
    Settle();
    FreeTrayWinController();
    TSyncFormClasses::Register(kTrayWinForm, nullptr);
    // The cursor source is static and would otherwise keep a test's lambda after the test has
    // ended.
    TfTrayWin::CursorSource = [] { return QCursor::pos(); };
    FreeMainController();
    // The synchronizer is unset before its window is destroyed, so no work is sent to a handle
    // that no longer exists.
    SetThreadSynchronizer(nullptr);
    Bus().DestroyWindow(synchronizer);
    // The history outlives the fixture; entries left in it would show up as rows in the next test.
    SyncHistory()->LastUpdates.ClearItems();
    gAccount.Free();
    gFileTypesList.Free();
  }

  // Messages of the program's loop come first, as they can close windows or change controls. The
  // Qt deletions and events that follow from them are then delivered in the same pass.
  static void Settle() {
    MainLoop().ProcessPending();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  // Asks for the controller only if there is one, so looking for the window does not create it.
  // Null also when no form is current or the form is of another type.
  static TfTrayWin* Window() {
    TTrayWinController* controller = TrayWinControllerIfMade();
    return controller ? dynamic_cast<TfTrayWin*>(controller->CurrentSyncForm()) : nullptr;
  }
  // Null when the window is gone or the named control is not a T, so the callers below can ask at
  // any time, even while the window is closing.
  template <class T = QWidget>
  static T* Control(const char* name) {
    TfTrayWin* window = Window();
    return window ? dynamic_cast<T*>(window->Control(name)) : nullptr;
  }
  static std::string Text(const char* name) {
    auto* label = Control<QLabel>(name);
    return label ? label->text().toStdString() : "<none>";
  }
  static bool Shown(const char* name) {
    QWidget* control = Control(name);
    // Visibility is taken relative to the window: a control inside a hidden row counts as hidden
    // even if it was not hidden itself.
    return control != nullptr && control->isVisibleTo(Window());
  }

  // A recent update of a file written to disk and synced, finished `ago`
  // before now.
  TSyncHistoryTask* Recent(const std::string& name, std::chrono::seconds ago = 10s,
                           std::int64_t size = 1024) {
    File(nextFileId++, kRootId, name);
    auto* entry = new TSyncHistoryTask;
    entry->directory = rootPath;
    entry->name = name;
    entry->size = size;
    // TimeFinish counts in days, so the seconds are divided by 86400: an age of 280 s becomes
    // about 0.00324.
    entry->TimeFinish = Now() - static_cast<double>(ago.count()) / 86400.0;
    // The file holds just its own name, so its length on disk differs from the entry's size. The
    // size a row shows comes from the entry.
    std::ofstream(fs::path(rootPath) / name) << name;
    SyncHistory()->LastUpdates.Add(entry);
    return entry;
  }
  std::int64_t nextFileId = 5000;
  // The window shown with its first refresh, `rows` rows visible.
  TfTrayWin* Open(int rows) {
    // Follows the order init, greeting, show, and then waits for the rows. Whatever the window is
    // to show, such as recent files or the account's name, must be set before this call.
    TTrayWinController& controller = TrayWinController();
    controller.InitTrayWinForm();
    controller.SetNiceDay();
    if (ISyncForm* form = controller.CurrentSyncForm()) form->Show();
    // The row count alone is not enough: with rows == 0 it holds whenever no row is visible, even
    // while a refresh is still running. The thread counter must therefore be back at zero as well.
    EXPECT_TRUE(Eventually([&] {
      Settle();
      int visible = 0;
      for (const char* row : {"pTask1", "pTask2", "pTask3"}) visible += Shown(row) ? 1 : 0;
      return Window() && gThreadCount.LastUpdatedFiles.load() == 0 && visible == rows;
    }));
    return Window();
  }

  WindowHandle synchronizer = 0;
  TRecord record;
};

TEST_F(TrayWinTest, ThreeRowsWithTheirTextsIconsAndTheHighlightOfTheRowUnderThePointer) {
  // Two hundred letters cannot fit the 270 pixel centre, which forces the title to be cut.
  const std::string longName = std::string(200, 'n') + ".txt";
  Recent("a.txt");
  Recent("report.pdf", 20s, 1572864);
  Recent(longName);
  TfTrayWin* window = Open(3);
  ASSERT_NE(window, nullptr);

  EXPECT_EQ(window->size(), QSize(320, 195));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool)) << "no taskbar entry";
  // The panels tile the window: 270 + 50 makes its width of 320, and 165 + 30 its height of 195.
  EXPECT_EQ(Control("pCenter")->geometry(), QRect(0, 0, 270, 165));
  EXPECT_EQ(Control("pRight")->geometry(), QRect(270, 0, 50, 195));
  EXPECT_EQ(Control("pStatus")->geometry(), QRect(0, 165, 270, 30));
  EXPECT_EQ(Control("bAcc")->geometry(), QRect(9, 9, 32, 32));
  EXPECT_EQ(Control("bFolder")->pos(), QPoint(9, 50));
  EXPECT_EQ(Control("bOthers")->pos(), QPoint(9, 195 - 9 - 32));

  EXPECT_EQ(Text("lRecentlySync"), "RECENTLY SYNCHRONIZED");
  EXPECT_TRUE(Shown("pRecentlySync"));
  EXPECT_FALSE(Shown("lNiceDay")) << "no greeting beside rows";
  // Newest first, stacked under the heading, the history button after them.
  EXPECT_THAT(Text("LabelTitle1"), EndsWith("..."));
  EXPECT_LE(Control("LabelTitle1")->geometry().right() + 1, 270 - 5) << "the long name is cut";
  // report.pdf finished 20 seconds ago and a.txt 10, yet report.pdf stands higher: the rows follow
  // the order of adding, last one first, and not the finish times.
  EXPECT_EQ(Text("LabelTitle2"), "report.pdf");
  // 1572864 bytes are 1.5 * 1024 * 1024, and an age of 20 seconds still counts as just now.
  EXPECT_EQ(Text("LabelDesk2"), TranslatedText("FilePropertiesForm", "TimeJustNow") + ", 1.5 MB");
  EXPECT_EQ(Text("LabelTitle3"), "a.txt");
  EXPECT_EQ(Control("pTask1")->y(), Control("pRecentlySync")->height());
  EXPECT_EQ(Control("pTask2")->y(), Control("pTask1")->geometry().bottom() + 1);
  EXPECT_EQ(Control("pOthers")->y(), Control("pTask3")->geometry().bottom() + 1);
  EXPECT_TRUE(Shown("pOthers"));
  EXPECT_FALSE(Control<QLabel>("iFileType2")->pixmap().isNull());
  auto* share = Control<TsCustomPNGButton>("bShare1");
  const int shareText = QFontMetrics(share->Font()).horizontalAdvance(share->Caption());
  // The caption gets 36 pixels of room, but the button is at least 75 wide, which is reached at 39
  // + 36. A caption of 50 gives 86, one of 30 gives 75.
  EXPECT_EQ(share->width(), shareText >= 39 ? shareText + 36 : 75);
  EXPECT_EQ(share->geometry().right() + 1 + share->y(), 270) << "its right gap equals its top";
  EXPECT_EQ(Control("bShare1")->height(), 25);

  // The pointer enters the second row's title: only that row lights up and
  // shows its Share button; leaving it for a place outside the row ends it.
  QEvent enter(QEvent::Enter);
  // The event goes to the label and not to the row, which shows that entering a child control
  // lights up the whole row.
  QApplication::sendEvent(Control("LabelTitle2"), &enter);
  EXPECT_FALSE(window->TaskHot(1));
  EXPECT_TRUE(window->TaskHot(2));
  EXPECT_FALSE(window->TaskHot(3));
  EXPECT_TRUE(Shown("bShare2"));
  EXPECT_FALSE(Shown("bShare1"));
  // On a leave the window asks this source where the pointer went. The real cursor does not move
  // in the test, so the place is supplied here.
  TfTrayWin::CursorSource = [&] {
    return Control("pTask2")->mapToGlobal(QPoint(100, 20));  // still inside row 2
  };
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Control("LabelTitle2"), &leave);
  EXPECT_TRUE(window->TaskHot(2)) << "the pointer moved to the row's background";
  QImage grab;
  EXPECT_TRUE(SaveScreen(*window, "TfTrayWin", GrabState("three-rows-second-hot"), &grab));
  TfTrayWin::CursorSource = [&] { return Control("pStatus")->mapToGlobal(QPoint(5, 5)); };
  // The same leave event now ends the highlight, because the source places the pointer on the
  // status panel, outside the row.
  QApplication::sendEvent(Control("LabelTitle2"), &leave);
  EXPECT_FALSE(window->TaskHot(2));
}

TEST_F(TrayWinTest, TheStripTakesTheLibrarysPicturesEachButtonItsOwn) {
  TfTrayWin* window = Open(0);
  ASSERT_NE(window, nullptr);
  QImage design, drawn;
  EXPECT_TRUE(SaveScreen(*window, "TfTrayWin", GrabState("without-library"), &design));
  const char* const strip[] = {"bAcc", "bFolder", "bOthers"};
  std::vector<QImage> before;
  // The pictures are kept before the library is loaded, because loading replaces what the buttons
  // hold.
  for (const char* name : strip) before.push_back(Control<TsCustomPNGButton>(name)->PngImgUp());
  window->LoadLibraryPictures(TImageLibrary(VEXIL_ISMAY_LIBRARY));
  Settle();
  EXPECT_TRUE(SaveScreen(*window, "TfTrayWin", GrabState("with-library"), &drawn));
  EXPECT_NE(drawn, design);
  std::vector<QImage> after;
  for (std::size_t i = 0; i < std::size(strip); ++i) {
    const auto* button = Control<TsCustomPNGButton>(strip[i]);
    // Both sides are brought to one pixel format, so that a difference found below lies in the
    // picture and not merely in how it is stored.
    after.push_back(button->PngImgUp().convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(after[i].size(), button->size()) << strip[i];
    EXPECT_NE(after[i], before[i].convertToFormat(QImage::Format_ARGB32)) << strip[i];
  }
  EXPECT_NE(after[0], after[1]) << "the account and the folder look alike";
  EXPECT_NE(after[1], after[2]);
  EXPECT_NE(after[0], after[2]);
}

TEST_F(TrayWinTest, WithoutRecentFilesTheGreetingNamesTheUserCentredWithTheName) {
  // The name has to be set before Open, which fills the greeting through SetNiceDay.
  Account().Name = "Ann Lee";
  TfTrayWin* window = Open(0);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(Shown("pRecentlySync"));
  EXPECT_FALSE(Shown("pOthers"));
  EXPECT_TRUE(Shown("ImageNoFiles"));
  EXPECT_EQ(Text("lNiceDay"), "Have a nice sharing day,") << "the parting blank is room, not text";
  EXPECT_EQ(Text("lNiceDayName"), "Ann Lee");
  const QRect greeting = Control("lNiceDay")->geometry();
  const QRect name = Control("lNiceDayName")->geometry();
  const int blank = QFontMetrics(Control("lNiceDay")->font()).horizontalAdvance(' ');
  EXPECT_EQ(name.left(), greeting.right() + 1 + blank);
  EXPECT_EQ(name.top(), greeting.top());
  // The room right of the name is compared with the room left of the greeting. A name whose last
  // pixel is 229 leaves 40, so the greeting may start at 39 to 41; the one pixel allows for an odd
  // remainder.
  EXPECT_LE(std::abs((270 - name.right() - 1) - greeting.left()), 1) << "centred together";
  EXPECT_TRUE(SaveScreen(*window, "TfTrayWin", GrabState("greeting")));

  desktop->FLoggedIn = false;
  // The greeting does not follow the login by itself here; SetNiceDay has to be called again to
  // drop the name.
  TrayWinController().SetNiceDay();
  EXPECT_EQ(Text("lNiceDay"), TranslatedText("PopupMenus", "NiceDay"));
  EXPECT_EQ(Text("lNiceDayName"), "");
}

TEST_F(TrayWinTest, AnErrorStatusLineIsClickableAndOpensTheErrorList) {
  TfTrayWin* window = Open(0);
  ASSERT_NE(window, nullptr);
  // The message posted next carries no text. The window takes the status from this record, so it
  // must be filled first.
  MainController().StatusesRec.TrayWinStatus = {"2 files could not be synced",
                                                TTrayWinStatusIcon::siError};
  ASSERT_TRUE(Bus().PostMessage(window->GetHandle(), WM_UPDATE_SFOLDER_STATUS, 0, 0));
  ASSERT_TRUE(Eventually([&] {
    Settle();
    return Text("lStatus") == "2 files could not be synced";
  }));
  EXPECT_EQ(window->StatusPicture(), "error");
  EXPECT_TRUE(Shown("lStatus"));
  EXPECT_EQ(Control("lStatus")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(SaveScreen(*window, "TfTrayWin", GrabState("error-status")));
  QTest::mouseClick(Control("lStatus"), Qt::LeftButton);
  EXPECT_THAT(record, ElementsAre("task window " + std::to_string(static_cast<int>(
                                                       TSyncHistoryTaskAction::shtaNone))));

  // A still status: its picture, no click.
  window->SetStatus({"Synced", TTrayWinStatusIcon::siOK});
  EXPECT_EQ(window->StatusPicture(), "ok");
  EXPECT_EQ(Control("lStatus")->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(Control("lStatus"), Qt::LeftButton);
  // Still the one entry of the error click, so the click on the still status opened nothing.
  EXPECT_EQ(record.size(), 1u);
  // The picture depends on the busy flag too: the same siOK status gives "ok" or "animated",
  // decided when the status is set.
  desktop->InProcess = true;
  window->SetStatus({"Synced", TTrayWinStatusIcon::siOK});
  EXPECT_EQ(window->StatusPicture(), "animated") << "busy";
  desktop->InProcess = false;
  // An empty text hides the line together with its picture, whatever the icon says.
  window->SetStatus({"", TTrayWinStatusIcon::siOK});
  EXPECT_FALSE(Shown("lStatus"));
  EXPECT_FALSE(Shown("anmTray"));
}

TEST_F(TrayWinTest, JustNowTurnsIntoMinutesAfterThirtySecondsWithoutARefresh) {
  // At 280 s the file still counts as just now. The 30 s added below make it 310 s, or 5 minutes
  // 10, so the rewritten text starts with 5.
  Recent("a.txt", 280s);
  TfTrayWin* window = Open(1);
  ASSERT_NE(window, nullptr);
  const std::string justNow = TranslatedText("FilePropertiesForm", "TimeJustNow");
  EXPECT_EQ(Text("LabelDesk1"), justNow + ", 1.0 KB");
  EXPECT_TRUE(window->JustNowTimerEnabled());
  clock.Advance(30s);
  ASSERT_TRUE(Eventually([&] {
    Settle();
    return Text("LabelDesk1") != justNow + ", 1.0 KB";
  }));
  EXPECT_THAT(Text("LabelDesk1"), StartsWith("5"));
  EXPECT_TRUE(window->JustNowTimerEnabled()) << "on again for the next rewrite";
  EXPECT_EQ(gThreadCount.LastUpdatedFiles.load(), 0) << "no refresh was needed";
}

TEST_F(TrayWinTest, ARowClickOpensTheFilesFolderAndTheMenuButtonWithoutATrayMenuDoesNothing) {
  RecordingOpener opener(sandbox);
  Recent("a.txt");
  TfTrayWin* window = Open(1);
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(Control("LabelTitle1"), Qt::LeftButton);
  ASSERT_EQ(opener.WaitForCalls(1).size(), 1u);
  EXPECT_EQ(opener.Calls()[0].back(), rootPath);
  // The missing effect shows further down, where the opener has still recorded a single call.
  QTest::mouseClick(Control("iTaskNorm1"), Qt::LeftButton);  // the plain background opens nothing

  auto* others = Control<TsCustomPNGButton>("bOthers");
  ASSERT_NE(others, nullptr);
  others->Click();  // the main window here has no tray menu
  // Waiting for the handler's log line proves that the click was handled, so the checks after it
  // do not pass merely because nothing has run yet.
  EXPECT_TRUE(Eventually([&] {
    for (const std::string& line : ReadLines(logFile))
      if (line.find("TfTrayWin.ShowOthersPopupMenu") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(opener.Calls().size(), 1u);
  EXPECT_NE(Window(), nullptr) << "still open";
}

TEST_F(TrayWinTest, TheWindowSitsInTheTrayCornerAndTheMenuButtonComesUnderThePointer) {
  // A 1920 x 1080 screen whose work area ends at 1040, with the tray icon in the 40 pixel strip
  // below it.
  SetScreenGeometrySource([] {
    return TScreenGeometry{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, TRect{1800, 1045, 1830, 1075}};
  });
  TfTrayWin* window = Open(0);
  ASSERT_NE(window, nullptr);
  // The window is pushed into the corner of the work area: 1920 - 320 = 1600 and 1040 - 195 = 845.
  EXPECT_EQ(window->geometry(), QRect(1600, 845, 320, 195)) << "the corner next to the tray";
  window->AlignToTray({1499, 1059, 1501, 1061});
  // The menu button's middle lies 295 from the window's left: 270 for the strip, 9 for the margin
  // and half of 32. The window is moved left by that much from the given rectangle.
  EXPECT_EQ(window->pos(), QPoint(1499 - 295, 845));
  const QPoint button = Control("bOthers")->mapTo(window, Control("bOthers")->rect().center());
  // QRect::center() rounds down, so the middle of a 32 pixel button comes out one pixel short;
  // that is the tolerated difference.
  EXPECT_LE(std::abs(window->x() + button.x() - 1499), 1);
}

TEST_F(TrayWinTest, LosingTheActivationClosesAndFreesTheWindowAndTheNextShowRefreshes) {
  Recent("a.txt");
  TfTrayWin* window = Open(1);
  ASSERT_NE(window, nullptr);
  // A QPointer turns null when its object is deleted, so it can prove that the window was freed
  // and not just hidden.
  QPointer<TfTrayWin> first(window);
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(window, &deactivate);
  ASSERT_TRUE(Eventually([&] {
    Settle();
    return first.isNull();
  }));
  EXPECT_EQ(TrayWinController().CurrentSyncForm(), nullptr);
  Recent("b.txt");
  TfTrayWin* second = Open(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Text("LabelTitle1"), "b.txt");
  // The second way to close: the program's own message has the same effect as Qt's deactivation
  // event above.
  ASSERT_TRUE(Bus().PostMessage(second->GetHandle(), WM_APP_DEACTIVATED, 0, 0));
  EXPECT_TRUE(Eventually([&] {
    Settle();
    return Window() == nullptr;
  }));
}

// A grabbed state of the window: what the test sets up before it opens, and
// what it does once the window is open.
struct TTrayState {
  const char* name;
  // Sets both how many recent files are made and how many visible rows Open waits for.
  int rows;
  // Null leaves the account's name as the fixture made it.
  const char* accountName;
  // May be empty, for a state that needs nothing beyond opening the window.
  std::function<void(TfTrayWin&)> shown;
};

class TrayWinLargerFontTest : public TLargerFontStatesTest<TrayWinTest, TTrayState> {};

// Each grabbed state, on a desktop whose font is one point larger, shows
// every text whole or cut with its ellipsis where the window's rules cut it
// (a file's name and description, the status line), inside the window's
// fixed 320 x 195 and apart from its neighbours.
TEST_P(TrayWinLargerFontTest, ShowsEveryTextWhole) {
  const TTrayState& state = GetParam();
  // The files are added in this order so that the long name, added last, lands in the first row,
  // as in the three-row test above.
  if (state.rows > 0) Recent("a.txt");
  if (state.rows > 1) Recent("report.pdf", 20s, 1572864);
  if (state.rows > 2) Recent(std::string(200, 'n') + ".txt");
  if (state.accountName != nullptr) Account().Name = state.accountName;
  TfTrayWin* window = Open(state.rows);
  ASSERT_NE(window, nullptr);
  if (state.shown) state.shown(*window);
  Settle();
  // Checked before the grab, since a window in the normal font would say nothing about the larger
  // one.
  ASSERT_TRUE(InLargerFont(*Control("lStatus")));
  EXPECT_EQ(window->size(), QSize(320, 195));
  EXPECT_TRUE(SaveScreen(*window, "TfTrayWin", LargerState(state.name)));
}

INSTANTIATE_TEST_SUITE_P(
    States, TrayWinLargerFontTest,
    ::testing::Values(
        TTrayState{"three-rows-second-hot", 3, nullptr,
                   [](TfTrayWin& window) { window.SetTaskHot(2, true); }},
        TTrayState{"greeting", 0, "Ann Lee", nullptr},
        TTrayState{"error-status", 0, nullptr,
                   [](TfTrayWin& window) {
                     window.SetStatus({"2 files could not be synced", TTrayWinStatusIcon::siError});
                   }},
        TTrayState{"without-library", 0, nullptr, nullptr},
        TTrayState{"with-library", 0, nullptr,
                   [](TfTrayWin& window) {
                     window.LoadLibraryPictures(TImageLibrary(VEXIL_ISMAY_LIBRARY));
                   }}),
    [](const ::testing::TestParamInfo<TTrayState>& info) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, so
      // "error-status" becomes "error_status".
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
}  // namespace vexil::test
