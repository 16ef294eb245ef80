// The sign-in wizard's controller against a recording window: opening,
// page entry, the busy state, typing rules, sign-in and sign-up against the
// stand-in service, re-login, unlink, the end of the wizard, closing, the
// links and the automatic test mode.
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/DesktopDatabase.h"
#include "app/controller/GUI.h"
#include "app/controller/MainController.h"
#include "app/tests/LoginTestSupport.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/AppRegistry.h"
#include "foundation/BuildSettings.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/MyProcTexts.h"
#include "foundation/MyProcVersions.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "serverapi/AccountWorkers.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using P = TLoginFormPage;

// The cast to unsigned char matters: std::toupper is undefined for negative values other than EOF,
// which a plain char above 127 can be. It serves to sign in to one account under a second
// spelling.
std::string ToUpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Gives the suite its name over the shared fixture. The tests watch `made`, the window the
// controller has made. A test that opens several wizards in turn has to reset it between them, or
// it would go on reading the old window.
class LoginControllerTest : public LoginFixture {};

// ---- Opening ----

TEST_F(LoginControllerTest, OpeningMakesTheWindowHiddenAndShowsItOnThePageAsked) {
  struct Case {
    const char* name;
    P page;
    bool firstRun;
    bool window;  // the wizard is made and shown
  };
  // The two introduction rows differ only in the first-run flag, so they show that this flag alone
  // decides whether that page gets a wizard. The missing-folder row shows that a later run does
  // not keep the other pages from opening.
  const Case cases[] = {
      {"start", P::lfpStart, true, true},
      {"sign-in", P::lfpLogin, true, true},
      {"introduction on a first run", P::lfpWizardPage1, true, true},
      {"introduction on a later run", P::lfpWizardPage1, false, false},
      {"missing folder", P::lfpMissing, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    userOptions->NewSyncOnStartup = c.firstRun;
    Login().Open(c.page, "/home/ann/Vexil");
    ASSERT_EQ(static_cast<bool>(made), c.window);
    if (!c.window) continue;
    // A new window takes the page without its entry, which runs when shown.
    const std::vector<std::string> calls = made->Calls();
    // The bare page index has to be the very first call. The entry code, seen as SetActivePage, is
    // checked apart from it because it belongs to the showing of the window.
    EXPECT_EQ(calls.front(), "SetActivePageIndex(" + std::to_string(int(c.page)) + ")");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Show"), calls.end());
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), "SetActivePage(" + std::to_string(int(c.page)) + ")"),
        calls.end())
        << "the entry ran when shown";
    EXPECT_TRUE(made->state.visible);
    // The folder is passed to Open for every row, but only the missing-folder page may show it.
    // Elsewhere the text stays empty.
    EXPECT_EQ(made->texts["missing"], c.page == P::lfpMissing ? "/home/ann/Vexil" : "");
    // An open wizard is switched with the entry at once, and not shown again.
    Login().Open(P::lfpLogin);
    // The front call is now the switch, not the SetActivePageIndex seen above, so this relies on
    // Calls() giving only what was recorded since it was last read. The 1 is the sign-in page's
    // number.
    EXPECT_EQ(made->Calls().front(), "SetActivePage(1)");
    made->Close();
    // Without the reset, a following row that expects no window would find this one and fail.
    made.reset();
  }
}

TEST_F(LoginControllerTest, TheStartPageForgetsTheSignInAndTheFolderPageHidesBack) {
  // Set first, so that the false below can only come from opening the start page.
  userOptions->RememberMe = true;
  Login().Open(P::lfpStart);
  EXPECT_FALSE(userOptions->RememberMe);
  // A second options object loaded from the same folder reads what was written to disk. Looking at
  // userOptions again would prove only the change in memory.
  TUserOptions stored;
  stored.Path = userDir;
  stored.Load();
  EXPECT_FALSE(stored.RememberMe) << "saved";
  Login().Open(P::lfpFolder);
  // Entering the folder page by itself leaves Back as it was, as the page-entry table below shows
  // with a preset true. The hiding tested here therefore belongs to Open.
  EXPECT_FALSE(made->state.back);
}

TEST_F(LoginControllerTest, TheWindowIsMadeWithTheChoicesDefaultsAndPausesSyncing) {
  TRecordingLoginForm& window = Opened();
  EXPECT_EQ(window.state.choices, (std::map<std::string, bool>{{"login", false},
                                                               {"restore", true},
                                                               {"standard", true},
                                                               {"defaultFolder", true},
                                                               {"allFolders", true}}));
  // The default location is the home folder itself, without a product folder added to it.
  EXPECT_EQ(Login().defaultLocation, sandbox.Home().string());
  EXPECT_FALSE(window.texts["computer"].empty()) << "the computer's own name";
  EXPECT_TRUE(IsPausedFlag()) << "paused until the wizard ends";
  EXPECT_TRUE(desktop->lockResume.load()) << "and the tray cannot resume";
  // openMain stays false while the wizard is open. Finishing it or completing a re-login turns it
  // true, which later tests check.
  EXPECT_FALSE(desktop->openMain.load());
}

TEST_F(LoginControllerTest, AReLoginOpensTheSignInPageWithTheStatusOfItsReason) {
  struct Case {
    TReloginType type;
    TFormErrorStatus status;
    std::string error;
    bool resend;
  };
  // Each reason maps to one status and one text, and only the unverified address also offers the
  // resend link. The last row has no reason and must leave status and text empty.
  const Case cases[] = {
      {TReloginType::rlRelogin, TFormErrorStatus::fesPassword, Text("Errors", "incorrectPassword2"),
       false},
      {TReloginType::rlVerify, TFormErrorStatus::fesVerifyEmail,
       TMyProc::Format2(Text("Errors", "verifyEmailExt"), {login}), true},
      {TReloginType::rlAccRemoved, TFormErrorStatus::fesUserInactive,
       Text("Errors", "UserInactive"), false},
      {TReloginType::rlNone, TFormErrorStatus::fesNone, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    desktop->FLoggedIn = true;
    // Cleared in each pass, so that the status checked below was set by this row's call and not
    // left by the row before.
    Login().formErrorStatus = TFormErrorStatus::fesNone;
    Login().OpenForReLogin(c.type, true, false);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->state.page, int(P::lfpLogin));
    EXPECT_EQ(made->texts["login"], login);
    EXPECT_TRUE(Login().NeedRelogin);
    EXPECT_TRUE(Login().ForceSignIn);
    EXPECT_FALSE(made->state.noAccount) << "signed in";
    EXPECT_EQ(Login().formErrorStatus, c.status);
    EXPECT_EQ(made->state.error, c.error);
    EXPECT_EQ(made->state.resend, c.resend);
    EXPECT_NE(std::find(record.begin(), record.end(), "form:Hide"), record.end())
        << "the main window hidden";
    // Set by hand to the value a completed wizard leaves, because this window is closed without
    // signing in.
    desktop->openMain = true;
    made->Close();
    made.reset();
    // Put back so that the next row's check of NeedRelogin proves its own opening.
    Login().NeedRelogin = false;
  }
}

// ---- Page entry and busy state ----

TEST_F(LoginControllerTest, EachPageEntryShowsItsButtonsCounterAndIntroductionText) {
  struct Case {
    P page;
    bool back, next, finish;
    std::string counter;
    int wizardPage;
  };
  const std::string of = Text("LoginForm", "pageOf_");
  // Only the introduction pages have a counter, and the number in it is the page's place among
  // four: the second page formats {2, 4}. The last of them swaps Next for Finish.
  const Case cases[] = {
      {P::lfpStart, false, true, false, "", 0},
      {P::lfpInstallType, false, true, false, "", 0},
      {P::lfpPreviousInstall, false, true, false, "", 0},
      {P::lfpFolder, true, true, false, "", 0},
      {P::lfpMissing, true, true, false, "", 0},
      {P::lfpWizardPage1, false, true, false, TMyProc::Format2(of, {1, 4}), 1},
      {P::lfpWizardPage2, true, true, false, TMyProc::Format2(of, {2, 4}), 2},
      {P::lfpWizardPage3, true, true, false, TMyProc::Format2(of, {3, 4}), 3},
      {P::lfpWizardPage4, true, false, true, TMyProc::Format2(of, {4, 4}), 4},
  };
  TRecordingLoginForm& window = Opened();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.page));
    // Back starts as true for every row, so a false afterwards is the entry's own work. For the
    // folder and missing-folder pages the true may simply have been left alone.
    window.state.back = true;
    window.SetActivePage(c.page);
    EXPECT_EQ(window.state.back, c.back);
    EXPECT_EQ(window.state.next, c.next);
    EXPECT_EQ(window.state.nextEnabled, c.next);
    EXPECT_EQ(window.state.finish, c.finish);
    EXPECT_EQ(window.state.finishEnabled, c.finish);
    EXPECT_EQ(window.state.counter, c.counter);
    EXPECT_EQ(window.state.wizardPage, c.wizardPage);
    EXPECT_TRUE(window.state.enabled);
  }
  // The order counts here. Entering this page checks its text and also makes it the page that the
  // install type is reached from, which is what brings Back up below. In the table the install
  // type followed the start page and had no Back.
  window.SetActivePage(P::lfpPreviousInstall);
  EXPECT_EQ(window.state.previousInstall,
            TMyProc::Format2(Text("LoginForm", "lpIText1_"), {"Vexil", login}));
  // Back shows on the install type only after the previous-install page.
  window.SetActivePage(P::lfpInstallType);
  EXPECT_TRUE(window.state.back);
  // The page number is written straight into the window's state and the change handler is called
  // by hand, so what is checked is the handler's own rule for this page.
  window.state.page = kRemindPasswordPage;
  Login().OnLoginPageChange();
  EXPECT_FALSE(window.state.back);
  EXPECT_FALSE(window.state.next);
}

TEST_F(LoginControllerTest, TheMediaSearchIsOfferedOnlyOnAFirstRunWithAFolderWhereAllowed) {
  struct Case {
    bool firstRun, folder, allowed, syncUser;
    bool shown, checked;
  };
  // The box is shown only when first run, folder and permission all hold, and each of the last
  // three rows takes one of them away. The account's SyncUser does not affect showing, only the
  // tick: the second row has it false and gets a visible, unticked box.
  const Case cases[] = {
      {true, true, true, true, true, true},    {true, true, true, false, true, false},
      {false, true, true, true, false, false}, {true, false, true, true, false, false},
      {true, true, false, true, false, false},
  };
  TRecordingLoginForm& window = Opened();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.firstRun << c.folder << c.allowed << c.syncUser);
    // This is the first-run flag of the media search, kept apart from NewSyncOnStartup, which the
    // opening of the introduction goes by.
    userOptions->NewSearchedMediaOnStartup = c.firstRun;
    // The list is emptied in each pass, or the row without a folder would still see the one added
    // before it.
    Sync().List.ClearItems();
    if (c.folder) {
      auto* folder = new TSyncFolder;
      folder->PCFolder = sandbox.Dir("home/Vexil").string();
      Sync().List.Add(folder);
    }
    registry->SetMediaSearch(c.allowed);
    account->SyncUser = c.syncUser;
    // Unticked beforehand, so that a tick after the entry is one the entry has set.
    window.state.searchMedia = false;
    window.SetActivePage(P::lfpWizardPage4);
    EXPECT_EQ(window.state.searchMediaVisible, c.shown);
    EXPECT_EQ(window.state.searchMedia, c.checked);
  }
}

TEST_F(LoginControllerTest, TheBusyStateDisablesThePagesAndItsEndEnablesNextByThePagesRule) {
  TRecordingLoginForm& window = Opened();
  // The sign-in page is used first because its Next depends on typed text. That tells the end of
  // the busy state, which enables the page and Back again, from a plain switching on of
  // everything.
  window.SetActivePage(P::lfpLogin);
  Login().Processing(true, TProcessingFormStatus::pfsLogin);
  EXPECT_FALSE(window.state.pageEnabled);
  EXPECT_TRUE(window.state.processingVisible);
  EXPECT_EQ(window.state.processing, TMyProc::GetStatusText(TProcessingFormStatus::pfsLogin));
  EXPECT_FALSE(window.state.nextEnabled);
  EXPECT_FALSE(window.state.backEnabled);
  EXPECT_TRUE(window.state.animating);
  // A worker's message reaches the same state.
  Login().Processing(false, TProcessingFormStatus::pfsNone);
  EXPECT_TRUE(window.state.pageEnabled);
  EXPECT_FALSE(window.state.processingVisible);
  EXPECT_FALSE(window.state.nextEnabled) << "nothing typed yet";
  EXPECT_TRUE(window.state.backEnabled);
  EXPECT_FALSE(window.state.animating);
  // This page has nothing to type, so the end of the busy state enables Next at once, where the
  // sign-in page kept it disabled.
  window.SetActivePage(P::lfpInstallType);
  Login().Processing(true, TProcessingFormStatus::pfsNone);
  EXPECT_FALSE(window.state.processingVisible) << "no status text without a status";
  Login().Processing(false, TProcessingFormStatus::pfsNone);
  EXPECT_TRUE(window.state.nextEnabled);
}

// ---- Typing ----

TEST_F(LoginControllerTest, NextIsEnabledExactlyWhenEveryFieldOfThePageHoldsMoreThanBlanks) {
  struct Case {
    const char* login;
    const char* password;
    const char* computer;
    bool next;
    bool nameFilled;  // the computer's name put in
  };
  // The computer's name never holds Next back. When login and password are filled, an empty or
  // blank name is replaced, as the second and last rows show. When one of them is blank, as in the
  // third and fourth rows, the name is left as it is.
  const Case signIn[] = {
      {"ann@example.com", "secret", "desk", true, false},
      {"ann@example.com", "secret", "", true, true},
      {"   ", "secret", "", false, false},
      {"ann@example.com", " \t", "", false, false},
      {"ann@example.com", "secret", "  ", true, true},
  };
  TRecordingLoginForm& window = Opened();
  window.SetActivePage(P::lfpLogin);
  for (const Case& c : signIn) {
    SCOPED_TRACE(::testing::Message()
                 << "[" << c.login << "][" << c.password << "][" << c.computer << "]");
    // Two fields are set directly and only the password is typed, so the rule is judged once with
    // all three in place. In the other order it would run on a mixture of this row and the last.
    window.texts["computer"] = c.computer;
    window.texts["login"] = c.login;
    window.Type("password", c.password);
    EXPECT_EQ(window.state.nextEnabled, c.next);
    // The text differs from what was put in exactly when the controller has supplied a name.
    EXPECT_EQ(window.texts["computer"] != c.computer, c.nameFilled);
  }
  window.SetActivePage(P::lfpSignUp);
  window.texts["computer"] = "";
  // Three of the four fields are filled one after another, and Next must stay disabled after each
  // because the password is still empty.
  for (const char* field : {"first", "last", "email"}) {
    window.Type(field, "x");
    EXPECT_FALSE(window.state.nextEnabled) << field;
  }
  window.Type("signUpPassword", "pw");
  EXPECT_TRUE(window.state.nextEnabled);
  EXPECT_FALSE(window.texts["computer"].empty());
  // Blanks in one field that was filled take Next away again, so the rule runs on every change and
  // not just until it first holds.
  window.Type("last", "   ");
  EXPECT_FALSE(window.state.nextEnabled);
}

TEST_F(LoginControllerTest, ASignUpAddressThatIsNoAddressIsShownAsTypedAndNothingIsSent) {
  ScriptedDialogs dialogs;
  // The answer is queued before the click, since the warning is raised inside the click's handler.
  dialogs.Answer(mrOk);
  TRecordingLoginForm& window = Opened();
  window.SetActivePage(P::lfpSignUp);
  window.Type("first", "Ann");
  window.Type("last", "Lee");
  window.Type("signUpPassword", "pw");
  window.Type("email", " ann@@example ");
  // Typing only asks for more than blanks, so Next is enabled for this text. The form of the
  // address is judged at the click, before any worker is started.
  Login().OnNextMouseUp();
  ASSERT_EQ(dialogs.Count(), 1u);
  // The warning quotes the address with its outer blanks, so the text is not trimmed before it is
  // shown.
  EXPECT_EQ(dialogs.Last().text,
            TMyProc::Format2(Text("Errors", "invalidSingleEmail"), {" ann@@example "}));
  EXPECT_EQ(dialogs.Last().type, mtWarning);
  EXPECT_TRUE(window.state.nextEnabled);
  EXPECT_EQ(Calls("signUp"), 0u);
}

// ---- Against the service ----

TEST_F(LoginControllerTest, TheAccountSignsInIsRememberedOnceAndGoesOnToTheInstallType) {
  const std::string user = "wizard-" + login;
  Service().CreateAccount(user, "pw");
  TRecordingLoginForm& window = Opened();
  // Blanks around the computer's name and the login are to be cut, while the one inside "desk 7"
  // stays. The checks below expect the cut forms in the account and in the options.
  window.texts["computer"] = " desk 7 ";
  SignIn(window, " " + user + " ", "pw");
  // The sign-in runs on a worker, so the test waits for the page to change. That comes at the end
  // of the chain, and the checks after it need no further waiting.
  ASSERT_TRUE(Until([&] { return window.state.page == int(P::lfpInstallType); }))
      << window.state.error;
  EXPECT_EQ(account->Login(), user);
  EXPECT_EQ(userOptions->ComputerName(), "desk 7");
  EXPECT_TRUE(userOptions->RememberMe);
  EXPECT_EQ(userOptions->Login, user);
  EXPECT_EQ(userOptions->Password, TMyProc::passwordToMD5("pw"));
  EXPECT_FALSE(window.state.back);
  const auto signedIn = MainMessages(WM_SHOW_ACCOUNT_STATUS);
  ASSERT_EQ(signedIn.size(), 1u);
  // A wParam of 0 announces a sign-in. The unlink test expects 1 for the sign-out.
  EXPECT_EQ(signedIn[0].wParam, 0u);
  EXPECT_EQ(MainMessages(WM_FILL_SPACE_BAR).size(), 1u);
  // The working folder moves to one named after the account, below the common user folder.
  EXPECT_EQ(desktop->Path.myUserDir, (fs::path(userDir) / user).string());
  // The options file keeps the password only in its stored form, for this
  // user alone; the log never holds it.
  struct stat info {};
  ASSERT_EQ(stat((fs::path(userDir) / "options.xml").c_str(), &info), 0);
  // The mask 077 covers all rights of group and others, so a mode of 0600 passes and 0640 fails.
  EXPECT_EQ(info.st_mode & 077, 0u);
  const std::string options = Sandbox::ReadFile(fs::path(userDir) / "options.xml");
  // The options object holds the digest in memory, but the file must not contain it as such, so
  // the stored form is a different one.
  EXPECT_EQ(options.find(TMyProc::passwordToMD5("pw")), std::string::npos);
  const auto lines = LogUpToNow();
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(TMyProc::passwordToMD5("pw")), std::string::npos) << line;
  }
  // A second sign-in of the same account in other letters is remembered once.
  window.SetActivePage(P::lfpLogin);
  SignIn(window, ToUpperAscii(user), "pw");
  ASSERT_TRUE(Until([&] { return window.state.page == int(P::lfpInstallType); }));
  const auto recent = registry->GetLoginRecent();
  ASSERT_TRUE(recent.has_value());
  EXPECT_EQ(recent->size(), 1u);
}

TEST_F(LoginControllerTest, AnAccountWithADatabaseHereGoesToThePreviousInstallation) {
  const std::string user = "again-" + login;
  Service().CreateAccount(user, "pw");
  const fs::path data = fs::path(userDir) / user;
  // The account's folder and a database in it are made before the wizard opens, as a former
  // installation would have left them. The version stored is the running program's own.
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
  desktop->Path.myUserDir = data.string();
  CreateGlobalDB((data / "sync.db").string());
  GlobalDB()->CreateDB();
  ASSERT_TRUE(GlobalDB()->SetConfigValue(
      "version", TMyProc::VersionToStr(desktop->Version, false, true, false)));
  // The database opened for the set-up is let go before the sign-in, which then has to come upon
  // the file by itself.
  FreeGlobalDB();
  DBResetAll(true);
  TRecordingLoginForm& window = Opened();
  SignIn(window, user, "pw");
  ASSERT_TRUE(Until([&] { return window.state.page == int(P::lfpPreviousInstall); }))
      << window.state.page << " " << window.state.error << ::testing::PrintToString(LogUpToNow());
}

TEST_F(LoginControllerTest, ANewAccountSignsUpAndGoesOnAsASignIn) {
  // No account is created on the service here, unlike in the sign-in tests, because the sign-up is
  // what has to create it. The address given as email becomes the login.
  const std::string user = "new-" + login;
  TRecordingLoginForm& window = Opened();
  window.SetActivePage(P::lfpSignUp);
  window.Type("first", "Ann");
  window.Type("last", "Lee");
  window.Type("email", user);
  window.Type("signUpPassword", "pw");
  Login().OnNextMouseUp();
  ASSERT_TRUE(Until([&] { return window.state.page == int(P::lfpInstallType); }))
      << window.state.error;
  EXPECT_EQ(userOptions->Login, user);
  EXPECT_EQ(userOptions->Password, TMyProc::passwordToMD5("pw"));
  EXPECT_EQ(MainMessages(WM_SHOW_ACCOUNT_STATUS).size(), 1u);
}

TEST_F(LoginControllerTest, ARefusedSignInShowsTheServicesTextOrTheAccountsProblem) {
  const std::string user = "refused-" + login;
  Service().CreateAccount(user, "pw");
  struct Case {
    const char* name;
    const char* kind;
    std::string fault;
    std::string password;
    std::function<std::string()> error;
    bool resend;
  };
  // An empty expected text means that any text will do: for a wrong password it is the service's
  // own wording. The other two rows script a fault for one login call, and the program must turn
  // it into its own text.
  const Case cases[] = {
      {"wrong password", "", "", "bad", [] { return std::string(); }, false},
      {"inactive", "fault", "User inactive", "pw", [] { return Text("Errors", "UserInactive"); },
       false},
      {"not verified", "fault", "Email is not verified", "pw",
       [user] { return TMyProc::Format2(Text("Errors", "verifyEmailExt"), {user}); }, true},
  };
  desktop->Params.testMode = true;
  TRecordingLoginForm& window = Opened();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fault left from the row before would otherwise answer for this one.
    Service().ClearFaults();
    if (*c.kind != '\0') Service().ScriptFault("login", c.kind, 1, c.fault);
    // The wait below ends at the first non-empty error, so the previous row's text has to go
    // first.
    window.state.error.clear();
    // Preset to running, so that the false below shows the refusal stopping it.
    window.state.testTimer = true;
    SignIn(window, user, c.password);
    ASSERT_TRUE(Until([&] { return !window.state.error.empty(); }));
    if (!c.error().empty()) {
      EXPECT_EQ(window.state.error, c.error());
    }
    EXPECT_EQ(window.state.resend, c.resend);
    EXPECT_EQ(window.state.page, int(P::lfpLogin));
    EXPECT_FALSE(window.state.testTimer) << "a failed sign-in stops the test run";
    EXPECT_FALSE(userOptions->RememberMe);
  }
  // A failure of the program's own shows the general text.
  TLoginThread failed;
  failed.resultText = std::string("error");
  Login().OnLoginTerminate(failed);
  EXPECT_EQ(window.state.error, Text("Errors", "programExecution"));
  // The resend link asks for the verification mail once.
  const std::size_t before = Calls("verifyEmail");
  window.state.resend = true;
  Login().OnResendConfirmationClick();
  ASSERT_TRUE(Until([&] { return !window.state.resend; }));
  EXPECT_EQ(Calls("verifyEmail"), before + 1);
  EXPECT_TRUE(window.state.pageEnabled);
  // The right password then: the refusal does not follow to the next page.
  Service().ClearFaults();
  // The message and the link are put back by hand, as the resend above has taken the link away.
  // The sign-in that follows must then clear both.
  window.state.error = Text("Errors", "incorrectLoginOrPassword");
  window.state.resend = true;
  SignIn(window, user, "pw");
  ASSERT_TRUE(Until([&] { return window.state.page == int(P::lfpInstallType); }))
      << window.state.error;
  EXPECT_EQ(window.state.error, "");
  EXPECT_FALSE(window.state.resend);
}

// ---- Re-login and unlink ----

TEST_F(LoginControllerTest, AReLoginStoresOnlyCredentialsTheServiceAccepted) {
  const std::string user = "relogin-" + login;
  Service().CreateAccount(user, "pw");
  account->SetLogin(user);
  userOptions->Login = user;
  userOptions->Password = TMyProc::passwordToMD5("pw");
  desktop->FLoggedIn = true;
  // The program is put into its waiting state before the window opens. A refused password must
  // leave it waiting, and only the accepted one may release it.
  SetWaitForLogin(TReloginType::rlRelogin, 1);
  Login().OpenForReLogin(TReloginType::rlRelogin, true, false);
  TRecordingLoginForm& window = *made;
  // Only the password is typed, since opening for a re-login has already put the login in.
  window.Type("password", "mistyped");
  Login().OnNextMouseUp();
  // The error alone is not enough to wait for: the page must be enabled again as well, so that the
  // second attempt starts after the first has fully ended.
  ASSERT_TRUE(Until([&] { return !window.state.error.empty() && window.state.pageEnabled; }));
  EXPECT_EQ(userOptions->Password, TMyProc::passwordToMD5("pw")) << "nothing stored";
  EXPECT_TRUE(Login().NeedRelogin);
  EXPECT_TRUE(IsWaitingForLogin());
  EXPECT_FALSE(window.closed);
  window.Type("password", "pw");
  Login().OnNextMouseUp();
  ASSERT_TRUE(Until([&] { return window.closed; })) << window.state.error;
  EXPECT_FALSE(Login().NeedRelogin);
  EXPECT_FALSE(IsWaitingForLogin());
  EXPECT_TRUE(desktop->openMain.load());
  const auto complete = MainMessages(WM_NEED_RELOGIN);
  ASSERT_EQ(complete.size(), 1u);
  // The one message to the main window carries the completed type, not the type the re-login was
  // opened with.
  EXPECT_EQ(complete[0].lParam, static_cast<LParam>(TReloginType::rlReloginComplete));
}

TEST_F(LoginControllerTest, BackDuringAReLoginAndOnTheMissingFolderUnlinksTheAccount) {
  for (const P page : {P::lfpLogin, P::lfpMissing}) {
    SCOPED_TRACE(static_cast<int>(page));
    // The page's number is part of the name, so each pass has an account and a folder of its own,
    // and the second cannot pass on what the first removed.
    const std::string user = "unlink" + std::to_string(int(page)) + "-" + login;
    account->SetLogin(user);
    userOptions->Login = user;
    userOptions->Password = TMyProc::passwordToMD5("pw");
    // Set to a later run first, so the true below shows that unlinking makes the next start a
    // first run again.
    userOptions->NewSyncOnStartup = false;
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/" + user).string();
    // Messages add up over the passes. Without clearing them the second pass would count two
    // sign-outs.
    mainForm.messages.clear();
    if (page == P::lfpLogin) {
      Login().OpenForReLogin(TReloginType::rlRelogin, false, false);
    } else {
      Login().Open(P::lfpMissing, "/gone/Vexil");
    }
    TRecordingLoginForm& window = *made;
    Login().OnBackMouseUp();
    ASSERT_TRUE(Until([&] { return window.state.page == int(P::lfpStart); }));
    EXPECT_FALSE(Login().NeedRelogin);
    EXPECT_TRUE(userOptions->Login.empty());
    EXPECT_TRUE(userOptions->Password.empty());
    EXPECT_TRUE(userOptions->NewSyncOnStartup);
    EXPECT_FALSE(fs::exists(desktop->Path.myUserDir));
    // Unlinking returns to the start page and the program goes on, so the stop flag has to be down
    // once it is done.
    EXPECT_FALSE(desktop->stopProcess.load());
    const auto signedOut = MainMessages(WM_SHOW_ACCOUNT_STATUS);
    ASSERT_EQ(signedOut.size(), 1u);
    EXPECT_EQ(signedOut[0].wParam, 1u);
    desktop->openMain = true;
    window.Close();
    made.reset();
  }
}

// ---- The end ----

TEST_F(LoginControllerTest, FinishOpensTheFolderAndInstallPageOnlyWithoutTheMediaSearch) {
  const fs::path root = sandbox.Dir("home/Vexil");
  auto* folder = new TSyncFolder;
  folder->PCFolder = root.string();
  Sync().List.Add(folder);
  desktop->Params.afterInstall = true;
  struct Case {
    bool openFolder, searchMedia;
  };
  RecordingOpener opener(sandbox);
  // Only the first case opens anything itself. With the media search the folder and the page are
  // handed to SearchNewFiles instead, and without the open-folder choice it gets two empty strings
  // but is still called.
  for (const Case c :
       {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    SCOPED_TRACE(::testing::Message() << c.openFolder << c.searchMedia);
    // The opener's record grows over all cases, so each one is measured from the count at its
    // start.
    const std::size_t opened = opener.Calls().size();
    std::vector<std::string> searched;
    Login().SearchNewFiles = [&](const std::string& browse, const std::string& url) {
      searched = {browse, url};
    };
    userOptions->NewSyncOnStartup = true;
    userOptions->NewSearchedMediaOnStartup = true;
    // A case without the media search ends unpaused, so the pause is set anew before each one.
    desktop->Pause(true);
    TRecordingLoginForm& window = Opened(P::lfpWizardPage4);
    window.state.openFolder = c.openFolder;
    window.state.searchMedia = c.searchMedia;
    Login().OnFinishMouseUp();
    EXPECT_TRUE(window.closed);
    const std::string install = std::string(build::kProductSite) + "/install.jsp?ref=desktop";
    if (c.searchMedia) {
      EXPECT_EQ(searched, (c.openFolder ? std::vector<std::string>{root.string(), install}
                                        : std::vector<std::string>{"", ""}));
      EXPECT_TRUE(IsPausedFlag()) << "the media search resumes";
    } else {
      EXPECT_TRUE(searched.empty());
      EXPECT_FALSE(IsPausedFlag());
    }
    // The openers run on threads of their own. Waiting for them before counting matters most for
    // the cases that expect nothing, where a late call would otherwise go unseen.
    WaitForShellThreads(std::chrono::seconds(10));
    const auto calls = opener.WaitForCalls(opened + (c.openFolder && !c.searchMedia ? 2 : 0));
    EXPECT_EQ(calls.size(), opened + (c.openFolder && !c.searchMedia ? 2 : 0));
    EXPECT_FALSE(userOptions->NewSyncOnStartup);
    EXPECT_FALSE(userOptions->NewSearchedMediaOnStartup);
    EXPECT_TRUE(desktop->openMain.load());
    made.reset();
    // The hook refers to `searched`, which lives only for this pass, so it is taken off before the
    // variable is gone.
    Login().SearchNewFiles = nullptr;
  }
  // The folder and the page, each opened on a thread of its own.
  std::vector<std::string> opened;
  for (const auto& call : opener.Calls()) opened.push_back(call.at(0));
  // The two threads may finish in either order, so the calls are sorted before comparing. Over all
  // four cases there must be just these two, the folder with a slash at its end.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened,
            (std::vector<std::string>{root.string() + "/", std::string(build::kProductSite) +
                                                               "/install.jsp?ref=desktop"}));
}

TEST_F(LoginControllerTest, ClosingBeforeTheEndAsksAndOnlyOKEndsTheProgram) {
  ScriptedDialogs dialogs;
  TRecordingLoginForm& window = Opened();
  // The answers are given one at a time, each before its own close. After Cancel the same window
  // has to stay usable for the second attempt.
  dialogs.Answer(mrCancel);
  window.Close();
  EXPECT_FALSE(window.closed);
  EXPECT_EQ(dialogs.Last().text, Text("Confirms", "Exit"));
  EXPECT_FALSE(desktop->stopProcess.load());
  dialogs.Answer(mrOk);
  window.Close();
  EXPECT_TRUE(window.closed);
  EXPECT_TRUE(desktop->stopProcess.load());
  EXPECT_TRUE(Eventually([&] {
    mainForm.Messages();
    return !MainMessages(WM_SYNCHRONIZE).empty();
  })) << "the program's exit asked of the main window";
  // Lowered again so that whatever runs after these checks does not find the program stopping.
  desktop->stopProcess = false;
}

TEST_F(LoginControllerTest, TheLinksOpenTheirPagesOfTheProductSite) {
  RecordingOpener opener(sandbox);
  TRecordingLoginForm& window = Opened();
  window.SetActivePage(P::lfpLogin);
  // The login field is still empty for this first click. The same link is clicked again below once
  // a login is typed, and both clicks must end on the same page, which is why it stands twice in
  // the expected list.
  Login().OnForgotPasswordMouseUp();
  Login().OnTermsOfUseMouseUp();
  Login().OnNoAccountMouseUp();
  // With a login the service tells whose page it is.
  window.Type("login", login);
  Login().OnForgotPasswordMouseUp();
  const std::string site = build::kProductSite;
  const auto calls = opener.WaitForCalls(4);
  ASSERT_EQ(calls.size(), 4u) << ::testing::PrintToString(calls)
                              << ::testing::PrintToString(LogUpToNow());
  std::vector<std::string> pages;
  for (const auto& call : calls) pages.push_back(call.at(0));
  // The order in which the opened pages are recorded is not relied upon, so both lists are sorted.
  // Sorting keeps the duplicate, which a set would lose.
  std::sort(pages.begin(), pages.end());
  std::vector<std::string> expected = {site + "/remindPassword.jsp", site + "/separationInfo",
                                       site + "/terms.jsp", site + "/remindPassword.jsp"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pages, expected);
}

// ---- The automatic test mode ----

TEST_F(LoginControllerTest, TheTestModeFillsEachPageFromTheSwitchesAndMovesOn) {
  desktop->Params.testMode = true;
  // The options stand in for the switches: the test mode takes login, password and folder from
  // them and types them into the pages.
  userOptions->Login = "ann@example.com";
  userOptions->Password = "secret";
  userOptions->SyncFolder = "/home/ann/Vexil";
  TRecordingLoginForm& window = Opened();
  window.SetActivePage(P::lfpStart);
  // The step is called by hand, so each page gets exactly one and the test decides when.
  Login().OnAutoTest();
  EXPECT_EQ(window.state.page, int(P::lfpLogin)) << "log in, then Next";
  window.state.nextEnabled = false;  // what it fills, without a sign-in
  window.texts["computer"] = "desk";
  Login().Processing(true, TProcessingFormStatus::pfsNone);
  Login().OnAutoTest();
  EXPECT_EQ(window.texts["login"], "ann@example.com");
  EXPECT_EQ(window.texts["password"], "secret");
  window.SetActivePage(P::lfpSignUp);
  Login().Processing(true, TProcessingFormStatus::pfsNone);
  Login().OnAutoTest();
  EXPECT_EQ(window.texts["email"], "ann@example.com");
  EXPECT_EQ(window.texts["signUpPassword"], "secret");
  // The options used here give no names, so the test mode puts in a fixed word for both.
  EXPECT_EQ(window.texts["first"], "Test");
  EXPECT_EQ(window.texts["last"], "Test");
  // The sign-in that the log-in page's Next started, the sign-up that the
  // sign-up page's Next started, and the account's data that each asks next,
  // end first, their end handlers with them: they move the wizard on as the
  // sign-in did, before the introduction pages. A worker's count holds until
  // its end handler has run, so the three at zero at once means that no
  // handler is left to start the next one.
  ASSERT_TRUE(Until([&] {
    return gThreadCount.Login.load() == 0 && gThreadCount.SignUp.load() == 0 &&
           gThreadCount.GetAccountData.load() == 0;
  }));
  sync.Pump();
  // Ends the busy state that was set by hand for the sign-up page, before the step from one
  // introduction page to the next is tried.
  Login().Processing(false, TProcessingFormStatus::pfsNone);
  window.SetActivePage(P::lfpWizardPage2);
  Login().OnAutoTest();
  EXPECT_EQ(window.state.page, int(P::lfpWizardPage3));
  // The choices of the set-up pages.
  window.state.page = int(P::lfpPreviousInstall);
  window.state.nextEnabled = false;
  Login().OnAutoTest();
  EXPECT_FALSE(Login().ToRestore());
  window.state.page = int(P::lfpInstallType);
  Login().OnAutoTest();
  EXPECT_FALSE(Login().ToStandard());
  window.state.page = int(P::lfpFolder);
  Login().OnAutoTest();
  EXPECT_FALSE(Login().ToDefaultFolder());
  EXPECT_EQ(window.texts["folder"], "/home/ann/Vexil");
}

}  // namespace
}  // namespace vexil::test
