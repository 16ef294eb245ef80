// What the running program shows on its screen, seen and pressed as a person
// at it would: the program runs on the toolkit's VNC screen on a free
// loopback port (QT_QPA_PLATFORM=vnc:...), which the test reads and on which
// it presses the pointer.

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/program/ProgramScreen.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateDbus.h"
#include "tests/support/VncScreen.h"
#include "tests/support/XDisplayScreen.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using TBox = VncScreen::TBox;

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

bool Centred(const TBox& box) {
  return std::abs(box.left + box.width / 2 - kScreenWidth / 2) <= 1 &&
         std::abs(box.top + box.height / 2 - kScreenHeight / 2) <= 1;
}

class ProgramScreenTest : public ProgramScenario {
 protected:
  // Starts alpha on a screen of its own and waits for its first sync.
  void StartOnScreen() {
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    DrawOnVncScreen(alpha, sandbox, port, kScreenWidth, kScreenHeight);
    ASSERT_TRUE(alpha.StartAndWaitForSync());
    screen = std::make_unique<VncScreen>(port, 60s);
  }

  // Starts alpha on an X display of the test's own (no window manager),
  // seen and pressed through its VNC screen, with a session bus of the
  // test's own, and waits for its first sync.
  void StartOnXDisplay() {
    display = std::make_unique<XDisplayScreen>(sandbox.Dir("display"), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(display->Ready()) << "Xvfb or x11vnc did not start";
    session = std::make_unique<PrivateDbus>();
    ASSERT_FALSE(session->Address().empty());
    alpha.SetEnvironment("QT_QPA_PLATFORM", "xcb");
    alpha.SetEnvironment("DISPLAY", display->Display());
    alpha.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", session->Address());
    ASSERT_TRUE(alpha.StartAndWaitForSync());
    screen = std::make_unique<VncScreen>(display->Port(), 60s);
  }

  // Waits for the window at the screen's centre that `accepted` takes; the
  // screen then is in `frame`.
  std::optional<TBox> WindowAtCentre(const std::function<bool(const TBox&)>& accepted) {
    std::optional<TBox> window;
    const bool seen = Eventually(
        [&] {
          frame = screen->Grab();
          window = VncScreen::WindowAt(frame, kScreenWidth / 2, kScreenHeight / 2);
          return window && accepted(*window);
        },
        60s, 100ms);
    if (!seen) return std::nullopt;
    return window;
  }

  // Waits until the screen's centre shows the desktop again.
  ::testing::AssertionResult CentreEmptied() {
    return Eventually(
        [&] { return !VncScreen::WindowAt(screen->Grab(), kScreenWidth / 2, kScreenHeight / 2); },
        30s, 100ms);
  }

  void Click(const TBox& button) {
    screen->Click(button.left + button.width / 2, button.top + button.height / 2);
  }

  // The part of the last frame in `box` as screens/<window class>-<state>.png.
  ::testing::AssertionResult SaveScreenPart(const TBox& box, const std::string& windowClass,
                                            const std::string& state) const {
    return vexil::test::SaveScreenPart(frame, box, windowClass, state);
  }

  // The account's first screenshot shows its message at the screen's
  // centre, whose OK lets the save go on: the screenshot then lands in "My
  // Screenshots" as the picture of the whole screen, with its preview. Its
  // file.
  fs::path FirstScreenshotSaved(const std::string& state) {
    const fs::path shots = alpha.Root() / "My Screenshots";
    const auto message = WindowAtCentre(
        [](const TBox& window) { return window.width == 422 && window.height == 297; });
    if (!message) {
      ADD_FAILURE() << "no first-screenshot message\n" << alpha.LogTail();
      return {};
    }
    EXPECT_TRUE(Centred(*message));
    EXPECT_TRUE(SaveScreenPart(*message, "TfPNGMessage", state));
    EXPECT_FALSE(fs::exists(shots)) << "the save waits for the message";
    // OK alone, in the middle of the row that a box would push down: at
    // (172, 257), 77 x 25.
    Click({message->left + 172, message->top + 257, 77, 25});
    EXPECT_TRUE(CentreEmptied());

    fs::path saved;
    const bool written = Eventually(
        [&] {
          if (!fs::is_directory(shots)) return false;
          for (const auto& entry : fs::directory_iterator(shots)) {
            if (entry.is_regular_file() && entry.path().extension() == ".png" &&
                entry.path().filename().string().starts_with("Screenshot_")) {
              saved = entry.path();
            }
          }
          return !saved.empty();
        },
        30s, 100ms);
    if (!written) {
      ADD_FAILURE() << "no screenshot saved\n" << alpha.LogTail();
      return {};
    }
    EXPECT_TRUE(std::regex_match(saved.filename().string(),
                                 std::regex(R"(Screenshot_\d{4}_\d{2}_\d{2}_0001\.png)")))
        << saved;
    EXPECT_TRUE(Eventually(
        [&] {
          return QImage(QString::fromStdString(saved.string())).size() ==
                 QSize(kScreenWidth, kScreenHeight);
        },
        30s, 100ms));
    // 800 x 600 fits the preview's box of 64 x 50 as 64 x 48.
    EXPECT_TRUE(Eventually(
        [&] {
          if (!fs::is_directory(shots / ".crvx")) return false;
          for (const auto& entry : fs::directory_iterator(shots / ".crvx")) {
            if (QImage(QString::fromStdString(entry.path().string())).size() == QSize(64, 48)) {
              return true;
            }
          }
          return false;
        },
        30s, 100ms));
    return saved;
  }

  // The screenshot is on the service, and both trees agree.
  void ExpectUploaded(const fs::path& saved) {
    EXPECT_TRUE(Converged());
    EXPECT_TRUE(ServiceNow().contains("My Screenshots/" + saved.filename().string()));
  }

  std::unique_ptr<XDisplayScreen> display;
  std::unique_ptr<PrivateDbus> session;
  std::unique_ptr<VncScreen> screen;
  VncScreen::TFrame frame;
};

// The file manager's "copy into the sync folder" meets a file of that name:
// the copy thread asks whether to replace it, and waits; the user presses
// "Yes" (the first of Yes and No) and the copy replaces the file.
TEST_F(ProgramScreenTest, AQuestionOfTheRunningProgramIsAnsweredByClickingItsButton) {
  WriteFile(alpha.Root(), "report.txt", "the version in the sync folder");
  const fs::path outside = sandbox.Dir("outside");
  const std::string newer = "the newer version from elsewhere, copied in";
  WriteFile(outside, "report.txt", newer);
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_TRUE(Converged());

  ASSERT_TRUE(alpha.SendToMainWindow((outside / "report.txt").string() + "|0"));
  std::vector<TBox> buttons;
  const auto dialog = WindowAtCentre([&](const TBox& window) {
    buttons = VncScreen::ButtonRow(frame, window, 2);
    return !buttons.empty();
  });
  ASSERT_TRUE(dialog) << alpha.LogTail();
  EXPECT_TRUE(Centred(*dialog));
  EXPECT_EQ(Sandbox::ReadFile(alpha.Root() / "report.txt"), "the version in the sync folder")
      << "nothing is replaced before the answer";
  EXPECT_TRUE(SaveScreenPart(*dialog, "TFormMD", "program"));

  Click(buttons.front());
  EXPECT_TRUE(CentreEmptied()) << "the answered question leaves the screen";
  EXPECT_TRUE(Eventually([&] { return Sandbox::ReadFile(alpha.Root() / "report.txt") == newer; },
                         30s, 100ms));
  EXPECT_TRUE(Converged());
  EXPECT_EQ(alpha.Stop(), 0);
}

// An account whose e-mail address is not verified may not use the file
// manager's commands: the program shows the skinned verification box, whose
// "Resend" asks the service for the mail again and closes the box.
TEST_F(ProgramScreenTest, TheVerificationBoxShowsAndItsResendAsksTheService) {
  service.Admin("/admin/account/update", {{"login", login}, {"verified", "0"}});
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  service.Admin("/admin/requests/clear");

  ASSERT_TRUE(alpha.SendToMainWindow(alpha.Root().string() + "|0"));
  const auto box = WindowAtCentre(
      [](const TBox& window) { return window.width == 422 && window.height == 297; });
  ASSERT_TRUE(box) << alpha.LogTail();
  EXPECT_TRUE(Centred(*box));
  EXPECT_TRUE(SaveScreenPart(*box, "TfPNGMessage", "program"));

  // Resend and Cancel stand in one row, 15 px lower than with a box: Resend
  // at (129, 257), 77 x 25.
  Click({box->left + 129, box->top + 257, 77, 25});
  EXPECT_TRUE(CentreEmptied()) << "the box closes at once";
  EXPECT_TRUE(Eventually(
      [&] {
        for (const std::string& request : service.Requests()) {
          if (request.find("\tverifyEmail\t") != std::string::npos) return true;
        }
        return false;
      },
      30s, 100ms));
  EXPECT_EQ(alpha.Stop(), 0);
}

// The screenshot key pressed through the capture library's key folder, as a
// headless run presses it: the screenshot, after the first screenshot's
// message, lands in the sync folder and on the service.
TEST_F(ProgramScreenTest, AScreenshotLandsInTheSyncFolderAndOnTheService) {
  const fs::path keys = sandbox.Dir("screenshot-keys");
  alpha.SetEnvironment("FALDRON_TEST_KEYS", keys.string());
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());
  ASSERT_TRUE(Converged());

  WriteFile(keys, "Print", "");
  const fs::path saved = FirstScreenshotSaved("first-screenshot");
  ASSERT_FALSE(saved.empty());
  ExpectUploaded(saved);
  EXPECT_EQ(alpha.Stop(), 0);
}

// On an X display the user presses the Print key: the screenshot, after the
// first screenshot's message, lands in the sync folder and on the service,
// and the notice of its upload comes in the screen's bottom-right corner.
TEST_F(ProgramScreenTest, ThePrintKeyOnAnXDisplayTakesAScreenshotWithItsNotice) {
  ASSERT_NO_FATAL_FAILURE(StartOnXDisplay());
  ASSERT_TRUE(Converged());

  screen->Key(0xff61);  // Print
  const fs::path saved = FirstScreenshotSaved("first-screenshot-x11");
  ASSERT_FALSE(saved.empty());
  std::optional<TBox> notice;
  EXPECT_TRUE(Eventually(
      [&] {
        frame = screen->Grab();
        notice = VncScreen::Painted(frame);
        // In the corner once its nudge is over.
        return notice && notice->width == 420 && notice->height == 143 &&
               notice->left + notice->width == kScreenWidth &&
               notice->top + notice->height == kScreenHeight;
      },
      60s, 100ms))
      << (notice ? std::to_string(notice->left) + "," + std::to_string(notice->top) + " " +
                       std::to_string(notice->width) + "x" + std::to_string(notice->height)
                 : std::string("nothing painted"))
      << "\n"
      << alpha.LogTail();
  if (notice) {
    EXPECT_TRUE(SaveScreenPart(*notice, "TfrmHintFormEx", "screenshot-program"));
  }
  ExpectUploaded(saved);
  EXPECT_EQ(alpha.Stop(), 0);
}

}  // namespace
}  // namespace vexil::test
