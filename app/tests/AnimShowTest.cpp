// The animated show and hide of a window as its steps: where the window
// stands and which part of it shows, and the pauses on the program clock.
#include "app/notify/AnimShow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/FakeClock.h"

namespace vexil::test {
namespace {

const TBounds kPlace{900, 677, 380, 123};

TEST(AnimShowSteps, EachDirectionMovesByTheSizeDividedByTheStepCount) {
  struct TCase {
    const char* name;
    int duration;
    std::uint32_t flags;
    std::size_t steps;
    TAnimStep first, last;
  };
  const TCase cases[] = {
      // 400 ms on 123 px: 26 steps of 4 px, the part inside the place shows.
      {"rise (show, bottom to top)",
       400,
       0x60008,
       26,
       {{900, 677 + 123 - 4, 380, 123}, {0, 0, 380, 4}},
       {{900, 677 + 123 - 104, 380, 123}, {0, 0, 380, 104}}},
      // The hide starts at the place and the part still inside it shows.
      {"sink (hide, top to bottom)",
       400,
       0x50004,
       26,
       {{900, 677 + 4, 380, 123}, {0, 0, 380, 119}},
       {{900, 677 + 104, 380, 123}, {0, 0, 380, 19}}},
      {"slide in from the left",
       150,
       AW_HOR_POSITIVE,
       10,
       {{900 - 380 + 38, 677, 380, 123}, {380 - 38, 0, 38, 123}},
       {{900, 677, 380, 123}, {0, 0, 380, 123}}},
      {"below 15 ms one step",
       10,
       AW_VER_NEGATIVE,
       1,
       {{900, 677, 380, 123}, {0, 0, 380, 123}},
       {{900, 677, 380, 123}, {0, 0, 380, 123}}},
  };
  for (const TCase& c : cases) {
    const auto steps = AnimShowSteps(kPlace, c.duration, c.flags);
    ASSERT_EQ(steps.size(), c.steps) << c.name;
    EXPECT_EQ(steps.front(), c.first) << c.name;
    EXPECT_EQ(steps.back(), c.last) << c.name;
  }
}

// A window that writes what the animation asks of it.
class TRecordingAnimForm : public IAnimForm {
 public:
  TBounds Bounds() override { return place; }
  void Place(const TBounds& Value) override { place = Value; }
  void SetRegion(const std::optional<TBounds>& Visible) override {
    region = Visible;
    ++regions;
  }
  void SetShown(bool Value) override { calls.push_back(Value ? "shown" : "hidden"); }
  void Redraw() override { ++redraws; }
  void Activate() override { calls.push_back("activated"); }

  TBounds place = kPlace;
  std::optional<TBounds> region;
  int regions = 0, redraws = 0;
  std::vector<std::string> calls;
};

TEST(AnimShowForm, AShowEndsAtItsPlaceWhollyShownAndAHideEndsHiddenAtItsPlace) {
  FakeClock clock;
  TRecordingAnimForm form;
  AnimShowForm(&form, 400, 0x60008);
  EXPECT_EQ(form.place, kPlace);
  EXPECT_FALSE(form.region) << "the region goes at the end";
  EXPECT_EQ(form.calls, (std::vector<std::string>{"shown", "activated"}));
  EXPECT_EQ(form.redraws, 27);
  EXPECT_EQ(clock.Sleeps(), std::vector<IClock::Duration>(26, std::chrono::milliseconds(15)));

  clock.ClearSleeps();
  form.calls.clear();
  AnimShowForm(&form, 400, 0x50004);
  EXPECT_EQ(form.place, kPlace) << "back at its place, hidden";
  EXPECT_FALSE(form.region);
  EXPECT_EQ(form.calls, std::vector<std::string>{"hidden"});
  EXPECT_EQ(clock.Sleeps().size(), 26u);

  AnimShowForm(nullptr, 400, 0x60008);  // nothing for no window
}

}  // namespace
}  // namespace vexil::test
