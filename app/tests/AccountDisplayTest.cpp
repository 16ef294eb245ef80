// The main controller's account group, space gauge and space notices, the
// offers of more space (with the verification request against the stand-in
// service) and the interface language at start and after a change.
#include <gmock/gmock.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/controller/RemindThread.h"
#include "app/notify/HintNoticeForm.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/RecordingHints.h"
#include "app/tests/RecordingMainForm.h"
#include "app/tests/RecordingTrayIcon.h"
#include "foundation/AppRegistry.h"
#include "foundation/BuildSettings.h"
#include "foundation/DateTime.h"
#include "foundation/LanguageOptions.h"
#include "foundation/MyProcPaths.h"
#include "foundation/MyProcTexts.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "foundation/tests/ScriptedMessageForm.h"
#include "localization/Translation.h"
#include "platform/Registry.h"
#include "serverapi/InetCheck.h"
#include "serverapi/MyWeb.h"
#include "serverapi/SoapCodec.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingOpener.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The single pop-up notices the controller asked for, one per request.
class TRecordedNotice : public IHintNoticeForm {
 public:
  void ShowAnimate(const std::string& Mess1, const std::string& Mess2, const std::string& URL,
                   const std::string& URLText, std::function<void()> URLClick,
                   const std::string& AMessID) override {
    // The order here is the order in which the tests list the expected parts: caption, text,
    // address, link text, id. A second call replaces the first.
    shown = {Mess1, Mess2, URL, URLText, AMessID};
    ownClick = URLClick != nullptr;
  }
  std::vector<std::string> shown;
  bool ownClick = false;
};

// The controller of a signed-in account against the stand-in service, with
// the real text table, the sandbox's registry and language folder, a
// recording main window and notification queue, and the test's thread as
// the main thread.
class AccountDisplayTest : public ServiceApiTest {
 protected:
  // Everything the controller reads is put in place before any test body runs: the log file, the
  // text table, the registry, the notification queue and the option paths. Both form factories
  // hand out a new object per request and keep a shared reference in the fixture, so a test can
  // still inspect a box or notice after the controller has let go of it.
  AccountDisplayTest() {
    Log().SetLogFileName(logFile);
    CreateTranslation();
    desktop->Registry = registry;
    SetHintManager(hints);
    userOptions->Path = sandbox.Dir("home/.local/share/Vexil/user").string();
    userOptions->Language->Path = sandbox.Dir("program/language").string();
    auto* controller = gInterfaceController.Get().get();
    controller->PNGMessageForms.Bind([this] {
      boxes.push_back(std::make_shared<TScriptedMessageForm>());
      return boxes.back();
    });
    controller->Forms.Bind<IHintNoticeForm>(kHintForm, [this] {
      notices.push_back(std::make_shared<TRecordedNotice>());
      return notices.back();
    });
    main.AttachForm(&form);
    main.StartStatsSession = [this] { record.push_back("session"); };
    form.Messages();  // the window's loop runs on the test's thread
  }
  ~AccountDisplayTest() override {
    // Shell threads get up to ten seconds to finish before the form, the hints, the registry and
    // the translation are taken away.
    WaitForShellThreads(std::chrono::seconds(10));
    main.DetachForm(&form);
    SetHintManager(nullptr);
    desktop->Registry = nullptr;
    FreeTranslation();
  }

  // The form's calls recorded since the last call.
  std::vector<std::string> FormCalls() { return std::exchange(record, {}); }
  // The form's last recorded value of "Name=".
  std::string Shown(const std::string& name) const {
    // Searches from the newest call back, so a value shown twice gives the later one. The prefix
    // is "form:" (5) plus the name plus "=" (1): for LastLogin, 9 characters, the value starts at
    // 15.
    for (auto it = record.rbegin(); it != record.rend(); ++it) {
      if (it->starts_with("form:" + name + "=")) return it->substr(name.size() + 6);
    }
    // Tells a caption that was never set from one that was set to an empty text.
    return "<none>";
  }
  // Writes into the folder that Language->Path names and returns the full path, which is the form
  // in which the tests compare Language->Current.
  std::string AddLanguage(const std::string& file, const std::string& content) const {
    return sandbox.WriteFile("program/language/" + file, content).string();
  }
  static std::string LanguageFile(const std::string& name, const std::string& key,
                                  const std::string& sections) {
    // The sections go in as they are, without escaping, so a caller can pass nested or unsuitable
    // markup on purpose.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><XMLTranslation><Language>" + name +
           "</Language><LanguageKey>" + key + "</LanguageKey>" + sections + "</XMLTranslation>";
  }
  void SetMultiLanguage(bool on) const {
    Registry machine(RegRoot::LocalMachine);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(machine.CreateKey("Software\\Vexil"));
    ASSERT_TRUE(machine.WriteString("Software\\Vexil", "MultiLanguage", on ? "True" : "False"));
  }
  static std::string InstallerLanguage() {
    // A missing value and an empty one both come back as an empty string.
    return Registry(RegRoot::LocalMachine)
        .ReadString("Software\\Vexil", "Install_Lang_Key")
        .value_or("");
  }
  static std::string Text(const char* group, const char* key) { return TranslatedText(group, key); }
  // Waits for the verification request's end handler on the main thread.
  void AwaitVerification() {
    // The test's thread is the main thread, so it has to pump while it waits. The extra pump
    // afterwards picks up work queued between the last pump and the count reaching zero.
    EXPECT_TRUE(Eventually([this] {
      loop.Pump();
      return gThreadCount.VerifyEmail.load() == 0;
    }));
    loop.Pump();
  }

  MainThreadLoop loop;
  // Declared before the form, which holds a reference to it, so it is built first and destroyed
  // last.
  std::vector<std::string> record;
  TRecordingMainForm form{record};
  TMainController main{{}};
  // The login is read through the fixture each time the registry asks, not copied here.
  std::shared_ptr<TAppRegistry> registry = std::make_shared<TAppRegistry>([this] { return login; });
  std::shared_ptr<TRecordingHints> hints = std::make_shared<TRecordingHints>();
  std::vector<std::shared_ptr<TScriptedMessageForm>> boxes;
  std::vector<std::shared_ptr<TRecordedNotice>> notices;
};

// The whole call list is compared, so a changed order, an extra call or a session started before
// the last caption fails the test.
TEST_F(AccountDisplayTest, TheAccountGroupShowsItsValuesInOrderThenTheSessionStarts) {
  account->Name = "Ann Lee";
  account->LastLogin = EncodeDateTime(2024, 3, 17, 9, 5, 0);
  account->ExpiredDate = EncodeDateTime(2024, 3, 17);
  account->AccountType = 2;
  main.FillAccountInfo();
  EXPECT_THAT(FormCalls(),
              ElementsAre("form:AccountName=Ann Lee", "form:ComputerName=desk",
                          "form:LastLogin=17.03.2024 9:05:00", "form:ExpirationDate=17.03.2024",
                          "form:AccountType=" + Text("AccountForm", "utPremium"), "session"));

  // Values out of range leave their caption empty, the others still show.
  account->LastLogin = -3.0;
  account->ExpiredDate = 1e12;
  account->AccountType = 99;
  main.FillAccountInfo();
  EXPECT_EQ(Shown("LastLogin"), "");
  EXPECT_EQ(Shown("ExpirationDate"), "");
  EXPECT_EQ(Shown("AccountType"), "");
  // The session starts even when three of the captions came out empty.
  EXPECT_EQ(record.back(), "session");

  // Without the statistics the group is filled and the log says so once.
  main.StartStatsSession = nullptr;
  // Filled twice on the same controller: the second call must not add another log line.
  main.FillAccountInfo();
  main.FillAccountInfo();
  EXPECT_EQ(CountOf(LogUpToNow(), "No usage-statistics session to start"), 1);
}

// The group shows what the service's answer for the account holds; a date
// the answer leaves out shows empty, never as the zero date.
TEST_F(AccountDisplayTest, TheAccountGroupShowsTheServicesAnswer) {
  // 2031-05-20 12:00 UTC.
  const std::int64_t expiration = 1937044800000;
  Service().Admin("/admin/account/update", {{"login", login},
                                            {"name", "Ann Lee"},
                                            {"accountType", "2"},
                                            {"expiration", std::to_string(expiration)}});
  // The answer is applied to the account first; FillAccountInfo then shows what the account holds.
  account->ApplyAccountInfo(AcquireMyWeb()->GetAccountInfo());
  main.FillAccountInfo();
  EXPECT_EQ(Shown("AccountName"), "Ann Lee");
  // Only the date part is compared. Noon UTC falls on the 20th in every zone from UTC-12 to just
  // below UTC+12, though at different hours.
  EXPECT_EQ(Shown("ExpirationDate").substr(0, 10), "20.05.2031") << Shown("ExpirationDate");
  EXPECT_EQ(Shown("AccountType"), Text("AccountForm", "utPremium"));
  // The test does not set the time of the last sign-in, so it can only require that something is
  // shown.
  EXPECT_NE(Shown("LastLogin"), "");

  Service().Admin("/admin/account/update", {{"login", login}, {"expiration", "0"}});
  account->ApplyAccountInfo(AcquireMyWeb()->GetAccountInfo());
  main.FillAccountInfo();
  EXPECT_EQ(Shown("ExpirationDate"), "") << "the answer has no date";
  // Set directly on the account, with no service answer involved: zero has to show as empty here
  // too.
  account->LastLogin = 0;
  main.FillAccountInfo();
  EXPECT_EQ(Shown("LastLogin"), "");
}

TEST_F(AccountDisplayTest, EachAccountTypeHasTheCaptionOfItsTable) {
  // The rows cover both ends of the captioned range and its outside: 0, 21 and 255 have no
  // caption, while 3 and 4 share one.
  const struct {
    int type;
    const char* key;  // nullptr: no caption
  } cases[] = {{0, nullptr},
               {1, "utFree"},
               {2, "utPremium"},
               {3, "utUnknown"},
               {4, "utUnknown"},
               {5, "utAdmin"},
               {6, "utSupportAdmin"},
               {7, "utPremiumDownload"},
               {12, "utDirectBanCompany"},
               {15, "utAnonUpload"},
               {19, "utLogsViewer"},
               {20, "utCouponManager"},
               {21, nullptr},
               {255, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    account->AccountType = static_cast<std::uint8_t>(c.type);
    main.FillAccountInfo();
    const std::string expected = c.key ? Text("AccountForm", c.key) : "";
    EXPECT_EQ(Shown("AccountType"), expected);
    if (c.key) {
      // A key missing from the table could make the expected and the shown text both empty and
      // equal; this check keeps such a row from passing.
      EXPECT_FALSE(expected.empty());
    }
  }
}

TEST_F(AccountDisplayTest, TheGaugeAndTheSignInLookFollowTheirMessages) {
  // The message handler asks for the gauge with True, while a direct FillSpaceBar call passes its
  // own argument on.
  main.OnFillSpaceBarMessage();
  main.FillSpaceBar(false);
  main.ShowAccountStatus(true);
  EXPECT_THAT(FormCalls(), ElementsAre("form:FillSpaceBar(True)", "form:FillSpaceBar(False)",
                                       "form:ShowAccountStatus(True)"));

  // 0 turns the signed-in state on, 1 turns it off and 2 keeps it. The first two rows start from
  // the opposite state, so a handler that did nothing would fail; 2 is tried from both states.
  const struct {
    std::uint8_t wParam;
    bool before, after;
  } cases[] = {{0, false, true}, {1, true, false}, {2, true, true}, {2, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.wParam));
    desktop->FLoggedIn = c.before;
    main.OnShowAccountStatusMessage(c.wParam);
    EXPECT_EQ(desktop->loggedIn(), c.after);
  }
}

TEST_F(AccountDisplayTest, DiskSpaceWarningsAreQueuedAsTheBalloonOptionAllows) {
  // True queues the low-space text, False the text for space that has run out.
  main.OnFreeSpaceLimit(true);
  main.OnFreeSpaceLimit(false);
  const std::string runOut = Text("Messages", "FreeSpaceRunOut");
  // Has to stop the test if it fails: replace() below would throw std::out_of_range at npos.
  ASSERT_NE(runOut.find("%s"), std::string::npos);
  std::string expected = runOut;
  expected.replace(runOut.find("%s"), 2, "Vexil");
  EXPECT_THAT(hints->hints, ElementsAre(std::pair(Text("Messages", "FreeSpaceLow"), htWarning),
                                        std::pair(expected, htWarning)));

  userOptions->General.ShowBalloonHint = false;
  main.OnFreeSpaceLimit(true);
  main.OnFreeSpaceLimit(false);
  // Still the two from before: with the balloon option off, neither warning is queued.
  EXPECT_EQ(hints->hints.size(), 2u);

  // A translation whose placeholder does not fit is logged, not raised: no
  // notice for it, and the next one still comes.
  userOptions->General.ShowBalloonHint = true;
  gTranslation.Get()->SetText("Messages", "FreeSpaceRunOut", "Kein Platz %d");
  main.OnFreeSpaceLimit(false);
  main.OnFreeSpaceLimit(true);
  // Two earlier notices plus the low-space one; the run-out call with the unsuitable "%d" added
  // none.
  EXPECT_EQ(hints->hints.size(), 3u);
  EXPECT_EQ(hints->hints.back(), std::pair(Text("Messages", "FreeSpaceLow"), htWarning));
  const auto lines = LogUpToNow();
  // The formatter logs the mismatch itself, and the absence of a line from the controller's method
  // shows that no exception got that far.
  EXPECT_EQ(CountOf(lines, "TMyProc.Format2"), 1);
  EXPECT_EQ(CountOf(lines, "TMainController.OnFreeSpaceLimit"), 0);
}

TEST_F(AccountDisplayTest, TheFullAccountNoticeIsForASignedInFreeAccountOnly) {
  // Just one of the three combinations gives a notice: signed in and without premium. The list is
  // cleared for each row, so the count belongs to that row alone.
  const struct {
    bool loggedIn, premium;
    bool shown;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.loggedIn) + std::to_string(c.premium));
    notices.clear();
    desktop->FLoggedIn = c.loggedIn;
    account->premium = c.premium;
    main.OnShowNoSpaceFreeAccMessage();
    ASSERT_EQ(notices.size(), c.shown ? 1u : 0u);
  }
  desktop->FLoggedIn = true;
  account->premium = false;
  main.OnShowNoSpaceFreeAccMessage();
  main.OnShowNoSpaceFreeAccMessage();
  ASSERT_EQ(notices.size(), 2u) << "a new notice each time; the window keeps one per id";
  EXPECT_THAT(notices.back()->shown,
              ElementsAre(Text("Errors", "noFreeStorageSpaceCaption"),
                          Text("Errors", "noFreeStorageSpaceText"),
                          TMyProc::AddURLRef(std::string(build::kWebSite) + "/payment.jsp"),
                          Text("Errors", "spaceNotEnoughLink"), "NO_SPACE_FREE_ACC"));
  // The notice was asked for without a click function.
  EXPECT_FALSE(notices.back()->ownClick) << "the link opens its address";
}

// Follows one successful request through the box: OK turns the busy look on and stores the box in
// _lPngForm, the answer turns the look off, closes the box and empties the list.
TEST_F(AccountDisplayTest, TheOfferBoxAsksForTheMailAndClosesOnSuccess) {
  main.OnExpandFreeSpaceClick();
  ASSERT_EQ(boxes.size(), 1u);
  // The reference stays valid after the controller drops the box, because the fixture's list also
  // owns it.
  TScriptedMessageForm& box = *boxes.front();
  EXPECT_EQ(box.caption, TMyProc::Format2(Text("Common", "get5gb"), {5}));
  EXPECT_EQ(box.mess, TMyProc::Format2(Text("Common", "get5gbdesc"), {5}));
  EXPECT_NE(box.caption.find('5'), std::string::npos);
  EXPECT_EQ(box.buttons, (TMsgDlgButtons{mbOK, mbCancel}));
  EXPECT_FALSE(box.dontShowBox);
  EXPECT_EQ(box.id, "");
  EXPECT_EQ(box.modalShows, 1);

  EXPECT_EQ(box.Press(mbOK), caNone) << "the box stays open for the answer";
  EXPECT_THAT(box.processing, ElementsAre(true));
  // The list holds the box while its request is under way; this is how the answer finds it.
  ASSERT_EQ(main._lPngForm.size(), 1u);
  AwaitVerification();
  EXPECT_EQ(Calls("verifyEmail"), 1u);
  EXPECT_TRUE(box.closed);
  EXPECT_THAT(box.processing, ElementsAre(true, false));
  EXPECT_TRUE(main._lPngForm.empty());
  // After a success the offer is hidden and the gauge is asked to refill, the latter by a posted
  // message and not by a direct form call.
  EXPECT_THAT(FormCalls(), ElementsAre("form:ExpandFreeSpaceVisible(False)"));
  EXPECT_EQ(form.Messages().back().msg, WM_FILL_SPACE_BAR);

  // The other buttons close the box at once; the unchanged count below shows that they send no
  // request.
  EXPECT_EQ(box.Press(mbCancel), caFree);
  EXPECT_EQ(box.Press(mbClose), caFree);
  EXPECT_EQ(Calls("verifyEmail"), 1u);
}

TEST_F(AccountDisplayTest, ARefusalShowsItsTextInTheBoxThatStaysOpen) {
  baseResponse refusal;
  refusal.success = false;
  refusal.errorMessage = "Verification mail limit reached";
  // The service's reply is scripted as a well-formed refusal, so the request itself goes through
  // and only its result says no.
  Service().ScriptFault("verifyEmail", "reply", 1,
                        TSoapCodec().Reply("verifyEmail", std::optional<baseResponse>(refusal)));
  main.OnExpandFreeSpaceClick();
  ASSERT_EQ(boxes.size(), 1u);
  TScriptedMessageForm& box = *boxes.front();
  EXPECT_EQ(box.Press(mbOK), caNone);
  AwaitVerification();
  EXPECT_FALSE(box.error.empty());
  EXPECT_FALSE(box.closed);
  EXPECT_THAT(box.processing, ElementsAre(true, false));
  // Compare the successful case, where the list is empty at this point.
  EXPECT_EQ(main._lPngForm.size(), 1u) << "kept until a later answer closes it";
  EXPECT_TRUE(FormCalls().empty()) << "the offer stays";

  // A request that cannot start takes the box out and ends its look.
  main._lPngForm.clear();
  gAccount.Free();
  EXPECT_EQ(box.Press(mbOK), caNone);
  // Puts an account back before the checks, so that later code does not meet an empty holder.
  gAccount.Set(std::make_unique<TAccount>());
  EXPECT_TRUE(main._lPngForm.empty());
  // The first pair belongs to the refused request, the second to the one that could not start: the
  // look is ended in both.
  EXPECT_THAT(box.processing, ElementsAre(true, false, true, false));
}

// Five calls follow but four page openings are expected, two with the referral part and two
// without.
TEST_F(AccountDisplayTest, ThePaymentPageOpensWithOrWithoutTheReferralPart) {
  RecordingOpener opener(sandbox);
  const std::string page = std::string(build::kWebSite) + "/payment.jsp";
  EXPECT_EQ(main.OnFreeSpaceUsed(nullptr, mbNo), caFree);
  EXPECT_EQ(main.OnFreeSpaceUsed(nullptr, mbYes), caFree);
  main.OnGetPremiumClick();
  main.OnPremiumFeatureMenuClick();
  // With this flag set, the same click that elsewhere shows the offer box goes to the payment
  // page.
  main.showGetMoreSpaceCaption = true;
  main.OnExpandFreeSpaceClick();
  EXPECT_TRUE(boxes.empty()) << "the button offers the payment page itself";
  std::vector<std::string> opened;
  // The last argument of each recorded call is the address that was opened.
  for (const auto& call : opener.WaitForCalls(4)) opened.push_back(call.back());
  // Both lists are sorted, so the order in which the openings arrive does not matter.
  std::sort(opened.begin(), opened.end());
  std::vector<std::string> expected = {page, page, TMyProc::AddURLRef(page),
                                       TMyProc::AddURLRef(page)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
}

// Each row is one program start: the installer's key and the stored choice go in; the current
// language, the loaded text and the key written back come out.
TEST_F(AccountDisplayTest, TheStartLanguageComesFromTheInstallerKeyOnlyWhenNoneWasChosen) {
  const std::string german =
      AddLanguage("de.xml", LanguageFile("Deutsch", "de",
                                         "<ErrorsTranslation><fileBusy>Belegt</fileBusy>"
                                         "</ErrorsTranslation>"));
  const std::string french =
      AddLanguage("fr.xml", LanguageFile("Fran\u00e7ais", "fr",
                                         "<ErrorsTranslation><fileBusy>Occup\u00e9</fileBusy>"
                                         "</ErrorsTranslation>"));
  // Two files that cannot be used: this one is cut-off markup, the next has the key kp but an
  // element where text belongs. The language is found by the key inside the file, since the second
  // one is named xx.xml.
  const std::string broken = AddLanguage("kp.xml", "<Language>Kaputt");
  AddLanguage("xx.xml", LanguageFile("Kaputt", "kp",
                                     "<ErrorsTranslation><fileBusy><b/>"
                                     "</fileBusy></ErrorsTranslation>"));
  // Read while the built-in table is still in place, as the value to expect wherever no
  // translation gets loaded.
  const std::string english = Text("Errors", "fileBusy");
  // The list is read after the files are written, otherwise they would not be in it.
  userOptions->Language->LoadList();
  // "DE" finds the language whose key is "de", so case does not matter. A stored French choice
  // wins over the key "de" and holds even with MultiLanguage off. The keys "it", with no file, and
  // "en" leave English with nothing written back. For "kp" the text stays English, yet the key is
  // written back.
  const struct {
    bool multiLanguage;
    std::string key, stored;
    std::string current, fileBusy, installerKey;
  } cases[] = {
      {true, "DE", "", german, "Belegt", "de"},
      {false, "de", "", "", english, ""},
      {true, "it", "", "", english, ""},
      {true, "de", french, french, "Occup\u00e9", "fr"},
      {false, "", french, french, "Occup\u00e9", "fr"},
      {true, "en", "", "", english, ""},
      {true, "kp", "", "", english, "kp"},
  };
  (void)broken;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.stored);
    // Without this, the texts loaded by the previous row would still be in the table.
    LoadDefaultTextTable();
    SetMultiLanguage(c.multiLanguage);
    desktop->Params.runLanguage = c.key;
    userOptions->Language->Current = c.stored;
    // Makes the first recorded call the first one of this ProcLangs.
    record.clear();
    main.ProcLangs();
    EXPECT_EQ(record.front(), "form:FindLangs");
    EXPECT_EQ(userOptions->Language->Current, c.current);
    EXPECT_EQ(Text("Errors", "fileBusy"), c.fileBusy);
    EXPECT_EQ(Text("Common", "Exit"), "Exit") << "English for the keys a file lacks";
    EXPECT_EQ(main.PrevLang, userOptions->Language->GetCurrent());
    ASSERT_NE(main.PrevLang, nullptr);
    EXPECT_EQ(InstallerLanguage(), c.installerKey);
    // Cleared for the next row, so that a key left from this one cannot make it pass.
    Registry(RegRoot::LocalMachine).WriteString("Software\\Vexil", "Install_Lang_Key", "");
    const auto changes = form.Messages();
    EXPECT_TRUE(!changes.empty() && changes.back().msg == WM_CHANGE_LANGUAGE)
        << "every window hears of it";
    form.messages.clear();
  }
}

TEST_F(AccountDisplayTest, AnUnreadableLanguageFolderLeavesTheBuiltInEnglish) {
  // The path names a plain file, so there is no folder to list.
  userOptions->Language->Path = sandbox.WriteFile("program/not-a-folder", "x").string();
  userOptions->Language->LoadList();
  SetMultiLanguage(true);
  desktop->Params.runLanguage = "de";
  main.ProcLangs();
  EXPECT_EQ(userOptions->Language->Current, "");
  // The first entry of the list exists even though no language file could be read.
  EXPECT_EQ(main.PrevLang, userOptions->Language->List.GetItems(0));
}

// Changing the language has two results: the main window redoes its texts, gauge and controls in
// that order, and a menu file is written to the user folder.
TEST_F(AccountDisplayTest, ALanguageChangeRedoesTheWindowAndTheFileManagerMenu) {
  const std::string german = AddLanguage(
      "de.xml", LanguageFile("Deutsch", "de", "<SyncMenuLang><Help>Hilfe</Help></SyncMenuLang>"));
  userOptions->Language->LoadList();
  userOptions->Language->SetLanguage(userOptions->Language->GetLangByKey("de"), true);
  main.OnChangeLanguageMessage();
  EXPECT_THAT(FormCalls(), ElementsAre("form:SetTranslation", "form:FillSpaceBar(True)",
                                       "form:SetControlsEx(True)"));
  const fs::path menu = fs::path(userOptions->Path) / "MenuLang.xlng";
  ASSERT_TRUE(fs::exists(menu));
  // The translated entry from SyncMenuLang reaches the written file.
  EXPECT_NE(Sandbox::ReadFile(menu).find("Hilfe"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(userOptions->Path) / "MenuLang.lng"));
}

TEST_F(AccountDisplayTest, TheVerificationBoxOffersToSendTheMailAgain) {
  // With 0 the message shows the box; the re-check test further down sends other values and
  // expects no box.
  main.OnNeedVerificationMessage(0);
  ASSERT_EQ(boxes.size(), 1u);
  TScriptedMessageForm& box = *boxes.front();
  EXPECT_EQ(box.caption, Text("Common", "VerifyEMail1"));
  EXPECT_EQ(box.mess, Text("Common", "VerifyEMail2") + " " + login);
  EXPECT_EQ(box.buttons, (TMsgDlgButtons{mbOK, mbCancel}));
  // Just one button gets a caption of its own, the Resend text.
  EXPECT_THAT(box.captions, ElementsAre("2=" + Text("Common", "Resend")));
  EXPECT_FALSE(box.dontShowBox);
  EXPECT_EQ(box.modalShows, 1);

  // Every button but OK only closes it.
  for (const TMsgDlgBtn other : {mbCancel, mbClose}) EXPECT_EQ(box.Press(other), caFree);
  // Closing the box must neither turn on the busy look nor reach the service.
  EXPECT_TRUE(box.processing.empty());
  EXPECT_EQ(Calls("verifyEmail"), 0u);
}

TEST_F(AccountDisplayTest, ResendAsksForTheMailAndClosesTheBoxAtOnce) {
  desktop->Params.debugMode = true;
  main.OnNeedVerificationMessage(0);
  ASSERT_EQ(boxes.size(), 1u);
  TScriptedMessageForm& box = *boxes.front();
  // Unlike the offer box, which answers caNone and waits, this one is released at once; its busy
  // look is therefore never turned off in the list below.
  EXPECT_EQ(box.Press(mbOK), caFree);
  EXPECT_THAT(box.processing, ElementsAre(true));
  EXPECT_TRUE(main._lPngForm.empty()) << "no box waits for the answer";
  AwaitVerification();
  EXPECT_EQ(Calls("verifyEmail"), 1u);
  EXPECT_THAT(FormCalls(), ElementsAre("form:ExpandFreeSpaceVisible(False)"));
  EXPECT_EQ(CountOf(LogUpToNow(), "VerifyEmail: " + login), 1);

  // A request that cannot start ends the look, logs nothing and still closes.
  gAccount.Free();
  EXPECT_EQ(box.Press(mbOK), caFree);
  gAccount.Set(std::make_unique<TAccount>());
  // The first entry is from the request that went out, the last two from the one that could not
  // start.
  EXPECT_THAT(box.processing, ElementsAre(true, true, false));
}

// Both 1 and 7 lead to a re-check without a box. The first finds the account unverified and posts
// nothing, so the single message found below comes from the second.
TEST_F(AccountDisplayTest, AReCheckPostsTheVerifiedChangeOnlyForAVerifiedAccount) {
  account->Verified = false;
  main.OnNeedVerificationMessage(1);
  account->Verified = true;
  main.OnNeedVerificationMessage(7);
  std::vector<Message> changes;
  // Other messages may be in the list as well, so only the verified changes are picked out.
  for (const Message& m : form.Messages()) {
    if (m.msg == WM_VERIFIED_CHANGED) changes.push_back(m);
  }
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].wParam, 0u);
  EXPECT_EQ(changes[0].lParam, 2);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(AccountDisplayTest, TheVerifyCommandOpensTheAccountPageThenStartsTheVerifiedCheck) {
  // The account has to exist unverified at the service too, and the local login is switched to it
  // so that the requests concern that account.
  Service().CreateAccount("vera" + login, kPassword, {{"verified", "0"}});
  account->FLogin = "vera" + login;
  account->Verified = false;
  RecordingOpener opener(sandbox);
  main.OnVerifyAccountMenuClick();
  const auto opened = opener.WaitForCalls(1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].back().find("/index.jsp"), std::string::npos) << opened[0].back();
  AwaitVerification();
  EXPECT_EQ(Calls("verifyEmail"), 1u);
  // The check runs on its own after the mail request has ended, so the test waits for its first
  // question to the service.
  EXPECT_TRUE(Eventually([] { return Calls("isVerified") >= 1; }));
  // Stopped before the second half, which relies on the number of isVerified calls standing still.
  StopVerifyCheck();

  // A refused request starts no check.
  baseResponse refusal;
  refusal.success = false;
  refusal.errorMessage = "Verification mail limit reached";
  Service().ScriptFault("verifyEmail", "reply", 1,
                        TSoapCodec().Reply("verifyEmail", std::optional<baseResponse>(refusal)));
  const std::size_t checks = Calls("isVerified");
  main.OnVerifyAccountMenuClick();
  AwaitVerification();
  EXPECT_EQ(Calls("verifyEmail"), 2u);
  // Proves an absence, so a passing run waits the full 300 milliseconds.
  EXPECT_FALSE(
      Eventually([&] { return Calls("isVerified") > checks; }, std::chrono::milliseconds(300)));
}

TEST_F(AccountDisplayTest, TheVerifiedLookIsShownOnceARun) {
  struct Case {
    std::uint8_t shown;
    bool animated;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {106, false, {"icon 101"}},  // the unverified look becomes the idle icon
      {104, false, {"icon 104"}},  // drawn again, now verified
      {106, true, {}},             // an animating icon is left alone
  };
  for (const Case& c : cases) {
    // Each row needs a new controller, because one acts only on its first verified change.
    TMainController controller{{}};
    const auto tray = std::make_shared<TRecordingTrayIcon>();
    tray->iconId = c.shown;
    tray->animated = c.animated;
    gInterfaceController.Get()->Forms.Bind<ICorvaneTrayIcon>(kTrayIconForm,
                                                             [tray] { return tray; });
    // Makes the tray icon exist before the controller handles the message.
    gInterfaceController.Get()->GetFormInstance<ICorvaneTrayIcon>(kTrayIconForm);
    account->Verified = false;
    controller.OnVerifiedChangedMessage();
    // The call for an unverified account does not use up the single handling: the next one still
    // acts.
    EXPECT_TRUE(tray->Take().empty()) << "not verified yet";
    account->Verified = true;
    controller.OnVerifiedChangedMessage();
    EXPECT_EQ(tray->Take(), c.calls) << int(c.shown);
    // Back to the state in which the first row changed the icon, so a second handling would be
    // seen. In the animated row this also shows that a handling counts even when it left the icon
    // alone.
    tray->iconId = 106;
    tray->animated = false;
    controller.OnVerifiedChangedMessage();
    EXPECT_TRUE(tray->Take().empty()) << "only the first handling of a run acts";
    // A new interface controller, so that the next row binds and creates its own tray icon.
    gInterfaceController.Set(std::make_shared<TInterfaceController>());
  }
}

TEST_F(AccountDisplayTest, TheReminderAsksTheServiceAndReportsItsAnswer) {
  const auto remind = [&](const std::string& who) {
    std::string result = "<none>";
    bool done = false;
    // The thread frees itself when it ends, so it must not be touched after the wait; its result
    // is copied out in OnTerminate.
    auto* thread = new TRemindThread();
    thread->Login = who;
    thread->sourceHandle = form.GetHandle();
    thread->SetFreeOnTerminate(true);
    thread->OnTerminate = [&](TThread& ended) {
      result = static_cast<TRemindThread&>(ended).resultText.Get();
      done = true;
    };
    // The thread is counted from its construction, before Start.
    EXPECT_EQ(gThreadCount.Remind.load(), 1);
    thread->Start();
    EXPECT_TRUE(Eventually([&] {
      loop.Pump();
      return done;
    }));
    // The count is awaited separately from the end handler, since the next call expects to find
    // exactly 1 again.
    EXPECT_TRUE(Eventually([] { return gThreadCount.Remind.load() == 0; }));
    return result;
  };
  // An empty text means success; failures return a text to show.
  EXPECT_EQ(remind(login), "");
  EXPECT_EQ(Calls("restorePassword"), 1u);
  bool statusPosted = false;
  for (const Message& m : form.Messages()) {
    // True once one message matches in all three parts; later messages cannot reset it.
    statusPosted |= m.msg == WM_PROCESSING_STATUS &&
                    m.wParam == static_cast<WParam>(TProcessingFormStatus::pfsRemindPass) &&
                    m.lParam == 1;
  }
  EXPECT_TRUE(statusPosted);
  // For an unknown address the specific reason comes through, unlike the bare "error" below.
  EXPECT_NE(remind("nobody@example.com").find("No account with the e-mail"), std::string::npos);
  // The program stops meanwhile: an unspecific failure.
  desktop->stopProcess = true;
  EXPECT_EQ(remind(login), "error");
  desktop->stopProcess = false;
}

}  // namespace
}  // namespace vexil::test
