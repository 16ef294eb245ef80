// The notification window's controller against a fake window on the fake
// clock, with the program's hint manager: the order the notices come in,
// the navigation, how long each stays, the slides, and what the frames
// offer, over a real sync.db for the synced files.
#include "app/notify/HintController.h"

#include <gmock/gmock.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/notify/HintManager.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/QuietSyncForm.h"
#include "foundation/MyProcClipboard.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "sync/tests/SyncedItemTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingOpener.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// A content frame as the controller moves it; its repaints during a slide
// run what the test wants to happen meanwhile.
class TFakeFrame : public IHintFrame, public ISlideControl {
 public:
  // The hook is held by reference, so a test can set or clear it after the frame was made.
  TFakeFrame(std::string name, THintFrameKind kind, std::function<void()>& duringSlide)
      : name_(std::move(name)), kind(kind), duringSlide_(duringSlide) {}
  std::string Name() override { return name_; }
  void SetHintInfo(const THintItemRef& HintInfo) override { item = HintInfo; }
  THintItemRef HintInfo() override { return item; }
  TBounds Bounds() override { return bounds; }
  void SetBounds(const TBounds& Value) override { bounds = Value; }
  void SetParent(IHintFrameParent* Parent) override { parent = Parent; }
  void SetVisible(bool Value) override { visible = Value; }
  bool Visible() override { return visible; }
  void BringToFront() override {}
  void SendToBack() override {}
  ISlideControl& Slide() override { return *this; }
  // Deletes nothing: the frame is marked and lets go of its notice, while the fixture's list keeps
  // the object. Tests can thus still ask a replaced frame whether it was freed.
  void Free() override {
    freed = true;
    item.reset();
  }
  int Left() const override { return bounds.Left; }
  int Width() const override { return bounds.Width; }
  // Steps of a slide are counted here and not in SetBounds, so a frame that was merely placed
  // keeps moves at 0.
  void SetLeft(int left) override {
    bounds.Left = left;
    ++moves;
  }
  // This is the point at which a test gets to act in the middle of a slide, while the controller's
  // own call is still running.
  void Repaint() override {
    if (duringSlide_) duringSlide_();
  }

  std::string name_;
  THintFrameKind kind;
  THintItemRef item;
  TBounds bounds;
  IHintFrameParent* parent = nullptr;
  bool visible = false;
  bool freed = false;
  int moves = 0;

 private:
  std::function<void()>& duringSlide_;
};

// The notification window: its buttons' states, its view timer on the fake
// clock and the frames it made.
class TFakeHintForm : public IHintForm,
                      public IHintFrameParent,
                      public IHintFrameOwner,
                      public TQuietSyncForm {
 public:
  // The clock, the frames and the closing time belong to the fixture and come in by reference, so
  // they can still be read after the window has closed.
  TFakeHintForm(THintController& owner, std::vector<std::unique_ptr<TFakeFrame>>& frames,
                std::function<void()>& duringSlide, const std::int64_t& nowMs,
                std::int64_t& closedAt)
      : owner_(owner),
        frames_(frames),
        duringSlide_(duringSlide),
        nowMs_(nowMs),
        closedAt_(closedAt) {
    // The window reports itself to the controller from its constructor, before the maker has
    // returned it.
    owner_.OnFormCreate(this);
  }
  void BringButtonsToFront() override {}
  void SetViewTimeoutEnabled(bool Value) override {
    // Enabling a timer that already runs does not restart it. Started at 0 with an interval of
    // 1000 it is due at 1000, and enabling it again at 400 leaves that as it is.
    if (Value && !timerOn) due = nowMs_ + interval;
    timerOn = Value;
  }
  void SetViewTimeoutInterval(std::uint32_t Value) override {
    // Setting the same interval again keeps the due time, while a different one starts the count
    // anew from now if the timer runs. A change from 1000 to 2400 at time 500 moves the due time
    // to 2900.
    if (Value == interval) return;
    interval = Value;
    if (timerOn) due = nowMs_ + interval;
  }
  void SetBtnNextEnabled(bool Value) override { nextEnabled = Value; }
  void SetBtnPrevEnabled(bool Value) override { prevEnabled = Value; }
  TBounds GetContentRect() override { return {40, 51, 340, 92}; }
  IHintFrameParent* GetParentControl() override { return this; }
  IHintFrameOwner* GetOwnerObject() override { return this; }
  IHintFrame* CreateFrame(THintFrameKind Kind, const std::string& Name) override {
    frames_.push_back(std::make_unique<TFakeFrame>(Name, Kind, duringSlide_));
    return frames_.back().get();
  }

  void SetVisible(bool Value) override {
    if (Value) {
      if (visible) {
        // Showing a window that is already visible just counts as bringing it to front, and
        // OnFormShow is not called a second time.
        ++broughtToFront;
        return;
      }
      visible = true;
      owner_.OnFormShow();
      return;
    }
    // Hiding is final for this window. The flag is set before the controller is called, so a
    // nested hide from one of those calls returns here and the closing calls run once.
    if (gone) return;
    gone = true;
    visible = false;
    // Noted before the controller hears of the closing, and kept in the fixture because Window()
    // no longer gives this window afterwards.
    closedAt_ = nowMs_;
    owner_.OnFormClose();
    owner_.OnFormDestroy();
    // Detaching comes last, after the close and destroy calls. The object itself lives on in the
    // fixture's list.
    owner_.DetachForm(this);
  }
  bool IsFormVisible() override { return visible; }

  bool visible = false, gone = false;
  bool nextEnabled = false, prevEnabled = false;
  bool timerOn = false;
  std::uint32_t interval = 1000;
  std::int64_t due = 0;
  int broughtToFront = 0;

 private:
  THintController& owner_;
  std::vector<std::unique_ptr<TFakeFrame>>& frames_;
  std::function<void()>& duringSlide_;
  const std::int64_t& nowMs_;
  std::int64_t& closedAt_;
};

// Keeps the copied text in memory, so the tests neither read nor change the real clipboard.
class TRecordingClipboard : public IClipboard {
 public:
  void SetText(const std::string& AText) override { text = AText; }
  std::string Text() override { return text; }
  std::string text;
};

class HintControllerTest : public SyncedItemTest {
 protected:
  HintControllerTest() {
    SetHintManager(manager);
    TSyncFormClasses::Register(kHintFormEx, [this](ISyncFormController* creator) {
      // The fixture's list owns the window and the controller gets a plain pointer. The cast
      // relies on this window kind being created by the hint controller itself.
      windows.push_back(std::make_unique<TFakeHintForm>(*static_cast<THintController*>(creator),
                                                        frames, duringSlide, nowMs, closedAt));
      return static_cast<ISyncForm*>(windows.back().get());
    });
    // Hands out the same clipboard object on each request, so a test can read from its own member
    // what the controller copied.
    InterfaceController()->Forms.Bind<IClipboard>(
        kClipboardForm, [this]() -> std::shared_ptr<IClipboard> { return clipboard; });
    auto account = std::make_unique<TAccount>();
    account->FLogin = "user@example.com";
    gAccount.Set(std::move(account));
  }
  ~HintControllerTest() override {
    // A hook may hold references to locals of a test that has ended, so it goes before anything
    // below can cause a repaint.
    duringSlide = nullptr;
    // The order matters from here on: pending notices are delivered while controller and window
    // still exist, the form is closed before the controller is freed, and the window objects go
    // after that.
    Delivered();
    HintController().CloseForm();
    FreeHintController();
    windows.clear();
    // The maker holds a pointer to this fixture and must not stay registered beyond it.
    TSyncFormClasses::Register(kHintFormEx, nullptr);
    SetHintManager(nullptr);
    manager->WaitForNotices();
    gAccount.Free();
  }

  // The window the controller shows, nil when none is open.
  TFakeHintForm* Window() {
    return dynamic_cast<TFakeHintForm*>(HintController().CurrentSyncForm());
  }
  // The frame on screen: the current notice's.
  TFakeFrame* Shown() {
    THintList* list = HintController().CurHintList();
    const THintItemRef current = list ? list->Current() : nullptr;
    return current ? static_cast<TFakeFrame*>(current->ViewControl.load()) : nullptr;
  }
  std::string ShownText() {
    // A freed frame has let go of its notice, so it gives an empty text here, as does having no
    // frame at all.
    TFakeFrame* frame = Shown();
    return frame && frame->item ? frame->item->Msg : "";
  }
  // Lets `ms` pass on the window's timer (the test's time), which ticks
  // the controller when due.
  void RunFor(std::chrono::milliseconds ms) {
    const std::int64_t end = nowMs + ms.count();
    for (;;) {
      // Asked anew in each round, because the tick before may have closed the window or opened
      // another.
      TFakeHintForm* window = Window();
      if (window && window->timerOn && window->due <= end) {
        // Time jumps straight to the due moment, so whatever the tick does sees the exact time. A
        // tick due exactly at the end still fires.
        nowMs = std::max(nowMs, window->due);
        // The timer gives one tick per start: it is off before OnTimer runs, and the controller
        // has to enable it again for another.
        window->timerOn = false;
        HintController().OnTimer();
        continue;
      }
      nowMs = end;
      return;
    }
  }
  // How long from now the window stays open (nullopt: still open after
  // `bound`).
  std::optional<std::chrono::milliseconds> ClosesAfter(std::chrono::milliseconds bound) {
    const std::int64_t start = nowMs;
    while (Window() != nullptr && nowMs - start < bound.count()) RunFor(100ms);
    if (Window() != nullptr) return std::nullopt;
    // Exact although time passes in steps of 100 ms, since the window notes the clock at the tick
    // that closes it. One closed by a tick due at 2450 gives 2450, not 2500.
    return std::chrono::milliseconds(closedAt - start);
  }
  // The queue's change notice reaches the window on the main thread.
  void Delivered() {
    EXPECT_TRUE(Eventually([&] {
      loop.Pump();
      return manager->NoticesOnTheirWay() == 0;
    }));
  }
  THintItemRef Add(const std::string& text, THintTypeEx kind) {
    return manager->AddHint(text, "", kind);
  }

  // Declared first among these members and so destroyed last.
  MainThreadLoop loop;
  std::shared_ptr<THintManager> manager = std::make_shared<THintManager>();
  // The windows hold references to the clock and to the closing time. The latter is -1 until a
  // window has closed.
  std::int64_t nowMs = 0;
  std::int64_t closedAt = -1;
  std::vector<std::unique_ptr<TFakeHintForm>> windows;
  std::vector<std::unique_ptr<TFakeFrame>> frames;
  std::function<void()> duringSlide;
  std::shared_ptr<TRecordingClipboard> clipboard = std::make_shared<TRecordingClipboard>();
};

// The errors are queued last but shown first, and both are taken into the window's list together.
// The warning and the update follow when Next runs past them.
TEST_F(HintControllerTest, KindsComeInQueueOrderAndNextAndPrevFollowTheWindowsList) {
  Add("update", htUpdate);
  Add("warning", htWarning);
  Add("error 1", htError);
  Add("error 2", htError);
  HintController().ShowForm();
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(ShownText(), "error 1");
  EXPECT_FALSE(Window()->prevEnabled);
  EXPECT_TRUE(Window()->nextEnabled) << "the second error waits in the window's list";

  const char* forward[] = {"error 2", "warning", "update"};
  for (const char* text : forward) {
    HintController().OnNext();
    EXPECT_EQ(ShownText(), text);
  }
  EXPECT_FALSE(Window()->nextEnabled);
  HintController().OnPrev();
  EXPECT_EQ(ShownText(), "warning");
  EXPECT_TRUE(Window()->prevEnabled);
  EXPECT_TRUE(Window()->nextEnabled);
  // Four notices were walked through and the warning was shown again by Prev. The update's frame
  // is therefore number 3 and the second one for the warning is number 4.
  ASSERT_EQ(frames.size(), 5u) << "a notice shown again gets a new frame";
  EXPECT_EQ(frames[0]->kind, THintFrameKind::hfkInfo);
  EXPECT_EQ(frames[3]->kind, THintFrameKind::hfkUpdate);
  // Stops before the last frame, which is still on screen and must not be freed yet.
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    EXPECT_TRUE(frames[i]->freed) << "a frame goes once its notice was replaced: " << i;
  }
  EXPECT_THAT(frames[0]->Name(), ::testing::MatchesRegex("TfrHintInfo_[0-9]+"));
  EXPECT_THAT(frames[3]->Name(), ::testing::MatchesRegex("TfrHintUpdate_[0-9]+"));

  HintController().CloseForm();

  // A change of the queue turns Next on for a kind still waiting, although
  // the window's own list has no next one; after the switch only the
  // window's own list counts.
  Add("alone", htError);
  HintController().ShowForm();
  EXPECT_FALSE(Window()->nextEnabled);
  Add("info", htInfo);
  Delivered();
  EXPECT_TRUE(Window()->nextEnabled);
  EXPECT_EQ(ShownText(), "alone") << "in its least time the shown notice stays";
  HintController().OnNext();
  EXPECT_EQ(ShownText(), "info");
  EXPECT_FALSE(Window()->nextEnabled);
}

// The times are measured from ShowForm. Where a case sets them itself, 1000 and 30000, the
// expected values are 1400 and 30400, so 400 ms come on top of either limit.
TEST_F(HintControllerTest, EachKindStaysItsLeastAndItsMostTime) {
  struct TCase {
    const char* name;
    std::function<THintItemRef()> add;
    std::chrono::milliseconds least;
    std::optional<std::chrono::milliseconds> most;
  };
  const TCase cases[] = {
      {"ordinary", [this] { return Add("plain", htInfo); }, 2400ms, 10400ms},
      {"screenshot",
       [this] {
         auto item = manager->AddScrInfoHint("Uploaded", "/tmp/shot.png", "");
         item->ViewMinTimeout = 1000;
         item->ViewMaxTimeout = 30000;
         return item;
       },
       1400ms, 30400ms},
      {"synced file",
       [this] {
         auto item = manager->AddFileInfoHint("Synced", "/tmp/a.txt");
         item->ViewMinTimeout = 1000;
         item->ViewMaxTimeout = 30000;
         return item;
       },
       1400ms, 30400ms},
      {"update", [this] { return manager->AddUpdateHint("New", "Version 2", ""); }, 30400ms,
       std::nullopt},
  };
  // Each case runs twice: first with a second notice waiting, which shows the least time, then
  // alone, which shows the most time.
  for (const TCase& c : cases) {
    c.add();
    HintController().ShowForm();
    ASSERT_NE(Window(), nullptr) << c.name;
    // A second notice is given way to no earlier than the least time.
    RunFor(c.least - 100ms);
    // Queued 100 ms before the least time is over. For the ordinary notice the checks then fall at
    // 2399 ms, where it must still be shown, and at 2400 ms, where it must have given way.
    Add("next", htSummaryInfo);
    RunFor(99ms);
    EXPECT_NE(ShownText(), "next") << c.name << ": before its least time";
    RunFor(1ms);
    EXPECT_EQ(ShownText(), "next") << c.name << ": at its least time";
    HintController().CloseForm();
    // Uses up the change notices of this pass, so that none of them reaches the window opened
    // next.
    Delivered();

    c.add();
    HintController().ShowForm();
    // The bound of 40 s lies beyond the longest expected time of 30.4 s, so a window still open
    // then is one that does not close by itself.
    const auto closed = ClosesAfter(40s);
    if (c.most) {
      ASSERT_TRUE(closed) << c.name;
      EXPECT_EQ(*closed, *c.most) << c.name;
    } else {
      EXPECT_FALSE(closed) << c.name << " stays until it is acted on";
      HintController().CloseForm();
    }
  }
}

TEST_F(HintControllerTest, ANoticeQueuedInTheMaximumPhaseReplacesTheShownOneAtOnce) {
  Add("first", htInfo);
  HintController().ShowForm();
  // 3000 ms is past the least time of 2400 ms and well before the most time of 10400 ms, so the
  // window is in its second phase.
  RunFor(3000ms);
  EXPECT_TRUE(HintController().WaitMaxTimeout());
  Add("second", htInfo);
  Delivered();
  EXPECT_EQ(ShownText(), "second") << "no wait for the tick";

  // In the minimum phase it waits for the tick.
  RunFor(1000ms);
  Add("third", htInfo);
  Delivered();
  EXPECT_EQ(ShownText(), "second");
  // Together with the 1000 ms above this makes 2400 ms since the second notice appeared, its least
  // time.
  RunFor(1400ms);
  EXPECT_EQ(ShownText(), "third");
}

TEST_F(HintControllerTest, AnErrorComesBeforeAWarningThatLeavesAfterItsMostTime) {
  Add("warning", htWarning);
  Add("error", htError);
  HintController().ShowForm();
  EXPECT_EQ(ShownText(), "error");
  RunFor(2399ms);
  EXPECT_EQ(ShownText(), "error");
  RunFor(1ms);
  EXPECT_EQ(ShownText(), "warning") << "slid in after 2.4 s";
  // The last frame made is the warning's, and its moves show that it was slid in and not just
  // placed.
  EXPECT_GT(frames.back()->moves, 0);
  const auto closed = ClosesAfter(20s);
  ASSERT_TRUE(closed);
  // Counted from the moment the warning appeared, not from the opening of the window, which was
  // 2400 ms earlier.
  EXPECT_EQ(*closed, 10400ms);
}

TEST_F(HintControllerTest, AfterNextOrPrevTheTimerWaitsForTheMouseToLeave) {
  Add("one", htInfo);
  Add("two", htInfo);
  Add("three", htInfo);
  HintController().ShowForm();
  HintController().OnNext();
  EXPECT_FALSE(Window()->timerOn);
  // With the timer off no tick comes, however much time passes.
  RunFor(60s);
  EXPECT_EQ(ShownText(), "two") << "nothing moves while the mouse is on the window";
  HintController().OnMouseLeave();
  EXPECT_TRUE(Window()->timerOn);
  // The least time starts over when the mouse leaves. The 60 s spent before do not count.
  RunFor(2400ms);
  EXPECT_EQ(ShownText(), "three") << "the next tick moves on";
  HintController().OnPrev();
  HintController().OnMouseLeave();
  RunFor(2400ms);
  EXPECT_EQ(ShownText(), "three") << "forward again from the window's list";
  HintController().OnNext();
  HintController().OnMouseLeave();
  const auto closed = ClosesAfter(5s);
  ASSERT_TRUE(closed) << "with nothing left the tick closes the window";
  // After a step by hand the window goes at the least time and does not wait for the 10400 ms that
  // a lone untouched notice gets.
  EXPECT_EQ(*closed, 2400ms);
}

TEST_F(HintControllerTest, SingleErrorsSwitchAtOnceErrorsSlideAndNavigationWaitsForTheSlide) {
  Add("single 1", htSingleError);
  HintController().ShowForm();
  manager->AddHint("single 2", "", htSingleError);
  Delivered();
  RunFor(2400ms);
  EXPECT_EQ(ShownText(), "single 2");
  EXPECT_EQ(frames.back()->moves, 0) << "no slide between two single errors";
  HintController().CloseForm();

  Add("error 1", htError);
  Add("error 2", htError);
  Add("error 3", htError);
  HintController().ShowForm();
  int ignored = 0;
  // Runs at each repaint of the slide and tries to navigate from inside it. Both calls must leave
  // the shown text as it was.
  duringSlide = [&] {
    EXPECT_TRUE(HintController().InAnimate());
    const std::string before = ShownText();
    HintController().OnNext();
    HintController().OnPrev();
    ignored += ShownText() == before;
  };
  HintController().OnNext();
  // Cleared at once, as the hook expects a running slide and refers to a local counter.
  duringSlide = nullptr;
  // One step from error 1, although Next was also called during the slide: those calls were
  // dropped and not saved up for later.
  EXPECT_EQ(ShownText(), "error 2");
  EXPECT_GT(frames.back()->moves, 0) << "errors slide";
  // Also proves that the hook ran at all, without which the checks inside it would have passed
  // unseen.
  EXPECT_GT(ignored, 0);
  EXPECT_FALSE(HintController().InAnimate());

  // Close during a slide stops it and closes the window after it.
  int steps = 0;
  duringSlide = [&] {
    // The close is asked for at the second repaint. The counter goes on, so it shows how many
    // repaints the slide still made.
    if (++steps == 2) HintController().OnClose();
  };
  HintController().OnNext();
  duringSlide = nullptr;
  EXPECT_LT(steps, 16) << "the slide ended early";
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(HintControllerTest, ClosingDeletesThePreviewsOfEveryScreenshotTheWindowTook) {
  const std::string first = sandbox.WriteFile("previews/1.png", "p").string();
  const std::string second = sandbox.WriteFile("previews/2.png", "p").string();
  const std::string kept = sandbox.WriteFile("previews/queued.png", "p").string();
  manager->AddScrInfoHint("Uploaded", "/shots/1.png", first);
  manager->AddScrInfoHint("Uploaded", "/shots/2.png", second);
  HintController().ShowForm();
  // Moves on to the second screenshot, so closing has to reach a notice that was passed as well as
  // the one on screen.
  HintController().OnNext();
  EXPECT_TRUE(fs::exists(first)) << "a passed notice keeps its preview while the window is open";
  // Queued after the window took the first two, so it stays with the manager when the window
  // closes and its preview file must survive.
  manager->AddScrInfoHint("Uploaded", "/shots/3.png", kept);
  HintController().CloseForm();
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::exists(kept)) << "a notice the window never took is not its own";
  for (const auto& frame : frames) EXPECT_TRUE(frame->freed);
}

TEST_F(HintControllerTest, TheUpdateNoticesButtonAndItsDontAskChoice) {
  int updates = 0;
  HintController().DoUpdate.Set([&] { ++updates; });
  std::vector<std::string> flagged;
  // Called by the manager when a notice is hidden, which is where the state of the tick box is
  // picked up.
  manager->SetOnNotifyHideItem([&](TBaseHintItem& item) {
    auto& update = static_cast<TUpdateHintItem&>(item);
    if (update.DontAskFlag) flagged.push_back(update.DontAskStr);
  });
  auto notice = manager->AddUpdateHint("Update", "Version 2 is out", "v2");
  Add("later", htInfo);
  HintController().ShowForm();
  EXPECT_EQ(ShownText(), "later") << "information comes before the update";
  HintController().OnNext();
  ASSERT_EQ(ShownText(), "Version 2 is out");
  // Ticking the box just marks the notice. The string v2 given to AddUpdateHint is reported later,
  // when the click hides it.
  HintController().SetDontAsk(*Shown()->item, true);
  HintController().OnUpdateClick(*Shown()->item);
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(Window(), nullptr) << "nothing else to show: the window closes";
  EXPECT_THAT(flagged, ElementsAre("v2")) << "the ticked box is kept when the notice is hidden";
  // The handler refers to the local counter and must not outlive the test.
  HintController().DoUpdate.Set(nullptr);
}

TEST_F(HintControllerTest, TheFramesOpenTheFolderCopyTheLinkAndShareASyncedFile) {
  RecordingOpener opener(sandbox);
  const std::string path = sandbox.WriteFile("Vexil/report.txt", "r").string();
  // The saved item carries the name of the file in the Vexil folder, which is how that path leads
  // to a link. The file in the other folder has no item.
  auto item = File(500, kRootId, "report.txt");
  item->downloadLink = "https://example.com/dl/500";
  ASSERT_TRUE(item->Save({}));
  const std::string stranger = sandbox.WriteFile("elsewhere/other.txt", "o").string();

  manager->AddFileInfoHint("Synced", path);
  HintController().ShowForm();
  HintController().ShowFileInFolder(*Shown()->item);
  EXPECT_EQ(Window(), nullptr);
  // The opening is waited for, since it need not have happened by the time ShowFileInFolder
  // returns.
  ASSERT_EQ(opener.WaitForCalls(1).size(), 1u);
  // The last argument is the folder that holds the file, not the file itself.
  EXPECT_EQ(opener.Calls()[0].back(), sandbox.Dir("Vexil").string());

  manager->AddFileInfoHint("Synced", stranger);
  HintController().ShowForm();
  HintController().CopyLinkToClipboard(*Shown()->item);
  EXPECT_NE(Window(), nullptr) << "an unknown file copies nothing and the window stays";
  EXPECT_EQ(clipboard->text, "");
  HintController().CloseForm();

  // Notices are off: the copy's confirmation still comes.
  auto options = std::make_unique<TUserOptions>();
  // Set after the earlier steps, so just the last copy runs with notices switched off.
  options->General.ShowBalloonHint = false;
  gUserOptions.Set(std::move(options));
  manager->AddFileInfoHint("Synced", path);
  HintController().ShowForm();
  HintController().CopyLinkToClipboard(*Shown()->item);
  EXPECT_EQ(clipboard->text, "https://example.com/dl/500");
  EXPECT_EQ(Window(), nullptr);
  TGroupListInfo counts{};
  // The window has already taken the file's notice from the queue, so the one left is the
  // confirmation, counted under htInfo.
  EXPECT_EQ(manager->GetHintsInfo(counts), 1);
  EXPECT_EQ(counts[htInfo], 1) << TranslatedText("PopupMenus", "copiedURLToClipboard");
  // The options are global and would otherwise stay in force for later tests.
  gUserOptions.Free();
}

TEST_F(HintControllerTest, AKindPastTheLastHasNoFrameAndAQueueChangeWithoutWindowIsLogged) {
  try {
    // One past htUpdate, the last kind, must throw. Reaching the next line means that a frame kind
    // was returned.
    FrameKindOf(static_cast<THintTypeEx>(htUpdate + 1));
    ADD_FAILURE() << "a kind past the last has a frame";
  } catch (const TMyException& e) {
    EXPECT_STREQ(e.what(), "Wrong hint type!");
  }
  // A synced file shares the screenshot's frame kind, and a summary shares that of plain
  // information.
  EXPECT_EQ(FrameKindOf(htFileInfo), THintFrameKind::hfkScrInfo);
  EXPECT_EQ(FrameKindOf(htSummaryInfo), THintFrameKind::hfkInfo);
  // Called directly with no window opened in this test. The controller must get by without a form
  // and leave a line in the log.
  HintController().OnNotifyUpdate(*manager);
  EXPECT_TRUE(Contains(LogUpToNow(), "HintForm = nil"));
}

}  // namespace
}  // namespace vexil::test
