/*
 * Drives the launcher-entry taskbar against a private session bus and compares the Update signals
 * collected by a listener with the calls made. One case takes a single taskbar through a chain of
 * progress, state and flash calls, so what each step expects depends on the steps before it.
 * Another makes calls that have no launcher counterpart and reads them back from the taskbar's
 * record. The last works without the fixture and edits the bus address in the process environment
 * itself.
 */
#include "platform/TaskbarList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/LauncherEntryListener.h"
#include "tests/support/PlatformLogCapture.h"
#include "tests/support/PrivateDbus.h"

namespace vexil {
namespace {

using test::Eventually;
using test::LauncherEntryListener;

constexpr WindowHandle kWindow = 7;

// The session bus of the test's own, with a listener on it.
class TaskbarListTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no case waits for signals on a
  // bus that did not come up.
  void SetUp() override { ASSERT_TRUE(session.Ready()); }
  // The Update signals that `step` sent (it must send `count`).
  std::vector<LauncherEntryListener::Update> Sent(const std::function<void()>& step,
                                                  std::size_t count = 1) {
    // Taken before the step, so older signals are left out: with 3 already received and a count of
    // 1, the wait ends at 4 and only the fourth is returned.
    const std::size_t before = listener.Updates().size();
    step();
    // This cannot be an ASSERT, which needs a void function. After a time-out the result may be
    // empty, so callers check its size before indexing.
    EXPECT_TRUE(Eventually([&] { return listener.Updates().size() >= before + count; }));
    // Bound once, so that both iterators below come from the same container.
    const auto& all = listener.Updates();
    return {all.begin() + static_cast<long>(before), all.end()};
  }

  test::LauncherEntrySession session;
  // Refers into `session`, which therefore has to be declared first.
  LauncherEntryListener& listener = session.listener;
};

TEST_F(TaskbarListTest, StatesAndValuesReachTheLauncherAsProgressVisibilityAndUrgency) {
  auto taskbar = LauncherEntryTaskbar::Create();
  ASSERT_TRUE(taskbar);
  EXPECT_EQ(taskbar->AppUri(), "application://vexil.desktop");
  // The expected values describe the whole entry, including what the call left alone: "paused"
  // still expects the 0.25 set one step earlier.
  struct Step {
    const char* what;
    std::function<void(ITaskbarList&)> call;
    double progress;
    bool visible, urgent;
  };
  // The order matters. 60 of 120 gives 0.5 even while indeterminate hides the bar, 300 of 100 is
  // held at 1.0 and -5 of 100 at 0.0, and a maximum of 0 gives 0.0 with no bar. An error raises
  // urgency just as a flash does.
  const std::vector<Step> steps = {
      {"normal state", [](ITaskbarList& t) { t.SetProgressState(kWindow, TBPF_NORMAL); }, 0.0,
       false, false},  // no maximum yet: no bar
      {"a quarter", [](ITaskbarList& t) { t.SetProgressValue(kWindow, 25, 100); }, 0.25, true,
       false},
      {"paused", [](ITaskbarList& t) { t.SetProgressState(kWindow, TBPF_PAUSED); }, 0.25, true,
       false},
      {"error", [](ITaskbarList& t) { t.SetProgressState(kWindow, TBPF_ERROR); }, 0.25, true, true},
      {"indeterminate", [](ITaskbarList& t) { t.SetProgressState(kWindow, TBPF_INDETERMINATE); },
       0.25, false, false},
      {"value while indeterminate", [](ITaskbarList& t) { t.SetProgressValue(kWindow, 60, 120); },
       0.5, false, false},
      {"normal again", [](ITaskbarList& t) { t.SetProgressState(kWindow, TBPF_NORMAL); }, 0.5, true,
       false},
      {"above the maximum", [](ITaskbarList& t) { t.SetProgressValue(kWindow, 300, 100); }, 1.0,
       true, false},
      {"negative", [](ITaskbarList& t) { t.SetProgressValue(kWindow, -5, 100); }, 0.0, true, false},
      {"maximum 0", [](ITaskbarList& t) { t.SetProgressValue(kWindow, 5, 0); }, 0.0, false, false},
      {"flash", [](ITaskbarList& t) { t.FlashWindow(kWindow, FLASHW_TRAY, 3, 0); }, 0.0, false,
       true},
      {"flash stopped", [](ITaskbarList& t) { t.FlashWindow(kWindow, FLASHW_STOP, 0, 0); }, 0.0,
       false, false},
      {"half", [](ITaskbarList& t) { t.SetProgressValue(kWindow, 1, 2); }, 0.5, true, false},
      {"button removed", [](ITaskbarList& t) { t.DeleteTab(kWindow); }, 0.5, false, false},
      {"no progress", [](ITaskbarList& t) { t.SetProgressState(kWindow, TBPF_NOPROGRESS); }, 0.5,
       false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const auto sent = Sent([&] { step.call(*taskbar); });
    // A step that repeats the previous values must still send: "no progress" expects the same
    // three as "button removed".
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].appUri, "application://vexil.desktop");
    EXPECT_DOUBLE_EQ(sent[0].Progress(), step.progress);
    EXPECT_EQ(sent[0].Visible(), step.visible);
    EXPECT_EQ(sent[0].Urgent(), step.urgent);
  }
}

TEST_F(TaskbarListTest, WhatTheLauncherCannotShowIsRecordedAndSendsNothing) {
  auto taskbar = LauncherEntryTaskbar::Create("other.desktop");
  ASSERT_TRUE(taskbar);
  const TaskbarBitmap icon{1, 1, {0xff00ff00u}};
  const TaskbarRect clip{0, 0, 511, 427};
  taskbar->SetOverlayIcon(kWindow, &icon, "Synced");
  taskbar->SetThumbnailTooltip(kWindow, "Vexil");
  taskbar->SetThumbnailClip(kWindow, &clip);
  taskbar->ThumbBarAddButtons(kWindow, {{13, 41, 0, "one", 0}, {13, 43, 2, "three", 1}});
  // The list holds only button 43, at index 0, yet buttons[1] changes below and the count stays 2:
  // buttons are matched by number, not by position.
  taskbar->ThumbBarUpdateButtons(kWindow, {{13, 43, 5, "drei", 4}});
  taskbar->SetWindowAttribute(kWindow, DWMWA_HAS_ICONIC_BITMAP, true);
  taskbar->SetIconicThumbnail(kWindow, icon, 0);
  taskbar->MarkFullscreenWindow(kWindow, true);
  taskbar->RegisterTab(9, kWindow);
  taskbar->SetAppUserModelID("Corvane.Vexil");
  const TaskbarRecord::Button& b = taskbar->Record().windows.at(kWindow);
  EXPECT_EQ(b.overlay, icon);
  EXPECT_EQ(b.overlayText, "Synced");
  EXPECT_EQ(b.tooltip, "Vexil");
  EXPECT_EQ(b.clip, clip);
  ASSERT_EQ(b.buttons.size(), 2u);
  EXPECT_EQ(b.buttons[1], (ThumbBarButton{13, 43, 5, "drei", 4}));
  EXPECT_TRUE(b.attributes.at(DWMWA_HAS_ICONIC_BITMAP));
  EXPECT_EQ(b.thumbnail, icon);
  EXPECT_TRUE(b.fullscreen);
  EXPECT_EQ(taskbar->Record().tabs.at(9).first, kWindow);
  EXPECT_EQ(taskbar->AppUserModelID(), "Corvane.Vexil");
  // Null takes the overlay and the clip back out of the record.
  taskbar->SetOverlayIcon(kWindow, nullptr, "");
  taskbar->SetThumbnailClip(kWindow, nullptr);
  EXPECT_FALSE(taskbar->Record().windows.at(kWindow).overlay);
  EXPECT_FALSE(taskbar->Record().windows.at(kWindow).clip);
  // Only progress reaches the bus: the first signal is the one sent now.
  const auto sent = Sent([&] { taskbar->SetProgressValue(kWindow, 1, 4); });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].appUri, "application://other.desktop");
}

TEST(TaskbarList, WithoutBusOrWithAnIdThatIsNoFileNameThereIsNone) {
  test::PlatformLogCapture log;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_FALSE(LauncherEntryTaskbar::Create());
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vexil-bus", 1);
  EXPECT_FALSE(LauncherEntryTaskbar::Create());
  test::PrivateDbus bus;
  // With a live bus, the two refusals that follow come down to the id.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
  EXPECT_FALSE(LauncherEntryTaskbar::Create("apps/vexil.desktop"));
  EXPECT_FALSE(LauncherEntryTaskbar::Create(""));
  // One line for each of the four refusals; index 2 is the id with the slash.
  EXPECT_EQ(log.Lines().size(), 4u);
  EXPECT_NE(log.Lines()[2].find("apps/vexil.desktop"), std::string::npos);
  // The environment belongs to the whole process, so this address must not stay behind for later
  // tests.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace vexil
