// The reader of a running program's windows through the desktop's
// accessibility bus, against a small window of the same toolkit in a
// process of its own: what a screen reader reads of it, and a press.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/AccessibleTree.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateDbus.h"
#include "tests/support/Sandbox.h"
#include "tests/support/XDisplayScreen.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTitle = "Reader's window";

bool Listed(const std::vector<std::string>& titles, const std::string& title) {
  return std::find(titles.begin(), titles.end(), title) != titles.end();
}

// The window runs on an X display of its own, as the program tests run the
// program: the toolkit's offscreen platform publishes nothing on the
// accessibility bus.
class AccessibleTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.Address().empty());
    accessibility = std::make_unique<AccessibilityBus>(bus.Address());
    ASSERT_FALSE(accessibility->Address().empty()) << "the accessibility bus did not come up";
    std::vector<std::string> environment = AccessibilityBus::ProgramEnvironment();
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.Address());
    display = std::make_unique<XDisplayScreen>(sandbox.Dir("display"), 640, 480);
    ASSERT_TRUE(display->Ready()) << "Xvfb did not start";
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("DISPLAY=" + display->Display());
    window = std::make_unique<ChildProcess>(VEXIL_ACCESSIBLE_WINDOW,
                                            std::vector<std::string>{kTitle}, environment);
    tree = std::make_unique<AccessibleTree>(accessibility->Address());
    ASSERT_TRUE(tree->Connected());
    ASSERT_TRUE(Eventually([&] { return Listed(tree->Windows(), kTitle); }, 60s, 100ms))
        << "the window never appeared on the accessibility bus";
  }

  std::vector<AccessibleControl> Read() {
    std::optional<std::vector<AccessibleControl>> controls = tree->Controls(kTitle);
    return controls ? *controls : std::vector<AccessibleControl>{};
  }

  Sandbox sandbox;
  PrivateDbus bus;
  std::unique_ptr<AccessibilityBus> accessibility;
  std::unique_ptr<XDisplayScreen> display;
  std::unique_ptr<ChildProcess> window;
  std::unique_ptr<AccessibleTree> tree;
};

// The controls as a screen reader names them: a value after its caption,
// an edit's text, both cells of each row, and no hidden label among what
// is shown; a press on the button changes the value it shows.
TEST_F(AccessibleTreeTest, ReadsTheWindowsControlsAndPressesItsButton) {
  const std::vector<AccessibleControl> controls = Read();
  const std::string described = AccessibleTree::Describe(controls);
  EXPECT_EQ(AccessibleTree::ValueAfter(controls, "State:"), "Folder is synchronized") << described;
  const auto edit = AccessibleTree::Find(controls, "typed words");
  ASSERT_TRUE(edit) << described;
  EXPECT_EQ(edit->text, "typed words");
  for (const char* cell : {"notes.txt", "Unable to upload", "plan.txt", "Waiting"}) {
    EXPECT_TRUE(AccessibleTree::Find(controls, cell)) << cell << "\n" << described;
  }
  EXPECT_FALSE(AccessibleTree::Find(controls, "never shown")) << described;
  EXPECT_FALSE(AccessibleTree::ValueAfter(controls, "No such caption"));
  EXPECT_EQ(tree->Controls("No such window"), std::nullopt);

  const auto button = AccessibleTree::Find(controls, "Pause");
  ASSERT_TRUE(button) << described;
  EXPECT_EQ(button->role, "push button");
  EXPECT_GT(button->width, 0);
  EXPECT_GT(button->height, 0);
  ASSERT_TRUE(tree->Press(*button));
  EXPECT_TRUE(Eventually([&] { return AccessibleTree::ValueAfter(Read(), "State:") == "Paused"; },
                         30s, 100ms))
      << AccessibleTree::Describe(Read());
}

// A program that stops answering (here: stopped by a signal) leaves the
// reader's answers empty after their time-outs, and is read again once it
// goes on. The reading ends while the program is still stopped: a reader
// that waited for its answer would end only once it goes on.
TEST_F(AccessibleTreeTest, AProgramThatDoesNotAnswerHoldsTheReaderUpOnlyForItsTimeOut) {
  window->Signal(SIGSTOP);
  std::vector<std::string> titles;
  std::atomic<bool> read{false};
  std::thread reader([&] {
    titles = tree->Windows();
    read = true;
  });
  EXPECT_TRUE(Eventually([&] { return read.load(); }, 30s, 100ms));
  window->Signal(SIGCONT);
  reader.join();
  EXPECT_FALSE(Listed(titles, kTitle));
  EXPECT_TRUE(Eventually([&] { return Listed(tree->Windows(), kTitle); }, 60s, 100ms));
}

}  // namespace
}  // namespace vexil::test
