// A new user's first start of the real program: without a saved sign-in
// the sign-in wizard shows; the person at the screen chooses to log in,
// types the account's login and password, takes the standard set-up, walks
// the introduction pages and finishes, and the account's files arrive in
// the new sync folder. The program runs on the toolkit's VNC screen; the
// test only looks at it, clicks and types.
#include <QImage>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"
#include "tests/support/Screens.h"
#include "tests/support/VncScreen.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// The wizard's size and, in its own coordinates, the places the person
// clicks: the first choice of the start page, the login and password
// fields, Next (and Finish in its place on the last page) and the
// open-folder option of the last page.
constexpr int kWizardWidth = 582;
constexpr int kWizardHeight = 462;
constexpr int kLogInChoiceX = 120, kLogInChoiceY = 157;
constexpr int kLoginFieldX = 300, kLoginFieldY = 117;
constexpr int kPasswordFieldX = 300, kPasswordFieldY = 151;
constexpr int kNextX = 365, kNextY = 427;
constexpr int kOpenFolderX = 83, kOpenFolderY = 312;

class ProgramWizardTest : public ProgramScenario {
 protected:
  // Starts alpha as a new user would, on a screen of its own.
  void StartOnScreen() {
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    alpha.SetEnvironment("QT_QPA_PLATFORM", "vnc:size=" + std::to_string(kScreenWidth) + "x" +
                                                std::to_string(kScreenHeight) +
                                                ":port=" + std::to_string(port));
    const fs::path suppressions = sandbox.WriteFile("vnc.supp", "leak:libqvnc.so\n");
    const char* options = std::getenv("LSAN_OPTIONS");
    alpha.SetEnvironment("LSAN_OPTIONS", (options != nullptr ? std::string(options) + ":" : "") +
                                             "suppressions=" + suppressions.string());
    alpha.SetSwitches({});
    alpha.Start();
    screen = std::make_unique<VncScreen>(port, 60s);
  }

  // Waits until the wizard has entered the page of that index.
  ::testing::AssertionResult OnPage(int page) {
    const std::string entered = "|||Page " + std::to_string(page) + "\n";
    std::size_t from = seen_;
    const bool found = Eventually(
        [&] {
          const std::size_t at = alpha.Log().find(entered, from);
          if (at == std::string::npos) return false;
          seen_ = at + entered.size();
          return true;
        },
        90s, 100ms);
    if (!found) return ::testing::AssertionFailure() << "page " << page << "\n" << alpha.LogTail();
    return ::testing::AssertionSuccess();
  }

  // The wizard's top left corner on the screen: it is centred.
  static int Left() { return (kScreenWidth - kWizardWidth) / 2; }
  static int Top() { return (kScreenHeight - kWizardHeight) / 2; }
  void Click(int x, int y) { screen->Click(Left() + x, Top() + y, std::chrono::milliseconds(100)); }

  // The wizard as the screen shows it, as screens/TfLogin-<state>.png.
  ::testing::AssertionResult SaveWizard(const std::string& state) {
    const VncScreen::TFrame frame = screen->Grab();
    QImage image(kWizardWidth, kWizardHeight, QImage::Format_RGB32);
    bool oneColour = true;
    for (int y = 0; y < kWizardHeight; ++y) {
      for (int x = 0; x < kWizardWidth; ++x) {
        const std::uint32_t pixel = frame.At(Left() + x, Top() + y);
        image.setPixel(x, y, 0xFF000000u | pixel);
        oneColour = oneColour && pixel == frame.At(Left(), Top());
      }
    }
    if (oneColour) return ::testing::AssertionFailure() << "the wizard's place is blank";
    if (!image.save(QString::fromStdString(ScreenFile("TfLogin", state).string()), "PNG")) {
      return ::testing::AssertionFailure() << "cannot write the grab";
    }
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<VncScreen> screen;

 private:
  std::size_t seen_ = 0;
};

TEST_F(ProgramWizardTest, ANewUserSignsInThroughTheWizardAndGetsTheAccountsFiles) {
  const std::int64_t folder = service.CreateFolder(login, rootId, "Photos");
  service.Admin("/admin/file", {{"login", login},
                                {"parent", std::to_string(folder)},
                                {"name", "beach.jpg"},
                                {"content", "a picture of the beach"}});
  service.Admin("/admin/file", {{"login", login},
                                {"parent", std::to_string(rootId)},
                                {"name", "notes.txt"},
                                {"content", "the account's notes"}});
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());

  ASSERT_TRUE(OnPage(0));
  EXPECT_TRUE(Eventually([&] { return SaveWizard("program-start"); }, 30s, 200ms));
  Click(kLogInChoiceX, kLogInChoiceY);
  Click(kNextX, kNextY);
  ASSERT_TRUE(OnPage(1));
  Click(kLoginFieldX, kLoginFieldY);
  screen->Type(login);
  Click(kPasswordFieldX, kPasswordFieldY);
  screen->Type(password);
  EXPECT_TRUE(SaveWizard("program-login"));
  Click(kNextX, kNextY);
  // Signed in: the account is new on this computer, the install type follows.
  ASSERT_TRUE(OnPage(5));
  Click(kNextX, kNextY);
  ASSERT_TRUE(OnPage(9)) << "the standard set-up made the folder";
  for (const int page : {10, 11, 12}) {
    Click(kNextX, kNextY);
    ASSERT_TRUE(OnPage(page));
  }
  EXPECT_TRUE(SaveWizard("program-finish"));
  Click(kOpenFolderX, kOpenFolderY);  // no file manager to open here
  Click(kNextX, kNextY);              // Finish stands where Next stood

  EXPECT_TRUE(Converged()) << alpha.LogTail();
  EXPECT_EQ(alpha.Root(), alpha.Home() / "Vexil");
  EXPECT_EQ(Sandbox::ReadFile(alpha.Root() / "Photos" / "beach.jpg"), "a picture of the beach");
  EXPECT_EQ(Sandbox::ReadFile(alpha.Root() / "notes.txt"), "the account's notes");
  EXPECT_EQ(alpha.Stop(), 0);
  // The next start signs in from what the wizard saved, without it.
  const std::size_t before = alpha.Log().size();
  alpha.SetSwitches({"-test"});
  ASSERT_TRUE(alpha.StartAndWaitForSync()) << alpha.LogTail();
  EXPECT_EQ(alpha.Log().find("|||Page ", before), std::string::npos) << "no wizard";
  EXPECT_EQ(alpha.Stop(), 0);
}

}  // namespace
}  // namespace vexil::test
