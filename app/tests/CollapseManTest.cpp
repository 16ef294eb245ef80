// The collapse manager's movement rules on the fake clock with a step timer
// fired by hand, and once on a real widget with the program's timer.
#include <QGroupBox>
#include <QTest>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/controls/CollapseMan.h"
#include "app/controls/CollapseWidget.h"
#include "app/tests/HandFiredTimer.h"
#include "foundation/tests/LogTestSupport.h"
#include "tests/support/FakeClock.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace std::chrono_literals;

// A trace of what happens, steps of one direction counted together:
// "BeforeHide", "-1*38", "invisible@1", "-1*2", "Hide".
using Trace = std::vector<std::string>;

void Note(Trace& trace, const std::string& what) {
  trace.push_back(what);
}

// Joins equal steps into one entry: the prefix is three characters, so substr(3) is the count.
// "-1*50" reads as 50 and becomes "-1*51". Another entry in between ends the run, so a fold that
// hides its control on the way shows two runs.
void NoteStep(Trace& trace, int direction) {
  const std::string prefix = direction < 0 ? "-1*" : "+1*";
  if (!trace.empty() && trace.back().starts_with(prefix)) {
    trace.back() = prefix + std::to_string(std::stoi(trace.back().substr(3)) + 1);
  } else {
    trace.push_back(prefix + "1");
  }
}

class TraceControl final : public ICollapseControl {
 public:
  TraceControl(Trace& Log, int Height, bool Visible)
      : trace(Log), height(Height), visible(Visible) {}
  int Height() const override { return height; }
  void SetHeight(int Value) override {
    // Throws before the height is stored, so a failed step leaves the control at the height of the
    // step before.
    if (Value == failAt) throw std::runtime_error("cannot resize");
    height = Value;
  }
  bool Visible() const override { return visible; }
  void SetVisible(bool Value) override {
    visible = Value;
    // Notes the height at the moment of the call, which shows whether the resize came before or
    // after the change of visibility.
    Note(trace, (Value ? "visible@" : "invisible@") + std::to_string(height));
  }

  // The fixture's own trace, shared with the manager's callbacks, so events of the control and of
  // the manager stand in one list in their true order.
  Trace& trace;
  int height;
  bool visible;
  // A height no movement here reaches, so nothing throws until a test sets it.
  int failAt = -100;
};

class CollapseManTest : public LogTest {
 protected:
  CollapseManTest() {
    Log().SetLogFileName(logFile);
    Make();
  }
  // Gives the test a fresh manager with no request or bounds left from the last one. The timer
  // state is shared and stays the same, so a test can still look at it after the manager is gone.
  void Make() {
    man = std::make_unique<TCollapseMan>(std::make_unique<HandFiredTimer>(timer));
    man->OnBeforeHide = [this](TCollapseMan&) { Note(trace, "BeforeHide"); };
    man->OnBeforeShow = [this](TCollapseMan&) { Note(trace, "BeforeShow"); };
    man->OnHide = [this](TCollapseMan&) { Note(trace, "Hide"); };
    man->OnShow = [this](TCollapseMan&) { Note(trace, "Show"); };
    man->OnCollapsing = [this](TCollapseMan& sender, std::int16_t op) {
      EXPECT_EQ(&sender, man.get());
      NoteStep(trace, op);
    };
  }
  // One tick as the timer gives it: at once after a start, then each 1 ms.
  void Fire() { timer->Fire(); }
  // Runs the movement to its end; the number of ticks it took.
  int Finish() {
    // The limit keeps a movement that never ends from hanging the test. It lies far above the
    // longest movement here, 166 steps.
    int ticks = 0;
    for (; timer->running && ticks < 1000; ++ticks) {
      // The clock moves before each tick, or the tick would fall within the pause and take no
      // step.
      clock.Advance(1ms);
      Fire();
    }
    return ticks;
  }

  FakeClock clock{FakeClock::Mode::Manual};
  std::shared_ptr<StepTimerState> timer = std::make_shared<StepTimerState>();
  Trace trace;
  TraceControl control{trace, 85, true};
  // Declared last and so destroyed first, while the control, the trace and the timer state it uses
  // still exist.
  std::unique_ptr<TCollapseMan> man;
};

TEST_F(CollapseManTest, MovementsFollowTheirBoundsOnePixelPerStep) {
  struct Case {
    const char* name;
    int height;
    // Used twice: as the control's visibility and as the shown flag given to Attach.
    bool shown;
    int maxHeight, minHeight;
    const char* ops;  // H Hide, S Show, W Switch; each runs to its end
    Trace trace;
    int endHeight;
    bool endVisible;
    std::int16_t lastOp;
  };
  // In the fold from 40 to 0, 38 steps lead to height 2. Step 39 sets 1, hides the control and
  // then reports itself, so "invisible@1" stands before the last two steps. Unfolding from 34 to
  // 200 makes the control visible first and then takes 166 steps. A fold that begins at its lower
  // bound still takes one step, which ends it at 33.
  const std::vector<Case> cases = {
      {"fold 85 to 34", 85, true, 85, 34, "H", {"BeforeHide", "-1*51", "Hide"}, 34, true, -1},
      {"fold to 0 hides at 1",
       40,
       true,
       -1,
       0,
       "H",
       {"BeforeHide", "-1*38", "invisible@1", "-1*2", "Hide"},
       0,
       false,
       -1},
      {"negative min counts as 0",
       3,
       true,
       -1,
       -7,
       "H",
       {"BeforeHide", "-1*1", "invisible@1", "-1*2", "Hide"},
       0,
       false,
       -1},
      {"unshown with max -1 unfolds to 200",
       34,
       false,
       -1,
       34,
       "S",
       {"BeforeShow", "visible@34", "+1*166", "Show"},
       200,
       true,
       1},
      {"hide twice runs one movement",
       85,
       true,
       85,
       34,
       "HH",
       {"BeforeHide", "-1*51", "Hide"},
       34,
       true,
       -1},
      {"switch folds, a second unfolds",
       65,
       true,
       -1,
       34,
       "WW",
       {"BeforeHide", "-1*31", "Hide", "BeforeShow", "+1*31", "Show"},
       65,
       true,
       1},
      {"show on a shown group does nothing", 65, true, -1, 34, "S", {}, 65, true, 1},
      {"the first step is always taken",
       34,
       true,
       -1,
       34,
       "H",
       {"BeforeHide", "-1*1", "Hide"},
       33,
       true,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    // The height must be in place before Attach: with a max of -1, a shown control's height at
    // that moment becomes the upper bound, 65 in the switch case.
    control.height = c.height;
    control.visible = c.shown;
    Make();
    man->Attach(&control, c.shown, c.maxHeight, c.minHeight);
    for (const char* op = c.ops; *op; ++op) {
      if (*op == 'H') man->Hide();
      if (*op == 'S') man->Show();
      if (*op == 'W') man->Switch();
      Finish();
    }
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(control.height, c.endHeight);
    EXPECT_EQ(control.visible, c.endVisible);
    EXPECT_EQ(man->LastOp(), c.lastOp);
    // Follows the last request and not the visibility: folded to 34 the group is still visible,
    // yet isHidden is true.
    EXPECT_EQ(man->isHidden(), c.lastOp < 0);
  }
}

// The clock stands still for the first six ticks, so the height goes from 85 to 84 and no further
// until 1 ms has passed. The tick that calls OnHide comes after the one that takes the last step.
TEST_F(CollapseManTest, StepsWaitOneMillisecondOnTheProgramClock) {
  man->Attach(&control, true, 85, 34);
  man->Hide();
  EXPECT_TRUE(trace.empty()) << "the movement starts at the timer's first tick";
  EXPECT_EQ(timer->interval, 1ms);
  Fire();
  EXPECT_THAT(trace, ElementsAre("BeforeHide", "-1*1"));
  for (int i = 0; i < 5; ++i) Fire();
  EXPECT_EQ(control.height, 84) << "ticks within the pause take no step";
  clock.Advance(1ms);
  Fire();
  EXPECT_EQ(control.height, 83);
  EXPECT_EQ(Finish(), 50) << "49 more steps, then OnHide after the last pause";
  EXPECT_EQ(control.height, 34);
}

TEST_F(CollapseManTest, ARequestDuringAMovementIsRecordedButTheMovementCompletes) {
  man->Attach(&control, true, 85, 34);
  man->Hide();
  Fire();
  man->Show();
  EXPECT_EQ(man->LastOp(), 1);
  EXPECT_FALSE(man->isHidden());
  // Two more changes of mind while the fold runs; the last one, Show, is what LastOp keeps.
  man->Hide();
  man->Show();
  Finish();
  EXPECT_THAT(trace, ElementsAre("BeforeHide", "-1*51", "Hide"));
  EXPECT_EQ(control.height, 34);
  EXPECT_EQ(man->LastOp(), 1) << "the request, not the height";
  man->Show();
  EXPECT_FALSE(man->Moving()) << "LastOp already says unfolded";
}

TEST_F(CollapseManTest, NothingRunsAfterTheManagerIsDestroyed) {
  man->Attach(&control, true, 85, 34);
  man->Hide();
  Fire();
  // Destroyed in the middle of the fold, with the timer still running; the destructor has to stop
  // it.
  man.reset();
  EXPECT_FALSE(timer->running);
  trace.clear();
  Make();
  man->Attach(&control, true, 85, 34);
  man->OnCollapsing = [this](TCollapseMan&, std::int16_t op) {
    NoteStep(trace, op);
    if (control.height == 80) man.reset();
  };
  trace.clear();
  man->Hide();
  Finish();
  EXPECT_THAT(trace, ElementsAre("BeforeHide", "-1*4"));
  EXPECT_FALSE(timer->running);
  EXPECT_EQ(control.height, 80);
}

TEST_F(CollapseManTest, AFailedStepEndsOnlyThatMovementAndTheNextRequestsWork) {
  man->Attach(&control, true, 85, 34);
  // Four steps bring 85 to 81 and the fifth throws, so the trace holds four.
  control.failAt = 80;
  man->Hide();
  Finish();
  EXPECT_THAT(trace, ElementsAre("BeforeHide", "-1*4"));
  EXPECT_FALSE(man->Moving());
  EXPECT_FALSE(timer->running);
  const auto lines = WaitForText("TCollapseThread.Execute");
  EXPECT_EQ(CountOf(lines, "cannot resize"), 1);

  control.failAt = -100;
  trace.clear();
  // The failed fold left LastOp at -1, so this request counts as new. It starts from 81, where the
  // fold broke off, and needs four steps.
  man->Show();
  Finish();
  EXPECT_THAT(trace, ElementsAre("BeforeShow", "+1*4", "Show"));
  EXPECT_EQ(control.height, 85);

  // Attach during a movement takes its remaining steps at once.
  trace.clear();
  man->Hide();
  Fire();
  TraceControl other{trace, 65, true};
  // One of the 51 steps is done. Attach takes the other 50 and calls OnHide before it goes over to
  // the new control.
  man->Attach(&other, true, -1, 34);
  EXPECT_FALSE(man->Moving());
  EXPECT_THAT(trace, ElementsAre("BeforeHide", "-1*51", "Hide"));
  trace.clear();
  man->Hide();
  Finish();
  EXPECT_THAT(trace, ElementsAre("BeforeHide", "-1*31", "Hide"));
  EXPECT_EQ(other.height, 34);
  EXPECT_EQ(man->MaxHeight(), 65);
  EXPECT_EQ(man->MinHeight(), 34);
}

class CollapseWidgetTest : public QtTest {};

// Here the manager makes its own timer, so real time passes and the event loop must run for a step
// to happen.
TEST_F(CollapseWidgetTest, AGroupFoldsAndUnfoldsOnTheMainThreadTimer) {
  QWidget window;
  window.resize(300, 200);
  auto* group = new QGroupBox("Sync", &window);
  group->setGeometry(10, 10, 280, 85);
  window.show();
  TWidgetCollapseControl control(group);
  TCollapseMan man;
  int steps = 0;
  bool hidden = false;
  man.OnCollapsing = [&](TCollapseMan&, std::int16_t) { ++steps; };
  man.OnHide = [&](TCollapseMan&) { hidden = true; };
  // With -1 the group's present height, 85, is the upper bound, hence 51 steps down to 34.
  man.Attach(&control, true, -1, 34);
  man.Hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return hidden; }, 10000));
  EXPECT_EQ(group->height(), 34);
  EXPECT_EQ(group->width(), 280);
  EXPECT_EQ(steps, 51);
  man.Show();
  // Waits for both conditions, since the full height is reached one tick before the movement ends.
  EXPECT_TRUE(QTest::qWaitFor([&] { return group->height() == 85 && !man.Moving(); }, 10000));
  EXPECT_TRUE(group->isVisible());
}

}  // namespace
}  // namespace vexil::test
