// The folder sharing controller against a recording window and the stand-in
// service with a real synced folder: what it loads, what a Save sends (the
// service's store shows it), the busy count, and results that arrive after
// the window closed.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/folderproperties/FolderShareController.h"
#include "app/tests/SharingTestSupport.h"
#include "foundation/BuildSettings.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "serverapi/Account.h"
#include "tests/support/CaseNames.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using TTab = TTabFolderProperty;

// Expected messages are looked up by group and key, so a test compares with the table's wording
// instead of carrying a copy of it.
std::string Tr(const char* group, const char* key) {
  return TranslatedText(group, key);
}

// The window as the controller sees it: records what it is told, answers
// what the test set, and keeps the busy count in the controller as the real
// window does. Its DoFormShow does what the window's does: the usage event
// and the first page of the mode.
class RecordingFolderForm : public IFolderShareForm, public ISecondaryWindow {
 public:
  // The event list is borrowed by reference and has to outlive the form. DoFormShow appends to it,
  // so the form's own usage event lands in the same list the tests read.
  explicit RecordingFolderForm(std::vector<std::string>& events) : events_(events) {}

  // This has to be set before the controller starts using the form, because Processing, DoFormShow
  // and Close dereference it without a null check.
  std::shared_ptr<TFolderShareController> controller;
  // An ordered log for checking sequences. Plain value setters such as SetFolderName and
  // SetDescriptionText leave no entry here; the value they store is checked instead.
  std::vector<std::string> calls;
  // The highest busy count seen so far. A value of 1 after several loads shows that they ran one
  // after another and did not overlap.
  int busyPeak = 0;
  bool closed = false;

  // What the user entered.
  bool hasInvites = false;
  // These texts are held as typed. The two subdomain getters trim theirs, while the others hand
  // the text over with its spaces.
  std::string inviteEmails, customMessage, description, password, subdomain;
  bool newMembersCanEdit = false, makeDefault = false, applyToAll = false;
  // The defaults describe input that passes the window's own checks, so a test flips just the one
  // flag whose refusal it wants to see.
  bool doNotShare = false, addPassword = false, passwordsMatch = true;
  bool descriptionValid = true, closeMode = false;
  int permissionIndex = 0;
  TInvitedMemberList members;  // what GetInvitedMemberList answers

  // What it was shown.
  std::unique_ptr<TInvitedMemberList> shownMembers;
  bool membersFilled = false;
  // The check result starts as "-" because an empty string is a real answer, meaning that the name
  // is free. An untouched "-" therefore shows that no answer came.
  std::string error, shownDescription, folderName, checkResult = "-";
  // This stays empty until SetImageIcon gets properties, so a test can tell "no icon yet" from
  // icon 0.
  std::optional<int> icon;

  int Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }

  ISecondaryWindow& GetForm() override { return *this; }
  // A call without focus is logged as "front?", so an exact match on "front" also checks the
  // argument.
  void BringToFront(bool ASetFocus) override { calls.push_back(ASetFocus ? "front" : "front?"); }
  void Show() override { calls.push_back("Show"); }
  void SetFonts() override {}
  void SetControls() override {}
  void SetTranslation() override {}
  // The count lives in the controller and this method is what moves it, one up for busy and one
  // down for idle. Calls must come in pairs: Settled waits for exactly zero, and a close may be
  // refused while a call is still open.
  void Processing(bool InProcess) override {
    controller->FInProcess += InProcess ? 1 : -1;
    busyPeak = std::max(busyPeak, controller->FInProcess);
    calls.push_back(InProcess ? "busy" : "idle");
  }
  void InitForm() override { calls.push_back("InitForm"); }
  // The tab change at the end is what starts loading the first page, so the mode has to be in the
  // controller's ShowType before this runs.
  void DoFormShow() override {
    calls.push_back("DoFormShow");
    const bool sharing = controller->ShowType == TPropShowType::psSharing;
    events_.push_back(sharing ? "Folder share" : "Folder properties");
    controller->OnTabChanged(sharing ? TTab::tpGeneral : TTab::tpDescription);
  }
  void FillFolderProperties() override { calls.push_back("FillFolderProperties"); }
  void UpdateLayout(int) override {}
  void HideFolderNameEdit() override { calls.push_back("HideFolderNameEdit"); }
  void FinishRename(bool ASuccess) override {
    calls.push_back(ASuccess ? "renamed" : "rename failed");
  }
  std::string GetSubdomainToCheck() override { return TMyProc::Trim(subdomain); }
  bool HasInviteEmails() override { return hasInvites; }
  std::string GetInviteEmails() override { return inviteEmails; }
  std::string GetCustomMessage() override { return customMessage; }
  bool GetNewMembersCanEdit() override { return newMembersCanEdit; }
  // The members are appended, so whatever the caller already has in its list stays in front of
  // them.
  void GetInvitedMemberList(TInvitedMemberList& AList) override {
    AList.insert(AList.end(), members.begin(), members.end());
  }
  bool IsDescriptionValid() override { return descriptionValid; }
  std::string GetDescriptionText() override { return description; }
  void SetDescriptionText(const std::string& Value) override { shownDescription = Value; }
  bool GetMakeDefault() override { return makeDefault; }
  bool GetApplyToAllFolders() override { return applyToAll; }
  bool GetDoNotShare() override { return doNotShare; }
  bool GetAddPassword() override { return addPassword; }
  // Reading the password also writes the state of the check box into the loaded properties. With
  // the box clear the answer is empty, even if text is still in the password field.
  std::string GetPassword() override {
    if (controller->SFProperties) controller->SFProperties->passwordProtected = addPassword;
    return addPassword ? password : "";
  }
  bool PasswordsMatch() override { return passwordsMatch; }
  void ShowSubdomainCheckResult(const std::string& Value) override { checkResult = Value; }
  std::string GetSubdomainName() override { return TMyProc::Trim(subdomain); }
  void SetFolderName(const std::string& Value) override { folderName = Value; }
  // Share mode 1 gives icon 1 and any other mode gives 0. Null properties leave the previous icon,
  // or none, in place.
  void SetImageIcon(const TFolderProperties* AProperties) override {
    if (AProperties) icon = AProperties->ShareMode == 1 ? 1 : 0;
  }
  int GetPermissionIndex() override { return permissionIndex; }
  std::string GetSharingLink() override { return ""; }
  bool IsCloseMode() override { return closeMode; }
  void ShowError(const std::string& Value) override { error = Value; }
  void FillIMGCodes(bool) override {}
  // The form takes ownership and the previous list is freed, so a reference into shownMembers does
  // not survive a refresh. Tests assert the pointer before they read through it.
  void DoFillInvites(std::unique_ptr<TInvitedMemberList> AList) override {
    calls.push_back("DoFillInvites");
    membersFilled = true;
    shownMembers = std::move(AList);
  }
  void FillFileLinks() override { calls.push_back("FillFileLinks"); }
  // The window's close: refused while busy, else the controller lets it go.
  void Close() override {
    bool canClose = true;
    controller->OnFormCloseQuery(canClose);
    if (!canClose) return;
    // The action starts as caHide so that closed becomes true only if the controller itself
    // changes it to caFree.
    TCloseAction action = caHide;
    controller->OnFormClose(action);
    closed = action == caFree;
  }
  void Hide() override {}
  int ShowModal() override { return 0; }
  void SetVisible(bool) override {}
  bool IsFormVisible() override { return !closed; }
  WindowHandle GetHandle() override { return 0; }

 private:
  std::vector<std::string>& events_;
};

// Each test gets a folder of its own on the service and a controller already bound to the
// recording window. Nothing is shown or loaded until the test calls Open or Show, which leaves
// room to prepare invitations, descriptions or faults first.
class FolderShareControllerTest : public SharingTest {
 protected:
  FolderShareControllerTest() {
    folderId = ServerFolder(kRootId, "Photos");
    // The form must know its controller before OnFormCreate hands the form over, since the form's
    // methods call back into it.
    form.controller = controller;
    controller->OnFormCreate(&form);
  }

  // Opens the window on the folder in that mode and waits for its loads.
  void Open(TPropShowType mode) {
    controller->Show(Item(folderId), rootPath, TProcessType::ptSync, mode);
    ASSERT_TRUE(Settled());
  }
  // Every load and save of the window has ended.
  ::testing::AssertionResult Settled() {
    // Both conditions are needed. The count drops to zero between the properties load and the
    // members load, so a test that watched the count alone could go on in that gap.
    return Until([&] { return controller->FInProcess == 0 && WorkersRunning() == 0; });
  }
  // Saves and waits for what the save started.
  void Save() {
    controller->bSaveClick();
    // A failed assertion here leaves this helper but not the test that called it. The test goes on
    // and its later expectations fail as well.
    ASSERT_TRUE(Settled());
  }
  // An invitation the service holds, made through the service.
  void Invite(const std::string& email, const std::string& rights = "read") {
    // The service call returns an error text, so an empty string means success. The invitation
    // carries no message, which is why the expected lines for it end in a space after the rights.
    ASSERT_EQ(AcquireMyWeb()->startSharingForDirEx({email}, "", folderId, rights == "write"), "");
  }

  std::int64_t folderId = 0;
  std::shared_ptr<TFolderShareController> controller = std::make_shared<TFolderShareController>();
  RecordingFolderForm form{events};
};

TEST_F(FolderShareControllerTest, OpeningShowsTheWindowAndLoadsThePropertiesThenTheMembers) {
  // The invitation is made before the window opens, so the folder is private (share mode 0) and
  // still has members. The test checks that the two facts are reported separately.
  Invite("member@example.org");
  Open(TPropShowType::psSharing);

  // DoFormShow runs once and records one of these entries. The other one is added outside the
  // recording form.
  EXPECT_THAT(events, ElementsAre("Folder share", "Folder share"));
  // The window is marked busy before it is shown, and the first load goes idle before the second
  // turns busy. An overlap of the two loads would change this sequence.
  EXPECT_THAT(form.calls,
              ElementsAre("InitForm", "DoFormShow", "busy", "Show", "front", "FillFolderProperties",
                          "idle", "busy", "DoFillInvites", "idle"));
  ASSERT_TRUE(controller->SFProperties);
  EXPECT_EQ(controller->SFProperties->ShareMode, 0);
  EXPECT_TRUE(controller->SFProperties->HasInvites);
  // The item had no link yet: it was read from the service first.
  EXPECT_THAT(controller->MyItem->downloadLink, HasSubstr("/"));
  ASSERT_TRUE(form.shownMembers);
  ASSERT_EQ(form.shownMembers->size(), 1u);
  EXPECT_EQ((*form.shownMembers)[0].email, "member@example.org");

  // Each page loads once per window.
  controller->OnTabChanged(TTab::tpGeneral);
  controller->OnTabChanged(TTab::tpPermissions);
  ASSERT_TRUE(Settled());
  // The two tab changes above return to pages that were loaded on opening, so the total stays at
  // the one call made then.
  EXPECT_EQ(ServiceCalls("getFolderPermissions"), 1u);
  EXPECT_EQ(form.busyPeak, 1);
}

TEST_F(FolderShareControllerTest, TheDescriptionModeShowsNameDescriptionAndIcon) {
  ASSERT_EQ(AcquireMyWeb()->setDirDescription(folderId, "Holiday pictures", false, false), "");
  Open(TPropShowType::psDescription);

  EXPECT_THAT(events, ElementsAre("Folder properties", "Folder properties"));
  EXPECT_EQ(form.folderName, "Photos");
  EXPECT_EQ(form.shownDescription, "Holiday pictures");
  EXPECT_EQ(controller->OldDescription, "Holiday pictures");
  // The icon is waited for separately, because the end of the loads does not promise that it has
  // been set. It is 0 here since the folder is not in share mode 1.
  EXPECT_TRUE(Until([&] { return form.icon.has_value(); }));
  EXPECT_EQ(form.icon, 0);
  EXPECT_EQ(ServiceCalls("getDirDescription"), 1u);
}

TEST_F(FolderShareControllerTest, ADescriptionReadAsAnErrorIsShownAndStillKept) {
  // The stored description begins with "ERROR", which the controller takes for a failed read. It
  // shows the text behind the message prefix and leaves the description field empty, while
  // OldDescription receives the text as it was read.
  ASSERT_EQ(AcquireMyWeb()->setDirDescription(folderId, "ERROR: nothing here", false, false), "");
  Open(TPropShowType::psDescription);

  EXPECT_EQ(form.error, Tr("Errors", "GetDescription") + ". ERROR: nothing here");
  EXPECT_EQ(form.shownDescription, "");
  EXPECT_EQ(controller->OldDescription, "ERROR: nothing here");
}

TEST_F(FolderShareControllerTest, TheLinksPageOfALockedAccountTellsSoAndLoadsLater) {
  LinkedFile(folderId, "a.txt", "aaa");
  LinkedFile(folderId, "b.txt", "bbbb");
  ServerFolder(folderId, "inner");
  // The notice about the locked account is expected even though the balloon hint option is off.
  UserOptions().General.ShowBalloonHint = false;
  Open(TPropShowType::psSharing);
  // The account is locked after Open has settled, so the loads of the opening itself are not
  // affected.
  account->Locked = true;

  controller->OnTabChanged(TTab::tpFileLinks);
  ASSERT_TRUE(Settled());
  EXPECT_THAT(notices->texts, ElementsAre(Tr("Infos", "accountLocked")));
  EXPECT_EQ(form.Count("FillFileLinks"), 0);
  EXPECT_EQ(ServiceCalls("getDirectLink"), 0u);

  account->Locked = false;
  // The refused visit did not mark the page as loaded. The same tab change therefore loads it now,
  // while a third visit further down adds nothing.
  controller->OnTabChanged(TTab::tpFileLinks);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(form.Count("FillFileLinks"), 1);
  EXPECT_EQ(ServiceCalls("getDirectLink"), 2u);  // files only
  // The four lists run in parallel with one entry per file. The two linked files give two entries
  // in each, and the inner folder gives none.
  ASSERT_EQ(controller->PlainLinks.size(), 2u);
  EXPECT_EQ(controller->HTMLTags.size(), 2u);
  EXPECT_EQ(controller->IMGCode.size(), 2u);
  EXPECT_EQ(controller->IMGCode2.size(), 2u);
  EXPECT_THAT(controller->HTMLTags[0], HasSubstr(">a.txt</a>"));

  controller->OnTabChanged(TTab::tpFileLinks);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(form.Count("FillFileLinks"), 1);
}

TEST_F(FolderShareControllerTest, LinksThatCannotBeReadShowTheirError) {
  LinkedFile(folderId, "a.txt", "aaa");
  Open(TPropShowType::psSharing);
  // The fault is set after Open, so the opening loads succeed and the failure belongs to the links
  // page alone.
  Service().ScriptFault("getDirectLink", "drop", 5);

  controller->OnTabChanged(TTab::tpFileLinks);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(form.error, Tr("Errors", "unableToGetFileLinks"));
  EXPECT_EQ(form.Count("FillFileLinks"), 0);
  EXPECT_THAT(controller->PlainLinks, IsEmpty());
}

// One row of the address test: the text typed into the invitation field and how its items are
// divided between the service and the warnings.
struct InvitationCase {
  std::string text;
  std::vector<std::string> invited;  // as the service holds them
  std::vector<std::string> refused;  // one warning each, naming the item
};

class InvitationTest : public FolderShareControllerTest,
                       public ::testing::WithParamInterface<InvitationCase> {};

TEST_P(InvitationTest, SaveInvitesTheValidAddressesAndWarnsOfEachOtherItem) {
  const InvitationCase& c = GetParam();
  Open(TPropShowType::psSharing);
  // Every refused item opens one dialog during the save, so as many answers have to be queued
  // before the save begins.
  for (std::size_t i = 0; i < c.refused.size(); ++i) dialogs.Answer(1);
  form.hasInvites = true;
  form.inviteEmails = c.text;
  form.customMessage = "Look at these";
  // The count is taken after opening, which has already filled the member list. The save should
  // add exactly one refresh to it.
  const int refreshes = form.Count("DoFillInvites");

  Save();

  std::vector<std::string> warned;
  for (const TMessageDialogRequest& shown : dialogs.Shown()) {
    EXPECT_EQ(shown.caption, "Vexil");
    warned.push_back(shown.text);
  }
  std::vector<std::string> expectedWarnings;
  for (const std::string& item : c.refused) {
    // The warning text is a template that takes the refused item, so a wrongly split item shows up
    // as a different warning.
    expectedWarnings.push_back(Format(Tr("Errors", "invalidEmail"), {item}));
  }
  EXPECT_EQ(warned, expectedWarnings);
  std::vector<std::string> expectedInvites;
  for (const std::string& email : c.invited) {
    // The service lists an invitation as address, state, rights and message. The rights are "read"
    // because newMembersCanEdit keeps its default of false.
    expectedInvites.push_back(email + " WAITING read Look at these");
  }
  EXPECT_EQ(Invites(folderId), expectedInvites);
  // When nothing valid was typed, no sharing call is made and no success notice appears, although
  // hasInvites is true.
  if (c.invited.empty()) {
    EXPECT_EQ(ServiceCalls("startSharingForDirEx"), 0u);
    EXPECT_THAT(notices->texts, IsEmpty());
  } else {
    EXPECT_THAT(notices->texts, ElementsAre(Tr("FolderPropertiesForm", "folderwasshared")));
    EXPECT_EQ(form.Count("DoFillInvites"), refreshes + 1);
    ASSERT_TRUE(form.shownMembers);
    EXPECT_EQ(form.shownMembers->size(), c.invited.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, InvitationTest,
    ::testing::Values(
        InvitationCase{"a@x.com, b@y.org;c@z.net", {"a@x.com", "b@y.org", "c@z.net"}, {}},
        InvitationCase{"a@x.com word", {"a@x.com"}, {"word"}}, InvitationCase{" , ,, ", {}, {}},
        InvitationCase{"a@x.com\nb@y.org\r\nc@z.net", {"a@x.com", "b@y.org", "c@z.net"}, {}},
        InvitationCase{"\"a@x.com b@y.org\" c@z.net", {"c@z.net"}, {"a@x.com;b@y.org"}},
        InvitationCase{"jörg@x.com o'brien@y.org", {}, {"jörg@x.com", "o'brien@y.org"}}),
    [](const auto& info) { return TestNamePart(info.param.text); });

TEST_F(FolderShareControllerTest, TheFolderLooksSharedWithMembersOnlyOnceTheServiceTookThem) {
  Open(TPropShowType::psSharing);
  form.hasInvites = true;
  form.inviteEmails = "a@x.com";
  form.doNotShare = true;
  // The icon before any save is the reference for both halves: it must survive the refusal and
  // also the time spent waiting for the slow answer.
  const auto before = IconOf(folderId);

  // The service refuses: nothing changes locally.
  Service().ScriptFault("startSharingForDirEx", "fault", 5, "Invitations are closed");
  Save();
  EXPECT_EQ(IconOf(folderId), before);
  EXPECT_THAT(notices->texts, IsEmpty());
  EXPECT_THAT(Invites(folderId), IsEmpty());

  // Slowly taken: the counter is held and the icon waits for the answer.
  Service().ClearFaults();
  Service().ScriptFault("startSharingForDirEx", "delay", 1, "", 400);
  // The click is called directly because Save would wait for the end, and the checks that follow
  // have to run while the request is still under way.
  controller->bSaveClick();
  EXPECT_TRUE(Eventually([] { return gThreadCount.StartFolderSharing.load() == 1; }));
  EXPECT_EQ(IconOf(folderId), before);
  ASSERT_TRUE(Settled());
  // The counter has to be back at zero once the work has ended, otherwise the sharing would still
  // count as running.
  EXPECT_EQ(gThreadCount.StartFolderSharing.load(), 0);
  EXPECT_EQ(IconOf(folderId), -4016);  // private with members
  // The loaded properties follow the service's acceptance too, so the open window knows about the
  // members without reading them again.
  EXPECT_TRUE(controller->SFProperties->HasInvites);
}

TEST_F(FolderShareControllerTest, ChangedRightsAreSentWithEverySaveFromThen) {
  Invite("a@x.com");
  Invite("b@y.org");
  Open(TPropShowType::psSharing);
  // The edits are made on a copy of the shown list, which stands in for what the user changed in
  // the window. Access 1 arrives at the service as "write".
  form.members = *form.shownMembers;
  form.members[1].Access = 1;
  controller->InvitesAccessChanged = true;

  Save();
  EXPECT_THAT(Invites(folderId), ElementsAre("a@x.com WAITING read ", "b@y.org WAITING write "));
  EXPECT_THAT(notices->texts, ElementsAre(Tr("FolderPropertiesForm", "folderwasshared")));

  // The flag is not set again before this save. The second call still goes out because the first
  // save left InvitesAccessChanged true.
  form.members[0].Access = 1;
  Save();
  EXPECT_EQ(ServiceCalls("setInvitesPermissions"), 2u);
  EXPECT_TRUE(controller->InvitesAccessChanged);
  EXPECT_THAT(Invites(folderId), ElementsAre("a@x.com WAITING write ", "b@y.org WAITING write "));
}

TEST_F(FolderShareControllerTest, ADescriptionTooLongStopsTheSaveAfterTheInvitations) {
  Open(TPropShowType::psSharing);
  form.hasInvites = true;
  form.inviteEmails = "a@x.com";
  form.descriptionValid = false;

  Save();
  EXPECT_EQ(form.error, Tr("Errors", "saveDescription"));
  // The save sends the invitations first, then checks the description and stops before the folder
  // permissions. The invitation already sent is not taken back, so one remains on the service.
  EXPECT_EQ(ServiceCalls("setFolderPermissions"), 0u);
  EXPECT_EQ(Invites(folderId).size(), 1u);
}

TEST_F(FolderShareControllerTest, OnlyAKeptPasswordIsComparedWithItsConfirmation) {
  Open(TPropShowType::psSharing);
  form.addPassword = true;
  form.password = "first";
  // The mismatch is in place from the start, but the first save ignores it because the folder has
  // no stored password yet. The same flag makes the second save fail.
  form.passwordsMatch = false;

  // A password newly added is saved as it is.
  Save();
  EXPECT_EQ(form.error, "");
  EXPECT_EQ(Facts(folderId)["shareMode"], "1");
  EXPECT_EQ(Facts(folderId)["password"], "first");

  // From then on the stored password is kept, and a change is compared.
  form.password = "second";
  Save();
  EXPECT_EQ(form.error, Tr("Errors", "confirmPassword"));
  // The refused change leaves the stored password as it was, and "second" reaches the service only
  // after the two entries match.
  EXPECT_EQ(Facts(folderId)["password"], "first");

  form.passwordsMatch = true;
  Save();
  EXPECT_EQ(Facts(folderId)["password"], "second");
}

// One row of the sharing test: the state known before the save, what the window holds, and the
// result as texts, because the service's facts are compared as strings.
struct PropertiesCase {
  const char* name;
  int storedMode;  // 255: not known
  bool doNotShare;
  std::string subdomain;  // as typed
  int permissionIndex;
  std::string shareMode, sentSubdomain, permission;  // as the service holds them
};

class PropertiesTest : public FolderShareControllerTest,
                       public ::testing::WithParamInterface<PropertiesCase> {};

TEST_P(PropertiesTest, SaveSendsTheSharingAsTheWindowSetsIt) {
  const PropertiesCase& c = GetParam();
  Open(TPropShowType::psSharing);
  // The loaded properties are overwritten after opening, which gives each row its starting mode
  // and a stored name "old" without setting them up on the service.
  controller->SFProperties->ShareMode = static_cast<std::uint8_t>(c.storedMode);
  controller->SFProperties->SubDomain = "old";
  // Names are unique on the service: each test takes its own.
  const auto unique = [&](std::string text) {
    const auto at = text.find("abc");
    if (at != std::string::npos) text.replace(at, 3, "abc" + std::to_string(folderId));
    return text;
  };
  form.doNotShare = c.doNotShare;
  form.subdomain = unique(c.subdomain);
  form.permissionIndex = c.permissionIndex;

  Save();
  EXPECT_EQ(form.error, "");
  auto facts = Facts(folderId);
  EXPECT_EQ(facts["shareMode"], c.shareMode);
  EXPECT_EQ(facts["subDomain"], unique(c.sentSubdomain));
  EXPECT_EQ(facts["permission"], c.permission);
  EXPECT_EQ(ServiceCalls("setDirDescription"), 0u);
}

const std::string kDomain = build::kServiceDomain;

INSTANTIATE_TEST_SUITE_P(
    Sharing, PropertiesTest,
    ::testing::Values(
        PropertiesCase{"UnknownPrivate", 255, true, "abc", 0, "0", "", "read"},
        PropertiesCase{"UnknownPublic", 255, false, "abc", 1, "1", "abc", "write"},
        PropertiesCase{"SchemeAndDomain", 0, false, "  HTTPS://abc." + kDomain + " ", 0, "1", "abc",
                       "read"},
        PropertiesCase{"DomainInCapitals", 1, false, "http://abc." + std::string("CORVANE.COM"), 0,
                       "1", "abc", "read"},
        PropertiesCase{"BareName", 1, false, "abc", 1, "1", "abc", "write"},
        PropertiesCase{"PrivateKeepsTheStoredName", 1, true, "abc", 0, "0", "old", "read"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderShareControllerTest, AFailedSaveKeepsTheValuesForTheNextSave) {
  Open(TPropShowType::psSharing);
  const std::string winter = "winter" + std::to_string(folderId);
  form.subdomain = winter;
  Service().ScriptFault("setFolderPermissions", "fault", 1, "Service busy");

  Save();
  EXPECT_EQ(form.error, Tr("Captions", "savePropertiesErr"));
  // The controller's properties already hold the new name and mode although the service refused
  // them. The service itself still reports mode 0.
  EXPECT_EQ(controller->SFProperties->SubDomain, winter);
  EXPECT_EQ(controller->SFProperties->ShareMode, 1);
  EXPECT_EQ(Facts(folderId)["shareMode"], "0");

  Service().ClearFaults();
  // Emptying the field leaves the controller's kept value as the one place the name can come from
  // in the second save.
  form.subdomain.clear();
  form.doNotShare = true;
  // The form keeps the last error it was shown, so it is cleared by hand before the next save is
  // judged.
  form.error.clear();
  Save();
  EXPECT_EQ(form.error, "");
  // Private keeps the name the failed save meant to store.
  EXPECT_EQ(Facts(folderId)["subDomain"], winter);
}

TEST_F(FolderShareControllerTest, TheDescriptionModeSendsOnlyTheDescription) {
  Open(TPropShowType::psDescription);
  form.description = "New words";
  form.makeDefault = true;
  dialogs.Answer(2);  // the question is cancelled first

  Save();
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().text, Tr("Confirms", "saveDescriptionDefault"));
  EXPECT_EQ(Facts(folderId)["description"], "");

  dialogs.Answer(1);
  Save();
  EXPECT_EQ(Facts(folderId)["description"], "New words");
  EXPECT_EQ(ServiceCalls("setFolderPermissions"), 0u);

  // Unchanged and no box ticked: sent again without a question.
  form.makeDefault = false;
  form.description = "New words";
  // With the old description set equal to the text, the save sees no change. The dialog count
  // stays at the two questions from before.
  controller->OldDescription = "New words";
  Save();
  EXPECT_EQ(dialogs.Count(), 2u);
  // The cancelled save sent nothing, so the two calls are the confirmed save and the unchanged
  // one.
  EXPECT_EQ(ServiceCalls("setDirDescription"), 2u);
}

TEST_F(FolderShareControllerTest, SaveInCloseModeOnlyCloses) {
  Open(TPropShowType::psSharing);
  form.closeMode = true;
  form.hasInvites = true;
  form.inviteEmails = "a@x.com";

  Save();
  EXPECT_TRUE(form.closed);
  // Once the window is released, the controller drops its pointer to it. The typed invitation was
  // not sent.
  EXPECT_EQ(controller->Form, nullptr);
  EXPECT_EQ(ServiceCalls("startSharingForDirEx"), 0u);
}

TEST_F(FolderShareControllerTest, WithdrawingRefreshesTheMembersAlsoWhenTheServiceFails) {
  Invite("a@x.com");
  Invite("b@y.org");
  Open(TPropShowType::psSharing);

  controller->AEMails = {"a@x.com"};
  // UnInvite ends with an idle call but does not make the matching busy call, so the caller makes
  // it first. Without it the count would end at -1 and Settled would not come true.
  form.Processing(true);
  controller->UnInvite();
  ASSERT_TRUE(Settled());
  // The service keeps the withdrawn invitation and marks it UNINVITED, while the refreshed member
  // list leaves it out and shows one entry.
  EXPECT_THAT(Invites(folderId), ElementsAre("a@x.com UNINVITED read ", "b@y.org WAITING read "));
  ASSERT_TRUE(form.shownMembers);
  EXPECT_EQ(form.shownMembers->size(), 1u);

  Service().ScriptFault("unInviteDirectory", "http500", 5);
  const int refreshes = form.Count("DoFillInvites");
  controller->AEMails = {"b@y.org"};
  form.Processing(true);
  controller->UnInvite();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(form.Count("DoFillInvites"), refreshes + 1);
  EXPECT_THAT(Invites(folderId), ::testing::Contains("b@y.org WAITING read "));
}

TEST_F(FolderShareControllerTest, TheSubdomainCheckAnswersTheServiceReply) {
  const std::int64_t other = ServerFolder(kRootId, "Other");
  TFolderProperties taken;
  taken.ShareMode = 1;
  taken.Access = 0;
  const std::string name = "taken" + std::to_string(other);
  taken.SubDomain = name;
  // Another folder takes the name on the service first, so the later check meets a real collision.
  // The folder id in the name keeps it apart from names used by other tests.
  ASSERT_EQ(AcquireMyWeb()->setFolderSharingProperties(other, taken), "");
  Open(TPropShowType::psSharing);

  form.subdomain = "";
  controller->bCheckClick();
  ASSERT_TRUE(Settled());
  // An empty name ends the check before any request, so the result keeps its starting "-".
  EXPECT_EQ(form.checkResult, "-");
  EXPECT_EQ(ServiceCalls("checkSubdomain"), 0u);

  form.subdomain = "free" + std::to_string(other);
  controller->bCheckClick();
  ASSERT_TRUE(Settled());
  EXPECT_EQ(form.checkResult, "");

  form.subdomain = name;
  controller->bCheckClick();
  ASSERT_TRUE(Settled());
  EXPECT_THAT(form.checkResult, HasSubstr("already taken"));

  form.subdomain = "my folder/x";
  controller->bCheckClick();
  ASSERT_TRUE(Settled());
  EXPECT_THAT(form.checkResult, HasSubstr("Invalid subdomain"));
}

struct CodeCase {
  std::string link, embedSource, widgetSource;
};

TEST_F(FolderShareControllerTest, CodesAreMadeFromTheFolderLink) {
  Open(TPropShowType::psSharing);
  for (const CodeCase& c :
       {CodeCase{"http://h/dir/x/dir/y", "http://h/dir/x/dir/y", "http://h/minifolder/x/dir/y"},
        CodeCase{"http://h/folder/x", "http://h/folder/x", "http://h/folder/x"},
        CodeCase{"http://h/dir/A \"&\" <B>", "http://h/dir/A &quot;&amp;&quot; &lt;B&gt;",
                 "http://h/minifolder/A &quot;&amp;&quot; &lt;B&gt;"}}) {
    controller->MyItem->downloadLink = c.link;
    EXPECT_EQ(controller->GetEmbedCode(),
              "<iframe marginWidth=\"0\" marginHeight=\"0\" src=\"" + c.embedSource +
                  "?dirembed=true\" frameBorder=\"0\" allowtransparency=\"true\" width=\"840\" "
                  "height=\"600\"></iframe>");
    EXPECT_EQ(controller->GetWidgetCode(200, 200),
              "<iframe marginWidth=\"0\" marginHeight=\"0\" src=\"" + c.widgetSource +
                  "\" scrolling=\"no\" width=\"200\" height=\"200\"></iframe>");
  }
  // No link yet, no code: an iframe of an empty source shows nothing.
  controller->MyItem->downloadLink.clear();
  EXPECT_EQ(controller->GetEmbedCode(), "");
  EXPECT_EQ(controller->GetWidgetCode(200, 200), "");
  controller->MyItem->downloadLink = "http://h/folder/x";
  controller->PreviewEmbedFolder();
  controller->PreviewWidget();
  // The previews may be opened in either order, so the test waits for two calls and looks for each
  // address without regard to position.
  const auto opened = opener.WaitForCalls(2);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_THAT(opened, ::testing::Contains(std::vector<std::string>{"http://h/folder/x"}));
  EXPECT_THAT(opened, ::testing::Contains(std::vector<std::string>{"http://h/minifolder/x"}));
}

TEST_F(FolderShareControllerTest, ResultsAfterTheWindowClosedTouchNoWindow) {
  ASSERT_EQ(AcquireMyWeb()->setDirDescription(folderId, "late words", false, false), "");
  Service().ScriptFault("getDirDescription", "delay", 1, "", 300);
  Service().ScriptFault("getFolderPermissions", "delay", 1, "", 300);
  // Show is called directly because Open would wait until the delayed loads had ended, and this
  // test needs them still running.
  controller->Show(Item(folderId), rootPath, TProcessType::ptSync, TPropShowType::psDescription);
  EXPECT_FALSE(form.closed);
  form.Close();
  EXPECT_FALSE(form.closed) << "closed while busy";

  // The window goes anyway (the application's end).
  TCloseAction action;
  // Calling OnFormClose without the close query goes past the refusal just seen and detaches the
  // window while both loads are under way.
  controller->OnFormClose(action);
  form.calls.clear();
  // The wait looks at the workers alone. A detached window receives no idle call, so the busy
  // count cannot be relied on to return to zero.
  ASSERT_TRUE(Until([] { return WorkersRunning() == 0; }));
  EXPECT_THAT(form.calls, IsEmpty());
  EXPECT_EQ(form.shownDescription, "");
  // The late result is still stored in the controller, though none of it reaches the form.
  EXPECT_EQ(controller->OldDescription, "late words");
  EXPECT_FALSE(form.icon.has_value());
}

struct RenameCase {
  std::string name;
  bool renamed;
};

TEST_F(FolderShareControllerTest, RenamingTakesOnlyANewLeafName) {
  ServerFolder(kRootId, "Taken");
  // The file inside lets the end of the test prove that the folder moved with its content. The
  // temporary stream closes at the end of this statement, so the file is complete before any
  // rename.
  std::ofstream(paths.at(folderId) + "/inside.txt") << "x";
  Open(TPropShowType::psDescription);
  // The refused names come first because each of them must leave the folder as it was for the next
  // one. The name with a null character is built with an explicit length of 3, otherwise it would
  // end after "x" and be a valid name.
  for (const RenameCase& c :
       {RenameCase{"a/b", false}, RenameCase{".", false}, RenameCase{"..", false},
        RenameCase{"", false}, RenameCase{std::string("x\0y", 3), false},
        RenameCase{"Taken", false}, RenameCase{"Pictures", true}}) {
    SCOPED_TRACE(c.name);
    form.error.clear();
    form.calls.clear();
    EXPECT_EQ(controller->TryRenameFolder(c.name), c.renamed);
    // Both outcomes hide the edit field first and then report the result, so a refused name does
    // not leave the field open.
    EXPECT_THAT(form.calls,
                ElementsAre("HideFolderNameEdit", c.renamed ? "renamed" : "rename failed"));
    EXPECT_EQ(form.error, c.renamed ? "" : Tr("Errors", "renameFolder"));
  }
  EXPECT_EQ(controller->MyItem->name, "Pictures");
  EXPECT_TRUE(std::filesystem::exists(rootPath + "/Pictures/inside.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(rootPath + "/Taken"));
  // The attempt to rename to an existing folder's name must not move anything into that folder.
  EXPECT_FALSE(std::filesystem::exists(rootPath + "/Taken/inside.txt"));
}

}  // namespace
}  // namespace vexil::test
