// The notification window over its real controller and the program's hint
// manager on the offscreen screen: its layout and nudge, the frames of the
// three kinds with their texts and pictures, and a worker's notice reaching
// it through the main window.
#include "windows/notify/HintFormEx.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "app/controls/Image.h"
#include "app/forms/ImageResources.h"
#include "app/forms/QtFonts.h"
#include "app/mainwindow/MainMessageMap.h"
#include "app/notify/HintController.h"
#include "app/notify/HintManager.h"
#include "foundation/FileTypes.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/tests/LogTestSupport.h"
#include "platform/Clock.h"
#include "platform/MessageBus.h"
#include "platform/SystemMessages.h"
#include "platform/Thread.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScreenGrab.h"
#include "windows/notify/HintFrames.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/LargerProgramFonts.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The main window as the notification window's show and end reach it: the
// program's own window shown and hidden while the main window is hidden.
class TMainWindowRecord : public IMainWindowState {
 public:
  explicit TMainWindowRecord(WindowHandle handle) : handle_(handle) {}
  // With the main form hidden, showing the notice has to go through ShowApplicationWindow and
  // closing it through HideApplicationWindow, which is what the two counters record.
  bool MainFormVisible() override { return false; }
  void ShowApplicationWindow() override { ++shown; }
  void HideApplicationWindow() override { ++hidden; }
  WindowHandle GetHandle() override { return handle_; }
  int shown = 0, hidden = 0;

 private:
  WindowHandle handle_;
};

// The left edges a window moved through.
class TMoveRecorder : public QObject {
 public:
  // Records the position read from the widget itself, which Qt has already updated when it
  // delivers the move event. Returning false passes the event on, so watching does not change how
  // the window moves. The unchecked cast means this filter may be installed on widgets only.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Move) lefts.push_back(static_cast<QWidget*>(watched)->x());
    return false;
  }
  // How far left of `home` the window went, and whether it came back.
  int FurthestLeftOf(int home) const {
    // Starting from 0 makes moves to the right count as nothing. With home at 380 and recorded
    // lefts 370, 360, 380 the differences are 10, 20 and 0, so the result is 20.
    int furthest = 0;
    for (const int left : lefts) furthest = std::max(furthest, home - left);
    return furthest;
  }
  std::vector<int> lefts;
};

// Each test gets its own hint manager, message window and main window record, tied together
// through the program's global setters. The test thread is also the main loop's thread, so a test
// that waits for a posted message has to keep pumping, which Settle does directly and Window does
// through it. The destructor undoes the globals in an order that keeps each object alive while
// something may still reach it.
class HintFormExTest : public LogTest {
 protected:
  static void SetUpTestSuite() { EnsureQtApplication(); }

  HintFormExTest() {
    // The real window's timer and nudges run on real time here: the test
    // looks at a window within moments of its show. The timing rules run on
    // the fake clock in the controller's tests.
    SetClock(nullptr);
    // Gives the log its file before anything else is set up, so that the screenshot test can later
    // find its line through LogUpToNow.
    Log().SetLogFileName(logFile);
    CreateInterfaceController();
    SetCommandLine({});
    RegisterFonts();
    gFileTypesList.Set(std::make_unique<TFileTypesList>());
    SetHintManager(manager);
    // The handler captures the fixture and uses its map, which is a member and therefore built
    // before this body runs. The window must be destroyed before the map goes, as the destructor
    // does.
    mainWindow = Bus().CreateWindow(MainLoop(), [this](Message& m) { return map.Dispatch(m); });
    record = std::make_shared<TMainWindowRecord>(mainWindow);
    InterfaceController()->MainWindow.Set(record);
    RegisterHintFormEx();
    RegisterHintController();
    // The queue's notices reach the window on this thread, the main one.
    SetThreadSynchronizer([this](const std::function<void()>& work) {
      // Work already on the main loop's thread runs in place. Work from another thread travels as
      // the payload of WM_SYNCHRONIZE to the main window, whose message map receives it.
      if (MainLoop().OnHandlingThread()) return work();
      Bus().SendMessage(mainWindow, WM_SYNCHRONIZE, 0, 0, std::function<void()>(work));
    });
    MainLoop().ProcessPending();  // this thread drives the main loop
  }
  ~HintFormExTest() override {
    // Notices still in flight need the synchronizer, the main window and the controller, so they
    // are drained before any of these is taken away. Each poll calls Settle because this thread is
    // the one that has to handle their messages.
    EXPECT_TRUE(Eventually([&] {
      Settle();
      return manager->NoticesOnTheirWay() == 0;
    }));
    // A test may end with its notice still open, also after a failed assertion, so the window is
    // closed here while its controller still exists.
    if (TfrmHintFormEx* window = Window()) window->close();
    Settle();
    SetThreadSynchronizer(nullptr);
    // Puts the base fixture's clock back in place of the real one before the base class is torn
    // down.
    SetClock(&clock);
    FreeHintController();
    InterfaceController()->MainWindow.Set(nullptr);
    Bus().DestroyWindow(mainWindow);
    SetHintManager(nullptr);
    // The fixture's own shared pointer keeps the manager alive after the global one is cleared, so
    // it can still be waited for here.
    manager->WaitForNotices();
    gFileTypesList.Free();
    FreeMainController();
    FreeInterfaceController();
  }

  static void Settle() {
    // Messages go first because handling them may close a window and queue its deletion. No Qt
    // event loop is running in the test, so deferred deletions have to be sent explicitly.
    // Pointers to a closed window or its frame must not be used after this.
    MainLoop().ProcessPending();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static TfrmHintFormEx* Window() {
    Settle();
    // The visibility check passes over a window that has been made but not yet shown, and one that
    // is closed but not yet deleted. Null therefore means that no notice is on screen.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* window = dynamic_cast<TfrmHintFormEx*>(widget); window && window->isVisible())
        return window;
    }
    return nullptr;
  }
  static TfrHintFrame* Frame() {
    // Each link from the controller to its list to the current item may be absent, and the result
    // is then null. The stored view is first taken as IHintFrame, then checked at run time, so a
    // view that is not a TfrHintFrame also gives null.
    THintController* controller = HintControllerIfMade();
    THintList* list = controller ? controller->CurHintList() : nullptr;
    const THintItemRef current = list ? list->Current() : nullptr;
    return current
               ? dynamic_cast<TfrHintFrame*>(static_cast<IHintFrame*>(current->ViewControl.load()))
               : nullptr;
  }
  // Shows the window with what is queued; its frame.
  template <class F>
  F* ShowFrame() {
    // The function returns a value, so it cannot use fatal assertions. It records the failure and
    // may return null, which is why callers assert on the result. The dynamic cast also checks
    // that the notice got the kind of frame the test expects.
    HintController().ShowForm();
    EXPECT_NE(Window(), nullptr);
    auto* frame = dynamic_cast<F*>(Frame());
    EXPECT_NE(frame, nullptr);
    return frame;
  }
  void CloseWindow() {
    // Settle then deletes what the close has released, so frame and window pointers taken earlier
    // are dead once this returns.
    HintController().CloseForm();
    Settle();
  }
  static QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // Writes PNG data whatever the extension in `name` says, so a caller can make a file whose
  // suffix and content disagree. Saving does not create folders, hence the parent path is made
  // first.
  std::string Png(const std::string& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    const fs::path path = sandbox.Root() / name;
    fs::create_directories(path.parent_path());
    image.save(QString::fromStdString(path.string()), "PNG");
    return path.string();
  }

  std::shared_ptr<THintManager> manager = std::make_shared<THintManager>();
  // Built before the constructor's body, so the main controller is asked for before the clock and
  // the interface controller are set there.
  TMainMessageMap map{MainController(), {}};
  WindowHandle mainWindow = 0;
  std::shared_ptr<TMainWindowRecord> record;
};

TEST_F(HintFormExTest, TheWindowSitsInTheCornerAndNudgesWhenItShowsAndCloses) {
  manager->AddHint("Nothing more to sync", "", htInfo);
  TMoveRecorder moves;
  // Making the window ahead of its show leaves room to install the recorder first. Installed after
  // ShowForm, it would miss the opening nudge.
  HintController().CreateSyncForm();
  auto* made = dynamic_cast<TfrmHintFormEx*>(HintController().CurrentSyncForm());
  ASSERT_NE(made, nullptr);
  made->installEventFilter(&moves);
  HintController().ShowForm();
  TfrmHintFormEx* window = Window();
  ASSERT_EQ(window, made);
  // QRect's right() is the last column inside the area, hence the 1. For an area 800 px wide
  // starting at 0, right() is 799 and home is 380.
  const int home = WorkArea().right() + 1 - 420;
  EXPECT_EQ(window->size(), QSize(420, 143));
  EXPECT_EQ(window->geometry().bottomRight(), WorkArea().bottomRight());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_DOUBLE_EQ(window->windowOpacity(), 254.0 / 255.0);
  // The panels and the content tile the window: 40 + 340 + 40 gives the 420 px width, and 51 + 92
  // gives the 143 px height.
  EXPECT_EQ(window->TopPanel()->geometry(), QRect(0, 0, 420, 51));
  EXPECT_EQ(window->LeftPanel()->geometry(), QRect(0, 51, 40, 92));
  EXPECT_EQ(window->RightPanel()->geometry(), QRect(380, 51, 40, 92));
  // Button positions are relative to their own panel. This one ends at 11 + 29 = 40, the panel's
  // right edge, and so touches the content, while the next button starts at 0 on the other side.
  EXPECT_EQ(window->PrevButton()->geometry(), QRect(11, 9, 29, 73));
  EXPECT_EQ(window->NextButton()->geometry(), QRect(0, 9, 29, 73));
  // TBounds holds left, top, width and height here, the same four numbers as the frame's QRect
  // below.
  EXPECT_EQ(window->GetContentRect(), (TBounds{40, 51, 340, 92}));
  EXPECT_EQ(Frame()->geometry(), QRect(40, 51, 340, 92));
  // It went 20 px to the left and came back, in steps.
  EXPECT_EQ(moves.FurthestLeftOf(home), 20);
  ASSERT_FALSE(moves.lefts.empty());
  EXPECT_EQ(moves.lefts.back(), home);
  // The count tells a stepped movement from a jump: going straight to 20 px left and back would
  // satisfy the two checks above with only two moves.
  EXPECT_GE(moves.lefts.size(), 12u);
  // Empties the record so that the checks after the close see the closing nudge alone.
  moves.lefts.clear();
  EXPECT_EQ(record->shown, 1) << "the program's own window shows while the notice does";
  EXPECT_EQ(HintController().FormHandle(), window->GetHandle());
  EXPECT_NE(MainController().NotificationWindow(), 0u);

  CloseWindow();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(moves.FurthestLeftOf(home), 20) << "the close nudges 20 px to the left";
  ASSERT_FALSE(moves.lefts.empty());
  EXPECT_EQ(moves.lefts.back(), home) << "and back";
  EXPECT_GE(moves.lefts.size(), 12u) << "in steps";
  EXPECT_EQ(record->hidden, 1) << "and goes again with it";
  EXPECT_EQ(MainController().NotificationWindow(), 0u);
}

TEST_F(HintFormExTest, AnInfoFrameShowsTheIconOfItsKindAndFitsItsText) {
  // The three error kinds share picture 1 and the two information kinds share picture 2, with the
  // warning on 0.
  const std::pair<THintTypeEx, int> icons[] = {{htError, 1},       {htErrorPermission, 1},
                                               {htSingleError, 1}, {htWarning, 0},
                                               {htInfo, 2},        {htSummaryInfo, 2}};
  for (const auto& [kind, icon] : icons) {
    manager->AddHint("A short text", "", kind);
    auto* frame = ShowFrame<TfrHintInfo>();
    ASSERT_NE(frame, nullptr) << kind;
    EXPECT_EQ(frame->IconIndex(), icon) << kind;
    EXPECT_EQ(frame->size(), QSize(340, 92));
    // Without a header the 48 px icon stands in the middle of the 92 px frame, at y = 22.
    EXPECT_EQ(frame->Icon()->geometry(), QRect(8, (92 - 48) / 2, 48, 48)) << "no header: centred";
    EXPECT_EQ(frame->Message()->x(), 8 + 48 + 4);
    // One picture is enough for this layout, so the error notice stands for all six kinds under
    // the state name "info".
    if (kind == htError) {
      EXPECT_TRUE(SaveScreen(*Window(), "TfrmHintFormEx", GrabState("info")));
    }
    CloseWindow();
  }

  // The unbroken run of 30 wide letters takes up much of the first line, so the words after it
  // have to move to the next.
  manager->AddHint(std::string(30, 'w') + " wraps over two lines of the notice here", "Header",
                   htWarning);
  auto* wrapped = ShowFrame<TfrHintInfo>();
  ASSERT_NE(wrapped, nullptr);
  EXPECT_TRUE(wrapped->Message()->wordWrap());
  // Column 335 at most leaves the four columns 336 to 339 free at the frame's right edge.
  EXPECT_LE(wrapped->Message()->geometry().right(), 340 - 5);
  // bottom() is the header's last row, so adding 1 gives the first row below it and 4 is the gap.
  // With a header the icon hangs under it instead of being centred.
  EXPECT_EQ(wrapped->Icon()->y(), wrapped->Header()->geometry().bottom() + 1 + 4);
  CloseWindow();

  std::string endless;
  // Builds 1490 characters of separate words, far more than the 92 px high frame can hold even
  // when wrapped.
  for (int i = 0; i < 200; ++i) endless += "word" + std::to_string(i) + " ";
  manager->AddHint(endless, std::string(300, 'H'), htInfo);
  auto* cut = ShowFrame<TfrHintInfo>();
  ASSERT_NE(cut, nullptr);
  EXPECT_FALSE(cut->Message()->wordWrap()) << "too much to wrap: one line";
  EXPECT_TRUE(cut->Message()->text().endsWith("..."));
  EXPECT_LE(cut->Message()->geometry().right(), 340 - 5);
  EXPECT_LE(cut->Header()->geometry().right(), 340 - 5) << "the header wraps inside the frame";
}

TEST_F(HintFormExTest, AScreenshotOrSyncedFileShowsThePictureThereIsAndItsIconOtherwise) {
  const std::string preview = Png("shots/preview.png", 40, 30);
  const std::string shot = Png("shots/shot.png", 800, 600);
  // PNG data under a .jpg name, and the table below still expects the photo to be shown.
  const std::string photo = Png("photos/beach.jpg", 640, 480);
  // Has a picture's suffix but plain text inside, so reading it fails and the frame falls back to
  // the icon. The text file below reaches the icon by its type instead.
  const std::string broken = sandbox.WriteFile("photos/broken.jpg", "no picture").string();
  const std::string text = sandbox.WriteFile("docs/notes.txt", "text").string();
  // The notice is queued by a function so that each case adds its own when its turn comes, after
  // the previous window has closed.
  struct TCase {
    std::function<void()> add;
    const char* source;
  };
  // The first three cases walk down the order of preference for a screenshot: its preview, the
  // full picture when the preview's file is missing, and the icon when neither can be had.
  const TCase cases[] = {
      {[&] { manager->AddScrInfoHint("Uploaded", shot, preview); }, "preview"},
      {[&] { manager->AddScrInfoHint("Uploaded", shot, "/gone/preview.png"); }, "screenshot"},
      {[&] { manager->AddScrInfoHint("Uploaded", "/gone/shot.png", ""); }, "icon"},
      {[&] { manager->AddFileInfoHint("Synced", photo); }, "photo"},
      {[&] { manager->AddFileInfoHint("Synced", broken); }, "icon"},
      {[&] { manager->AddFileInfoHint("Synced", text); }, "icon"},
  };
  for (const TCase& c : cases) {
    c.add();
    auto* frame = ShowFrame<TfrHintScrInfo>();
    ASSERT_NE(frame, nullptr) << c.source;
    EXPECT_EQ(frame->PictureSource(), c.source);
    EXPECT_EQ(frame->Picture()->pos(), QPoint(8, frame->Header()->geometry().bottom() + 1 + 4));
    // The buttons are placed from the right edge: copy link at 340 - 16 - 8 = 316, then share at
    // 316 - 16 - 10 = 290. The message must therefore end at column 285 or before.
    EXPECT_EQ(frame->CopyLinkButton()->x(), 340 - 16 - 8);
    EXPECT_EQ(frame->ShareButton()->x(), frame->CopyLinkButton()->x() - 16 - 10);
    EXPECT_LE(frame->Message()->geometry().right(), frame->ShareButton()->x() - 5);
    // Wrapped in a string because comparing two char pointers would compare addresses, not text.
    if (std::string(c.source) == "photo") {
      EXPECT_TRUE(SaveScreen(*Window(), "TfrmHintFormEx", GrabState("screenshot")));
    }
    CloseWindow();
  }
  // The log line names the broken file by its full path, so it cannot be satisfied by a line about
  // one of the other cases.
  EXPECT_TRUE(
      Contains(LogUpToNow(), "TfrHintScrInfo.SetHintScrInfo: unsupported format for " + broken));
}

// The window's pictures of one show: the whole grab, the notice's icon or
// buttons' glyphs.
struct TShownPictures {
  QImage grab;
  // The order is fixed by the code that fills it: icon, header image and logo for an ordinary
  // notice, share and copy link glyphs for a synced file. The checks at the end of the test index
  // by it.
  std::vector<QImage> parts;
};

QImage Argb(const QImage& image) {
  // QImage treats two pictures of different formats as unequal, so both sides are brought to one
  // format and a difference then means different pixels. A null image stays null, which the header
  // check relies on.
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST_F(HintFormExTest, TheWindowAndItsNoticesTakeThePictureLibrarysPicturesWhereItHoldsThem) {
  // The order matters below, where index 0 is the warning, 1 the error, 2 the information and 3
  // the synced file added after the loop.
  const std::pair<THintTypeEx, const char*> kinds[] = {
      {htWarning, "warning"}, {htError, "error"}, {htInfo, "info"}};
  // Each kind's notice, and a synced file's, as shown with the library at
  // `library` or (empty) without one.
  const auto show = [&](const std::string& library, const std::string& state) {
    // Set before the round's first window is made, so that every picture in the round comes from
    // the same source.
    SetImageLibraryPath(library);
    std::vector<TShownPictures> shown;
    for (const auto& [kind, name] : kinds) {
      manager->AddHint("A short text", "A header", kind);
      auto* frame = ShowFrame<TfrHintInfo>();
      TfrmHintFormEx* window = Window();
      // The lambda returns a value and cannot assert fatally. Leaving early gives a shorter list,
      // which the size assertions after both rounds catch before it is indexed.
      if (frame == nullptr || window == nullptr) return shown;
      TShownPictures pictures;
      EXPECT_TRUE(
          SaveScreen(*window, "TfrmHintFormEx", GrabState(state + "-" + name), &pictures.grab));
      // The pictures are copied out while the window is open, since the frame and its labels go
      // with CloseWindow.
      pictures.parts = {Argb(frame->Icon()->pixmap().toImage()),
                        Argb(window->HeaderImage()->Picture()),
                        Argb(window->LogoImage()->Picture())};
      EXPECT_EQ(pictures.parts[0].size(), QSize(48, 48)) << kind;
      shown.push_back(pictures);
      CloseWindow();
    }
    manager->AddFileInfoHint("Synced", sandbox.WriteFile("docs/notes.txt", "text").string());
    auto* frame = ShowFrame<TfrHintScrInfo>();
    if (frame == nullptr) return shown;
    TShownPictures buttons;
    EXPECT_TRUE(
        SaveScreen(*Window(), "TfrmHintFormEx", GrabState(state + "-synced-file"), &buttons.grab));
    for (const QToolButton* button : {frame->ShareButton(), frame->CopyLinkButton()}) {
      // QIcon may hand back a smaller pixmap than was asked for, so the size check shows that the
      // icon really fills 16 by 16.
      buttons.parts.push_back(Argb(button->icon().pixmap(16, 16).toImage()));
      EXPECT_EQ(buttons.parts.back().size(), QSize(16, 16));
    }
    shown.push_back(buttons);
    CloseWindow();
    return shown;
  };
  const std::vector<TShownPictures> own = show("/nonexistent/Ismay.rcc", "without-library");
  const std::vector<TShownPictures> drawn = show(VEXIL_ISMAY_LIBRARY, "with-library");
  // The path outlives this test, so it is reset before an assertion can end the test early.
  SetImageLibraryPath("");
  ASSERT_EQ(own.size(), 4u);
  ASSERT_EQ(drawn.size(), 4u);
  // Without the library the window paints its own header behind the logo.
  EXPECT_TRUE(own[0].parts[1].isNull());
  EXPECT_EQ(own[0].parts[2].size(), QSize(75, 30));
  EXPECT_EQ(drawn[0].parts[1].size(), QSize(420, 51));
  EXPECT_EQ(drawn[0].parts[2].size(), QSize(75, 30));
  EXPECT_NE(drawn[0].parts[2], own[0].parts[2]) << "the library's logo";
  // In all four entries part 0 exists: the kind's icon in the first three and the share glyph in
  // the last. The copy link glyph is compared separately below.
  for (std::size_t i = 0; i < own.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(drawn[i].grab, own[i].grab);
    EXPECT_NE(drawn[i].parts[0], own[i].parts[0]) << "the library's picture";
  }
  EXPECT_NE(drawn[3].parts[1], own[3].parts[1]);
  // The three kinds' icons, and the two buttons, tell apart.
  EXPECT_NE(drawn[0].parts[0], drawn[1].parts[0]);
  EXPECT_NE(drawn[1].parts[0], drawn[2].parts[0]);
  EXPECT_NE(drawn[0].parts[0], drawn[2].parts[0]);
  EXPECT_NE(drawn[3].parts[0], drawn[3].parts[1]);
}

TEST_F(HintFormExTest, ItsButtonsAndPanelsTakeTheLibrarysLooksOrKeepTheirOwn) {
  // Both rounds use the same expectations, with `library` as the expected value or its opposite,
  // so each look must be present in one round and absent in the other.
  for (const bool library : {false, true}) {
    SCOPED_TRACE(library);
    SetImageLibraryPath(library ? VEXIL_ISMAY_LIBRARY : "/nonexistent/Ismay.rcc");
    manager->AddHint("A short text", "", htInfo);
    ASSERT_NE(ShowFrame<TfrHintInfo>(), nullptr);
    TfrmHintFormEx* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->CloseButton()->text().isEmpty(), library) << "the cross without pictures";
    EXPECT_EQ(window->CloseButton()->icon().isNull(), !library);
    EXPECT_EQ(window->PrevButton()->arrowType(), library ? Qt::NoArrow : Qt::LeftArrow);
    EXPECT_EQ(window->NextButton()->arrowType(), library ? Qt::NoArrow : Qt::RightArrow);
    EXPECT_EQ(window->PrevButton()->icon().isNull(), !library);
    for (const TImage* back : {window->LeftImage(), window->RightImage()}) {
      EXPECT_EQ(back->Picture().isNull(), !library) << "the panel's colour without pictures";
      if (library) {
        EXPECT_EQ(back->Picture().size(), QSize(40, 92));
      }
      // Relative to its own panel, which is why the left and right images have the same rectangle.
      // It holds in both rounds, as the image keeps its place when it has no picture.
      EXPECT_EQ(back->geometry(), QRect(0, 0, 40, 92));
    }
    if (library) {
      const QImage prev = Argb(window->PrevButton()->icon().pixmap(29, 73).toImage());
      const QImage next = Argb(window->NextButton()->icon().pixmap(29, 73).toImage());
      EXPECT_EQ(prev.size(), QSize(29, 73));
      EXPECT_NE(prev, next);
      EXPECT_TRUE(SaveScreen(*window, "TfrmHintFormEx", GrabState("with-library-buttons")));
    }
    CloseWindow();
  }
  SetImageLibraryPath("");
}

TEST_F(HintFormExTest, AnUpdateNoticeOffersTheDontAskBoxOnlyWithAKey) {
  // The last argument is the key. Left empty it gives a notice without the box, and the second
  // half of the test repeats the notice with a key.
  manager->AddUpdateHint("Vexil 2.0", "A new version is ready to install", "");
  auto* plain = ShowFrame<TfrHintUpdate>();
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->DontAskBox()->isVisible());
  EXPECT_EQ(plain->UpdateButton()->size(), QSize(75, 21));
  EXPECT_EQ(plain->UpdateButton()->x(), 340 - 75 - 8);
  CloseWindow();

  auto keyed = manager->AddUpdateHint("Vexil 2.0", "A new version is ready to install", "2.0");
  auto* frame = ShowFrame<TfrHintUpdate>();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->DontAskBox()->isVisible());
  // The box's lower edge is at 82, 10 px above the bottom of the 92 px frame. The message above
  // must stay 4 px clear of the box.
  EXPECT_EQ(frame->DontAskBox()->geometry().bottom() + 1, 92 - 10);
  EXPECT_EQ(frame->DontAskLabel()->x(), frame->DontAskBox()->geometry().right() + 1 + 4);
  EXPECT_LE(frame->Message()->geometry().bottom() + 1, frame->DontAskBox()->y() - 4);
  EXPECT_TRUE(SaveScreen(*Window(), "TfrmHintFormEx", GrabState("update")));
  frame->DontAskBox()->click();
  // The returned item is the one the frame shows, so the click on the box has to arrive in its
  // flag.
  EXPECT_TRUE(keyed->DontAskFlag.load());
}

// A worker's notice goes through the queue and the main window's message to
// the window, which shows it.
TEST_F(HintFormExTest, AWorkersNoticeShowsInTheWindow) {
  // Joining before any message is pumped means the call must return without waiting for the main
  // thread. If it waited, the join would never end, because this thread handles the messages.
  std::thread worker([] { TMyProc::ShowBalloonHint("The upload failed", htError, false); });
  worker.join();
  // Each poll pumps the main loop through Window, and that is what lets the queued notice arrive.
  EXPECT_TRUE(Eventually([] { return Window() != nullptr && Frame() != nullptr; }));
  ASSERT_NE(Frame(), nullptr);
  EXPECT_EQ(Frame()->Message()->text().toStdString(), "The upload failed");
}

// The window on a desktop whose font, and the program's font set in which
// the notices draw their texts, are one point larger.
class HintFormExLargerFontTest : public TLargerFontStatesTest<HintFormExTest> {
 protected:
  // The base fixture has registered the fonts by now and has made no notice window, so every
  // window of these tests is built with the larger sets.
  HintFormExLargerFontTest() { BindLargerFontSets(); }
  ~HintFormExLargerFontTest() override { SetImageLibraryPath(""); }

  // Queues the notice of the grabbed state of that name as its test above
  // does, with the picture library there or not.
  void Add(const std::string& state) {
    // "without-library" does not begin with "with-library", so at most one of the two is true. The
    // states info, screenshot and update match neither and leave the path alone.
    const bool own = state.starts_with("without-library");
    const bool drawn = state.starts_with("with-library");
    if (own || drawn) SetImageLibraryPath(drawn ? VEXIL_ISMAY_LIBRARY : "/nonexistent/Ismay.rcc");
    if (state == "info") {
      manager->AddHint("A short text", "", htError);
    } else if (state == "screenshot") {
      manager->AddFileInfoHint("Synced", Png("photos/beach.jpg", 640, 480));
    } else if (state.ends_with("-synced-file")) {
      manager->AddFileInfoHint("Synced", sandbox.WriteFile("docs/notes.txt", "text").string());
    } else if (state == "with-library-buttons") {
      manager->AddHint("A short text", "", htInfo);
    } else if (state == "update") {
      manager->AddUpdateHint("Vexil 2.0", "A new version is ready to install", "2.0");
    } else {
      // The remaining names are told apart by their ending, and a name that fits nothing becomes
      // an information notice. A new state that needs another notice therefore needs its own
      // branch above.
      const THintTypeEx kind = state.ends_with("-warning") ? htWarning
                               : state.ends_with("-error") ? htError
                                                           : htInfo;
      manager->AddHint("A short text", "A header", kind);
    }
  }
};

// Each grabbed notice shows its header, message, box and buttons whole in
// the larger fonts, inside the window and apart from each other.
TEST_P(HintFormExLargerFontTest, ShowsEveryTextWhole) {
  const std::string state = GetParam();
  Add(state);
  HintController().ShowForm();
  TfrmHintFormEx* window = Window();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(Frame(), nullptr);
  // Guards the grab below: if the larger set had not reached the header, the fit would be checked
  // at the ordinary size and prove nothing.
  EXPECT_GT(Frame()->Header()->font().pixelSize(),
            DefaultProgramFont(&IFonts::headerFont, 4).pixelSize());
  EXPECT_TRUE(SaveScreen(*window, "TfrmHintFormEx", LargerState(state)));
}

// Test names may not contain dashes, so the last argument strips them and "with-library-info" runs
// as "withlibraryinfo". Each value must be a name that Add can turn into its notice.
INSTANTIATE_TEST_SUITE_P(States, HintFormExLargerFontTest,
                         ::testing::Values("info", "screenshot", "update", "with-library-buttons",
                                           "with-library-warning", "with-library-error",
                                           "with-library-info", "with-library-synced-file",
                                           "without-library-warning", "without-library-error",
                                           "without-library-info", "without-library-synced-file"),
                         LargerFontStateName);

}  // namespace
}  // namespace vexil::test
