// The taskbar component against a recording taskbar, without one, and with
// the desktop's launcher entry on a private session bus; its apply timer
// runs on the test's clock.
#include "app/controls/WinSevenConnect.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/ControlTestSupport.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/RecordingTaskbar.h"
#include "foundation/Exceptions.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LauncherEntryListener.h"
#include "tests/support/PlatformLogCapture.h"
#include "tests/support/PrivateDbus.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

// An image list of three 16x16 pictures. An index outside 0 to 2, such as -1 or 5, gives a null
// image instead of reading past the vector.
class TestImages final : public ITaskbarImages {
 public:
  int Count() const override { return static_cast<int>(images.size()); }
  QImage Image(int Index) const override {
    return Index >= 0 && Index < Count() ? images[static_cast<std::size_t>(Index)] : QImage();
  }
  std::vector<QImage> images = {Solid(kUp, 16, 16), Solid(kHot, 16, 16), Solid(kDown, 16, 16)};
};

// The fixture owns the loop, the form, the images and the recorded state. Components are locals of
// the test bodies, so they go before the things they point to.
class WinSevenConnectTest : public QtTest {
 protected:
  // A new component takes this size as its default clip rectangle, 0,0,320,240.
  WinSevenConnectTest() { form.resize(320, 240); }
  // A component on the form with the recording taskbar (none when `withTaskbar` is off).
  std::unique_ptr<TWinSevenConnect> Make(bool withTaskbar = true) {
    TWinSevenConnectSetup setup;
    setup.loop = &main.Loop();
    // A factory that returns null means that there is no taskbar. The recording one writes into
    // the shared state, so a test can read the log although the component owns the taskbar.
    setup.makeTaskbar = [this, withTaskbar]() -> std::unique_ptr<ITaskbarList> {
      if (!withTaskbar) return nullptr;
      return std::make_unique<RecordingTaskbar>(state);
    };
    return std::make_unique<TWinSevenConnect>(&form, setup);
  }
  // Moves the clock; lets the component's window take the tick until `done`.
  ::testing::AssertionResult AdvanceUntil(std::chrono::milliseconds d,
                                          const std::function<bool()>& done) {
    return main.AdvanceUntil(clock, d, done);
  }
  // Counts whole lines only. "SetThumbnailTooltip " with its trailing blank therefore means an
  // empty tooltip and does not match one with text.
  std::size_t Count(const std::string& line) const {
    return static_cast<std::size_t>(std::count(state->log.begin(), state->log.end(), line));
  }
  // The lines `step` writes.
  Log Written(const std::function<void()>& step) {
    // Earlier lines are thrown away, so a later Count sees only what was written since this call.
    state->log.clear();
    step();
    return state->log;
  }

  FakeClock clock{FakeClock::Mode::Manual};
  MainThreadLoop main;
  QWidget form;
  TestImages images;
  std::shared_ptr<RecordingTaskbar::State> state = std::make_shared<RecordingTaskbar::State>();
};

TEST_F(WinSevenConnectTest, ANewComponentHasItsDefaultsAndIsOnePerForm) {
  auto c = Make();
  EXPECT_TRUE(c->Visible());
  EXPECT_FALSE(c->ShowHint());
  EXPECT_FALSE(c->ShowThumbImage());
  EXPECT_FALSE(c->UseClipRect());
  EXPECT_EQ(c->Hint(), "");
  EXPECT_EQ(c->AppId(), "Corvane.Start");
  EXPECT_EQ(c->ProgressValue(), 0);
  EXPECT_EQ(c->ProgressValueMax(), 100);
  EXPECT_EQ(c->OverIconIndex(), -1);
  EXPECT_EQ(c->ProgressState(), TTaskState::Noprogres);
  EXPECT_EQ(c->ClipRect().Rect(), (TaskbarRect{0, 0, 320, 240}));
  EXPECT_TRUE(c->ThumbImage().isNull());
  EXPECT_TRUE(c->ThumbImagePng().isNull());
  for (int j = 1; j <= 7; ++j) {
    EXPECT_FALSE(c->ThumbButton().THBtn(j).Visible());
    EXPECT_EQ(c->ThumbButton().THBtn(j).ImageIndex(), -1);
  }
  // The first apply step is already scheduled, but the taskbar hears nothing until the clock
  // moves.
  EXPECT_TRUE(c->ApplyPending());
  EXPECT_TRUE(state->log.empty());

  // Gives the text of the exception that the call raises, or "none" if it raises none.
  auto message = [](const std::function<void()>& make) -> std::string {
    try {
      make();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "none";
  };
  // The first component is still alive, so a second one on the same form is refused.
  EXPECT_EQ(message([&] { Make(); }), "This component already exists!");
  QWidget child(&form);
  QObject plain;
  // Three owners that are not a form: a widget inside another, an object that is no widget, and
  // none at all.
  for (QObject* owner : {static_cast<QObject*>(&child), &plain, static_cast<QObject*>(nullptr)}) {
    EXPECT_EQ(message([&] {
                TWinSevenConnect other(owner, {&main.Loop(), nullptr});
              }),
              "This component must be placed on TCustomForm!");
  }
  c.reset();
  EXPECT_EQ(message([&] { Make(); }), "none");  // the form may have a new one
}

TEST_F(WinSevenConnectTest, EverySetterStoresAndTellsTheTaskbarWhatItMust) {
  auto c = Make();
  TClipRect other;
  other.SetLeft(1);
  other.SetTop(2);
  other.SetRight(3);
  other.SetButtom(4);
  struct Step {
    const char* what;
    std::function<void()> step;
    Log lines;
  };
  // The steps build on each other and must stay in this order. For example, the value 40 set while
  // indeterminate writes nothing, is sent as 40/100 once the state turns normal, and goes out
  // again as 40/200 with the new maximum. An empty list means that the setter must stay silent.
  const std::vector<Step> steps = {
      {"value without progress", [&] { c->SetProgressValue(30); }, {}},
      {"indeterminate",
       [&] { c->SetProgressState(TTaskState::Identerminate); },
       {"SetProgressState 1"}},
      {"value while indeterminate", [&] { c->SetProgressValue(40); }, {}},
      {"normal sends the held value",
       [&] { c->SetProgressState(TTaskState::Normal); },
       {"SetProgressState 2", "SetProgressValue 40/100"}},
      {"same maximum", [&] { c->SetProgressValueMax(100); }, {}},
      {"new maximum", [&] { c->SetProgressValueMax(200); }, {"SetProgressValue 40/200"}},
      {"error",
       [&] { c->SetProgressState(TTaskState::Error); },
       {"SetProgressState 4", "SetProgressValue 40/200"}},
      {"pause",
       [&] { c->SetProgressState(TTaskState::Pause); },
       {"SetProgressState 8", "SetProgressValue 40/200"}},
      {"no progress", [&] { c->SetProgressState(TTaskState::Noprogres); }, {"SetProgressState 0"}},
      {"hint without ShowHint", [&] { c->SetHint("Vexil"); }, {"SetThumbnailTooltip "}},
      {"ShowHint", [&] { c->SetShowHint(true); }, {"SetThumbnailTooltip Vexil"}},
      {"hint with ShowHint", [&] { c->SetHint("Vexil 2"); }, {"SetThumbnailTooltip Vexil 2"}},
      {"thumbnail picture on",
       [&] { c->SetShowThumbImage(true); },
       {"SetWindowAttribute 7 1", "SetWindowAttribute 10 1", "SetWindowAttribute 11 1"}},
      {"thumbnail picture on again", [&] { c->SetShowThumbImage(true); }, {}},
      {"thumbnail picture off",
       [&] { c->SetShowThumbImage(false); },
       {"SetWindowAttribute 7 0", "SetWindowAttribute 10 0", "SetWindowAttribute 11 0"}},
      {"clip while unused",
       [&] {
         c->ClipRect().SetRight(511);
         c->ClipRect().SetButtom(427);
         // The edits above go into the component's own rectangle, so this hands it back to itself.
         // As the clip is not in use yet, the taskbar is told "none"; the new size goes out when
         // SetUseClipRect turns it on.
         c->SetClipRect(c->ClipRect());
       },
       {"SetThumbnailClip none"}},
      {"clip used", [&] { c->SetUseClipRect(true); }, {"SetThumbnailClip 0,0,511,427"}},
      {"clip used again", [&] { c->SetUseClipRect(true); }, {}},
      {"another rectangle", [&] { c->SetClipRect(other); }, {"SetThumbnailClip 1,2,3,4"}},
      {"overlay without image list", [&] { c->SetOverIcon(1); }, {}},
      {"overlay",
       [&] {
         c->SetImageList(&images);
         c->SetOverIconText("Synced");
         // Only this last call writes a line; setting the list and the text merely stores them.
         c->SetOverIcon(1);
       },
       {"SetOverlayIcon 16x16 Synced"}},
      {"no overlay", [&] { c->SetOverIcon(-1); }, {"SetOverlayIcon none Synced"}},
      {"overlay past the list", [&] { c->SetOverIcon(5); }, {"SetOverlayIcon none Synced"}},
      {"hidden", [&] { c->SetVisible(false); }, {"DeleteTab"}},
      {"shown", [&] { c->SetVisible(true); }, {"AddTab"}},
      {"flash", [&] { c->SetLightButton(0, 3, FLASHW_TRAY); }, {"FlashWindow 2 3 0"}},
      {"application id",
       [&] { c->SetAppId("Corvane.Vexil"); },
       {"SetAppUserModelID Corvane.Vexil"}},
      {"invalidate", [&] { c->Invalidate(); }, {"InvalidateIconicBitmaps"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Compares the complete list, so a surplus line or another order fails too.
    EXPECT_EQ(Written(step.step), step.lines);
  }
  // Every call that named a window named the component's own.
  EXPECT_EQ(state->windows, std::set<WindowHandle>{c->Handle()});
  EXPECT_EQ(c->ProgressValue(), 40);
  EXPECT_EQ(c->ProgressValueMax(), 200);
  EXPECT_EQ(c->Hint(), "Vexil 2");
  EXPECT_EQ(c->ClipRect().Rect(), (TaskbarRect{1, 2, 3, 4}));
  other.SetLeft(9);  // the component keeps its own copy
  EXPECT_EQ(c->ClipRect().Left(), 1);
  // An index past the list clears the overlay on the taskbar but is kept as it was set.
  EXPECT_EQ(c->OverIconIndex(), 5);
  EXPECT_EQ(c->AppId(), "Corvane.Vexil");
}

TEST_F(WinSevenConnectTest, TheApplyStepRepeatsUntilAnImageListIsSetThenRunsOncePerShow) {
  auto c = Make();
  c->SetHint("Vexil");
  // Drops the line the hint has just written, so the counts below belong to the apply steps.
  state->log.clear();
  // An apply step writes the progress state once, which makes this line a counter of the steps
  // that have run.
  EXPECT_TRUE(AdvanceUntil(50ms, [&] { return Count("SetProgressState 0") == 1; }));
  EXPECT_EQ(Count("SetThumbnailTooltip "), 1u);
  EXPECT_EQ(Count("SetThumbnailClip none"), 1u);
  // The buttons have to wait for an image list, and until there is one each step schedules the
  // next.
  EXPECT_EQ(Count("ThumbBarAddButtons 0"), 0u);
  EXPECT_TRUE(c->ApplyPending());
  EXPECT_TRUE(AdvanceUntil(50ms, [&] { return Count("SetProgressState 0") == 2; }));
  EXPECT_TRUE(c->ApplyPending());

  c->SetImageList(&images);
  EXPECT_TRUE(AdvanceUntil(50ms, [&] { return Count("ThumbBarAddButtons 0") == 1; }));
  EXPECT_EQ(Count("ThumbBarSetImageList 3"), 1u);
  EXPECT_EQ(Count("SetOverlayIcon none "), 1u);
  EXPECT_FALSE(c->ApplyPending());  // no button visible: a count of 0, once

  // Hiding schedules nothing; showing again does, because the button then needs its whole state
  // once more.
  c->SetVisible(false);
  EXPECT_FALSE(c->ApplyPending());
  c->SetVisible(true);
  EXPECT_TRUE(c->ApplyPending());
  EXPECT_TRUE(AdvanceUntil(50ms, [&] { return Count("ThumbBarAddButtons 0") == 2; }));
  // Four steps in all: two without an image list, one with it and one after the show.
  EXPECT_EQ(Count("SetProgressState 0"), 4u);
  EXPECT_FALSE(c->ApplyPending());
}

TEST_F(WinSevenConnectTest, VisibleButtonsBecomeToolbarRecordsAndAChangeRebuildsOnlyItsOwn) {
  auto c = Make();
  c->SetImageList(&images);
  TThumbBtn& one = c->ThumbButton().THBtn(1);
  TThumbBtn& two = c->ThumbButton().THBtn(2);
  TThumbBtn& three = c->ThumbButton().THBtn(3);
  one.SetHint("Pause");
  one.SetShowHint(true);
  one.SetImageIndex(0);
  one.SetFlags({TTaskThumbFlag::tfDisable});
  one.SetVisible(true);
  two.SetHint("Two");
  three.SetHint("Open");
  three.SetImageIndex(2);
  three.SetFlags({TTaskThumbFlag::tfDismissionClick, TTaskThumbFlag::tfHidden});
  three.SetVisible(true);
  EXPECT_TRUE(state->log.empty());  // nothing is on the toolbar yet
  // Only two of the three buttons count: the second has a hint but was never made visible.
  EXPECT_TRUE(AdvanceUntil(50ms, [&] { return Count("ThumbBarAddButtons 2") == 1; }));
  // The ids are 40 plus the button's number, so buttons 1 and 3 become 41 and 43. The third has an
  // empty tooltip because its ShowHint is still off, although "Open" is stored. Its two flags are
  // combined as 2 | 8.
  const std::vector<ThumbBarButton> added = {{13, 41, 0, "Pause", 1}, {13, 43, 2, "", 2 | 8}};
  EXPECT_EQ(state->added, added);

  // A change to a button on the toolbar sends the image list again and then updates that one
  // button; button 41 is left alone.
  EXPECT_EQ(Written([&] { three.SetShowHint(true); }),
            (Log{"ThumbBarSetImageList 3", "ThumbBarUpdateButtons 43"}));
  EXPECT_EQ(state->updated, (std::vector<ThumbBarButton>{{13, 43, 2, "Open", 2 | 8}}));
  EXPECT_EQ(Written([&] { three.SetImageIndex(2); }),  // also without a change
            (Log{"ThumbBarSetImageList 3", "ThumbBarUpdateButtons 43"}));
  EXPECT_EQ(Written([&] { two.SetHint("Deux"); }), Log{});  // not on the toolbar

  // Assigning a whole set copies it; the component keeps its own buttons.
  QWidget otherForm;
  // It sits on a form of its own, as a form takes only one component. Its factory returns null, so
  // it writes nothing into the recorded state.
  TWinSevenConnect donor(&otherForm, {&main.Loop(), [] { return nullptr; }});
  donor.ThumbButton().THBtn(3).SetHint("Shared");
  donor.ThumbButton().THBtn(3).SetShowHint(true);
  donor.ThumbButton().THBtn(3).SetImageIndex(1);
  donor.ThumbButton().THBtn(3).SetVisible(true);
  c->SetThumbButton(donor.ThumbButton());
  // The reference taken at the start still shows the right button, as the assignment copies values
  // into the existing buttons instead of replacing them.
  EXPECT_EQ(three.Hint(), "Shared");
  // The whole set is taken over, including the donor's first button, which was never made visible.
  EXPECT_FALSE(one.Visible());
  EXPECT_EQ(state->updated, (std::vector<ThumbBarButton>{{13, 43, 1, "Shared", 0}}));
  donor.ThumbButton().THBtn(3).SetHint("Changed later");
  EXPECT_EQ(three.Hint(), "Shared");
}

TEST_F(WinSevenConnectTest, TheThumbnailRequestHandsOverThePngOrThePaintedOpaqueBitmap) {
  auto c = Make();
  int painted = 0;
  c->onThumbImagePaint = [&](TWinSevenConnect* sender, QImage& bitmap) {
    EXPECT_EQ(sender, c.get());
    ++painted;
    // Painted with alpha 0 on purpose, like the fill below: the checks at the end expect 255, so
    // the component has to make the picture opaque after the paint event.
    bitmap.setPixel(1, 1, qRgba(250, 0, 0, 0));
  };
  QImage bitmap(8, 6, QImage::Format_ARGB32);
  bitmap.fill(qRgba(10, 20, 30, 0));
  c->SetThumbImage(bitmap);
  // Both pictures are set and differ in size, so the logged size tells which one was handed over.
  c->SetThumbImagePng(Solid(kUp, 12, 10));
  auto request = [&] { Bus().SendMessage(c->Handle(), WM_DWMSENDICONICTHUMBNAIL, 0, 0); };

  EXPECT_EQ(Written(request), Log{});  // the thumbnail picture is off
  c->SetShowThumbImage(true);
  EXPECT_EQ(Written(request), Log{"SetIconicThumbnail 12x10"});
  // The PNG goes out as it is, without asking the paint event.
  EXPECT_EQ(painted, 0);

  // A null PNG counts as none, so the next request falls back to the bitmap.
  c->SetThumbImagePng(QImage());
  EXPECT_EQ(Written(request), Log{"SetIconicThumbnail 8x6"});
  EXPECT_EQ(painted, 1);
  // 8 x 6 pixels. The check ends the test on another size, before the index below is used.
  ASSERT_EQ(state->thumbnail.pixels.size(), 48u);
  for (std::uint32_t pixel : state->thumbnail.pixels) EXPECT_EQ(pixel >> 24, 0xFFu);
  // Pixel (1, 1) in rows of 8 is at index 8 + 1. It keeps its painted red, and only its alpha has
  // changed.
  EXPECT_EQ(state->thumbnail.pixels[8 + 1], qRgba(250, 0, 0, 255));
}

TEST_F(WinSevenConnectTest, ClicksOnTheThumbnailButtonsFireTheirEvents) {
  auto c = Make();
  std::vector<int> clicked;
  for (int j = 1; j <= 7; ++j) {
    // The handlers are stored from 0 while the buttons count from 1. The number is captured by
    // value, so each handler keeps its own.
    c->onClick[static_cast<std::size_t>(j - 1)] = [&clicked, j, &c](TWinSevenConnect* sender) {
      EXPECT_EQ(sender, c.get());
      clicked.push_back(j);
    };
  }
  // WM_COMMAND carries the notification code in the upper 16 bits of its first parameter and the
  // id in the lower ones.
  auto command = [&](WParam high, WParam id) {
    Bus().SendMessage(c->Handle(), WM_COMMAND, (high << 16) | id, 0);
  };
  // Ids 41 to 47 belong to buttons 1 to 7, so 47, 41 and 43 give 7, 1 and 3. 40 and 48 lie just
  // outside on either side and must fire nothing.
  for (WParam id : {47, 41, 43, 40, 48}) command(THBN_CLICKED, id);
  command(0, 42);  // a command that is no button click
  EXPECT_EQ(clicked, (std::vector<int>{7, 1, 3}));
}

TEST_F(WinSevenConnectTest, WithoutTaskbarTheSettersOnlyStoreAndTheMethodsAnswerFailure) {
  auto c = Make(false);
  EXPECT_EQ(c->TaskbarList3(), nullptr);
  // With no taskbar there is nothing to apply, so no step is scheduled even for a new component.
  EXPECT_FALSE(c->ApplyPending());
  c->SetProgressState(TTaskState::Normal);
  c->SetProgressValue(70);
  c->SetProgressValueMax(140);
  c->SetHint("Vexil");
  c->SetVisible(false);
  c->SetShowThumbImage(true);
  c->SetAppId("Corvane.Vexil");  // nothing to set it on: it stays
  c->SetImageList(&images);
  c->SetOverIcon(2);
  EXPECT_EQ(c->ProgressState(), TTaskState::Normal);
  EXPECT_EQ(c->ProgressValue(), 70);
  EXPECT_EQ(c->ProgressValueMax(), 140);
  EXPECT_EQ(c->Hint(), "Vexil");
  EXPECT_FALSE(c->Visible());
  EXPECT_TRUE(c->ShowThumbImage());
  // Unlike the other properties the id is not stored here: without a taskbar it reads as empty.
  EXPECT_EQ(c->AppId(), "");
  EXPECT_EQ(c->OverIconIndex(), 2);
  c->SetLightButton(0, 1, FLASHW_TRAY);  // the form asks for attention instead

  std::vector<std::string> fired;
  // Makes a handler that records its name. The pointer stays valid because the names passed in are
  // string literals.
  auto note = [&fired](const char* name) {
    return [&fired, name](TWinSevenConnect*) { fired.push_back(name); };
  };
  c->onAddTab = note("add");
  c->onDeleteTab = note("delete");
  c->onActiveAlt = note("alt");
  c->onUnregisterTab = note("unregister");
  c->onRegisterTab = note("register");
  c->onTabOrder = note("order");
  c->onTabActive = note("active");
  c->onMarkFullScreenWindow = note("fullscreen");
  // A braced list is evaluated from left to right, so the methods run in this order and the order
  // of the fired events can be compared.
  const std::vector<HRESULT> results = {c->AddTab(5),
                                        c->DeleteTab(5),
                                        c->SetActiveAlt(5),
                                        c->UnregisterTab(5),
                                        c->RegisterTab(5, 6),
                                        c->SetTabOrder(5, 6),
                                        c->SetTabActive(5, 6, 0),
                                        c->MarkFullScreenWindow(5, true)};
  // All eight calls fail, yet each still fires its event.
  EXPECT_EQ(results, std::vector<HRESULT>(8, E_FAIL));
  EXPECT_EQ(fired, (std::vector<std::string>{"add", "delete", "alt", "unregister", "register",
                                             "order", "active", "fullscreen"}));
}

// The desktop's taskbar: the launcher entry's signals as a listener on the
// session bus sees them.
class WinSevenConnectBusTest : public WinSevenConnectTest {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
  // session bus.
  void SetUp() override { ASSERT_TRUE(session.Ready()); }

  LauncherEntrySession session;
  // Refers into the session and therefore has to be declared after it.
  LauncherEntryListener& listener = session.listener;
};

TEST_F(WinSevenConnectBusTest, ProgressStatesReachTheLauncherAndAreSentAgainAfterAShow) {
  // With an empty factory the component looks for the desktop's own taskbar, here the launcher
  // entry on the private bus.
  TWinSevenConnect c(&form, {&main.Loop(), nullptr});
  ASSERT_NE(c.TaskbarList3(), nullptr);
  c.SetImageList(&images);
  struct Step {
    const char* what;
    std::function<void()> step;
    // The totals are cumulative. Normal, error and pause send two signals each, one for the state
    // and one for the value, while indeterminate sends one: 0, 2, 3, 3, 5, 7. The progress sent
    // stays between 0 and 1, so 150 of 100 gives 1.0 and -3 gives 0; a maximum of 0 hides the bar.
    std::size_t total;  // signals sent so far
    double progress;
    bool visible, urgent;
  };
  const std::vector<Step> steps = {
      {"value without progress", [&] { c.SetProgressValue(25); }, 0, 0, false, false},
      {"normal", [&] { c.SetProgressState(TTaskState::Normal); }, 2, 0.25, true, false},
      {"indeterminate", [&] { c.SetProgressState(TTaskState::Identerminate); }, 3, 0.25, false,
       false},
      {"value while indeterminate", [&] { c.SetProgressValue(50); }, 3, 0.25, false, false},
      {"error", [&] { c.SetProgressState(TTaskState::Error); }, 5, 0.5, true, true},
      {"pause", [&] { c.SetProgressState(TTaskState::Pause); }, 7, 0.5, true, false},
      {"maximum 0", [&] { c.SetProgressValueMax(0); }, 8, 0, false, false},
      {"above the maximum",
       [&] {
         c.SetProgressValueMax(100);
         c.SetProgressValue(150);
       },
       10, 1.0, true, false},
      {"negative", [&] { c.SetProgressValue(-3); }, 11, 0, true, false},
      {"hidden", [&] { c.SetVisible(false); }, 12, 0, false, false},
      {"flash", [&] { c.SetLightButton(0, 2, FLASHW_TRAY); }, 13, 0, false, true},
      {"flash stopped", [&] { c.SetLightButton(0, 0, FLASHW_STOP); }, 14, 0, false, false},
      {"no progress", [&] { c.SetProgressState(TTaskState::Noprogres); }, 15, 0, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.step();
    // Nothing has been sent yet, so there is no last signal to look at.
    if (step.total == 0) continue;
    ASSERT_TRUE(Eventually([&] { return listener.Updates().size() >= step.total; }));
    // The wait above ends at the total or beyond it; this catches a signal too many.
    ASSERT_EQ(listener.Updates().size(), step.total);
    const auto& last = listener.Updates().back();
    EXPECT_EQ(last.appUri, "application://vexil.desktop");
    EXPECT_DOUBLE_EQ(last.Progress(), step.progress);
    EXPECT_EQ(last.Visible(), step.visible);
    EXPECT_EQ(last.Urgent(), step.urgent);
  }
  // Shown again, the button gets its state 50 ms later.
  c.SetProgressValue(40);
  // The value set before it is only held, as there is no progress then. This call sends state and
  // value, which takes the total from 15 to 17.
  c.SetProgressState(TTaskState::Normal);
  ASSERT_TRUE(Eventually([&] { return listener.Updates().size() >= 17; }));
  EXPECT_FALSE(listener.Updates().back().Visible());  // the button is gone
  c.SetVisible(true);
  // Showing the button and applying its state add at least three signals to the 17. The last one
  // carries the held value, 40 of 100.
  EXPECT_TRUE(AdvanceUntil(50ms, [&] { return listener.Updates().size() >= 20; }));
  EXPECT_DOUBLE_EQ(listener.Updates().back().Progress(), 0.4);
  EXPECT_TRUE(listener.Updates().back().Visible());
}

TEST_F(WinSevenConnectTest, WithoutSessionBusTheComponentRunsWithoutTaskbar) {
  // Captures from before the component is made, so that a line written during its construction is
  // counted.
  PlatformLogCapture log;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  TWinSevenConnect c(&form, {&main.Loop(), nullptr});
  EXPECT_EQ(c.TaskbarList3(), nullptr);
  EXPECT_EQ(c.AddTab(1), E_FAIL);
  c.SetProgressState(TTaskState::Normal);
  // The missing bus is logged once; the failing AddTab and the progress change add no further
  // lines.
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace vexil::test
