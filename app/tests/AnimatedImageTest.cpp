// The animated image: its tick rules as sequences on the fake clock with a
// timer fired by hand, then the real widget drawing from a picture list.
#include <QWidget>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controls/AnimatedImage.h"
#include "app/controls/FrameAnimation.h"
#include "app/tests/ControlTestSupport.h"
#include "app/tests/HandFiredTimer.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScreenGrab.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

// Frames that record which were drawn; drawing fails past the count.
class RecordingFrames final : public IFrameSource {
 public:
  int FrameCount() const override { return count; }
  // Succeeds only below the current count and records just the successful draws, so a frame that
  // vanished from the list shows up as a missing index in drawn.
  bool DrawFrame(int Index) override {
    if (Index >= count) return false;
    drawn.push_back(Index);
    return true;
  }
  // Public and changed in mid-run by the "L" step, which is how a list that shrinks under a
  // running animation is played.
  int count = 0;
  std::vector<int> drawn;
};

// One script and the state expected after its last step. currFrame is the frame the next tick
// would draw, not the last one drawn: after drawing 0 1 2 0 it is 1.
struct Sequence {
  const char* name;
  int frames;
  // "A" Animate, "T" one due tick, "W" Stop(true), "N" Stop(false),
  // "F5" CurrFrame := 5, "L3" the list now holds 3 frames; blank-separated.
  std::string script;
  std::vector<int> drawn;
  bool animated, ticking;
  int currFrame;
};

TEST(FrameAnimationTest, TicksFollowTheSequenceRules) {
  // A tick draws the current frame and then advances, while SetCurrFrame draws at once and does
  // not advance, hence {4} with currFrame 4. In the shortened list the next frame is 3 when only
  // two are left: that draw fails, frame 0 is drawn instead and the animation ends.
  const std::vector<Sequence> sequences = {
      {"wraps past the last frame", 3, "A T T T T", {0, 1, 2, 0}, true, true, 1},
      {"Stop(true) mid-cycle runs to frame 0",
       10,
       "A T T T T T T W T T T T T T",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0},
       false,
       false,
       1},
      {"Stop(false) shows one more frame, then frame 0",
       10,
       "A T T T N T T",
       {0, 1, 2, 3, 0},
       false,
       false,
       0},
      {"Stop(true) at frame 0 of a cycle stops there",
       4,
       "A T T T T W T",
       {0, 1, 2, 3, 0},
       false,
       false,
       1},
      {"one picture stops at the next tick", 1, "A T W T T", {0, 0}, false, false, 0},
      {"no pictures never animate", 0, "A T", {}, false, false, 0},
      {"CurrFrame past the list is ignored", 5, "F5 F4 F-1", {4}, false, false, 4},
      {"an emptied list stops and can start again", 3, "A T L0 T L2 A T", {0, 0}, true, true, 1},
      {"a shortened list ends on frame 0", 5, "A T T T L2 T", {0, 1, 2, 0}, false, false, 0},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.name);
    FakeClock clock{FakeClock::Mode::Manual};
    // The animation takes ownership of the timer, so the test keeps this shared state to fire it
    // and to read what was asked of it.
    auto timer = std::make_shared<StepTimerState>();
    RecordingFrames frames;
    frames.count = s.frames;
    TFrameAnimation animation(frames, std::make_unique<HandFiredTimer>(timer));
    std::istringstream ops(s.script);
    for (std::string op; ops >> op;) {
      if (op == "A") animation.Animate();
      if (op == "W") animation.Stop(true);
      if (op == "N") animation.Stop(false);
      if (op[0] == 'F') animation.SetCurrFrame(std::stoi(op.substr(1)));
      if (op[0] == 'L') frames.count = std::stoi(op.substr(1));
      if (op == "T") {
        // The clock has not moved since the last step, so a draw here would add an extra index to
        // drawn and fail the comparison below.
        timer->Fire();  // not due yet: nothing happens
        clock.Advance(std::chrono::milliseconds(animation.Interval()));
        timer->Fire();
      }
    }
    EXPECT_EQ(frames.drawn, s.drawn);
    EXPECT_EQ(animation.Animated(), s.animated);
    EXPECT_EQ(animation.Ticking(), s.ticking);
    EXPECT_EQ(timer->running, s.ticking);
    EXPECT_EQ(animation.CurrFrame(), s.currFrame);
  }
}

TEST(FrameAnimationTest, AnEarlyTickWaitsForTheRestOfTheInterval) {
  FakeClock clock{FakeClock::Mode::Manual};
  auto timer = std::make_shared<StepTimerState>();
  RecordingFrames frames;
  frames.count = 3;
  TFrameAnimation animation(frames, std::make_unique<HandFiredTimer>(timer));
  EXPECT_EQ(animation.Interval(), 100u);
  EXPECT_FALSE(animation.Animated());
  animation.Animate(250);
  EXPECT_EQ(timer->interval, 250ms);
  clock.Advance(240ms);
  timer->Fire();
  EXPECT_TRUE(frames.drawn.empty());
  // 240 of the 250 ms have passed, so the early tick draws nothing and sets the timer to the 10 ms
  // left. The full interval returns after the draw.
  EXPECT_EQ(timer->interval, 10ms);
  clock.Advance(10ms);
  timer->Fire();
  EXPECT_EQ(frames.drawn, std::vector<int>{0});
  EXPECT_EQ(timer->interval, 250ms);
}

class AnimatedImageTest : public QtTest {
 protected:
  AnimatedImageTest() : list("Busy", TImageList::TKind::ikAlpha, QSize(16, 16)) {
    // The order gives the frame numbers used below: 0 is kUp, 1 is kHot, 2 is kDown.
    for (const QColor& colour : {kUp, kHot, kDown}) list.Add(Solid(colour, 16, 16));
    window.resize(60, 40);
    image = new TsAnimatedImage(&window, std::make_unique<HandFiredTimer>(timer));
    image->setGeometry(10, 10, 16, 16);
    window.show();
  }
  // Each picture is one solid colour, so a single pixel from the middle tells which frame was
  // drawn.
  QRgb Shown() const { return image->Picture().pixel(8, 8); }
  void Tick() {
    clock.Advance(std::chrono::milliseconds(image->Interval()));
    timer->Fire();
  }

  // The clock, timer state and list are declared before the window, so they are destroyed after it
  // and the image on it.
  FakeClock clock{FakeClock::Mode::Manual};
  std::shared_ptr<StepTimerState> timer = std::make_shared<StepTimerState>();
  TImageList list;
  QWidget window;
  TsAnimatedImage* image = nullptr;
};

TEST_F(AnimatedImageTest, ItDrawsTheListsFramesAndRepaintsOnAChangeOfTheList) {
  EXPECT_EQ(image->Interval(), 100u);
  EXPECT_FALSE(image->Animated());
  image->SetAnimated(true);
  EXPECT_FALSE(image->Animated()) << "no list yet";
  image->SetImages(&list);
  EXPECT_TRUE(Near(Shown(), kUp, 0)) << "the current frame is drawn with the list";
  image->SetCurrFrame(2);
  EXPECT_TRUE(Near(Shown(), kDown, 0));
  // No tick is fired between the Put and the check, so the list itself must have caused the
  // repaint.
  list.Put(2, Solid(kDisabled, 16, 16));
  EXPECT_TRUE(Near(Shown(), kDisabled, 0)) << "a change of the pictures repaints";
  EXPECT_TRUE(SaveScreen(window, "TsAnimatedImage", "frame")) << "the frame on its window";

  image->Animate();
  Tick();
  EXPECT_EQ(image->CurrFrame(), 0) << "frame 2 drawn, then wrapped";
  image->SetDrawAsBitmap(true);
  // The tick drew frame 2, which now holds kDisabled, and only moved the number on to 0. The
  // picture therefore stays kDisabled until the next tick draws frame 0.
  EXPECT_TRUE(Near(Shown(), kDisabled, 0)) << "DrawAsBitmap waits for the next frame";
  Tick();
  EXPECT_TRUE(Near(Shown(), kUp, 0));
  list.Clear();
  Tick();
  EXPECT_FALSE(image->Animated()) << "an emptied list ends the animation";
  EXPECT_FALSE(timer->running);
  {
    // This list dies at the end of the block while the image still uses it, which sets up the null
    // check after the block.
    TImageList gone("Gone", TImageList::TKind::ikAlpha, QSize(16, 16));
    gone.Add(Solid(kHot, 16, 16));
    image->SetImages(&gone);
    EXPECT_TRUE(Near(Shown(), kHot, 0));
  }
  EXPECT_EQ(image->Images(), nullptr) << "a destroyed list counts as none";
  image->Animate();
  EXPECT_FALSE(image->Animated());
}

}  // namespace
}  // namespace vexil::test
