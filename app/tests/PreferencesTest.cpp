// The preferences of the main window through its controller: the options
// loaded into the controls, change tracking, the checks and the take-over
// on OK and Apply (with the real options.xml and registry of the sandbox),
// Cancel, and the language switched at once.
#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/RecordingMainForm.h"
#include "foundation/AppRegistry.h"
#include "foundation/LanguageOptions.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "localization/Translation.h"
#include "platform/Autostart.h"
#include "platform/Registry.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The controller with its proxy check recorded: what each check was
// handed, and "cancel" for each cancellation.
class TProxyRecordingController : public TMainController {
 public:
  TProxyRecordingController() : TMainController({}) {}
  // Overrides the real check, so a test sees what Apply or OK hands over while nothing is taken
  // over into the options. The copy stays valid after the caller's value is gone.
  void CheckProxyOptions(const TProxyOptions& AProxy) override { checks.push_back(AProxy); }
  void CancelCheckingProxyOptions() override { ++cancels; }
  std::vector<TProxyOptions> checks;
  int cancels = 0;
};

// The controller over a recording main window, with the sandbox's options
// file, registry and language folder, the real text table, scripted message
// boxes and the test's thread as the main thread.
class PreferencesTest : public ServerApiTest {
 protected:
  PreferencesTest() {
    CreateTranslation();
    // The desktop shares the fixture's registry, so a flag set through the fixture is the one the
    // controller sees.
    desktop->Registry = registry;
    // Both paths lie in the sandbox; tests that save or load languages write real files there.
    userOptions->Path = sandbox.Dir("home/.local/share/Vexil/user").string();
    userOptions->Language->Path = sandbox.Dir("program/language").string();
    main.AttachForm(&form);
    form.Messages();  // the window's loop runs on the test's thread
  }
  // The form is detached and the desktop lets go of the registry before the members are destroyed,
  // so neither is left with something that is gone.
  ~PreferencesTest() override {
    main.DetachForm(&form);
    desktop->Registry = nullptr;
    FreeTranslation();
  }

  const TControlState& Control(const char* name) const { return form.Control(name); }
  // The form's error balloons and page changes since the last call.
  std::vector<std::string> FormCalls() {
    std::vector<std::string> calls = form.Calls();
    // Drops the calls already handed out by an earlier FormCalls. With seenCalls at 2 and five
    // calls recorded, the last three are returned and seenCalls becomes 5.
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(seenCalls));
    seenCalls = form.Calls().size();
    return calls;
  }
  // The options as options.xml holds them now.
  std::unique_ptr<TUserOptions> Stored() const {
    // Loads the file into fresh options on each call, so a check on the result proves what was
    // saved and not what is merely held in memory.
    auto stored = std::make_unique<TUserOptions>();
    stored->Path = userOptions->Path;
    stored->Load();
    return stored;
  }
  // True once any save has written options.xml; the tests use it to prove that a refusal or Cancel
  // wrote nothing.
  bool Saved() const { return fs::exists(fs::path(userOptions->Path) / "options.xml"); }
  static std::string Text(const char* group, const char* key) { return TranslatedText(group, key); }
  // The autostart command in the current user's Run key. A missing value and an empty one both
  // read as "".
  static std::string RunValue() {
    return Registry(RegRoot::CurrentUser)
        .ReadString("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Vexil")
        .value_or("");
  }
  // The window shown with these options, then the user's edits.
  void Show() {
    main.OnFormShow();
    // Throws away the calls made while the controls were loaded, so a later FormCalls starts at
    // the user's edits.
    FormCalls();
  }

  MainThreadLoop loop;
  std::vector<std::string> record;
  TRecordingMainForm form{record};
  TProxyRecordingController main;
  // The lambda reads login when it is called, not now. As login is declared further down, nothing
  // may call it while the members are still being built.
  std::shared_ptr<TAppRegistry> registry = std::make_shared<TAppRegistry>([this] { return login; });
  ScriptedDialogs dialogs;
  std::string login = "ann@example.com";
  std::size_t seenCalls = 0;
};

TEST_F(PreferencesTest, ShowingLoadsTheOptionsAndKeepsProxyEditsOnceTheServerIsSet) {
  TUserOptions& o = *userOptions;
  o.General.ShowBalloonHint = false;
  o.General.RunOnWinStartup = true;
  o.General.OpenFolderOnStartup = false;
  o.General.HandleScreenshots = true;
  // User and password stand before server and port in this list; the checks below find bob,
  // secret, proxy.lan and 3128 in their controls.
  o.Proxy = {true, true, false, "bob", "secret", "proxy.lan", 3128};
  o.Upload.ToLimitSpeed = true;
  // Speeds are held in bytes and shown in KB: 65536 / 1024 gives the 64 checked below.
  o.Upload.MaxSpeed = 65536;
  o.Download.ToLimitSpeed = false;
  o.Download.MaxSpeed = 1536;  // 1.5 KB/s rounds to 2
  form.SetApplyEnabled(true);
  // Set on purpose, like the Apply button above, so that the checks below prove that showing the
  // window resets both.
  main.proxyChanged = true;
  main.OnFormShow();

  EXPECT_FALSE(Control("cbShowBalloonHint").checked);
  EXPECT_TRUE(Control("cbRunOnWinStartup").checked);
  EXPECT_TRUE(Control("cbOpenFolderOnStartup").visible);
  EXPECT_FALSE(Control("cbOpenFolderOnStartup").checked);
  EXPECT_TRUE(Control("cbHandleScreenshots").visible);
  EXPECT_TRUE(Control("cbHandleScreenshots").checked);
  EXPECT_TRUE(Control("cbUseProxy").checked);
  EXPECT_EQ(Control("eProxyServer").text, "proxy.lan");
  EXPECT_EQ(Control("eProxyPort").text, "3128");
  EXPECT_TRUE(Control("cbAuthenticate").checked);
  EXPECT_EQ(Control("eProxyUser").text, "bob");
  EXPECT_EQ(Control("eProxyPassword").text, "secret");
  EXPECT_TRUE(Control("eProxyServer").enabled);
  EXPECT_TRUE(Control("eProxyUser").enabled) << "the credentials follow the loaded box";
  EXPECT_TRUE(Control("cbUToLimitSpeed").checked);
  EXPECT_EQ(Control("eUMaxSpeed").text, "64");
  EXPECT_TRUE(Control("eUMaxSpeed").enabled);
  EXPECT_FALSE(Control("cbDToLimitSpeed").checked);
  EXPECT_EQ(Control("eDMaxSpeed").text, "2");
  EXPECT_FALSE(Control("eDMaxSpeed").enabled);
  EXPECT_FALSE(Control("bApply").enabled);
  EXPECT_FALSE(main.proxyChanged) << "loading is no change";
  EXPECT_EQ(record, std::vector<std::string>{"form:Show"});

  // The user edits the proxy and closes; the next showing keeps the edits.
  form.SetProxyServerValue("typed.lan");
  form.SetProxyPortValue("8888");
  // The options now differ from what was typed. Since the server box is already filled, the next
  // showing must leave server and port alone, yet it still reads the proxy switch from the
  // options.
  o.Proxy.Server = "other.lan";
  o.Proxy.UseProxy = false;
  o.Upload.MaxSpeed = 10 * 1024;
  main.OnFormShow();
  EXPECT_EQ(Control("eProxyServer").text, "typed.lan");
  EXPECT_EQ(Control("eProxyPort").text, "8888");
  EXPECT_FALSE(Control("cbUseProxy").checked);
  // The server box is greyed because the reloaded switch is off; the text typed into it stays.
  EXPECT_FALSE(Control("eProxyServer").enabled);
  EXPECT_FALSE(Control("eProxyUser").enabled);
  EXPECT_EQ(Control("eUMaxSpeed").text, "10") << "the other controls are loaded again";
}

TEST_F(PreferencesTest, TheDeleteChoiceShowsTheActionAndCancelPutsTheOptionBack) {
  // Four actions share three entries: sdlNo and sdlRestore both show as index 2.
  const struct {
    TSyncDeleteLocal action;
    int index;
  } cases[] = {{TSyncDeleteLocal::sdlAsk, 0},
               {TSyncDeleteLocal::sdlYes, 1},
               {TSyncDeleteLocal::sdlNo, 2},
               {TSyncDeleteLocal::sdlRestore, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    // Clears the choice first, so the index found afterwards must have been set by the call under
    // test. It is done once for the action passed in and once for the one read from the options.
    form.SetDeleteActionIndex(-1);
    main.SetActionForDeleteOnServer(c.action);
    EXPECT_EQ(Control("cbSync").index, c.index);
    userOptions->Sync.DeleteOnLocal = c.action;
    form.SetDeleteActionIndex(-1);
    main.SetActionForDeleteOnServer();
    EXPECT_EQ(Control("cbSync").index, c.index);
    // Picks an entry other than the expected one, 1 for index 0 and otherwise 0, so that Cancel
    // has something to put back.
    form.SetDeleteActionIndex(c.index == 0 ? 1 : 0);
    record.clear();
    main.OnCancelClick();
    EXPECT_EQ(Control("cbSync").index, c.index);
    EXPECT_EQ(record, std::vector<std::string>{"form:Close"});
    EXPECT_EQ(userOptions->Sync.DeleteOnLocal, c.action) << "Cancel takes nothing over";
  }
  EXPECT_FALSE(Saved());
}

TEST_F(PreferencesTest, EveryChangeEnablesApplyAndTheBoxesEnableTheirControls) {
  using Handler = void (TMainController::*)();
  const struct {
    const char* name;
    Handler handler;
    // Whether the handler must also mark the proxy as changed. Only a marked proxy is sent to the
    // check on Apply or OK.
    bool proxy;
  } handlers[] = {
      {"OnAnyChange", &TMainController::OnAnyChange, false},
      {"OnProxyChange", &TMainController::OnProxyChange, true},
      {"OnUseProxyClick", &TMainController::OnUseProxyClick, true},
      {"OnAuthenticateClick", &TMainController::OnAuthenticateClick, true},
      {"OnUseSSLClick", &TMainController::OnUseSSLClick, false},
      {"OnUToLimitSpeedClick", &TMainController::OnUToLimitSpeedClick, false},
      {"OnDToLimitSpeedClick", &TMainController::OnDToLimitSpeedClick, false},
  };
  for (const auto& h : handlers) {
    SCOPED_TRACE(h.name);
    // Showing the window again turns Apply off and clears proxyChanged, so each handler starts
    // from the same state and is judged alone.
    Show();
    ASSERT_FALSE(Control("bApply").enabled);
    (main.*h.handler)();
    EXPECT_TRUE(Control("bApply").enabled);
    EXPECT_EQ(main.proxyChanged, h.proxy);
  }

  // The credentials need both boxes. In the first case Authenticate is checked but the proxy is
  // off, so user and password stay disabled.
  const struct {
    bool useProxy, authenticate;
    bool serverEnabled, credentialsEnabled;
  } proxyCases[] = {
      {false, true, false, false}, {true, false, true, false}, {true, true, true, true}};
  for (const auto& c : proxyCases) {
    SCOPED_TRACE(std::to_string(c.useProxy) + std::to_string(c.authenticate));
    form.SetUseProxyChecked(c.useProxy);
    form.SetAuthenticateChecked(c.authenticate);
    // This one handler has to refresh all five dependent controls; OnAuthenticateClick is not
    // called here.
    main.OnUseProxyClick();
    for (const char* control : {"eProxyServer", "eProxyPort", "cbAuthenticate"})
      EXPECT_EQ(Control(control).enabled, c.serverEnabled) << control;
    for (const char* control : {"eProxyUser", "eProxyPassword"})
      EXPECT_EQ(Control(control).enabled, c.credentialsEnabled) << control;
  }
  for (const bool on : {true, false}) {
    form.SetUploadLimitState(on);
    // The download limit gets the opposite state, so a handler that enabled the other limit's
    // field would be noticed.
    form.SetDToLimitSpeedChecked(!on);
    main.OnUToLimitSpeedClick();
    main.OnDToLimitSpeedClick();
    EXPECT_EQ(Control("eUMaxSpeed").enabled, on);
    EXPECT_EQ(Control("eDMaxSpeed").enabled, !on);
  }
  EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(PreferencesTest, SslIsForPremiumAccountsOnly) {
  for (const bool premium : {false, true}) {
    SCOPED_TRACE(premium);
    account->premium = premium;
    // The option starts on for both accounts. A free account must see the box unchecked all the
    // same.
    userOptions->General.UseSSL = true;
    main.UpdateSSLProperties();
    EXPECT_EQ(Control("cbUseSSL").checked, premium);

    form.SetUseSSLState(true);
    // An answer is queued for the free account only, as a premium account must get no message box.
    if (!premium) dialogs.Answer(mrOk);
    main.OnUseSSLClick();
    EXPECT_EQ(Control("cbUseSSL").checked, premium);
    EXPECT_TRUE(Control("bApply").enabled);

    // Whatever the box shows, only a premium account keeps the option.
    form.SetUseSSLState(true);
    ASSERT_TRUE(main.SetChanges());
    EXPECT_EQ(userOptions->General.UseSSL, premium);
  }
  // One box over both rounds: the free account's click raised it, while UpdateSSLProperties and
  // SetChanges stayed silent.
  ASSERT_EQ(dialogs.Count(), 1u);
  const TMessageDialogRequest box = dialogs.Last();
  EXPECT_EQ(box.caption, "Vexil");
  EXPECT_EQ(box.text, Text("Common", "onlyPremiumUsers"));
  EXPECT_EQ(box.buttons, TMsgDlgButtons({mbOK}));
}

TEST_F(PreferencesTest, TheChecksRefuseTheFirstBadEntryOnItsPage) {
  const std::string integer = Text("Errors", "Integer");
  // The limits 5 and 32767 are joined between two translated halves. The cases try 4 and 32768,
  // just outside, and 5 and 32767, which must pass.
  const std::string range = Text("Infos", "enterIntegerBetween1") + " 5 " +
                            Text("Infos", "enterIntegerBetween2") + " 32767";
  // Each case gives the state of the controls, then the verdict, the calls expected on the form
  // and the two boxes as the check leaves them. An entry is only checked while its box is on, so
  // bad text under a switched-off proxy or limit passes.
  const struct {
    const char* name;
    bool useProxy;
    std::string server, port;
    bool authenticate;
    std::string user;
    bool upload;
    std::string uploadSpeed;
    bool download;
    std::string downloadSpeed;
    bool valid;
    // In order: the page is brought up first, 3 for the proxy and 2 for the speeds, and then the
    // balloon points at the control. An empty list means that the form was left alone.
    std::vector<std::string> calls;
    // The check can clear these boxes itself. A blank server switches the proxy off, and the rest
    // is then not looked at: the bad port passes and Authenticate stays on despite its empty user.
    // A blank user with a server given clears Authenticate only.
    bool proxyAfter, authenticateAfter;
  } cases[] = {
      {"empty server: proxy off silently",
       true,
       "  ",
       "abc",
       true,
       "",
       false,
       "",
       false,
       "",
       true,
       {},
       false,
       true},
      {"port letters",
       true,
       "p",
       "abc",
       false,
       "",
       false,
       "",
       false,
       "",
       false,
       {"SetActivePage(3)", "ShowErrorHint(" + integer + ", eProxyPort)"},
       true,
       false},
      {"port beyond 32 bits",
       true,
       "p",
       "99999999999",
       false,
       "",
       false,
       "",
       false,
       "",
       false,
       {"SetActivePage(3)", "ShowErrorHint(" + integer + ", eProxyPort)"},
       true,
       false},
      {"port with a sign",
       true,
       "p",
       "-80",
       false,
       "",
       false,
       "",
       false,
       "",
       false,
       {"SetActivePage(3)", "ShowErrorHint(" + integer + ", eProxyPort)"},
       true,
       false},
      {"port with a blank inside",
       true,
       "p",
       "80 80",
       false,
       "",
       false,
       "",
       false,
       "",
       false,
       {"SetActivePage(3)", "ShowErrorHint(" + integer + ", eProxyPort)"},
       true,
       false},
      {"port trimmed, empty user: no authentication",
       true,
       "p",
       " 8080 ",
       true,
       " ",
       false,
       "",
       false,
       "",
       true,
       {},
       true,
       false},
      {"a bad port of a proxy that is off is not checked",
       false,
       "p",
       "abc",
       false,
       "",
       false,
       "",
       false,
       "",
       true,
       {},
       false,
       false},
      {"upload 4",
       false,
       "",
       "",
       false,
       "",
       true,
       "4",
       false,
       "",
       false,
       {"SetActivePage(2)", "ShowErrorHint(" + range + ", eUMaxSpeed)"},
       false,
       false},
      {"upload 32768",
       false,
       "",
       "",
       false,
       "",
       true,
       "32768",
       false,
       "",
       false,
       {"SetActivePage(2)", "ShowErrorHint(" + range + ", eUMaxSpeed)"},
       false,
       false},
      {"upload letters",
       false,
       "",
       "",
       false,
       "",
       true,
       "5k",
       false,
       "",
       false,
       {"SetActivePage(2)", "ShowErrorHint(" + integer + ", eUMaxSpeed)"},
       false,
       false},
      {"download +5",
       false,
       "",
       "",
       false,
       "",
       true,
       " 5 ",
       true,
       "+5",
       false,
       {"SetActivePage(2)", "ShowErrorHint(" + integer + ", eDMaxSpeed)"},
       false,
       false},
      {"download 4 after a good upload",
       false,
       "",
       "",
       false,
       "",
       true,
       "32767",
       true,
       "4",
       false,
       {"SetActivePage(2)", "ShowErrorHint(" + range + ", eDMaxSpeed)"},
       false,
       false},
      {"a bad speed whose limit is off",
       false,
       "",
       "",
       false,
       "",
       false,
       "abc",
       true,
       "5",
       true,
       {},
       false,
       false},
  };
  // All cases run on one form, so each sets every control that the check reads, leaving nothing
  // over from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form.SetUseProxyChecked(c.useProxy);
    form.SetProxyServerValue(c.server);
    form.SetProxyPortValue(c.port);
    form.SetAuthenticateChecked(c.authenticate);
    form.SetProxyUserValue(c.user);
    form.SetUploadLimitState(c.upload);
    // Upload is checked before download. In the "+5" case the upload text " 5 " is trimmed and
    // passes, so the balloon lands on eDMaxSpeed.
    form.Type("eUMaxSpeed", c.uploadSpeed);
    form.SetDToLimitSpeedChecked(c.download);
    form.Type("eDMaxSpeed", c.downloadSpeed);
    // Forgets the calls made while filling the controls, so the list compared below comes from
    // CheckChanges alone.
    FormCalls();
    EXPECT_EQ(main.CheckChanges(), c.valid);
    EXPECT_EQ(FormCalls(), c.calls);
    EXPECT_EQ(Control("cbUseProxy").checked, c.proxyAfter);
    EXPECT_EQ(Control("cbAuthenticate").checked, c.authenticateAfter);
  }
  // Bad entries are reported by balloon, never by a message box.
  EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(PreferencesTest, ApplyTakesTheControlsOverInOrderAndSaves) {
  account->premium = false;
  userOptions->General.RunOnWinStartup = false;
  // On before and off after the edits: it is this change that must clear FirstScreenshotMsgView,
  // which is set to true just below.
  userOptions->General.HandleScreenshots = true;
  userOptions->Upload = {};
  registry->SetUserFlag("FirstScreenshotMsgView", true);
  // The options must be in place before this call, as it loads them into the controls that are
  // edited next.
  Show();
  form.SetShowBalloonHintState(false);
  form.SetRunOnWinStartupState(true);
  form.SetHandleScreenshotsState(false);
  form.SetOpenFolderOnStartupChecked(false);
  form.SetUploadLimitState(true);
  form.SetUploadLimitValue("5");
  form.SetDToLimitSpeedChecked(true);
  form.SetDownloadLimitValue("32767");
  form.SetDeleteActionIndex(2);
  main.OnAnyChange();
  // Stands for a language switched earlier in this showing. Apply must clear it, as closing would
  // otherwise go back to that language.
  main.PrevLang = userOptions->Language->GetCurrent();
  main.OnApplyClick();

  EXPECT_FALSE(Control("bApply").enabled);
  EXPECT_EQ(main.PrevLang, nullptr);
  EXPECT_EQ(RunValue(), TAppRegistry::AutorunCommand()) << "written at once";
  EXPECT_TRUE(fs::exists(AutostartEntryPath("Vexil")));
  EXPECT_FALSE(registry->GetUserFlag("FirstScreenshotMsgView"));
  // OnAnyChange does not mark the proxy, so Apply neither starts a check nor cancels one.
  EXPECT_THAT(main.checks, IsEmpty()) << "no proxy control was touched";
  EXPECT_EQ(main.cancels, 0);
  ASSERT_TRUE(Saved());
  const auto stored = Stored();
  EXPECT_FALSE(stored->General.ShowBalloonHint);
  EXPECT_TRUE(stored->General.RunOnWinStartup);
  EXPECT_FALSE(stored->General.HandleScreenshots);
  EXPECT_FALSE(stored->General.OpenFolderOnStartup);
  EXPECT_FALSE(stored->General.UseSSL);
  EXPECT_TRUE(stored->Upload.ToLimitSpeed);
  // The typed 5 KB is stored as 5120 bytes, and 32767 KB below as 33553408, which still fits in 32
  // bits.
  EXPECT_EQ(stored->Upload.MaxSpeed, 5 * 1024);
  EXPECT_TRUE(stored->Download.ToLimitSpeed);
  EXPECT_EQ(stored->Download.MaxSpeed, 32767 * 1024);
  // Index 2 is stored as sdlRestore, although sdlNo is shown under the same entry.
  EXPECT_EQ(stored->Sync.DeleteOnLocal, TSyncDeleteLocal::sdlRestore);
  EXPECT_THAT(record, ElementsAre("form:Show")) << "Apply keeps the window open";

  // Unchecking a limit keeps its speed; turning start at login off removes it.
  form.SetUploadLimitState(false);
  // Text that would fail the integer check, but with the limit off it is neither checked nor read,
  // so the 5120 bytes stay.
  form.Type("eUMaxSpeed", "not read");
  form.SetRunOnWinStartupState(false);
  form.SetHandleScreenshotsState(true);
  // Set again, because the Apply above cleared it. Turning screenshots on must leave it as it is.
  registry->SetUserFlag("FirstScreenshotMsgView", true);
  main.OnOkClick();
  EXPECT_EQ(RunValue(), "");
  EXPECT_FALSE(fs::exists(AutostartEntryPath("Vexil")));
  EXPECT_TRUE(registry->GetUserFlag("FirstScreenshotMsgView")) << "only turning it off resets it";
  EXPECT_FALSE(Stored()->Upload.ToLimitSpeed);
  EXPECT_EQ(Stored()->Upload.MaxSpeed, 5 * 1024);
  // OK does what Apply does and then closes the window, hence the one added call.
  EXPECT_THAT(record, ElementsAre("form:Show", "form:Close"));
}

TEST_F(PreferencesTest, TheDeleteChoiceIsTakenOverByItsIndex) {
  // No entry leads to sdlNo, so starting from it shows which cases wrote the option. With -1, no
  // entry chosen, the old value stays.
  const struct {
    int index;
    TSyncDeleteLocal stored;
  } cases[] = {{0, TSyncDeleteLocal::sdlAsk},
               {1, TSyncDeleteLocal::sdlYes},
               {2, TSyncDeleteLocal::sdlRestore},
               {-1, TSyncDeleteLocal::sdlNo}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    userOptions->Sync.DeleteOnLocal = TSyncDeleteLocal::sdlNo;
    form.SetDeleteActionIndex(c.index);
    ASSERT_TRUE(main.SetChanges());
    EXPECT_EQ(userOptions->Sync.DeleteOnLocal, c.stored);
  }
}

TEST_F(PreferencesTest, ATouchedProxyGoesToTheCheckOrIsSwitchedOffAtOnce) {
  // Starts switched off with another server, so what Apply writes itself can be told from what it
  // leaves to the check.
  userOptions->Proxy = {false, true, false, "", "", "old.lan", 8080};
  Show();
  form.SetUseProxyChecked(true);
  // The click handlers are called by hand because they mark the proxy as changed; the setters
  // above and below only fill the controls.
  main.OnUseProxyClick();
  // The blanks around server, port, user and even the password must be gone in what the check
  // receives.
  form.SetProxyServerValue(" proxy.lan ");
  form.SetProxyPortValue(" 3128 ");
  form.SetAuthenticateChecked(true);
  main.OnAuthenticateClick();
  form.SetProxyUserValue(" bob ");
  form.SetProxyPasswordValue(" pw ");
  main.OnApplyClick();
  ASSERT_EQ(main.checks.size(), 1u);
  const TProxyOptions& asked = main.checks[0];
  EXPECT_TRUE(asked.UseProxy);
  EXPECT_EQ(asked.Server, "proxy.lan");
  EXPECT_EQ(asked.Port, 3128);
  EXPECT_TRUE(asked.Authenticate);
  EXPECT_EQ(asked.User, "bob");
  EXPECT_EQ(asked.Password, "pw");
  EXPECT_FALSE(asked.UseIESettings);
  // Apply sets the switch in the options by itself. Server and port wait for the check, which is
  // only recorded here, so old.lan remains.
  EXPECT_TRUE(userOptions->Proxy.UseProxy) << "the check takes it over, not Apply";
  EXPECT_EQ(userOptions->Proxy.Server, "old.lan");
  // Cleared by the Apply, which is why the next one starts no second check.
  EXPECT_FALSE(main.proxyChanged);

  // Untouched, Apply hands nothing on; without authentication no credentials go.
  main.OnApplyClick();
  EXPECT_EQ(main.checks.size(), 1u);
  form.SetAuthenticateChecked(false);
  main.OnAuthenticateClick();
  main.OnApplyClick();
  ASSERT_EQ(main.checks.size(), 2u);
  // The user and password boxes still hold bob and pw; the values are left out because
  // Authenticate is off.
  EXPECT_EQ(main.checks[1].User, "");
  EXPECT_EQ(main.checks[1].Password, "");

  form.SetUseProxyChecked(false);
  main.OnUseProxyClick();
  main.OnOkClick();
  // Switching off needs no check: the count stays at 2, one cancellation is recorded and the
  // options are saved straight away.
  EXPECT_EQ(main.checks.size(), 2u);
  EXPECT_EQ(main.cancels, 1);
  EXPECT_FALSE(userOptions->Proxy.UseProxy);
  EXPECT_FALSE(Stored()->Proxy.UseProxy);
}

TEST_F(PreferencesTest, ARefusedEntrySavesNothing) {
  Show();
  form.SetUploadLimitState(true);
  // One below the lowest speed allowed, so the check fails on this entry alone.
  form.Type("eUMaxSpeed", "4");
  // A second, valid edit. If a refused set of entries were taken over in part, it would show up in
  // the Run key.
  form.SetRunOnWinStartupState(!userOptions->General.RunOnWinStartup);
  main.OnAnyChange();
  main.OnOkClick();
  main.OnApplyClick();
  EXPECT_FALSE(Saved());
  EXPECT_EQ(RunValue(), "");
  // The edits are still pending after both refusals, so Apply stays available.
  EXPECT_TRUE(Control("bApply").enabled);
  EXPECT_THAT(record, ElementsAre("form:Show")) << "the window stays open";
}

TEST_F(PreferencesTest, ALanguageSwitchesAtOnceAndCancelRestoresTheStartLanguageUntilApplied) {
  sandbox.WriteFile("program/language/de.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><XMLTranslation>"
                    "<Language>Deutsch</Language><LanguageKey>de</LanguageKey>"
                    "<ErrorsTranslation><integer>Bitte eine ganze Zahl</integer>"
                    "</ErrorsTranslation></XMLTranslation>");
  // Not well-formed, as its element is never closed; it serves below as the language that fails to
  // load.
  sandbox.WriteFile("program/language/xx.xml", "<Language>kaputt");
  // The installer's key, which the language goes into.
  ASSERT_TRUE(Registry(RegRoot::LocalMachine).CreateKey("Software\\Vexil"));
  TLanguageOptions& languages = *userOptions->Language;
  // Reads the sandbox's language folder, so the files must be written before this; de.xml is then
  // found by its key.
  languages.LoadList();
  main.ProcLangs();
  // Taken before any switch, as the text that every way back to English has to give again.
  const std::string english = Text("Errors", "Integer");
  TLanguage* german = languages.GetLangByKey("de");
  ASSERT_NE(german, nullptr);
  const auto installerKey = [] {
    return Registry(RegRoot::LocalMachine)
        .ReadString("Software\\Vexil", "Install_Lang_Key")
        .value_or("");
  };
  // Counts the language messages since the last call and then empties the list, so each check sees
  // only the switch just before it.
  const auto languageMessages = [this] {
    int count = 0;
    for (const Message& m : form.Messages()) count += m.msg == WM_CHANGE_LANGUAGE;
    form.messages.clear();
    return count;
  };
  // Drops what the set-up has posted, so that counting starts at zero.
  languageMessages();

  Show();
  main.OnLanguageChange(german);
  EXPECT_EQ(Text("Errors", "Integer"), "Bitte eine ganze Zahl");
  EXPECT_EQ(languageMessages(), 1) << "every open window hears of it";
  EXPECT_EQ(installerKey(), "de");
  EXPECT_TRUE(Control("bApply").enabled);
  // The text, the message and the installer's key change at once, but options.xml does not: the
  // switch can still be undone.
  EXPECT_EQ(Stored()->Language->Current, "") << "only a save keeps it";
  main.OnCancelClick();
  // The test makes the close query itself after Cancel; the old texts and one more language
  // message are expected after it.
  EXPECT_FALSE(main.OnCloseQuery());
  EXPECT_EQ(Text("Errors", "Integer"), english) << "closing goes back to the start language";
  EXPECT_EQ(languageMessages(), 1);

  // nil, and a file that fails to load, give the built-in English.
  main.OnLanguageChange(german);
  main.OnLanguageChange(nullptr);
  EXPECT_EQ(Text("Errors", "Integer"), english);
  // Made by hand so that it reaches the handler whether or not the list would have taken the
  // broken file.
  TLanguage broken{"Kaputt", "kp", "", languages.Path + "/xx.xml"};
  main.OnLanguageChange(&broken);
  EXPECT_EQ(Text("Errors", "Integer"), english);
  // An empty Current stands for the built-in English, after the failed load as well as after
  // nullptr.
  EXPECT_EQ(languages.Current, "");

  // Once applied, closing keeps the chosen language.
  main.OnLanguageChange(german);
  main.OnApplyClick();
  // The options keep the path of the language file, whereas the installer's key above holds the
  // short key "de".
  EXPECT_EQ(Stored()->Language->Current, german->path);
  // Apply has cleared PrevLang, so the same close query now finds no language to go back to.
  EXPECT_FALSE(main.OnCloseQuery());
  EXPECT_EQ(Text("Errors", "Integer"), "Bitte eine ganze Zahl");
}

}  // namespace
}  // namespace vexil::test
