// A new user's first start of the real program: without a saved sign-in
// the sign-in wizard shows; the person at the screen chooses to log in,
// types the account's login and password, takes the standard set-up, walks
// the introduction pages and finishes, and the account's files arrive in
// the new sync folder. The program runs on the toolkit's VNC screen; the
// test only looks at it, clicks and types.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/program/ProgramScreen.h"
#include "tests/program/WizardPages.h"
#include "tests/support/Eventually.h"
#include "tests/support/SmallDisk.h"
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
// The second choice of the install-type and folder-selection pages, and the
// selection page's Select... button.
constexpr int kSecondChoiceX = 125, kSecondChoiceY = 178;
constexpr int kSelectX = 498, kSelectY = 178;
// The folder choice window's height (its width follows its texts in the
// program's fonts) and, in its coordinates, the box of its tree's second row
// (the first folder below the root) and OK, 153 px left of its right edge.
constexpr int kChoiceHeight = 430;
constexpr int kFirstFolderBoxX = 60, kFirstFolderBoxY = 105;
constexpr int kOkFromRight = 153, kOkY = 406;

class ProgramWizardTest : public ProgramScenario {
 protected:
  // Where a question of the wizard opens: the screen's middle.
  static constexpr VncScreen::TBox kMiddle{kScreenWidth / 2 - 250, kScreenHeight / 2 - 125, 500,
                                           250};

  // Starts alpha on a screen of its own: as a new user would, or signed in
  // by the test run's switches.
  void StartOnScreen(bool signedIn = false) {
    const int port = FreeLoopbackPort();
    ASSERT_NE(port, 0);
    DrawOnVncScreen(alpha, sandbox, port, kScreenWidth, kScreenHeight);
    if (!signedIn) alpha.SetSwitches({});
    alpha.Tester().ClearEvents();
    alpha.Start();
    screen = std::make_unique<VncScreen>(port, 60s);
  }

  // A file with `content` in the account's folder `parent`.
  void AddFile(std::int64_t parent, const std::string& name, const std::string& content) {
    service.Admin("/admin/file", {{"login", login},
                                  {"parent", std::to_string(parent)},
                                  {"name", name},
                                  {"content", content}});
  }

  // Logs in with the account's login and password from the start page, up
  // to the install-type page; with `grabbed`, the start page and the filled
  // login page are grabbed as screens/TfLogin-program-start.png and
  // TfLogin-program-login.png on the way.
  void SignIn(bool grabbed = false) {
    ASSERT_TRUE(pages.OnPage(0));
    if (grabbed) {
      EXPECT_TRUE(Eventually([&] { return SaveWizard("program-start"); }, 30s, 200ms));
    }
    Click(kLogInChoiceX, kLogInChoiceY);
    Click(kNextX, kNextY);
    ASSERT_TRUE(pages.OnPage(1));
    Click(kLoginFieldX, kLoginFieldY);
    screen->Type(login);
    Click(kPasswordFieldX, kPasswordFieldY);
    screen->Type(password);
    if (grabbed) {
      EXPECT_TRUE(SaveWizard("program-login"));
    }
    Click(kNextX, kNextY);
    // Signed in: the account is new on this computer, the install type follows.
    ASSERT_TRUE(pages.OnPage(5));
  }

  // The wizard's top left corner on the screen: it is centred.
  static int Left() { return (kScreenWidth - kWizardWidth) / 2; }
  static int Top() { return (kScreenHeight - kWizardHeight) / 2; }
  void Click(int x, int y) { screen->Click(Left() + x, Top() + y, std::chrono::milliseconds(100)); }

  // The wizard as the screen shows it, as screens/TfLogin-<state>.png.
  ::testing::AssertionResult SaveWizard(const std::string& state) {
    frame = screen->Grab();
    return SaveScreenPart({Left(), Top(), kWizardWidth, kWizardHeight}, "TfLogin", state);
  }

  // The part of the last frame in `box` as screens/<window class>-<state>.png.
  ::testing::AssertionResult SaveScreenPart(const VncScreen::TBox& box,
                                            const std::string& windowClass,
                                            const std::string& state) const {
    return vexil::test::SaveScreenPart(frame, box, windowClass, state);
  }

  // Waits until the screen shows a new window over what `before` showed
  // (in `part` of the screen when given) that `fits`, at most `bound`; its
  // box.
  std::optional<VncScreen::TBox> NewWindow(const VncScreen::TFrame& before,
                                           const std::function<bool(const VncScreen::TBox&)>& fits,
                                           std::optional<VncScreen::TBox> part = std::nullopt,
                                           std::chrono::milliseconds bound = 60s) {
    std::optional<VncScreen::TBox> box;
    Eventually(
        [&] {
          frame = screen->Grab();
          box = VncScreen::Changed(before, frame, part);
          return box && fits(*box);
        },
        bound, 200ms);
    if (box && !fits(*box)) box.reset();
    return box;
  }

  // Waits until a dialog with a row of two buttons opens over `before` in
  // `part` of the screen (its middle unless given): its box, its buttons in
  // `buttons`. The window behind greys while it waits for the answer, which
  // changes the screen too; only a row of buttons of one width is taken
  // for the dialog's.
  std::optional<VncScreen::TBox> TwoButtonDialog(const VncScreen::TFrame& before,
                                                 std::vector<VncScreen::TBox>& buttons,
                                                 std::optional<VncScreen::TBox> part = std::nullopt,
                                                 std::chrono::milliseconds bound = 60s) {
    const auto found = NewWindow(
        before,
        [&](const VncScreen::TBox& box) {
          buttons = VncScreen::ButtonRow(frame, box, 2);
          return !buttons.empty();
        },
        part.value_or(kMiddle), bound);
    if (!found) return found;
    return DialogAround(buttons);
  }

  // Clicks Next until the page's question, a dialog with two buttons, opens
  // over `before` (see TwoButtonDialog). A click that comes while the page
  // is still being shown does nothing, as for a person, who clicks again;
  // one that comes while the question is on its way finds Next disabled.
  // A program started with "-test" presses an enabled Next itself at its
  // wizard timer's next tick, which on a slow build may come before the
  // test has looked at the page: the question already in `before` is taken.
  std::optional<VncScreen::TBox> NextToQuestion(const VncScreen::TFrame& before,
                                                std::vector<VncScreen::TBox>& buttons) {
    buttons = VncScreen::ButtonRow(before, kMiddle, 2);
    if (!buttons.empty()) {
      frame = before;
      return DialogAround(buttons);
    }
    for (int click = 0; click < 6; ++click) {
      Click(kNextX, kNextY);
      if (const auto question = TwoButtonDialog(before, buttons, std::nullopt, 10s))
        return question;
    }
    return std::nullopt;
  }

  // The dialog's box in `frame`: its plain face around its buttons, along
  // their row to both sides and up and down its left edge (a dialog with
  // long lines is wider than the part it was looked for in).
  VncScreen::TBox DialogAround(const std::vector<VncScreen::TBox>& buttons) const {
    const int row = buttons.front().top;
    const std::uint32_t face = frame.At(buttons.front().left - 1, row);
    const auto isFace = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < frame.width && y < frame.height && frame.At(x, y) == face;
    };
    int left = buttons.front().left - 1;
    while (isFace(left - 1, row)) --left;
    int right = buttons.back().left + buttons.back().width;
    while (isFace(right + 1, row)) ++right;
    int top = row, bottom = row;
    while (isFace(left, top - 1)) --top;
    while (isFace(left, bottom + 1)) ++bottom;
    return {left, top, right - left + 1, bottom - top + 1};
  }

  // Presses `button` of the dialog in `dialog` as a person does: once the
  // dialog's picture has settled (two looks agree), and again while the
  // dialog stays on the screen, at most three times. Each press goes where
  // the dialog's row of buttons is then: a dialog still being placed when
  // it was found moves, and a press where it was meets the window behind.
  ::testing::AssertionResult PressDialogButton(const VncScreen::TBox& dialog,
                                               const std::vector<VncScreen::TBox>& buttons,
                                               const VncScreen::TBox& button) {
    VncScreen::TFrame shown = frame;
    Eventually(
        [&] {
          const VncScreen::TFrame now = screen->Grab();
          const bool settled = !VncScreen::Changed(shown, now, dialog);
          shown = now;
          return settled;
        },
        10s, 200ms);
    const auto index = static_cast<std::size_t>(
        std::find_if(buttons.begin(), buttons.end(),
                     [&](const VncScreen::TBox& b) { return b.left == button.left; }) -
        buttons.begin());
    // Every dialog of these pages is looked for in the middle of the screen:
    // it has gone once no row of its buttons is there (the pointer lighting
    // a button or the focus frame moving leaves the row).
    const auto row = [&] { return VncScreen::ButtonRow(screen->Grab(), kMiddle, buttons.size()); };
    VncScreen::TBox target = button;
    for (int press = 0; press < 3; ++press) {
      if (const auto now = row(); now.size() == buttons.size() && index < now.size()) {
        target = now[index];
      }
      screen->Click(target.left + target.width / 2, target.top - 3, 100ms);
      if (Eventually([&] { return row().empty(); }, 15s, 200ms)) {
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure() << "the dialog stays after three presses\n"
                                         << alpha.LogTail();
  }

  // A new user signs in and takes the standard set-up; the warning that
  // comes is grabbed as screens/TFormMD-<state>.png and cancelled, and so is
  // the folder picker that opens then (its box in `picker`, the screen with
  // it in `frame`): the wizard is on the folder page.
  void CancelTheStandardSetUpsWarning(const std::string& state, VncScreen::TBox& picker) {
    ASSERT_NO_FATAL_FAILURE(StartOnScreen());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    const VncScreen::TFrame installType = screen->Grab();
    std::vector<VncScreen::TBox> buttons;
    const auto warning = NextToQuestion(installType, buttons);  // standard
    ASSERT_TRUE(warning) << alpha.LogTail();
    EXPECT_TRUE(SaveScreenPart(*warning, "TFormMD", state));
    const VncScreen::TFrame warned = frame;
    ASSERT_TRUE(PressDialogButton(*warning, buttons, buttons.back()));
    const auto opened = NewWindow(
        warned, [](const VncScreen::TBox& box) { return box.width >= 330 && box.height >= 362; });
    ASSERT_TRUE(opened) << alpha.LogTail();
    picker = *opened;
    const VncScreen::TFrame withPicker = frame;
    screen->Key(0xFF1B);  // Escape
    ASSERT_TRUE(pages.OnPage(6)) << "the folder page";
    frame = withPicker;
  }

  // See its tests below.
  void WarnsOfTheSmallDisk(double accountToFree, const std::string& state);

  std::unique_ptr<VncScreen> screen;
  VncScreen::TFrame frame;
  TWizardPages pages{alpha, [this] { Click(kNextX, kNextY); }};
};

TEST_F(ProgramWizardTest, ANewUserSignsInThroughTheWizardAndGetsTheAccountsFiles) {
  const std::int64_t folder = service.CreateFolder(login, rootId, "Photos");
  AddFile(folder, "beach.jpg", "a picture of the beach");
  AddFile(rootId, "notes.txt", "the account's notes");
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());

  ASSERT_NO_FATAL_FAILURE(SignIn(true));
  Click(kNextX, kNextY);
  ASSERT_TRUE(pages.OnPage(9)) << "the standard set-up made the folder";
  for (const int page : {10, 11, 12}) ASSERT_TRUE(pages.NextTo(page));
  EXPECT_TRUE(SaveWizard("program-finish"));
  Click(kOpenFolderX, kOpenFolderY);  // no file manager to open here
  Click(kNextX, kNextY);              // Finish stands where Next stood

  EXPECT_TRUE(Converged()) << alpha.LogTail();
  EXPECT_EQ(alpha.Root(), alpha.Home() / "Vexil");
  EXPECT_EQ(Sandbox::ReadFile(alpha.Root() / "Photos" / "beach.jpg"), "a picture of the beach");
  EXPECT_EQ(Sandbox::ReadFile(alpha.Root() / "notes.txt"), "the account's notes");
  EXPECT_EQ(alpha.Stop(), 0) << alpha.LogTail();
  // The next start signs in from what the wizard saved, without it.
  const std::size_t before = alpha.Log().size();
  alpha.SetSwitches({"-test"});
  ASSERT_TRUE(alpha.StartAndWaitForSync()) << alpha.LogTail();
  EXPECT_EQ(alpha.Log().find("|||Page ", before), std::string::npos) << "no wizard";
  EXPECT_EQ(alpha.Stop(), 0);
}

// The custom set-up: the new user keeps the default place, chooses
// selected folders, unticks one in the folder choice window and confirms;
// only the other folders' files arrive, the unticked one stays online.
TEST_F(ProgramWizardTest, ACustomSetUpLeavesOutTheFolderTheUserUnticked) {
  const std::int64_t music = service.CreateFolder(login, rootId, "Music");
  AddFile(music, "song.mp3", "a song");
  const std::int64_t photos = service.CreateFolder(login, rootId, "Photos");
  AddFile(photos, "beach.jpg", "a picture of the beach");
  ASSERT_NO_FATAL_FAILURE(StartOnScreen());

  ASSERT_NO_FATAL_FAILURE(SignIn());
  Click(kSecondChoiceX, kSecondChoiceY);  // custom
  Click(kNextX, kNextY);
  ASSERT_TRUE(pages.OnPage(6));
  Click(kNextX, kNextY);  // the default place
  ASSERT_TRUE(pages.OnPage(7)) << "the account has folders to choose from";
  Click(kSecondChoiceX, kSecondChoiceY);  // selected folders
  const VncScreen::TFrame wizard = screen->Grab();
  Click(kSelectX, kSelectY);

  const auto window = NewWindow(wizard, [](const VncScreen::TBox& box) {
    return box.height == kChoiceHeight && box.width > kChoiceHeight;
  });
  ASSERT_TRUE(window) << alpha.LogTail();
  // The tree fills from the service: "Music" comes first below the root,
  // on the row where the busy tree showed nothing.
  EXPECT_TRUE(Eventually(
      [&] {
        frame = screen->Grab();
        const int row = window->top + kFirstFolderBoxY;
        return !VncScreen::RunsOnRow(frame, row, window->left + 16, window->left + 250, 1).empty();
      },
      30s, 200ms))
      << alpha.LogTail();
  screen->Click(window->left + kFirstFolderBoxX, window->top + kFirstFolderBoxY, 100ms);
  const VncScreen::TFrame unticked = screen->Grab();
  screen->Click(window->left + window->width - kOkFromRight, window->top + kOkY, 100ms);

  std::vector<VncScreen::TBox> buttons;
  // The question opens in the screen's middle, over the tree and the note.
  const auto question = TwoButtonDialog(
      unticked, buttons, VncScreen::TBox{kScreenWidth / 2 - 150, window->top + 150, 300, 150});
  ASSERT_TRUE(question) << alpha.LogTail();
  ASSERT_TRUE(PressDialogButton(*question, buttons, buttons.front()));
  // The choice is written and the window closes by itself: the wizard
  // takes the click on Next again.
  ASSERT_TRUE(pages.NextTo(9)) << "the folder synchronizes";
  for (const int page : {10, 11, 12}) ASSERT_TRUE(pages.NextTo(page));
  Click(kOpenFolderX, kOpenFolderY);
  Click(kNextX, kNextY);

  EXPECT_TRUE(Eventually(
      [&] {
        return Sandbox::ReadFile(alpha.Root() / "Photos" / "beach.jpg") == "a picture of the beach";
      },
      120s, 200ms))
      << alpha.LogTail();
  EXPECT_EQ(alpha.Stop(), 0);
  // A whole synchronization later the unticked folder is still not here,
  // and still in the account.
  alpha.SetSwitches({"-test"});
  ASSERT_TRUE(alpha.StartAndWaitForSync()) << alpha.LogTail();
  EXPECT_FALSE(fs::exists(alpha.Root() / "Music")) << "the unticked folder stays online only";
  EXPECT_EQ(Sandbox::ReadFile(alpha.Root() / "Photos" / "beach.jpg"), "a picture of the beach");
  EXPECT_TRUE(ServiceNow().contains("Music/song.mp3"));
  EXPECT_EQ(alpha.Stop(), 0);
}

// The sync folder deleted with its content while the program runs: the
// wizard shows the missing folder's page with its place, the person takes
// that place and confirms the question, and the folder is made there again
// and filled from the service as it was.
TEST_F(ProgramWizardTest, ADeletedSyncFolderIsMadeAgainWhereItWasAndItsFilesComeBack) {
  const std::int64_t photos = service.CreateFolder(login, rootId, "Photos");
  for (int i = 0; i < 5; ++i) {
    AddFile(photos, "picture " + std::to_string(i) + ".jpg",
            ContentOf("picture " + std::to_string(i), 100 + i));
  }
  AddFile(rootId, "notes.txt", "the account's notes");
  service.CreateFolder(login, rootId, "Empty");
  ASSERT_NO_FATAL_FAILURE(StartOnScreen(true));
  ASSERT_TRUE(alpha.Tester().WaitForEvent("STATUS_SYNC_FINISH", 90s)) << alpha.LogTail();
  ASSERT_TRUE(Converged());
  const Tree online = ServiceNow();

  fs::remove_all(alpha.Root());
  ASSERT_TRUE(pages.OnPage(8)) << "the missing folder's page";
  EXPECT_TRUE(Eventually([&] { return SaveWizard("program-missing"); }, 30s, 200ms));
  const VncScreen::TFrame page = screen->Grab();
  std::vector<VncScreen::TBox> buttons;
  const auto question = NextToQuestion(page, buttons);
  ASSERT_TRUE(question) << alpha.LogTail();
  EXPECT_TRUE(SaveScreenPart(*question, "TFormMD", "program-missing"));
  EXPECT_FALSE(fs::exists(alpha.Root())) << "nothing is made before the answer";
  ASSERT_TRUE(PressDialogButton(*question, buttons, buttons.front()));

  EXPECT_TRUE(Converged(120s)) << alpha.LogTail();
  EXPECT_TRUE(SameTrees(alpha.Local(), online));
  EXPECT_TRUE(ServiceNow() == online) << "nothing was deleted or added online";
  EXPECT_EQ(Sandbox::ReadFile(alpha.Root() / "notes.txt"), "the account's notes");
  EXPECT_EQ(alpha.Stop(), 0) << alpha.LogTail();
}

// A new user's standard set-up where the home folder holds a "Vexil" folder
// already: the wizard warns; the person cancels the warning and the folder
// picker that opens, and is left on the folder page; nothing is set up in
// the user's own folder.
TEST_F(ProgramWizardTest, AFolderAlreadyAtTheDefaultPlaceIsWarnedOfAndCancelLeadsToTheFolderPage) {
  WriteFile(alpha.Home(), "Vexil/mine.txt", "the user's own file");
  VncScreen::TBox picker{};
  ASSERT_NO_FATAL_FAILURE(CancelTheStandardSetUpsWarning("program-folder-exists", picker));
  const VncScreen::TFrame withPicker = frame;
  // The picker has gone from the screen and the page is drawn.
  EXPECT_TRUE(Eventually(
      [&] {
        const VncScreen::TFrame first = screen->Grab();
        return VncScreen::Changed(withPicker, first, picker) &&
               !VncScreen::Changed(first, screen->Grab());
      },
      30s, 200ms))
      << alpha.LogTail();
  EXPECT_TRUE(SaveWizard("program-folder-cancelled"));
  EXPECT_EQ(Sandbox::ReadFile(alpha.Home() / "Vexil" / "mine.txt"), "the user's own file");
  EXPECT_FALSE(ServiceNow().contains("mine.txt"));
  EXPECT_EQ(alpha.Stop(), 0);
}

// A new user's standard set-up where the home folder lies on a small disk
// that the account's files would fill: the wizard warns before it makes
// anything; the person cancels the warning and the folder picker and is
// left on the folder page. The warning is grabbed in `state`.
void ProgramWizardTest::WarnsOfTheSmallDisk(double accountToFree, const std::string& state) {
  SmallDisk disk(sandbox.Dir("disk"), 32 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  alpha.SetEnvironment("HOME", disk.Path().string());
  service.CreateFile(login, rootId, "large.bin",
                     static_cast<std::int64_t>(static_cast<double>(disk.Free()) * accountToFree));
  VncScreen::TBox picker{};
  ASSERT_NO_FATAL_FAILURE(CancelTheStandardSetUpsWarning(state, picker));
  EXPECT_FALSE(fs::exists(disk.Path() / "Vexil")) << "nothing is made on the small disk";
  EXPECT_EQ(alpha.Stop(), 0) << alpha.LogTail();
}

// More than the disk has free: not enough space.
TEST_F(ProgramWizardTest, AnAccountLargerThanTheDiskIsWarnedOf) {
  WarnsOfTheSmallDisk(2.0, "program-not-enough-space");
}

// It fits, but leaves less than a tenth of the disk's free space.
TEST_F(ProgramWizardTest, AnAccountThatWouldFillTheDiskToOverNinetyPercentIsWarnedOf) {
  WarnsOfTheSmallDisk(0.95, "program-used-percent");
}

}  // namespace
}  // namespace vexil::test
