// The sign-in wizard's real window under the offscreen platform, made by
// the program's own controller in the program composed as its main composes
// it: its pages, the operations its controller calls, its texts, error line,
// computer-name row, choices, introduction texts, fade-in, backdrop and
// closing; a grab of each state in screens/.
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/GUI.h"
#include "app/controller/MainController.h"
#include "app/controller/ProgramServices.h"
#include "app/controls/AnimatedImage.h"
#include "app/controls/Image.h"
#include "app/controls/PNGButton.h"
#include "app/forms/ImageResources.h"
#include "app/forms/SyncForm.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "platform/MessageBus.h"
#include "serverapi/Account.h"
#include "tests/support/Eventually.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TextFaults.h"
#include "windows/login/Login.h"
#include "windows/login/LoginPictures.h"
#include "windows/login/QuoteText.h"
#include "windows/login/WelcomeFrame.h"
#include "windows/program/ProgramComposition.h"
#include "windows/tests/LargerFontTest.h"
#include "windows/tests/LargerProgramFonts.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

using P = TLoginFormPage;

std::string Text(const char* group, const char* key) {
  return TranslatedText(group, key);
}

std::string F(const char* group, const char* key, std::initializer_list<TFormatArg> args) {
  return TMyProc::Format2(TranslatedText(group, key), args);
}

constexpr const char* kPageNames[kLoginPageCount] = {
    "start",       "login",   "signup",        "previousinstall", "accounttype",
    "installtype", "folder",  "selectfolders", "missing",         "wizard1",
    "wizard2",     "wizard3", "wizard4",       "remindpassword"};

// The captions of the shown picture buttons, which paint their texts
// themselves: each within its button, 4 px kept at either side. Empty when
// they fit; a fault names the button and both widths.
std::string PictureCaptionFaults(const QWidget& window) {
  std::string faults;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    const auto* button = dynamic_cast<const TsCustomPNGButton*>(widget);
    if (button == nullptr || !button->ShowCaption() || !button->isVisibleTo(&window)) continue;
    const int needed = QFontMetrics(button->Font()).horizontalAdvance(button->Caption());
    const int has = button->width() - 8;
    if (needed > has) {
      faults += "\n  " + button->objectName().toStdString() + " \"" +
                button->Caption().toStdString() + "\" needs " + std::to_string(needed) +
                " px, has " + std::to_string(has) + " px";
    }
  }
  return faults;
}

// The program composed as its main composes it, its main window made: the
// start-up opens the wizard for a user without a saved sign-in.
class LoginWindowTest : public SandboxTest {
 protected:
  LoginWindowTest() {
    EnsureQtApplication();
    CreateGlobals();
    StartLog();
    CreateTranslation();
    ComposeProgram({"-debug"});
    Pump();
    MainController().InitMainForm();
    EXPECT_TRUE(Eventually([] {
      Pump();
      return Window() != nullptr && Window()->isVisible();
    })) << "the start-up opens the wizard"
        << MainController().Terminated();
    FixDefaultLocation();
  }
  ~LoginWindowTest() override {
    Desktop().openMain = true;
    EXPECT_TRUE(UnloadProgram([] {
      // The wizard takes its backdrop with it: each is looked at only while it lives.
      std::vector<QPointer<QWidget>> windows;
      for (QWidget* widget : QApplication::topLevelWidgets()) windows.emplace_back(widget);
      for (const QPointer<QWidget>& widget : windows) {
        if (auto* login = dynamic_cast<TfLogin*>(widget.data())) login->Free();
      }
      if (auto* window = dynamic_cast<TSyncForm*>(MainController().CurrentSyncForm())) {
        window->Free();
      }
    })) << "every worker ended";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetCommandLine({});
  }

  static void Pump() {
    MainLoop().ProcessPending();
    QApplication::processEvents();
  }
  // The default folder is the sandbox's home, whose random name wraps the
  // first folder choice over two lines or three as its letters' widths fall:
  // a fixed home keeps every grab of the wizard alike from run to run.
  static void FixDefaultLocation() {
    if (Window() == nullptr) return;
    Login().defaultLocation = "/home/ann";
    Window()->SetTranslation();
    Window()->ArrangeControls(true);
    Pump();
  }
  static TLoginController& Login() { return GUI().Login; }
  static TfLogin* Window() { return dynamic_cast<TfLogin*>(Login().CurrentSyncForm()); }
  template <class T = QWidget>
  static T* Control(const char* name) {
    for (QWidget* widget : Window()->findChildren<QWidget*>()) {
      if (widget->objectName() == name) return dynamic_cast<T*>(widget);
    }
    return nullptr;
  }
  static QLabel* Label(const char* name) { return Control<QLabel>(name); }
  static std::string TextOf(const char* name) { return Label(name)->text().toStdString(); }
  static bool Shown(const char* name) {
    QWidget* widget = Control(name);
    return widget != nullptr && widget->isVisibleTo(widget->window());
  }
  static void ClickOn(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  }
  // The grab's checks, and the picture buttons' captions whole.
  static ::testing::AssertionResult Grab(const std::string& state) {
    ::testing::AssertionResult grabbed = SaveScreen(*Window(), "TfLogin", GrabState(state));
    if (!grabbed) return grabbed;
    const std::string captions = PictureCaptionFaults(*Window());
    if (captions.empty()) return grabbed;
    return ::testing::AssertionFailure()
           << "TfLogin-" << state << ": a caption is cut:" << captions;
  }
};

TEST_F(LoginWindowTest, ANewUserSeesTheWizardOnItsStartPageWithItsCaption) {
  TfLogin* window = Window();
  ASSERT_NE(window, nullptr) << "the start-up opened the wizard";
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->objectName().toStdString(), "TfLogin");
  EXPECT_EQ(window->windowTitle().toStdString(), "Vexil " + Text("Common", "setup"));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(window->GetActivePageIndex(), int(P::lfpStart));
  EXPECT_EQ(window->size(), QSize(LoginPictures::kWidth + 2, LoginPictures::kHeight + 2));
  EXPECT_TRUE(Grab("start"));
}

// Every page's header band carries a title: the start and folder pages,
// which have none of their own, the window's caption, as a title bar would
// show it; every other page its own title.
TEST_F(LoginWindowTest, EveryPageWithChoicesHasATitleInTheHeaderBand) {
  TfLogin* window = Window();
  const struct {
    P page;
    const char* title;
    std::string text;
  } cases[] = {
      {P::lfpStart, "lStartHeader", "Vexil " + Text("Common", "setup")},
      {P::lfpFolder, "lFolderHeader", "Vexil " + Text("Common", "setup")},
      {P::lfpInstallType, "lInstallType", Text("LoginForm", "installType")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    window->SetActivePage(c.page);
    Pump();
    QLabel* title = Label(c.title);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->parentWidget(), window->Page(int(c.page)));
    EXPECT_EQ(title->text().toStdString(), c.text);
    EXPECT_EQ(title->font(), Label("lInstallType")->font()) << "the header font";
    const QRect band(0, 0, LoginPictures::kWidth, LoginPictures::kHeaderHeight);
    EXPECT_TRUE(band.contains(title->geometry())) << "inside the header band";
  }
}

TEST_F(LoginWindowTest, TheBackgroundIsThePictureLibrarysWhereItHoldsOne) {
  TfLogin* window = Window();
  ASSERT_NE(window, nullptr);
  QImage design, drawn;
  ASSERT_TRUE(SaveScreen(*window, "TfLogin", GrabState("start-without-library"), &design));
  auto* background = Control<TImage>("iLogin");
  ASSERT_NE(background, nullptr);
  const QImage own = background->Picture().convertToFormat(QImage::Format_ARGB32);
  window->LoadLibraryPictures(TImageLibrary(VEXIL_ISMAY_LIBRARY));
  QApplication::processEvents();
  ASSERT_TRUE(SaveScreen(*window, "TfLogin", GrabState("start-with-library"), &drawn));
  EXPECT_NE(drawn, design);
  const QImage library = background->Picture().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(library.size(), QSize(LoginPictures::kWidth, LoginPictures::kHeight));
  EXPECT_EQ(background->size(), library.size());
  EXPECT_NE(library, own);
}

TEST_F(LoginWindowTest, EveryPageTakesTheSharedControlsAndIsDrawn) {
  TfLogin* window = Window();
  for (int index = 0; index < kLoginPageCount; ++index) {
    SCOPED_TRACE(kPageNames[index]);
    window->SetActivePage(static_cast<P>(index));
    Pump();
    EXPECT_EQ(window->GetActivePageIndex(), index);
    for (const char* shared : {"iLogin", "iText", "pngbBack", "pngbNext", "pngbExit", "lPage",
                               "gaLoad", "lProcessingStatus"}) {
      EXPECT_EQ(Control(shared)->parentWidget(), window->Page(index)) << shared;
    }
    EXPECT_TRUE(Grab(kPageNames[index]));
  }
}

// A grabbed state of the wizard: its page and what the test does on it.
struct TWizardState {
  const char* name;
  P page;
  std::function<void(TfLogin&)> reach;
};

void PrintTo(const TWizardState& state, std::ostream* os) {
  *os << state.name;
}

// The wizard made again, as the start-up opens it, on a desktop whose font
// is one point larger and with the program's own font set, in which the
// wizard draws its texts, one point larger as well.
class LoginLargerFontTest : public TLargerFontStatesTest<LoginWindowTest, TWizardState> {
 protected:
  LoginLargerFontTest() {
    Window()->Free();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fonts_.emplace();
    Login().Open(P::lfpStart);
    EXPECT_TRUE(Eventually([] {
      Pump();
      return Window() != nullptr && Window()->isVisible();
    })) << "the wizard opens again";
    FixDefaultLocation();
  }
  std::optional<TLargerProgramFonts> fonts_;
};

// Each grabbed state of every page, in the program's fonts one point
// larger, shows every text whole (or cut with "..." where the wizard cuts
// it: the long error line, the computer's name), inside the window and
// apart from its neighbours.
TEST_P(LoginLargerFontTest, ShowsEveryTextWhole) {
  const TWizardState& state = GetParam();
  TfLogin* window = Window();
  window->SetActivePage(state.page);
  if (state.reach) state.reach(*window);
  Pump();
  ASSERT_GT(Label("lLogin")->font().pixelSize(), std::abs(fonts_->Was().controlFont().Height()));
  EXPECT_TRUE(Grab(state.name + std::string("-larger-font")));
}

INSTANTIATE_TEST_SUITE_P(
    States, LoginLargerFontTest,
    ::testing::Values(
        TWizardState{"start", P::lfpStart, nullptr},
        TWizardState{"start-with-library", P::lfpStart,
                     [](TfLogin& window) {
                       window.LoadLibraryPictures(TImageLibrary(VEXIL_ISMAY_LIBRARY));
                     }},
        TWizardState{"login", P::lfpLogin, nullptr}, TWizardState{"signup", P::lfpSignUp, nullptr},
        TWizardState{"previousinstall", P::lfpPreviousInstall, nullptr},
        TWizardState{"accounttype", P::lfpAccountType, nullptr},
        TWizardState{"installtype", P::lfpInstallType, nullptr},
        TWizardState{"folder", P::lfpFolder, nullptr},
        TWizardState{"folder-own-place", P::lfpFolder,
                     [](TfLogin& window) { window.SetToDefaultFolder(false); }},
        TWizardState{"selectfolders", P::lfpSelectFolders, nullptr},
        TWizardState{"selectfolders-chosen", P::lfpSelectFolders,
                     [](TfLogin& window) { window.SetToAllFolders(false); }},
        TWizardState{"missing", P::lfpMissing, nullptr},
        TWizardState{"wizard1", P::lfpWizardPage1, nullptr},
        TWizardState{"wizard2", P::lfpWizardPage2, nullptr},
        TWizardState{"wizard3", P::lfpWizardPage3, nullptr},
        TWizardState{"wizard4", P::lfpWizardPage4, nullptr},
        TWizardState{"remindpassword", static_cast<P>(kRemindPasswordPage), nullptr},
        TWizardState{"login-busy", P::lfpLogin,
                     [](TfLogin& window) {
                       window.SetPageCounterText("");
                       window.StartAnimate();
                     }},
        TWizardState{
            "error-lines", P::lfpLogin,
            [](TfLogin& window) { window.SetErrorText("First line$NEW_LINE$Second line"); }},
        TWizardState{"error-cut", P::lfpLogin,
                     [](TfLogin& window) { window.SetErrorText(std::string(300, 'x')); }},
        TWizardState{"error-one-line", P::lfpLogin,
                     [](TfLogin& window) { window.SetErrorText("Please try again"); }},
        TWizardState{"computer-name", P::lfpLogin,
                     [](TfLogin& window) {
                       window.SetComputerName(std::string(200, 'w'));
                       window.ArrangeComputerNameRow(P::lfpLogin);
                     }}),
    [](const ::testing::TestParamInfo<TWizardState>& info) {
      std::string name = info.param.name;
      std::erase(name, '-');
      return name;
    });

TEST_F(LoginWindowTest, TheEntryRunsOnSetActivePageEvenOnTheSamePageButNotOnTheIndexSetter) {
  TfLogin* window = Window();
  window->SetActivePage(P::lfpInstallType);
  window->SetNextButtonEnabled(false);
  window->SetActivePageIndex(int(P::lfpInstallType));
  EXPECT_FALSE(window->GetNextButtonEnabled()) << "no entry";
  window->SetActivePage(P::lfpInstallType);
  EXPECT_TRUE(window->GetNextButtonEnabled()) << "the entry enables Next";
}

TEST_F(LoginWindowTest, TheOperationsDrawTheirControls) {
  TfLogin* window = Window();
  window->SetActivePage(P::lfpWizardPage1);
  window->SetNextButtonVisible(false);
  EXPECT_FALSE(Control("pngbNext")->isEnabled()) << "hiding Next disables it";
  window->SetFinishButtonVisible(false);
  EXPECT_FALSE(window->GetFinishButtonEnabled());
  // A choice: the chosen label bold, the checked picture beside it; the
  // folder and selection buttons only for their second choice.
  for (const bool value : {true, false}) {
    window->SetToDefaultFolder(value);
    QLabel* chosen = Label(value ? "lInstallFolderIn" : "lChooseWhereToPut");
    QLabel* other = Label(value ? "lChooseWhereToPut" : "lInstallFolderIn");
    EXPECT_TRUE(chosen->font().bold());
    EXPECT_FALSE(other->font().bold());
    QWidget* checked = Control("pngbFRadioChecked");
    EXPECT_EQ(checked->geometry().center().y(), chosen->geometry().center().y());
    EXPECT_EQ(Control("pngbFRadio")->geometry().center().y(), other->geometry().center().y());
    EXPECT_EQ(Control("pngbChange")->isEnabled(), !value);
    window->SetToAllFolders(value);
    EXPECT_EQ(Control("pngbSelect")->isEnabled(), !value);
  }
  window->SetRemindPasswordEmailText("ann@example.com");
  EXPECT_TRUE(Control("bEMailPass")->isEnabled());
  window->SetRemindPasswordEmailText("");
  EXPECT_FALSE(Control("bEMailPass")->isEnabled());
  window->SetLoginText("ann@example.com");
  EXPECT_EQ(window->GetLoginText(), "ann@example.com");
  EXPECT_EQ(Control<QLineEdit>("ePassword")->echoMode(), QLineEdit::Password);
  window->SetSearchMediaChecked(true);
  EXPECT_TRUE(window->GetSearchMediaChecked());
  window->SetSearchMediaVisible(false);
  EXPECT_FALSE(Shown("lSearchMedia"));
  EXPECT_FALSE(Shown("pngbSearchMedia"));
  EXPECT_FALSE(Shown("pngbSearchMediaChecked"));
}

// The busy picture stands between Back and Next only while it plays: a still
// one would tell of work that does not run.
TEST_F(LoginWindowTest, TheBusyPictureIsShownOnlyWhileItPlays) {
  TfLogin* window = Window();
  window->SetActivePage(P::lfpLogin);
  window->SetPageCounterText("");
  Pump();
  auto* busy = Control<TsAnimatedImage>("gaLoad");
  ASSERT_NE(busy, nullptr);
  EXPECT_FALSE(Shown("gaLoad")) << "nothing runs yet";
  window->StartAnimate();
  EXPECT_TRUE(Shown("gaLoad"));
  EXPECT_TRUE(busy->Animated());
  EXPECT_TRUE(Grab("login-busy"));
  window->SetPageCounterText("Page 1 of 4");
  EXPECT_FALSE(Shown("gaLoad")) << "the counter takes its place";
  window->SetPageCounterText("");
  EXPECT_TRUE(Shown("gaLoad")) << "it still plays";
  window->StopAnimate();
  EXPECT_FALSE(Shown("gaLoad"));
  EXPECT_FALSE(busy->Animated());
  EXPECT_EQ(busy->CurrFrame(), 0) << "it starts again from its first frame";
  window->SetPageCounterText("");
  EXPECT_FALSE(Shown("gaLoad")) << "an empty counter alone shows no still picture";
  EXPECT_TRUE(Grab("login-idle"));
}

// A default folder whose path wraps the first choice over several lines
// pushes the second choice, the folder's field and its button down below
// it, for either choice; a folder name too long for a line ends inside the
// window.
TEST_F(LoginWindowTest, ALongDefaultFolderPathPushesTheSecondChoiceBelowIt) {
  TfLogin* window = Window();
  for (const std::string& location : {std::string("/home/ann/Documents/Projects/Shared/Corvane/"
                                                  "Clients/Archive/2026/Quarterly/Reports/Final"),
                                      "/home/ann/" + std::string(90, 'n')}) {
    SCOPED_TRACE(location);
    Login().defaultLocation = location;
    window->SetTranslation();
    window->ArrangeControls(true);
    window->SetActivePage(P::lfpFolder);
    Pump();
    QLabel* first = Label("lInstallFolderIn");
    QLabel* second = Label("lChooseWhereToPut");
    for (const bool value : {true, false}) {
      SCOPED_TRACE(value);
      window->SetToDefaultFolder(value);
      ASSERT_GT(first->height(), 2 * QFontMetrics(first->font()).height()) << "three lines";
      EXPECT_LT(first->geometry().right(), window->width());
      EXPECT_GT(second->y(), first->geometry().bottom());
      QWidget* field = Control("eFolderLocation");
      EXPECT_GT(field->y(), second->geometry().bottom());
      EXPECT_EQ(Control("pngbChange")->y(), field->y());
      EXPECT_EQ(Control(value ? "pngbFRadio" : "pngbFRadioChecked")->geometry().center().y(),
                second->geometry().center().y());
    }
  }
  EXPECT_TRUE(Grab("folder-long-path"));
}

TEST_F(LoginWindowTest, TheLabelsTakeTheirTextsWithTheirArguments) {
  TfLogin* window = Window();
  window->SetTranslation();
  EXPECT_EQ(TextOf("lSignUp"), F("LoginForm", "signUp_", {"Vexil"}));
  EXPECT_EQ(TextOf("lLogin"), Text("LoginForm", "Login") + ":");
  EXPECT_EQ(TextOf("lChange"), "(" + Text("Common", "Change") + ")");
  EXPECT_EQ(TextOf("lInstallFolderIn"),
            F("LoginForm", "installFolderIn_", {"Vexil", Login().defaultLocation}));
  EXPECT_EQ(TextOf("lMText4"), F("LoginForm", "text4_", {Text("Common", "Next"), "Vexil"}));
  EXPECT_EQ(TextOf("lWPage2Text1"), F("LoginForm", "wPage2Text1_", {"<b>Vexil</b>", "Vexil"}));
  // The sharing page's text falls back to its second form while the first
  // is empty.
  EXPECT_EQ(Text("LoginForm", "wPage3Text1_"), "");
  EXPECT_EQ(TextOf("lWPage3Text1"), F("LoginForm", "wPage3Text1_v2", {"Vexil"}));
  EXPECT_EQ(Control<TsPNGButton>("pngbChange")->Caption().toStdString(),
            Text("Common", "Change") + "...");
}

// The texts that take the account's login, before the sign-in (no login
// yet) and once it is known, and the captions before their fields: a value
// not known yet leaves no empty quotes and no double blank, and a text that
// ends with its own stop takes no colon after it. No control of any page
// keeps such a trace or a placeholder.
TEST_F(LoginWindowTest, AValueNotKnownYetLeavesNoTraceInTheTexts) {
  const std::string login = "ann@corvane.test";
  struct Case {
    const char* label;
    std::string before, after;
  };
  const std::vector<Case> cases = {
      {"lPIText1",
       "Vexil found that you were joined the account earlier. Would you like to restore "
       "synchronization with this account using previous settings?",
       "Vexil found that you were joined the account '" + login +
           "' earlier. Would you like to restore synchronization with this account using previous "
           "settings?"},
      {"lMText5", "This computer is currently joined account.",
       "This computer is currently joined " + login + "'s account."},
      {"lMText7",
       "If you would like to join another account click 'Back' below. This will break connection "
       "with and guide you to join process.",
       "If you would like to join another account click 'Back' below. This will break connection "
       "with " +
           login + " and guide you to join process."},
      {"lMText2", "To relocate the folder, click 'Change' below and select its new location.",
       "To relocate the folder, click 'Change' below and select its new location."},
      {"lEMailPass",
       "Enter your e-mail address and we will send you instructions to reset your password.",
       "Enter your e-mail address and we will send you instructions to reset your password."},
      {"lLogin", "Login:", "Login:"},
  };
  TfLogin* window = Window();
  window->SetTranslation();
  for (const Case& test : cases) EXPECT_EQ(TextOf(test.label), test.before) << test.label;
  EXPECT_EQ(FaultsOf(*window), "") << "before the sign-in";
  Account().SetLogin(login);
  window->SetTranslation();
  for (const Case& test : cases) EXPECT_EQ(TextOf(test.label), test.after) << test.label;
  EXPECT_EQ(FaultsOf(*window), "") << "with the login";
}

TEST_F(LoginWindowTest, TheErrorLineBreaksCentresCutsAndClears) {
  TfLogin* window = Window();
  window->SetActivePage(P::lfpLogin);
  Pump();
  QLabel* line = Label("lProcessingStatus");
  // Several lines: broken at the marker, centred and wrapped, the
  // no-account line away.
  window->SetErrorText("First line$NEW_LINE$Second line");
  EXPECT_EQ(window->ErrorText(), "First line\n\rSecond line");
  EXPECT_TRUE(line->isVisible());
  EXPECT_TRUE(line->wordWrap());
  EXPECT_TRUE(line->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_FALSE(Shown("lNoAcc1"));
  EXPECT_FALSE(Shown("wlNoAccLink"));
  EXPECT_TRUE(Grab("error-lines"));
  // One line too long for the page: cut with "...", the whole as the hint.
  const std::string long_text(300, 'x');
  window->SetErrorText(long_text);
  EXPECT_FALSE(line->wordWrap());
  EXPECT_TRUE(line->text().endsWith("..."));
  EXPECT_EQ(line->toolTip().toStdString(), long_text);
  EXPECT_LE(line->width(), LoginPictures::kWidth - 40);
  EXPECT_TRUE(Grab("error-cut"));
  window->SetErrorText("Please try again");
  EXPECT_EQ(line->text().toStdString(), "Please try again");
  EXPECT_TRUE(line->toolTip().isEmpty());
  EXPECT_TRUE(Grab("error-one-line"));
  // The resend link lifts the line by its height.
  const int top = line->y();
  window->SetResendConfirmationVisible(true);
  EXPECT_EQ(line->y(), top - Label("wlResendConfirmation")->height());
  // Several thousand characters and nothing but markers do no harm.
  window->SetErrorText(std::string(5000, 'y') + "$NEW_LINE$");
  EXPECT_LE(line->height(), window->height());
  window->SetErrorText("$NEW_LINE$$NEW_LINE$");
  window->SetErrorText("");
  EXPECT_FALSE(line->isVisible());
  EXPECT_TRUE(Shown("lNoAcc1"));
}

TEST_F(LoginWindowTest, TheComputerNameShowsAsTextUntilItsLinkOpensTheEdit) {
  TfLogin* window = Window();
  window->SetComputerName(std::string(200, 'w'));
  window->SetActivePage(P::lfpLogin);
  Pump();
  QLabel* value = Label("lComputerNameValue");
  QLabel* change = Label("lChange");
  auto* edit = Control<QLineEdit>("eComputerName");
  EXPECT_EQ(value->parentWidget(), window->Page(int(P::lfpLogin)));
  EXPECT_TRUE(value->isVisible());
  EXPECT_FALSE(edit->isVisible());
  EXPECT_TRUE(value->text().endsWith("..."));
  EXPECT_LE(value->geometry().right(), change->x()) << "the name ends before the link";
  EXPECT_TRUE(Grab("computer-name"));
  ClickOn(change);
  EXPECT_FALSE(value->isVisible());
  EXPECT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->selectedText(), edit->text());
  // Its changes go to the rule of the page that holds it.
  window->SetLoginText("ann@example.com");
  window->SetPasswordText("secret");
  edit->setText("  ");
  EXPECT_NE(edit->text().trimmed(), "") << "a blank name becomes the computer's own";
  EXPECT_TRUE(window->GetNextButtonEnabled());
  window->SetPasswordText("");
  EXPECT_FALSE(window->GetNextButtonEnabled());
  window->SetPasswordText("secret");
  edit->setText("desk");
  EXPECT_TRUE(window->GetNextButtonEnabled());
  // On the sign-up page the row follows and takes that page's rule.
  window->SetActivePage(P::lfpSignUp);
  EXPECT_EQ(value->parentWidget(), window->Page(int(P::lfpSignUp)));
  edit->setText("other");
  EXPECT_FALSE(window->GetNextButtonEnabled()) << "the sign-up fields are empty";
}

TEST_F(LoginWindowTest, EnterRunsNextOnlyWhenItIsEnabledAndOnlyThePlainRadioSwitches) {
  ScriptedDialogs dialogs;
  TfLogin* window = Window();
  window->SetActivePage(P::lfpStart);
  Pump();
  EXPECT_FALSE(Login().ToLogin()) << "signing up is preselected";
  ClickOn(Control("pngbRadioChecked"));
  EXPECT_FALSE(Login().ToLogin());
  ClickOn(Control("pngbRadio"));
  EXPECT_TRUE(Login().ToLogin());
  ClickOn(Label("lSignUp"));
  EXPECT_FALSE(Login().ToLogin());
  ClickOn(Label("lLoginAccount"));
  EXPECT_TRUE(Login().ToLogin());
  ClickOn(Control("pngbNext"));
  EXPECT_EQ(window->GetActivePageIndex(), int(P::lfpLogin));
  auto* edit = Control<QLineEdit>("eLogin");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(window->GetActivePageIndex(), int(P::lfpLogin)) << "Next is disabled: nothing";
  EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(LoginWindowTest, IntroductionTextsAreDrawnBetweenTheQuotesOnEachPage) {
  TfLogin* window = Window();
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    window->SetActivePage(static_cast<P>(int(P::lfpWizardPage1) + page - 1));
    Pump();
    auto* text = Control<TImage>("iText");
    EXPECT_TRUE(text->isVisible());
    EXPECT_FALSE(text->Picture().isNull());
    EXPECT_EQ(text->y(), Label(("lWPage" + std::to_string(page) + "Text1").c_str())->y());
    EXPECT_FALSE(Shown(("lWPage" + std::to_string(page) + "Text1").c_str()));
    EXPECT_TRUE(Grab(kPageNames[int(P::lfpWizardPage1) + page - 1]));
  }
  window->SetActivePage(P::lfpFolder);
  EXPECT_FALSE(Control("iText")->isVisible());
}

// The row at which a picture's ink is heaviest, as a share of its height.
double InkMiddle(const QImage& picture) {
  double weight = 0;
  double sum = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const double alpha = qAlpha(picture.pixel(x, y));
      weight += alpha;
      sum += alpha * y;
    }
  }
  return weight > 0 ? sum / weight / picture.height() : 0.5;
}

// An opening mark's balls sit low with their tails rising ("66"), a
// closing mark's high with their tails hanging ("99"): the text opens with
// the one and ends with the other.
TEST(LoginQuotesTest, TheOpeningMarkIsASixAndTheClosingMarkANine) {
  const QImage opening = LoginPictures::QuoteLeft();
  const QImage closing = LoginPictures::QuoteRight();
  ASSERT_FALSE(opening.isNull());
  ASSERT_EQ(opening.size(), closing.size());
  EXPECT_GT(InkMiddle(opening), 0.5);
  EXPECT_LT(InkMiddle(closing), 0.5);
}

// ---- The introduction texts' rules, over a measure of 7 pixels a byte ----

TQuoteMeasures Measures() {
  TQuoteMeasures m;
  m.plain = [](const std::string& s) { return static_cast<int>(s.size()) * 7; };
  m.bold = [](const std::string& s) { return static_cast<int>(s.size()) * 8; };
  m.fontHeight = 13;
  m.lineHeight = 16;
  m.quoteLeftWidth = 20;
  m.quoteRightWidth = 20;
  m.quoteRightHeight = 18;
  return m;
}

TEST(QuoteTextTest, ATextOnOneLineBetweenTheQuotesWhenItFitsWithSixSpare) {
  const TQuoteMeasures m = Measures();
  // 23 + 105 + 3 + 20 + 6 = 157.
  const std::string text = "aaaaaaa bbbbbbb";
  const TQuoteLayout one = LayoutQuoteText(text, 157, 0, m);
  ASSERT_EQ(one.lines.size(), 1u);
  EXPECT_EQ(one.lines[0].x, 23);
  EXPECT_EQ(one.quoteX, 23 + 105 + 3);
  EXPECT_EQ(one.quoteY, 3);
  EXPECT_EQ(one.height, std::max(16 + 5, 3 + 18));
  const TQuoteLayout two = LayoutQuoteText(text, 100, 0, m);
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_EQ(two.lines[0].text, "aaaaaaa");
  EXPECT_EQ(two.lines[1].text, "bbbbbbb");
  EXPECT_EQ(two.lines[1].x, 0) << "only the first line is indented";
  EXPECT_EQ(two.quoteY, two.step + 3);
}

TEST(QuoteTextTest, LongTextsWrapAtSpacesOrAtAnyCharacterForLongWords) {
  const TQuoteMeasures m = Measures();
  struct Case {
    std::string text;
    bool anywhere;
  };
  const std::string word50(50, 'w');
  const std::string word51(51, 'w');
  const Case cases[] = {
      {"alpha beta gamma delta epsilon zeta eta theta iota kappa", false},
      {word51 + " end", true},    // a word before the last one of more than 50
      {word50 + " end", false},   // one of 50 before the last is not
      {"start " + word50, true},  // the last one of 50 or more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TQuoteLayout layout = LayoutQuoteText(c.text, 200, 0, m);
    ASSERT_GT(layout.lines.size(), 1u);
    // Wrapped at spaces, the lines joined by spaces give the text; wrapped
    // at any character, the lines as they stand.
    std::string joined, concatenated;
    for (const TQuoteLine& line : layout.lines) {
      joined += (joined.empty() ? "" : " ") + line.text;
      concatenated += line.text;
    }
    EXPECT_EQ(concatenated == c.text, c.anywhere);
    EXPECT_EQ(joined == c.text, !c.anywhere);
    EXPECT_EQ(layout.lines[1].x, 0) << "only the first line is indented";
  }
  // Code points are never split.
  const std::string greek = "αβγδεζηθικλμνξοπρστυφχψωαβγδεζηθικλμνξοπρστυφχψωαβγ";
  for (const TQuoteLine& line : LayoutQuoteText(greek, 100, 0, m).lines) {
    EXPECT_TRUE(QString::fromUtf8(line.text.data(), qsizetype(line.text.size())).toStdString() ==
                line.text)
        << line.text;
  }
}

TEST(QuoteTextTest, TheLineStepShrinksByTwoWhileTheTextIsTooTallDownToItsLeast) {
  const TQuoteMeasures m = Measures();
  // round(13 x 1.2) = 16; the step starts at 28.
  const std::string text = "one two three four five six seven eight nine ten";
  const TQuoteLayout free = LayoutQuoteText(text, 120, 0, m);
  EXPECT_EQ(free.step, 28);
  const int lines = static_cast<int>(free.lines.size());
  ASSERT_GE(lines, 3);
  EXPECT_EQ(free.lines[1].y, 28);
  // Room for a step of 24 exactly.
  const int room24 = 16 + 5 + (lines - 1) * 24;
  EXPECT_EQ(LayoutQuoteText(text, 120, room24, m).step, 24);
  // No room at all: down to below the least once.
  EXPECT_EQ(LayoutQuoteText(text, 120, 1, m).step, 14);
}

TEST(QuoteTextTest, TheBoldPartIsMeasuredBoldAndEachPartIsFollowedByThreePixels) {
  const TQuoteMeasures m = Measures();
  const TBoldParts parts = SplitBold("With <b>Vexil</b> all");
  EXPECT_EQ(parts.before, "With ");
  EXPECT_EQ(parts.bold, "Vexil");
  EXPECT_EQ(parts.after, " all");
  EXPECT_EQ(BoldTextEnd("With <b>Vexil</b> all", 10, m), 10 + 35 + 3 + 40 + 3 + 28 + 3);
  EXPECT_EQ(SplitBold("no <b>end").bold, "");
}

// ---- Fade-in and backdrop ----

// The steps of the fade-in, one per tick of the window's 1 ms timer: the
// values set are what the test reads (the offscreen screen draws no opacity).
TEST_F(LoginWindowTest, TheWizardAndItsBackdropFadeInByTheirSteps) {
  TfLogin* window = Window();
  window->hide();
  window->Backdrop()->hide();
  window->show();
  TfWelcomeFrame* backdrop = window->Backdrop();
  ASSERT_NE(backdrop, nullptr);
  EXPECT_TRUE(Eventually([&] {
    Pump();
    return window->AlphaValues().back() == 255 && backdrop->AlphaValues().back() == 255;
  }));
  std::vector<int> wizard;
  for (int value = 1; value < 242; value += 13) wizard.push_back(value);
  wizard.push_back(248);
  wizard.push_back(255);
  EXPECT_EQ(window->AlphaValues(), wizard);
  std::vector<int> frame;
  for (int value = 1;; value += 17) {
    frame.push_back(value);
    if (value >= 238) break;
  }
  frame.push_back(255);
  EXPECT_EQ(backdrop->AlphaValues(), frame);
}

// Whether the two rectangles share their centre, to the pixel that the
// halving of odd differences of sizes leaves (twice over: the wizard on the
// work area, the backdrop around the wizard).
::testing::AssertionResult Centred(const QRect& Outer, const QRect& Inner) {
  const QPoint off =
      (Outer.topLeft() + Outer.bottomRight()) - (Inner.topLeft() + Inner.bottomRight());
  if (std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "centres apart by " << off.x() / 2.0 << "," << off.y() / 2.0 << " px";
}

TEST_F(LoginWindowTest, TheBackdropStandsCentredOnTheWorkAreaAroundTheWizardAndFollowsItsDrag) {
  TfLogin* window = Window();
  TfWelcomeFrame* backdrop = window->Backdrop();
  ASSERT_NE(backdrop, nullptr);
  EXPECT_TRUE(backdrop->isVisible());
  EXPECT_EQ(backdrop->size(), backdrop->Picture().size());
  EXPECT_TRUE(backdrop->windowFlags() & Qt::WindowTransparentForInput);
  ASSERT_GT(backdrop->width(), window->width());
  ASSERT_GT(backdrop->height(), window->height());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(Centred(area, backdrop->geometry())) << "on the work area";
  EXPECT_TRUE(Centred(backdrop->geometry(), window->geometry())) << "around the wizard";
  // Dragged by its background.
  QWidget* background = Control("iLogin");
  const QPoint start = window->pos();
  QTest::mousePress(background, Qt::LeftButton, {}, QPoint(200, 30));
  QMouseEvent move(QEvent::MouseMove, QPointF(230, 70), background->mapToGlobal(QPointF(230, 70)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(background, &move);
  QTest::mouseRelease(background, Qt::LeftButton, {}, QPoint(230, 70));
  EXPECT_EQ(window->pos(), start + QPoint(30, 40));
  EXPECT_TRUE(Centred(backdrop->geometry(), window->geometry())) << "around the dragged wizard";
  EXPECT_TRUE(SaveScreen(*backdrop, "TfWelcomeFrame", "shown"));
}

TEST_F(LoginWindowTest, ClosingAsksAndOnlyOKClosesTheWizardItsBackdropAndEndsTheProgram) {
  ScriptedDialogs dialogs;
  TfLogin* window = Window();
  QPointer<TfWelcomeFrame> backdrop = window->Backdrop();
  dialogs.Answer(mrCancel);
  ClickOn(Control("pngbExit"));
  Pump();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(dialogs.Last().text, Text("Confirms", "Exit"));
  dialogs.Answer(mrOk);
  window->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Window(), nullptr) << "the controller forgot it";
  EXPECT_TRUE(backdrop.isNull());
  EXPECT_TRUE(Desktop().stopProcess.load());
}

}  // namespace
}  // namespace vexil::test
