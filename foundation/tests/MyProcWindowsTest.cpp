/*
 * Checks window and control slides, window stacking, layout sums and caption cutting without a
 * real window. FakeForm, FakeControl and FakeWindow stand behind the interfaces and record what is
 * done to them, while FakeClock records the pauses, so a whole slide can be compared as a list of
 * places and waits. The slide tests rest on the step tables checked first: a slide passes the
 * table's places with a pause for each and then sets the exact end place.
 */
#include "foundation/MyProcWindows.h"

#include <gtest/gtest.h>

#include "tests/support/FakeClock.h"

namespace vexil {
namespace {
using std::chrono::milliseconds;
using Ints = std::vector<int>;

// A form that keeps every place it was put in.
class FakeForm : public ISlideForm {
 public:
  bool Visible() const override { return visible; }
  void Show() override {
    visible = true;
    events.push_back("show");
  }
  void BringToFront(bool focus) override { events.push_back(focus ? "front+focus" : "front"); }
  int Left() const override { return left; }
  int Top() const override { return top; }
  int Width() const override { return 200; }
  int Height() const override { return height; }
  // Records the place and also applies it, so that code reading Left() during or after a slide
  // sees the form where it was last put.
  void SetLeft(int v) override { lefts.push_back(left = v); }
  void SetTop(int v) override { tops.push_back(top = v); }
  void SetHeight(int v) override { heights.push_back(height = v); }
  void Repaint() override { ++repaints; }
  // Only noted: the forms in these tests live on the stack and are looked at after their release.
  void Release() override { events.push_back("release"); }

  bool visible = false;
  int left = 1000, top = 500, height = 100, repaints = 0;
  Ints lefts, tops, heights;
  std::vector<std::string> events;
};

// Turns the recorded sleeps into whole milliseconds so they can be compared with plain numbers.
Ints Pauses(const test::FakeClock& clock) {
  Ints ms;
  for (const auto d : clock.Sleeps()) {
    ms.push_back(static_cast<int>(std::chrono::duration_cast<milliseconds>(d).count()));
  }
  return ms;
}

// Form slides use six steps and control slides eight, as parts of the distance; halves round up.
// The pause is the duration divided by the number of steps, but at least 10 ms: 59 / 6 would be 9
// and becomes 10, while 600 / 6 is 100.
TEST(SlideSteps, TablesRoundToWholePixelsAndPausesFollowTheDuration) {
  EXPECT_EQ(TMyProc::SlideSteps(100), (Ints{44, 64, 82, 92, 97, 99}));
  EXPECT_EQ(TMyProc::SlideSteps(250), (Ints{110, 160, 205, 230, 243, 248}));  // 242.5, 247.5 up
  EXPECT_EQ(TMyProc::ControlSlideSteps(30), (Ints{3, 8, 11, 14, 16, 20, 23, 27}));
  EXPECT_EQ(TMyProc::SlidePause(30), 10);
  EXPECT_EQ(TMyProc::SlidePause(59), 10);
  EXPECT_EQ(TMyProc::SlidePause(60), 10);
  EXPECT_EQ(TMyProc::SlidePause(600), 100);
  EXPECT_EQ(TMyProc::ControlSlidePause(79), 10);
  EXPECT_EQ(TMyProc::ControlSlidePause(800), 100);
}

TEST(FormSlides, SecondVariantSlidesInAndOutAlsoWhenVisible) {
  test::FakeClock clock;
  FakeForm form;
  TMyProc::AnimateFormHSlide2(&form, 600, 100, false, true, true);
  EXPECT_EQ(form.events, (std::vector<std::string>{"show", "front+focus"}));
  // Starting at 1000, the steps for a distance of 100 are taken off in turn (1000 - 44 = 956),
  // then the end place 900 is set. That makes seven places and repaints but only six pauses.
  EXPECT_EQ(form.lefts, (Ints{956, 936, 918, 908, 903, 901, 900}));
  EXPECT_EQ(Pauses(clock), Ints(6, 100));
  EXPECT_EQ(form.repaints, 7);

  form.lefts.clear();
  clock.ClearSleeps();
  TMyProc::AnimateFormHSlide2(&form, 30, 100, false, true, false);  // visible: still moves
  EXPECT_EQ(form.lefts.back(), 800);
  // 30 / 6 would be 5 ms, so the minimum of 10 applies.
  EXPECT_EQ(Pauses(clock), Ints(6, 10));
  form.lefts.clear();
  TMyProc::AnimateFormHSlide2(&form, 30, 100, true, false, true);
  // Sliding out runs the other way from where the form now stands: 800 + 44 = 844 and on to 900.
  EXPECT_EQ(form.lefts, (Ints{844, 864, 882, 892, 897, 899, 900}));
  EXPECT_EQ(form.events.back(), "release");

  FakeForm down;
  TMyProc::AnimateFormVSlide2(&down, 60, 50, false, false, false);
  // 99 percent of 50 is 49.5 and rounds up to 50, so the last step already reaches 550 and the
  // final placement sets it again.
  EXPECT_EQ(down.tops, (Ints{522, 532, 541, 546, 549, 550, 550}));
  EXPECT_EQ(down.events, (std::vector<std::string>{"show"}));
  down.tops.clear();
  TMyProc::AnimateFormVSlide2(&down, 60, 50, true, false, false);
  EXPECT_EQ(down.tops, (Ints{528, 518, 509, 504, 501, 500, 500}));
  EXPECT_EQ(down.events.back(), "show");  // not released

  // A hidden form has nothing to slide out, and a null form is passed over without any effect.
  FakeForm hidden;
  TMyProc::AnimateFormHSlide2(&hidden, 60, 50, true, false, true);
  TMyProc::AnimateFormVSlide2(nullptr, 60, 50, false, false, false);
  EXPECT_TRUE(hidden.lefts.empty());
  EXPECT_TRUE(hidden.events.empty());
}

// The horizontal slide starts one form width to the right of the resting place, 1000 + 200 = 1200,
// and covers that width: 1200 - 88 = 1112. Showing a form that is already visible does nothing.
TEST(FormSlides, FirstVariantSlidesOnlyFromTheOtherState) {
  test::FakeClock clock;
  FakeForm form;
  TMyProc::AnimateFormHSlide(&form, 120, false);
  EXPECT_EQ(form.lefts, (Ints{1200, 1112, 1072, 1036, 1016, 1006, 1002, 1000}));
  EXPECT_EQ(form.events, (std::vector<std::string>{"show"}));
  form.lefts.clear();
  TMyProc::AnimateFormHSlide(&form, 120, false);  // visible already: nothing
  EXPECT_TRUE(form.lefts.empty());
  TMyProc::AnimateFormHSlide(&form, 120, true);
  // Hiding goes through the same places backwards and ends a full width away. The event count
  // below shows that this form is not released, unlike the one in the vertical slide.
  EXPECT_EQ(form.lefts, (Ints{1002, 1006, 1016, 1036, 1072, 1112, 1200}));
  EXPECT_EQ(form.events.size(), 1u);

  FakeForm grow;
  TMyProc::AnimateFormVSlide(&grow, 120, false);
  EXPECT_EQ(grow.heights, (Ints{0, 44, 64, 82, 92, 97, 99, 100}));
  // Height and top change together so that the bottom edge stays at 600: 44 goes with 556, 64 with
  // 536, and so on.
  EXPECT_EQ(grow.tops, (Ints{600, 556, 536, 518, 508, 503, 501, 500}));
  grow.heights.clear();
  grow.tops.clear();
  TMyProc::AnimateFormVSlide(&grow, 120, true);
  EXPECT_EQ(grow.heights, (Ints{99, 97, 92, 82, 64, 44, 0}));
  EXPECT_EQ(grow.tops, (Ints{501, 503, 508, 518, 536, 556, 600}));
  EXPECT_EQ(grow.events.back(), "release");
  // Four slides with six pauses each, at 120 / 6 = 20 ms; the call on the already visible form
  // adds none.
  EXPECT_EQ(Pauses(clock), Ints(24, 20));
}

class FakeControl : public ISlideControl {
 public:
  FakeControl(int l, int w) : left(l), width(w) {}
  int Left() const override { return left; }
  int Width() const override { return width; }
  void SetLeft(int v) override { lefts.push_back(left = v); }
  // The hook lets a test act in the middle of a slide, to look at flags, ask for a stop or let
  // time pass.
  void Repaint() override {
    if (onRepaint) onRepaint();
  }
  int left, width;
  Ints lefts;
  std::function<void()> onRepaint;
};

TEST(ControlSlide, PageSlidesOutAndTheNextFollowsAtOnePixel) {
  test::FakeClock clock;
  FakeControl page(10, 100), next(0, 100);
  // terminate starts out true and the slide still runs to its end, so an old stop request must be
  // cleared at the start. process is true only while the slide runs.
  std::atomic<bool> process{false}, terminate{true};
  bool processWhileRunning = false;
  page.onRepaint = [&] { processWhileRunning = process.load(); };
  TMyProc::AnimateConrolsHSlide(&page, &next, 160, false, &process, &terminate);
  EXPECT_EQ(page.lefts, (Ints{0, -15, -25, -37, -43, -55, -65, -80, -90}));
  // The next page starts one pixel beyond the right edge, 10 + 100 + 1 = 111, and keeps that gap:
  // with the page at -15 it stands at 86. At the end it takes the page's old place, 10.
  EXPECT_EQ(next.lefts, (Ints{111, 101, 86, 76, 64, 58, 46, 36, 21, 10}));
  EXPECT_TRUE(processWhileRunning);
  EXPECT_FALSE(process.load());
  EXPECT_EQ(Pauses(clock), Ints(8, 20));

  FakeControl right(10, 100), left(500, 50);
  int repaints = 0;
  right.onRepaint = [&] {
    if (++repaints == 2) terminate = true;  // a handler stops the slide
  };
  TMyProc::AnimateConrolsHSlide(&right, &left, 30, true, nullptr, &terminate);
  // The stop comes at the second step, 35, and the page then goes straight to its end place, 10 +
  // 100 = 110. The control coming in from the left starts at 10 - 50 - 1 = -41 and is likewise put
  // in its final place, so a stopped slide leaves nothing halfway.
  EXPECT_EQ(right.lefts, (Ints{20, 35, 110}));
  EXPECT_EQ(left.lefts, (Ints{-41, -31, -16, 10}));
  TMyProc::AnimateConrolsHSlide(&right, nullptr, 30, true, &process, nullptr);
  // With no next control the process flag must not be left set.
  EXPECT_FALSE(process.load());
}

TEST(ControlSlide, StopsWhenTheSlideOutlastsItsPauses) {
  test::FakeClock clock;
  FakeControl page(0, 100), next(0, 100);
  page.onRepaint = [&] { clock.Advance(milliseconds(50)); };  // a slow repaint
  TMyProc::AnimateConrolsHSlide(&page, &next, 160, false, nullptr, nullptr);
  // Each repaint costs 50 ms and each pause 20. After two steps and pauses 140 ms have gone, still
  // within 160, so a third step runs; its repaint brings the time to 190, and the slide jumps to
  // the end.
  EXPECT_EQ(page.lefts, (Ints{-10, -25, -35, -100}));  // 190 ms after three steps
  EXPECT_EQ(next.lefts.back(), 0);
}

class FakeWindow : public IZOrderWindow {
 public:
  FakeWindow(TKind k, std::string n, std::vector<std::string>& log, bool focusable = true)
      : kind(k), name(std::move(n)), log(log), focusable(focusable) {}
  TKind Kind() const override { return kind; }
  void Raise() override { log.push_back("raise " + name); }
  bool CanFocus() const override { return focusable; }
  void Focus() override { log.push_back("focus " + name); }
  TKind kind;
  std::string name;
  // Shared by the windows of a test, so the order of calls across them can be seen.
  std::vector<std::string>& log;
  bool focusable;
};

// Messages are raised before dialogs, so dialogs end on top, and the window raised last gets the
// focus if it can take it. The main window is raised only when it is alone in the list. In the
// third case prefs is left where it is because of the message; in the fourth, without one, it is
// raised before the dialog.
TEST(ZOrder, DialogsEndOnTopAndTheMainWindowStaysUnderneath) {
  using Log = std::vector<std::string>;
  Log log;
  FakeWindow main(IZOrderWindow::zkMain, "main", log),
      message(IZOrderWindow::zkMessage, "msg", log), dialog(IZOrderWindow::zkDialog, "dlg", log),
      other(IZOrderWindow::zkOther, "prefs", log),
      stuck(IZOrderWindow::zkDialog, "stuck", log, false);
  struct Case {
    std::vector<IZOrderWindow*> forms;
    Log expected;
  };
  const Case cases[] = {
      {{&main}, {"raise main"}},
      {{&main, &message}, {"raise msg", "focus msg"}},
      {{&other, &message, &main, &dialog}, {"raise msg", "raise dlg", "focus dlg"}},
      {{&main, &other, &dialog}, {"raise prefs", "raise dlg", "focus dlg"}},
      {{&other}, {"raise prefs", "focus prefs"}},
      {{&main, &stuck}, {"raise stuck"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    log.clear();
    TMyProc::RearrangeZOrder(c.forms);
    EXPECT_EQ(log, c.expected) << c.forms.size();
  }
  // Re-entry from a window handler while it runs is ignored.
  class Reentrant : public FakeWindow {
   public:
    using FakeWindow::FakeWindow;
    // The nested call names the same window, so if it were not ignored, Raise would call itself
    // without end.
    void Raise() override {
      FakeWindow::Raise();
      std::vector<IZOrderWindow*> again{this};
      TMyProc::RearrangeZOrder(again);
    }
  } reentrant(IZOrderWindow::zkMessage, "re", log);
  log.clear();
  TMyProc::RearrangeZOrder({&reentrant});
  EXPECT_EQ(log, (Log{"raise re", "focus re"}));
}

TEST(Layout, PositionsAndGuards) {
  const TBounds parent{0, 0, 301, 201}, control{5, 5, 100, 50};
  // Halves are cut: (301 - 100) / 2 gives 100 and (201 - 50) / 2 gives 75.
  EXPECT_EQ(TMyProc::CenterParent(control, parent), (TBounds{100, 75, 100, 50}));
  const TBounds other{10, 20, 41, 31};
  // Centred on the other control across its width: 10 + (41 - 20) / 2 = 20. The last flag centres
  // vertically too, 20 + (31 - 10) / 2 = 30; without it the top stays as it was.
  EXPECT_EQ(TMyProc::SetPositionCenter({0, 0, 20, 10}, other, true, false),
            (TBounds{20, 0, 20, 10}));
  EXPECT_EQ(TMyProc::SetPositionCenter({0, 0, 20, 10}, other, true, true),
            (TBounds{20, 30, 20, 10}));
  // A positive gap puts the control right of the other, 10 + 41 + 4.6 = 55.6, rounded to 56. A
  // negative one puts it on the left, 10 - 20 - 3 = -13.
  EXPECT_EQ(TMyProc::SetPositionX({0, 0, 20, 10}, other, 4.6f, false), (TBounds{56, 0, 20, 10}));
  EXPECT_EQ(TMyProc::SetPositionX({0, 0, 20, 10}, other, -3.0f, true), (TBounds{-13, 30, 20, 10}));
  EXPECT_EQ(TMyProc::SetPositionY({0, 0, 20, 10}, other, 2.0f, true), (TBounds{20, 53, 20, 10}));

  EXPECT_TRUE(TMyProc::CanResizeFormByListView({}, 0, 8, 40, 48, 40, 0));
  EXPECT_FALSE(TMyProc::CanResizeFormByListView({}, 0, 8, 40, 47, 40, 0));
  // The smallest width allowed fits the sum 120 + 80 + 60 + 8 + 40 = 308, in which the first
  // column's own 300 is left out; the smallest height is 100 + 40 = 140. Both limits are
  // inclusive, as the two failing calls, one pixel less each, show.
  EXPECT_TRUE(TMyProc::CanResizeFormByListView({300, 80, 60}, 120, 8, 40, 308, 140, 100));
  EXPECT_FALSE(TMyProc::CanResizeFormByListView({300, 80, 60}, 120, 8, 40, 307, 140, 100));
  EXPECT_FALSE(TMyProc::CanResizeFormByListView({300, 80, 60}, 120, 8, 40, 308, 139, 100));

  // Steps of 25 are followed by the target itself, even when the last step has hit it already, as
  // 100 twice in the next check shows. Equal heights give no steps.
  EXPECT_EQ(TMyProc::ChangeHeightSteps(100, 203), (Ints{125, 150, 175, 200, 203}));
  EXPECT_EQ(TMyProc::ChangeHeightSteps(200, 100), (Ints{175, 150, 125, 100, 100}));
  EXPECT_TRUE(TMyProc::ChangeHeightSteps(100, 100).empty());
}

// Ten pixels per character (code point).
int Measure(const std::string& text) {
  int n = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped, so a two-byte Cyrillic
  // letter counts once.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return 10 * n;
}

TEST(Captions, CutsCountCharactersAndFitTheWidth) {
  const std::string long200(200, 'a');
  EXPECT_EQ(TMyProc::CutLongText(long200, Measure, 5000, 150), std::string(150, 'a'));
  // Without a measure function only the limit on characters applies, and that cut adds no dots.
  EXPECT_EQ(TMyProc::CutLongText(long200, nullptr, 10, 150), std::string(150, 'a'));
  // The title measures 150 and comes back as nine characters, 90 wide. Cutting by bytes could
  // split a letter in two.
  EXPECT_EQ(TMyProc::CutLongText("Фотографии лета", Measure, 100, 150), "Фотогр...");
  EXPECT_EQ(TMyProc::CutLongText("abcdefghij", Measure, 1, 150), "a...");  // at least "QQ..."
  EXPECT_EQ(TMyProc::CutLongText("abcdefghij", Measure, 70, 150), "abcd...");
  EXPECT_EQ(TMyProc::CutLongText("", Measure, 100, 150), "");
  EXPECT_EQ(TMyProc::GetTextLength("abc", Measure), 30);
  EXPECT_EQ(TMyProc::GetTextLength("", Measure), 0);
  EXPECT_EQ(TMyProc::GetTextLength("abc", nullptr), 0);
  // A caption has to be narrower than the limit: ten characters measure exactly 100 and are cut,
  // while nine at 90 stay whole.
  EXPECT_EQ(TMyProc::SetLongMenuCaption("abcdefghij", 100, Measure), "abcd...");
  EXPECT_EQ(TMyProc::SetLongMenuCaption("abcdefghi", 100, Measure), "abcdefghi");

  // The hint goes with a cut caption, so the full text can still be read. In the last fitting
  // below, the old and the new caption are both 18 characters, 180 wide, so the fitting ends there
  // although 100 was given.
  const auto fitted = TMyProc::FitLabelCaption("", "Shared folders of Ann", 20, 150, Measure);
  EXPECT_EQ(fitted.caption, "Shared fo...");
  EXPECT_TRUE(fitted.showHint);
  const auto fits = TMyProc::FitLabelCaption("old", "Short", 20, 150, Measure);
  EXPECT_EQ(fits.caption, "Short");
  EXPECT_FALSE(fits.showHint);
  // A round that leaves the width as it was before ends the fitting.
  EXPECT_EQ(
      TMyProc::FitLabelCaption(std::string(18, 'x'), "Shared folders of Ann", 20, 100, Measure)
          .caption,
      "Shared folders ...");

  // The caption is centred while it fits between two margins: 100 - 2 * 20 leaves 60, so 60 still
  // fits, while 61 goes left-aligned with an indent of 20.
  EXPECT_EQ(TMyProc::ButtonCaptionLayout(61, 100, 20).indent, 20);
  EXPECT_TRUE(TMyProc::ButtonCaptionLayout(61, 100, 20).leftAligned);
  EXPECT_FALSE(TMyProc::ButtonCaptionLayout(60, 100, 20).leftAligned);
  EXPECT_EQ(TMyProc::ButtonCaptionLayout(60, 100, 20).indent, 0);
}

TEST(EditFields, PlaceholdersAndListText) {
  // The field's text is compared exactly, so the user's own "search" in lower case is not taken
  // for the placeholder "Search".
  EXPECT_TRUE(TMyProc::ShowsPlaceholder("Search", "Search"));
  EXPECT_FALSE(TMyProc::ShowsPlaceholder("search", "Search"));
  // Blanks alone count as an empty field.
  EXPECT_TRUE(TMyProc::NeedsPlaceholder("   "));
  EXPECT_TRUE(TMyProc::NeedsPlaceholder(""));
  EXPECT_FALSE(TMyProc::NeedsPlaceholder(" a "));
  // The last item ends with a line break too, so the text of an empty list is empty and not a lone
  // break.
  EXPECT_EQ(TMyProc::ListItemsText({"a.txt", "b"}), "a.txt\r\nb\r\n");
  EXPECT_EQ(TMyProc::ListItemsText({}), "");
}

}  // namespace
}  // namespace vexil
