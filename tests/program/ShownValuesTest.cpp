// What the running program's windows show, read from outside as a screen
// reader reads them (the desktop's accessibility bus): the program runs on
// an X display of the test's own with the test as the desktop's tray host,
// and the test opens its windows as a user does, from the tray.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/program/ProgramScreen.h"
#include "tests/program/WizardPages.h"
#include "tests/support/AccessibleTree.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateDbus.h"
#include "tests/support/TrayHost.h"
#include "tests/support/VncScreen.h"
#include "tests/support/XDisplayScreen.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
// The tray window and the strip of buttons on its right.
constexpr int kTrayWidth = 320;
constexpr int kTrayHeight = 195;
constexpr int kStripWidth = 50;
constexpr int kStripButton = 32;
// The tray menu ends with "Preferences...", "Help" and "Exit".
constexpr int kPreferencesFromBottom = 2;
constexpr std::uint32_t kKeyUp = 0xff52;
constexpr std::uint32_t kKeyReturn = 0xff0d;
constexpr std::uint32_t kKeyDown = 0xff54;
constexpr const char* kStateCaption = "State:";
constexpr std::uint32_t kKeyEnd = 0xff57;
constexpr std::uint32_t kKeyBackSpace = 0xff08;
// The sign-in wizard, and in its own coordinates the places a person
// clicks: the log-in choice of its start page, the login and password
// fields, and Next.
constexpr const char* kWizardTitle = "Vexil Setup";
constexpr int kLogInChoiceX = 120, kLogInChoiceY = 157;
constexpr int kLoginFieldX = 300, kLoginFieldY = 117;
constexpr int kPasswordFieldX = 300, kPasswordFieldY = 151;
constexpr int kNextX = 365, kNextY = 427;
constexpr const char* kLocationCaption = "Location:";
constexpr const char* kNumberCheck = "Please enter a whole number between 5 and 32767";
// The preferences' page buttons and the upload limit's box of the
// bandwidth page.
constexpr int kPageButtonWidth = 134, kPageButtonHeight = 32;
constexpr std::size_t kGeneralPage = 1, kBandwidthPage = 2;
constexpr const char* kLimitUpload = "Limit upload speed";
constexpr const char* kWrongPassword = "The Login and/or Password did not match our records";
// The file manager's command that opens a folder's sharing window, and the
// end of the invitation's message that window composes.
constexpr const char* kShareFolderCommand = "|7";
constexpr const char* kSharingMessageEnd = "with you. Follow the link below to open the folder";

class ProgramShownValuesTest : public ProgramScenario {
 protected:
  // Starts alpha on the display with the tray host and the accessibility
  // bus running; as a new user (the wizard shows) or signed in by the test
  // run's switches, then waiting for its first sync and its tray icon.
  void StartWithWindows(bool signedIn = true) {
    display = std::make_unique<XDisplayScreen>(sandbox.Dir("display"), kScreenWidth, kScreenHeight);
    ASSERT_TRUE(display->Ready()) << "Xvfb or x11vnc did not start";
    ASSERT_FALSE(bus.Address().empty());
    host = std::make_unique<TrayHost>(bus.Address());
    ASSERT_TRUE(host->Ready());
    accessibility = std::make_unique<AccessibilityBus>(bus.Address());
    ASSERT_FALSE(accessibility->Address().empty()) << "the accessibility bus did not come up";
    reader = std::make_unique<AccessibleTree>(accessibility->Address());
    ASSERT_TRUE(reader->Connected());
    alpha.SetEnvironment("QT_QPA_PLATFORM", "xcb");
    alpha.SetEnvironment("DISPLAY", display->Display());
    alpha.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    for (const std::string& entry : AccessibilityBus::ProgramEnvironment()) {
      const std::size_t equals = entry.find('=');
      alpha.SetEnvironment(entry.substr(0, equals), entry.substr(equals + 1));
    }
    if (!signedIn) {
      alpha.SetSwitches({});
      alpha.Start();
      screen = std::make_unique<VncScreen>(display->Port(), 60s);
      return;
    }
    ASSERT_TRUE(alpha.StartAndWaitForSync());
    screen = std::make_unique<VncScreen>(display->Port(), 60s);
    ASSERT_TRUE(Eventually([&] { return !host->Items().empty(); }, 60s, 100ms))
        << "no tray icon registered\n"
        << alpha.LogTail();
  }

  // The controls of the first top-level window of that size (the
  // windows without a title are told by their size); none while there is
  // none.
  std::optional<std::vector<AccessibleControl>> WindowOfSize(int width, int height) const {
    for (auto& controls : reader->AllWindows()) {
      if (!controls.empty() && controls.front().showing && controls.front().width == width &&
          controls.front().height == height) {
        return std::move(controls);
      }
    }
    return std::nullopt;
  }

  // The user presses the tray icon: the tray window, once it is read.
  std::optional<std::vector<AccessibleControl>> OpenTrayWindow() {
    const int x = kScreenWidth - 12, y = kScreenHeight - 12;
    screen->Move(x, y);
    if (!host->Activate(host->Items().front(), x, y)) return std::nullopt;
    std::optional<std::vector<AccessibleControl>> window;
    Eventually(
        [&] {
          window = WindowOfSize(kTrayWidth, kTrayHeight);
          return window.has_value();
        },
        60s, 200ms);
    return window;
  }

  // The user presses the tray window's menu button (the last of the strip
  // on its right), then picks the menu's item `fromBottom` places above its
  // end with the keyboard. The toolkit leaves popup menus out of the tree
  // it publishes, so the menu is found on the screen.
  ::testing::AssertionResult PickTrayMenuItem(int fromBottom) {
    const auto tray = OpenTrayWindow();
    if (!tray) return ::testing::AssertionFailure() << "no tray window\n" << alpha.LogTail();
    const AccessibleControl* menuButton = nullptr;
    for (const AccessibleControl& control : *tray) {
      if (control.showing && control.width == kStripButton && control.height == kStripButton &&
          control.x >= tray->front().x + tray->front().width - kStripWidth) {
        menuButton = &control;
      }
    }
    if (menuButton == nullptr) {
      return ::testing::AssertionFailure() << "no menu button\n" << AccessibleTree::Describe(*tray);
    }
    const VncScreen::TBox whole{0, 0, kScreenWidth, kScreenHeight};
    // The menu opens over the tray window's centre, left of the button.
    const VncScreen::TBox opensOver{tray->front().x, tray->front().y,
                                    tray->front().width - kStripWidth, tray->front().height};
    const VncScreen::TFrame before = screen->Grab();
    screen->Click(menuButton->x + menuButton->width / 2, menuButton->y + menuButton->height / 2,
                  50ms);
    const bool opened = Eventually(
        [&] { return VncScreen::Changed(before, screen->Grab(), opensOver).has_value(); }, 30s,
        100ms);
    if (!opened) {
      SaveScreenPart(screen->Grab(), whole, "TfTrayWin", "program-no-menu");
      return ::testing::AssertionFailure() << "the menu did not open\n" << alpha.LogTail();
    }
    for (int k = 0; k <= fromBottom; ++k) screen->Key(kKeyUp);
    screen->Key(kKeyReturn);
    return ::testing::AssertionSuccess();
  }

  // The preferences, opened from the tray menu as a user opens them.
  std::optional<std::vector<AccessibleControl>> OpenPreferences() {
    if (!PickTrayMenuItem(kPreferencesFromBottom)) return std::nullopt;
    std::optional<std::vector<AccessibleControl>> window;
    Eventually([&] { return (window = Preferences()).has_value(); }, 60s, 200ms);
    return window;
  }
  std::optional<std::vector<AccessibleControl>> Preferences() const {
    return reader->WindowShowing(kStateCaption);
  }

  // The user clicks the preferences' error line `line`: the errors window
  // that it opens, once it lists `file`; none when it does not come.
  std::optional<std::vector<AccessibleControl>> OpenErrorsWindow(const AccessibleControl& line,
                                                                 const std::string& file) {
    std::optional<std::vector<AccessibleControl>> errors;
    Eventually(
        [&] {
          for (auto& controls : reader->AllWindows()) {
            if (!controls.front().showing || AccessibleTree::Find(controls, kStateCaption)) {
              continue;
            }
            if (AccessibleTree::Find(controls, file)) {
              errors = std::move(controls);
              return true;
            }
          }
          screen->Click(line.x + 20, line.y + line.height / 2, 50ms);
          return false;
        },
        60s, 2000ms);
    return errors;
  }

  // The window's picture on the screen now, where the reader places it, as
  // screens/<window class>-<state>.png.
  ::testing::AssertionResult SaveWindow(const std::vector<AccessibleControl>& window,
                                        const std::string& windowClass, const std::string& state) {
    const AccessibleControl& whole = window.front();
    return SaveScreenPart(screen->Grab(),
                          VncScreen::TBox{whole.x, whole.y, whole.width, whole.height}, windowClass,
                          state);
  }

  PrivateDbus bus;
  std::unique_ptr<XDisplayScreen> display;
  std::unique_ptr<TrayHost> host;
  std::unique_ptr<AccessibilityBus> accessibility;
  std::unique_ptr<AccessibleTree> reader;
  std::unique_ptr<VncScreen> screen;
};

// The requests of the service's log whose text holds `part`.
std::size_t Requests(LocalServiceLauncher& service, const std::string& part) {
  std::size_t count = 0;
  for (const std::string& request : service.Requests()) {
    count += request.find(part) != std::string::npos;
  }
  return count;
}

// What the preferences say of the folder: the state beside "State:" and
// the activity lines under it (upload, download, other, error), each as
// shown.
std::string FolderState(const std::vector<AccessibleControl>& preferences) {
  std::string state;
  bool after = false;
  for (const AccessibleControl& control : preferences) {
    if (!control.showing) continue;
    if (control.Shown() == kStateCaption) {
      after = true;
      continue;
    }
    if (!after) continue;
    if (control.role != "label" || control.Shown().empty()) break;
    state += (state.empty() ? "" : "\n") + control.Shown();
  }
  return state;
}

// The shown controls whose name or text keeps a format or $NAME$
// placeholder that the program left unfilled, one line each.
std::string Placeholders(const std::vector<AccessibleControl>& window) {
  static const std::regex placeholder(R"(%(\d+:)?-?\d*(\.\d+)?[sdfxumgen]|\$[A-Z_]+\$)");
  std::string found;
  for (const AccessibleControl& control : window) {
    if (!control.showing) continue;
    for (const std::string* shown : {&control.name, &control.text}) {
      if (std::regex_search(*shown, placeholder)) found += control.role + ": " + *shown + "\n";
    }
  }
  return found;
}

// While the service refuses every upload, the preferences never say the
// folder is synchronized: they end on the warning with the failed file's
// error under it, and the errors window that the error line opens lists
// the file with that error. Once the service takes uploads again and the
// user retries the file there, it arrives and the preferences say so.
TEST_F(ProgramShownValuesTest, WhileUploadsFailThePreferencesAndTheErrorsWindowSayWhy) {
  WriteFile(alpha.Root(), "notes.txt", "the notes of the meeting");
  service.ScriptFault("/upload", "alert", 1000, "cause=5432 no fileobj");
  ASSERT_NO_FATAL_FAILURE(StartWithWindows());
  ASSERT_TRUE(OpenPreferences()) << alpha.LogTail();

  std::vector<std::string> states;
  std::optional<std::vector<AccessibleControl>> preferences;
  const auto seeState = [&] {
    preferences = Preferences();
    if (!preferences) return std::string();
    std::string now = FolderState(*preferences);
    if (states.empty() || states.back() != now) states.push_back(now);
    return now;
  };
  // The first upload and the program's own second try are refused (five
  // posts each); the file then waits in the errors list.
  ASSERT_TRUE(Eventually(
      [&] {
        return seeState().find("Unable to sync 'notes.txt'") != std::string::npos &&
               Requests(service, "/upload\t") >= 10;
      },
      180s, 200ms))
      << (states.empty() ? "" : states.back()) << "\n"
      << alpha.LogTail();
  for (const std::string& state : states) {
    EXPECT_EQ(state.find("Folder is synchronized"), std::string::npos) << state;
  }
  EXPECT_TRUE(states.back().starts_with("Synchronization finished with warnings\n"))
      << states.back();
  EXPECT_FALSE(ServiceNow().contains("notes.txt"));
  EXPECT_TRUE(SaveWindow(*preferences, "TfMain", "program-upload-failed"));

  // The error line opens the errors window, which lists the file and why.
  const auto line = AccessibleTree::Find(*preferences, "Unable to sync 'notes.txt'");
  ASSERT_TRUE(line);
  const auto errors = OpenErrorsWindow(*line, "notes.txt");
  ASSERT_TRUE(errors) << alpha.LogTail();
  const auto row = AccessibleTree::Find(*errors, "notes.txt");
  ASSERT_TRUE(row);
  EXPECT_TRUE(AccessibleTree::Find(*errors, "cause=5432 no fileobj"))
      << AccessibleTree::Describe(*errors);
  EXPECT_FALSE(AccessibleTree::Find(*errors, "Folder is synchronized"));
  EXPECT_TRUE(SaveWindow(*errors, "TfTasks", "program-upload-failed"));

  // The service takes uploads again; the user retries the file: its row's
  // popup menu, whose first item is Retry.
  service.ClearFaults();
  const VncScreen::TFrame before = screen->Grab();
  screen->RightClick(row->x + row->width / 2, row->y + row->height / 2, 50ms);
  // What changes below and right of the pointer, taller than the row's
  // selection: the popup.
  ASSERT_TRUE(Eventually(
      [&] {
        const auto popup = VncScreen::Changed(
            before, screen->Grab(),
            VncScreen::TBox{row->x + row->width / 2, row->y + row->height / 2, 200, 120});
        return popup && popup->height > 40;
      },
      30s, 100ms))
      << "no popup menu";
  screen->Key(kKeyDown);
  screen->Key(kKeyReturn);

  EXPECT_TRUE(Converged());
  EXPECT_TRUE(ServiceNow().contains("notes.txt"));
  EXPECT_TRUE(Eventually([&] { return seeState() == "Folder is synchronized"; }, 60s, 200ms))
      << states.back();
  EXPECT_EQ(alpha.Stop(), 0);
}

// A file of the account larger than a free account may download stays
// online; the errors window says why, naming the limit of the service's
// account record.
TEST_F(ProgramShownValuesTest, AFileTooLargeToDownloadNamesTheAccountsLimit) {
  service.Admin("/admin/account/update", {{"login", login}, {"ownedSizeLimit", "3072"}});
  service.CreateFile(login, rootId, "large.bin", 10000);
  ASSERT_NO_FATAL_FAILURE(StartWithWindows());
  ASSERT_TRUE(OpenPreferences()) << alpha.LogTail();
  std::optional<std::vector<AccessibleControl>> preferences;
  std::optional<AccessibleControl> line;
  ASSERT_TRUE(Eventually(
      [&] {
        preferences = Preferences();
        line = preferences ? AccessibleTree::Find(*preferences, "Unable to sync 'large.bin'")
                           : std::nullopt;
        return line.has_value();
      },
      120s, 200ms))
      << (preferences ? AccessibleTree::Describe(*preferences) : "no preferences\n")
      << alpha.LogTail();
  const auto errors = OpenErrorsWindow(*line, "large.bin");
  ASSERT_TRUE(errors) << alpha.LogTail();
  const std::string described = AccessibleTree::Describe(*errors);
  EXPECT_TRUE(AccessibleTree::Find(*errors,
                                   "Files from your account bigger than 3.0 KB can be directly "
                                   "downloaded with Premium account only."))
      << described;
  EXPECT_FALSE(AccessibleTree::Find(*errors, "bigger than 0")) << described;
  EXPECT_TRUE(SaveWindow(*errors, "TfTasks", "program-download-limit"));
  EXPECT_FALSE(fs::exists(alpha.Root() / "large.bin"));
  EXPECT_EQ(alpha.Stop(), 0);
}

// The account group shows the account's name, type and expiration date as
// the service's record has them, and the advanced group names the sync
// folder's root.
TEST_F(ProgramShownValuesTest, TheAccountGroupShowsTheServicesRecordAndTheRootsName) {
  service.Admin("/admin/account/update", {{"login", login},
                                          {"name", "Ann Lee"},
                                          {"accountType", "2"},
                                          {"expiration", "1805112000000"}});
  ASSERT_NO_FATAL_FAILURE(StartWithWindows());
  ASSERT_TRUE(Converged());
  std::optional<std::vector<AccessibleControl>> preferences = OpenPreferences();
  ASSERT_TRUE(preferences) << alpha.LogTail();
  // The group opens with a press on its header's button, right of its
  // title; it is open once its frame holds more than its header.
  const auto group = [&]() -> std::optional<AccessibleControl> {
    for (std::size_t i = 0; i + 2 < preferences->size(); ++i) {
      if ((*preferences)[i].role == "frame" && (*preferences)[i + 1].Shown() == "Account") {
        return (*preferences)[i];
      }
    }
    return std::nullopt;
  };
  const auto closed = group();
  ASSERT_TRUE(closed) << AccessibleTree::Describe(*preferences);
  ASSERT_TRUE(Eventually(
      [&] {
        preferences = Preferences();
        const auto now = preferences ? group() : std::nullopt;
        if (now && now->height > closed->height) return true;
        screen->Click(closed->x + closed->width - 20, closed->y + closed->height / 2, 50ms);
        return false;
      },
      60s, 2000ms))
      << alpha.LogTail();
  const auto value = [&](const char* caption) {
    return AccessibleTree::ValueAfter(*preferences, caption).value_or("(no caption)");
  };
  const std::string described = AccessibleTree::Describe(*preferences);
  EXPECT_EQ(value("Name"), "Ann Lee") << described;
  EXPECT_EQ(value("Account type"), "Premium") << described;
  EXPECT_TRUE(value("Expiration date").starts_with("15.03.2027")) << described;
  EXPECT_TRUE(AccessibleTree::Find(*preferences, "Vexil folder location")) << described;
  EXPECT_FALSE(AccessibleTree::Find(*preferences, "1899")) << described;
  EXPECT_TRUE(SaveWindow(*preferences, "TfMain", "program-account"));
  EXPECT_EQ(alpha.Stop(), 0);
}

// The file properties of a synced file name the account's folder it lies
// in, chained up from the account's top folder, also when the program was
// started again from its saved sign-in, without the wizard.
TEST_F(ProgramShownValuesTest, TheFilePropertiesNameTheFilesFolderAfterARestart) {
  WriteFile(alpha.Root(), "Docs/Inner/notes.txt", "the notes of the meeting");
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  ASSERT_EQ(alpha.Stop(), 0);
  alpha.SetSwitches({"-test"});
  ASSERT_NO_FATAL_FAILURE(StartWithWindows());
  // The file manager's properties command on the file.
  ASSERT_TRUE(
      alpha.SendToMainWindow((alpha.Root() / "Docs" / "Inner" / "notes.txt").string() + "|3"));
  std::optional<std::vector<AccessibleControl>> properties;
  const auto location = [&] {
    properties = reader->WindowShowing(kLocationCaption);
    return properties ? AccessibleTree::ValueAfter(*properties, kLocationCaption).value_or("")
                      : std::string();
  };
  EXPECT_TRUE(Eventually([&] { return location() == "My Files\\Docs\\Inner"; }, 60s, 200ms))
      << (properties ? AccessibleTree::Describe(*properties) : "no properties window\n")
      << alpha.LogTail();
  if (properties) {
    EXPECT_TRUE(SaveWindow(*properties, "TFilePropertiesForm2", "program-location"));
  }
  EXPECT_EQ(alpha.Stop(), 0);
}

// The file manager's sharing command on a synced folder opens the
// folder's sharing window, whose invitation message names the folder; no
// text the window shows keeps a placeholder.
TEST_F(ProgramShownValuesTest, TheSharingWindowsMessageNamesTheFolder) {
  WriteFile(alpha.Root(), "Docs/notes.txt", "the notes of the meeting");
  ASSERT_NO_FATAL_FAILURE(StartWithWindows());
  ASSERT_TRUE(Converged());
  ASSERT_TRUE(alpha.SendToMainWindow((alpha.Root() / "Docs").string() + kShareFolderCommand));
  std::optional<std::vector<AccessibleControl>> sharing;
  std::optional<AccessibleControl> message;
  EXPECT_TRUE(Eventually(
      [&] {
        sharing = reader->WindowShowing(kSharingMessageEnd);
        message = sharing ? AccessibleTree::Find(*sharing, kSharingMessageEnd) : std::nullopt;
        return message.has_value();
      },
      60s, 200ms))
      << (sharing ? AccessibleTree::Describe(*sharing) : "no sharing window\n") << alpha.LogTail();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->Shown(), std::string("I've shared 'Docs' ") + kSharingMessageEnd);
  EXPECT_EQ(Placeholders(*sharing), "") << AccessibleTree::Describe(*sharing);
  EXPECT_TRUE(SaveWindow(*sharing, "TfFolderProperties", "program-sharing"));
  EXPECT_EQ(alpha.Stop(), 0);
}

// The preferences' number check: a refused speed limit shows its balloon
// over the edit when applied. It goes once the user corrects the value,
// and the corrected value applies without it; it does not follow the user
// to another page, nor lie over another window of the program that the
// user turns to.
TEST_F(ProgramShownValuesTest, TheNumberCheckGoesWhenTheValueIsCorrectedOrTheUserTurnsAway) {
  WriteFile(alpha.Root(), "notes.txt", "the notes of the meeting");
  alpha.StoreOptions(
      "<UploadOptions><ToLimitSpeed>1</ToLimitSpeed><MaxSpeed>102400</MaxSpeed></UploadOptions>");
  ASSERT_NO_FATAL_FAILURE(StartWithWindows());
  std::optional<std::vector<AccessibleControl>> preferences = OpenPreferences();
  ASSERT_TRUE(preferences) << alpha.LogTail();
  // Only the first page has the state's caption: the window is told by its
  // size on the others.
  const int width = preferences->front().width, height = preferences->front().height;
  // The showing control whose shown text is `text`, in the preferences now.
  const auto control = [&](const std::string& text) -> std::optional<AccessibleControl> {
    preferences = WindowOfSize(width, height);
    if (!preferences) return std::nullopt;
    for (const AccessibleControl& c : *preferences) {
      if (c.showing && c.Shown() == text) return c;
    }
    return std::nullopt;
  };
  const auto press = [&](const std::string& text) {
    const auto found = control(text);
    if (found) screen->Click(found->x + found->width / 2, found->y + found->height / 2, 50ms);
    return found.has_value();
  };
  const auto checkShown = [&] { return reader->WindowShowing(kNumberCheck).has_value(); };
  const auto described = [&] {
    return (preferences ? AccessibleTree::Describe(*preferences) : "no preferences\n") +
           alpha.LogTail();
  };
  // The page buttons of the left column, one under the other, carry no
  // text: the user knows them by their place (General second, Bandwidth
  // third).
  const auto pressPage = [&](std::size_t index) {
    std::vector<AccessibleControl> buttons;
    for (const AccessibleControl& c : preferences.value_or(std::vector<AccessibleControl>{})) {
      if (c.showing && c.width == kPageButtonWidth && c.height == kPageButtonHeight) {
        buttons.push_back(c);
      }
    }
    if (index >= buttons.size()) return;
    const AccessibleControl& button = buttons[index];
    screen->Click(button.x + button.width / 2, button.y + button.height / 2, 50ms);
  };
  // Presses a page's button until the bandwidth page shows or has gone.
  const auto turnTo = [&](std::size_t page, bool bandwidth) {
    return Eventually(
        [&] {
          if (control(kLimitUpload).has_value() == bandwidth) return true;
          pressPage(page);
          return false;
        },
        60s, 1000ms);
  };
  ASSERT_TRUE(turnTo(kBandwidthPage, true)) << described();
  // The upload limit's edit holds the stored limit.
  std::optional<AccessibleControl> speed;
  for (const AccessibleControl& c : *preferences) {
    if (c.showing && c.role == "text" && c.text == "100") speed = c;
  }
  ASSERT_TRUE(speed) << described();
  const auto typeSpeed = [&](const std::string& text) {
    screen->Click(speed->x + speed->width / 2, speed->y + speed->height / 2, 50ms);
    screen->Key(kKeyEnd);
    for (int k = 0; k < 5; ++k) screen->Key(kKeyBackSpace);
    screen->Type(text);
  };
  const auto refused = [&] {
    typeSpeed("4");
    return Eventually(
        [&] {
          if (checkShown()) return true;
          press("Apply");
          return false;
        },
        60s, 1000ms);
  };

  // Corrected: the check goes as the user types, and the value applies.
  ASSERT_TRUE(refused()) << described();
  EXPECT_TRUE(SaveScreenPart(screen->Grab(), {0, 0, kScreenWidth, kScreenHeight}, "TfMain",
                             "program-number-check"));
  // The check selected the refused text: the user goes to its end first.
  screen->Key(kKeyEnd);
  screen->Type("0");
  EXPECT_TRUE(Eventually([&] { return !checkShown(); }, 30s, 200ms)) << described();
  const fs::path options = alpha.DataDir() / "options.xml";
  EXPECT_TRUE(Eventually(
      [&] {
        if (Sandbox::ReadFile(options).find("<MaxSpeed>40960</MaxSpeed>") != std::string::npos) {
          return true;
        }
        press("Apply");
        return false;
      },
      60s, 1000ms))
      << described();
  EXPECT_FALSE(checkShown());

  // Another page: the check goes and does not show there.
  ASSERT_TRUE(refused()) << described();
  ASSERT_TRUE(turnTo(kGeneralPage, false)) << described();
  EXPECT_TRUE(Eventually([&] { return !checkShown(); }, 30s, 200ms)) << described();

  // Another window of the program: the file's properties, opened from the
  // file manager, take the focus; the check does not lie over them.
  ASSERT_TRUE(turnTo(kBandwidthPage, true)) << described();
  ASSERT_TRUE(refused()) << described();
  ASSERT_TRUE(alpha.SendToMainWindow((alpha.Root() / "notes.txt").string() + "|3"));
  EXPECT_TRUE(Eventually(
      [&] { return reader->WindowShowing(kLocationCaption).has_value() && !checkShown(); }, 60s,
      200ms))
      << described();
  EXPECT_FALSE(checkShown());
  EXPECT_EQ(alpha.Stop(), 0);
}

// A new user signs in through the wizard and types the password wrong
// first: the wizard says so, and once the right one is typed the next page
// carries no trace of that error. Its last page offers to open the folder
// by the root's name.
TEST_F(ProgramShownValuesTest, TheWizardShowsNoStaleErrorAndNamesTheRootOnItsLastPage) {
  ASSERT_NO_FATAL_FAILURE(StartWithWindows(false));
  std::optional<std::vector<AccessibleControl>> wizard;
  const auto showing = [&](const std::string& text) {
    wizard = reader->Controls(kWizardTitle);
    return wizard && AccessibleTree::Find(*wizard, text).has_value();
  };
  ASSERT_TRUE(Eventually([&] { return showing("Log in to an existing account"); }, 60s, 200ms))
      << alpha.LogTail();
  const int left = wizard->front().x, top = wizard->front().y;
  const auto click = [&](int x, int y) { screen->Click(left + x, top + y, 100ms); };
  TWizardPages pages(alpha, [&] { click(kNextX, kNextY); });
  click(kLogInChoiceX, kLogInChoiceY);
  ASSERT_TRUE(pages.NextTo(1)) << alpha.LogTail();
  click(kLoginFieldX, kLoginFieldY);
  screen->Type(login);
  click(kPasswordFieldX, kPasswordFieldY);
  screen->Type("wrong");
  click(kNextX, kNextY);
  ASSERT_TRUE(Eventually([&] { return showing(kWrongPassword); }, 60s, 200ms)) << alpha.LogTail();
  click(kPasswordFieldX, kPasswordFieldY);
  screen->Key(kKeyEnd);
  for (int k = 0; k < 5; ++k) screen->Key(kKeyBackSpace);
  screen->Type(password);
  ASSERT_TRUE(pages.NextTo(5)) << "signed in: the install type follows\n" << alpha.LogTail();
  EXPECT_TRUE(Eventually([&] { return !showing(kWrongPassword) && wizard; }, 10s, 200ms))
      << AccessibleTree::Describe(*wizard);
  for (const int page : {9, 10, 11, 12}) ASSERT_TRUE(pages.NextTo(page)) << alpha.LogTail();
  EXPECT_TRUE(Eventually([&] { return showing("Open my Vexil folder now"); }, 30s, 200ms))
      << (wizard ? AccessibleTree::Describe(*wizard) : "no wizard");
  EXPECT_TRUE(SaveWindow(*wizard, "TfLogin", "program-finish-read"));
  EXPECT_EQ(alpha.Stop(), 0);
}

}  // namespace
}  // namespace vexil::test
