// The file sharing and links controllers against recording windows and the
// stand-in service with real synced items: each page's first showing, what
// a send reaches the service with, and the links and codes in their orders.
#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "app/fileshare/FileShareController.h"
#include "app/links/FileLinksController.h"
#include "app/tests/SharingTestSupport.h"
#include "foundation/FileTypes.h"
#include "foundation/Format.h"
#include "foundation/TextTable.h"
#include "serverapi/Account.h"
#include "tests/support/CaseNames.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Tab = eFilePropertiesTab;

// Expected texts come from the translation table by group and key, so they follow whatever wording
// that table holds instead of repeating it here.
std::string Tr(const char* group, const char* key) {
  return TranslatedText(group, key);
}

// The parts of ISyncForm a recording window does not use.
template <class I>
class RecordingForm : public I {
 public:
  // Calls in the order they arrived. Tests that compare the whole list depend on that order, while
  // Count looks only for entries equal to the full text.
  std::vector<std::string> calls;
  bool closed = false;
  // A depth, not a flag: two overlapping jobs take it through 1, 2, 1, 0. The fixtures wait for
  // exactly 0, so each Processing(true) needs its Processing(false) before a test can go on.
  int busy = 0;
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
  void InitForm() override {}
  void SetControls() override { calls.push_back("SetControls"); }
  void SetTranslation() override { calls.push_back("SetTranslation"); }
  void Close() override { closed = true; }
  void Hide() override {}
  int ShowModal() override { return 0; }
  void Show() override { calls.push_back("Show"); }
  void BringToFront(bool) override {}
  void Processing(bool InProcess) override { busy += InProcess ? 1 : -1; }
  void SetVisible(bool) override {}
  // Visible from construction until Close, whether or not Show was called; Hide and SetVisible do
  // not change it.
  bool IsFormVisible() override { return !closed; }
  WindowHandle GetHandle() override { return 0; }
  void SetFonts() override {}
};

// Stands between a test and the controller in both directions: some fields are answers the
// controller reads, the others keep what it last wrote. SetTabs also calls back into the
// controller, so the form takes part in the control flow and does not just record it.
class RecordingShareForm : public RecordingForm<IFileShareForm> {
 public:
  using RecordingForm::Show;
  // Input: a test fills these before bCloseClick, and the controller reads them through the three
  // getters.
  std::string closeCaption, message, people;
  // Output: each setter overwrites, so only the latest value remains. previewError is the
  // exception, being the answer that SetPreviewFromStream returns.
  std::string downloadLink, directLink, html, forum, previewError;
  // The first two start as the opposite of what an account without premium should see, so that
  // test passes only if the controller really set them.
  bool directEnabled = true, premiumShown = false, errorPicture = false;
  // Must be set before the controller is shown, because SetTabs calls through it.
  std::shared_ptr<TFileShareController> controller;
  // Unlike the Show without arguments, this one is not recorded, and the item passed in is dropped
  // when the call returns.
  void Show(Tab, TOwnedRef<TSyncTask>) override {}
  // Reports the page change at once, as a tab control would, so the first page is opened from
  // inside the controller's own Show. With the arguments Open uses, this becomes
  // OnChangePage(efpLinks).
  void SetTabs(const SFilePropertiesTab&, Tab CurrentTab) override {
    controller->OnChangePage(static_cast<int>(CurrentTab));
  }
  std::string GetBtnCloseCaption() override { return closeCaption; }
  std::string GetMessageText() override { return message; }
  std::string GetAddPeopleText() override { return people; }
  void SetDownloadLinkText(const std::string& Value) override { downloadLink = Value; }
  void SetDirectLinkText(const std::string& Value) override { directLink = Value; }
  void SetDirectLinkEnabled(bool Value) override { directEnabled = Value; }
  void SetPremiumVisible(bool Value) override { premiumShown = Value; }
  void SetHTMLText(const std::string& Value) override { html = Value; }
  void SetForumText(const std::string& Value) override { forum = Value; }
  // A null type is written as "icon -", which lets a test tell a failed type lookup from a found
  // one.
  void SetFileBitmap(const TFileType* AFileType) override {
    calls.push_back(AFileType ? "icon " + AFileType->description : "icon -");
  }
  void SetErrorBitmap() override { errorPicture = true; }
  void SetMessageHeight(bool Value) override {
    calls.push_back(Value ? "message open" : "message folded");
  }
  void AlignLinks() override {}
  void ShowSaveBtn(bool) override {}
  // Counts the delivery without decoding the data, so any bytes can serve as a picture.
  std::string SetPreviewFromStream(const std::string&, TImgType) override {
    calls.push_back("preview");
    return previewError;
  }
};

class FileShareControllerTest : public SharingTest {
 protected:
  FileShareControllerTest() {
    // The global points into this fixture, so the destructor has to clear it. Its body runs before
    // the members are destroyed, and the pointer is therefore gone before the list is.
    FileTypesList = &types;
    form.controller = controller;
    controller->OnFormCreate(&form);
    // The user's own address, which the send cases type in another letter case.
    account->FEMail.Set("me@example.com");
  }
  ~FileShareControllerTest() override { FileTypesList = nullptr; }

  // Hands the controller a clone, so the test can still compare against its own item afterwards.
  // It opens on the links page and returns once that page has finished loading.
  void Open(const TOwnedRef<TSyncTask>& file) {
    controller->Show({Tab::efpLinks, Tab::efpSend, Tab::efpOther}, Tab::efpLinks,
                     TOwnedRef<TMyItem>(file->Clone()));
    ASSERT_TRUE(Settled());
  }
  ::testing::AssertionResult Settled() {
    // Neither condition implies the other: a worker may run without having raised busy, and busy
    // may still be up when the last worker has ended.
    return Until([&] { return form.busy == 0 && WorkersRunning() == 0; });
  }

  TFileTypesList types;
  std::shared_ptr<TFileShareController> controller = std::make_shared<TFileShareController>();
  RecordingShareForm form;
};

// Runs without premium and goes through the pages as links, other, links, other, so both are
// visited twice. The checks after the last change cover what all of these visits did together.
TEST_F(FileShareControllerTest, EachPageDoesItsFirstShowingOnce) {
  auto file = LinkedFile(kRootId, "notes.txt");
  Open(file);
  EXPECT_THAT(events, ElementsAre("File share"));
  EXPECT_EQ(form.downloadLink, file->downloadLink);
  // Without premium the direct link field carries an explanation in place of a link, and is
  // disabled.
  EXPECT_EQ(form.directLink, Tr("Errors", "directLinkForBigFile2"));
  EXPECT_FALSE(form.directEnabled);
  EXPECT_TRUE(form.premiumShown);
  EXPECT_EQ(form.Count("icon -"), 0);

  controller->OnChangePage(static_cast<int>(Tab::efpOther));
  controller->OnChangePage(static_cast<int>(Tab::efpLinks));
  controller->OnChangePage(static_cast<int>(Tab::efpOther));
  ASSERT_TRUE(Settled());
  EXPECT_THAT(form.html, HasSubstr(">notes.txt</a>"));
  EXPECT_THAT(form.forum, HasSubstr("]notes.txt[/URL]"));
  EXPECT_EQ(form.Count("icon " + file->name), 0);
  EXPECT_EQ(ServiceCalls("getDirectLink"), 0u) << "no direct link without premium, on any page";
  EXPECT_EQ(ServiceCalls("getPreviewLink"), 0u);
}

TEST_F(FileShareControllerTest, APremiumPhotoGetsItsDirectLinkAndPreview) {
  // Set before Open, because the links page settles on a link or an explanation during its first
  // showing.
  account->premium = true;
  auto file = LinkedFile(kRootId, "beach.jpg", "not really a picture");
  Open(file);
  EXPECT_THAT(form.directLink, HasSubstr("/beach.jpg"));
  // The link has to end in the plain file name, with no query part after it.
  EXPECT_EQ(form.directLink.find('?'), std::string::npos);
  EXPECT_TRUE(form.directEnabled);
  EXPECT_FALSE(form.premiumShown);
  EXPECT_EQ(form.Count("preview"), 1);
  controller->OnChangePage(static_cast<int>(Tab::efpOther));
  EXPECT_THAT(form.html, HasSubstr("/img/"));
  // Still one request after the second page: the HTML code is built without asking for the direct
  // link again.
  EXPECT_EQ(ServiceCalls("getDirectLink"), 1u);
}

// One text typed into the people field, with the addresses that should be invited and the pieces
// that should be warned about, both in typed order.
struct SendCase {
  std::string people;
  std::vector<std::string> sent;
  std::vector<std::string> refused;
};

class SendTest : public FileShareControllerTest, public ::testing::WithParamInterface<SendCase> {};

// Follows one press of the button to its four results: the form closes, each refused piece gets a
// warning, the service holds the invitations, and a notice appears only if something was sent.
TEST_P(SendTest, SaveSendsToTheValidAddressesOtherThanTheOwnAndCloses) {
  const SendCase& c = GetParam();
  auto file = LinkedFile(kRootId, "notes.txt");
  Open(file);
  // The button's caption decides what bCloseClick does: with "Save" it sends, with "Close" it only
  // closes, as the next test shows.
  form.closeCaption = Tr("Common", "Save");
  form.people = c.people;
  form.message = controller->MessagePlaceholder();
  // Each warning is a dialog that needs an answer, so one is queued for every refused piece before
  // the click.
  for (std::size_t i = 0; i < c.refused.size(); ++i) dialogs.Answer(1);

  controller->bCloseClick();
  EXPECT_TRUE(form.closed);
  ASSERT_TRUE(Until([] { return WorkersRunning() == 0; }));
  std::vector<std::string> warned;
  for (const auto& shown : dialogs.Shown()) warned.push_back(shown.text);
  std::vector<std::string> expected;
  for (const auto& item : c.refused)
    expected.push_back(Format(Tr("Errors", "invalidEmail"), {item}));
  EXPECT_EQ(warned, expected);
  std::vector<std::string> invites;
  // The message would follow the last space. Ending there shows that the placeholder was sent as
  // an empty message.
  for (const auto& email : c.sent) invites.push_back(email + " WAITING read ");
  EXPECT_EQ(Invites(file->id, true), invites) << "the placeholder is no message";
  if (c.sent.empty()) {
    EXPECT_EQ(ServiceCalls("startSharingForFile"), 0u);
  } else {
    // The notice gets a wait of its own, as the end of the workers does not prove that it has been
    // shown.
    EXPECT_TRUE(Until([&] { return !notices->texts.empty(); }));
    EXPECT_THAT(notices->texts, ElementsAre(Tr("FilePropertiesForm", "fileWasShared")));
  }
}

// The first case splits on comma, semicolon and space. In the second the own address is refused
// despite its different letter case, and the other address still goes out. "nobody" has no @ and
// leaves nothing to send. The last is the field's prompt, which is neither sent nor warned about
// even though it contains several words.
INSTANTIATE_TEST_SUITE_P(
    Addresses, SendTest,
    ::testing::Values(SendCase{"a@x.com, b@y.org;c@z.net", {"a@x.com", "b@y.org", "c@z.net"}, {}},
                      SendCase{"ME@Example.com b@y.org", {"b@y.org"}, {"ME@Example.com"}},
                      SendCase{"nobody", {}, {"nobody"}},
                      SendCase{"Enter e-mail addresses", {}, {}}),
    [](const auto& info) { return TestNamePart(info.param.people); });

// Has two parts: a press with the "Close" caption must not send although an address is typed, and
// a press with "Save" must send the typed message, here after one refusal.
TEST_F(FileShareControllerTest, CloseRightAfterOpeningSendsNothingAndTheMessageIsSent) {
  auto file = LinkedFile(kRootId, "notes.txt");
  Open(file);
  form.closeCaption = Tr("Common", "Close");
  form.people = "a@x.com";
  controller->bCloseClick();
  EXPECT_TRUE(form.closed);
  EXPECT_EQ(ServiceCalls("startSharingForFile"), 0u);

  // The first form is closed by now, so a new controller and form take over. The form gets its
  // controller before Show, as SetTabs needs it.
  auto other = std::make_shared<TFileShareController>();
  RecordingShareForm second;
  second.controller = other;
  other->OnFormCreate(&second);
  other->Show({Tab::efpLinks}, Tab::efpLinks, TOwnedRef<TMyItem>(file->Clone()));
  second.closeCaption = Tr("Common", "Save");
  second.people = "a@x.com";
  second.message = "See this";
  // Fails one call only, so the first press is refused and the second, after the window is shown
  // again, goes through.
  Service().ScriptFault("startSharingForFile", "fault", 1, "Sharing is off");
  other->bCloseClick();
  ASSERT_TRUE(Until([] { return WorkersRunning() == 0; }));
  EXPECT_THAT(notices->texts, IsEmpty()) << "a refusal shows nothing";
  // The form keeps its caption, address and message, so the second press repeats the same request.
  other->Show({Tab::efpLinks}, Tab::efpLinks, TOwnedRef<TMyItem>(file->Clone()));
  other->bCloseClick();
  ASSERT_TRUE(Until([] { return WorkersRunning() == 0; }));
  // Exactly one invitation: the refused attempt left none behind.
  EXPECT_THAT(Invites(file->id, true), ElementsAre("a@x.com WAITING read See this"));
}

// Mixes clicks on the message label with page changes. Five steps give four entries, so one of
// them leaves the box as it was, and open and folded strictly alternate.
TEST_F(FileShareControllerTest, TheMessageBoxFoldsAndOpensAgainOnTheSendPage) {
  auto file = LinkedFile(kRootId, "notes.txt");
  Open(file);
  // Drops what Open recorded, since the whole list is compared below. The comparison also proves
  // that these steps record nothing but message entries.
  form.calls.clear();
  controller->lAddMessageClick();
  controller->OnChangePage(static_cast<int>(Tab::efpOther));
  controller->OnChangePage(static_cast<int>(Tab::efpSend));
  controller->lAddMessageClick();
  controller->OnChangePage(static_cast<int>(Tab::efpLinks));
  EXPECT_THAT(form.calls,
              ElementsAre("message open", "message folded", "message open", "message folded"));
  // The flag must agree with the box, which was folded last.
  EXPECT_EQ(controller->AddMessageFlag, 0);
}

// ---- The links window ----

class RecordingLinksForm : public RecordingForm<ILinksForm> {
 public:
  using RecordingForm::Show;
  // Indexed by view: 0 plain links, 1 direct links, 2 HTML, 3 forum codes. Lists are appended,
  // never replaced, so filling a view twice with one link would give a size of 2.
  std::vector<std::string> views[4];
  // Written by the tests and by the controller, which can send the user back to another page
  // through SetActivePageIndex.
  int page = 0;
  void SetMyItems(std::unique_ptr<TSyncTaskList>) override {}
  void SetActivePageIndex(int AIndex) override { page = AIndex; }
  int GetActivePageIndex() override { return page; }
  void FillDirectLinksView(const std::vector<std::string>& AList) override { Add(1, AList); }
  void FillPlainLinksView(const std::vector<std::string>& AList) override { Add(0, AList); }
  void FillHTMLView(const std::vector<std::string>& AList) override { Add(2, AList); }
  void FillForumCodeView(const std::vector<std::string>& AList) override { Add(3, AList); }
  void CheckCopyLabels() override {}
  bool CheckAllSelect(int) override { return true; }
  void CopyListItems(int AView, bool) override { calls.push_back("copy " + std::to_string(AView)); }
  void SelectAll(int) override {}
  // Pages and views share their numbers here, so a test can use one index for both.
  int GetViewFromPage(int APageIndex) override { return APageIndex; }
  void SetMenuItemStatus(int) override {}

 private:
  void Add(int view, const std::vector<std::string>& list) {
    views[view].insert(views[view].end(), list.begin(), list.end());
  }
};

// Drives the links window in the order a user would: items and first showing through Open, then
// other pages through Page. Both return only when loading has ended, so the views can be read
// straight after.
class FileLinksControllerTest : public SharingTest {
 protected:
  FileLinksControllerTest() {
    FileTypesList = &types;
    controller->OnFormCreate(&form);
  }
  ~FileLinksControllerTest() override { FileTypesList = nullptr; }

  // The items are cloned, so a caller may pass a pointer into a temporary such as Item(one).get(),
  // which lives until the call ends. SetMyItems comes before OnFormShow, which starts loading the
  // plain links.
  void Open(std::initializer_list<const TSyncTask*> items) {
    auto list = std::make_unique<TSyncTaskList>();
    for (const TSyncTask* item : items) list->Add(item->Clone().release());
    controller->SetMyItems(std::move(list));
    controller->OnFormShow();
    ASSERT_TRUE(Settled());
  }
  void Page(int page) {
    // Set before the event, so that GetActivePageIndex already gives the new page while the
    // controller handles it.
    form.page = page;
    controller->OnPageChange(page);
    ASSERT_TRUE(Settled());
  }
  ::testing::AssertionResult Settled() {
    return Until([&] { return form.busy == 0 && WorkersRunning() == 0; });
  }

  TFileTypesList types;
  std::shared_ptr<TFileLinksController> controller = std::make_shared<TFileLinksController>();
  RecordingLinksForm form;
};

// The items are One, a.txt, Two. Answering yes shares both folders on the service, after which all
// three items appear in the lists.
TEST_F(FileLinksControllerTest, PrivateFoldersAreSharedOnlyWhenTheUserSaysSo) {
  const std::int64_t one = ServerFolder(kRootId, "One");
  const std::int64_t two = ServerFolder(kRootId, "Two");
  auto file = LinkedFile(kRootId, "a.txt");
  dialogs.Answer(6);  // Yes
  dialogs.Answer(1);  // the information afterwards
  Open({Item(one).get(), file.get(), Item(two).get()});

  ASSERT_EQ(dialogs.Count(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Vexil");
  // The question names only the folders, last one first; the file needs no sharing and is not
  // mentioned.
  EXPECT_EQ(dialogs.Shown()[0].text, Format(Tr("LinksForm", "toShareFolder"), {"Two, One"}));
  EXPECT_EQ(dialogs.Shown()[1].text, Format(Tr("LinksForm", "folderisshared"), {"Two, One"}));
  EXPECT_EQ(Facts(one)["shareMode"], "1");
  EXPECT_EQ(Facts(two)["shareMode"], "1");
  // Plain links come in reverse item order: Two, a.txt, One. The HTML codes further down keep the
  // item order, so the two sets of expectations differ on purpose.
  ASSERT_EQ(form.views[0].size(), 3u);
  EXPECT_THAT(form.views[0][0], HasSubstr("Two"));
  EXPECT_EQ(form.views[0][1], file->downloadLink);
  EXPECT_THAT(form.views[0][2], HasSubstr("One"));

  Page(2);
  ASSERT_EQ(form.views[2].size(), 3u);
  EXPECT_THAT(form.views[2][0], HasSubstr(">One</a>"));
  EXPECT_THAT(form.views[2][1], HasSubstr(">a.txt</a>"));
  EXPECT_THAT(form.views[2][2], HasSubstr(">Two</a>"));
}

TEST_F(FileLinksControllerTest, FoldersKeptPrivateAreLeftOutOfEveryList) {
  const std::int64_t one = ServerFolder(kRootId, "One");
  auto file = LinkedFile(kRootId, "a.txt");
  // Queued before Open, because the question comes up while Open is still waiting.
  dialogs.Answer(7);  // No
  Open({Item(one).get(), file.get()});
  // Only the question was shown; after a No there is no information box.
  EXPECT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(Facts(one)["shareMode"], "0");
  EXPECT_THAT(form.views[0], ElementsAre(file->downloadLink));
  // The folder must stay out of codes built later too, not just out of the first list.
  Page(3);
  ASSERT_EQ(form.views[3].size(), 1u);
  EXPECT_THAT(form.views[3][0], HasSubstr("]a.txt[/URL]"));
}

TEST_F(FileLinksControllerTest, DirectLinksArePremiumAndTellTheSizeLimitOtherwise) {
  // With the limit of 10 set below, small.txt at 2 bytes fits and big.jpg at 64 bytes does not.
  auto small = LinkedFile(kRootId, "small.txt", "ab");
  auto big = LinkedFile(kRootId, "big.jpg", std::string(64, 'x'));
  account->OwnedSizeLimit = 10;
  Open({small.get(), big.get()});

  // Not premium: the page is refused, and the codes still use direct links.
  dialogs.Answer(1);
  form.page = 1;
  controller->OnPageChange(1);
  // The refusal shows its text and puts the form back on page 0.
  EXPECT_EQ(dialogs.Last().text, Tr("Common", "onlyPremiumUsers"));
  EXPECT_EQ(form.page, 0);
  Page(2);
  // Opening the HTML page has filled the direct links as well, although their own page was
  // refused. The order is reversed, so big.jpg comes first.
  ASSERT_EQ(form.views[1].size(), 2u);
  // For the 64 byte file the entry is a text built around the limit of 10, where small.txt gets a
  // real link.
  EXPECT_EQ(form.views[1][0], Tr("Errors", "directLinkForBigFile1") + " 10 " +
                                  Tr("Common", "Byte") + ". " +
                                  Tr("Errors", "directLinkForBigFile2"));
  EXPECT_THAT(form.views[1][1], HasSubstr("/small.txt"));
  ASSERT_EQ(form.views[2].size(), 2u);

  // Premium: every file gets its link, in reverse item order.
  account->premium = true;
  // The first form already holds direct links and its views only grow, so premium is tried on a
  // fresh pair.
  auto other = std::make_shared<TFileLinksController>();
  RecordingLinksForm second;
  other->OnFormCreate(&second);
  auto list = std::make_unique<TSyncTaskList>();
  list->Add(small->Clone().release());
  list->Add(big->Clone().release());
  other->SetMyItems(std::move(list));
  other->OnFormShow();
  // Settled watches the fixture's form only, so the second form's busy count is waited for here.
  ASSERT_TRUE(Until([&] { return second.busy == 0 && WorkersRunning() == 0; }));
  second.page = 1;
  other->OnPageChange(1);
  ASSERT_TRUE(Until([&] { return second.busy == 0 && WorkersRunning() == 0; }));
  ASSERT_EQ(second.views[1].size(), 2u);
  // The limit is still 10, yet the 64 byte file now gets a link: with premium the limit does not
  // apply.
  EXPECT_THAT(second.views[1][0], HasSubstr("/big.jpg"));
  EXPECT_THAT(second.views[1][1], HasSubstr("/small.txt"));
}

TEST_F(FileLinksControllerTest, ClosingWhileLinksLoadLeavesNothingInTheLog) {
  const std::int64_t one = ServerFolder(kRootId, "One");
  // Delays the answer for the folder's permissions, so that the close below arrives while the
  // worker is still waiting for it.
  Service().ScriptFault("getFolderPermissions", "delay", 1, "", 300);
  auto list = std::make_unique<TSyncTaskList>();
  list->Add(Item(one).release());
  controller->SetMyItems(std::move(list));
  // Open is not used here, since it would wait until loading had ended and leave nothing to
  // interrupt.
  controller->OnFormShow();
  TCloseAction action = caHide;
  controller->OnFormClose(action);
  ASSERT_TRUE(Until([] { return WorkersRunning() == 0; }));
  // The folder is private, but once the window is closed the question about sharing it must not
  // appear.
  EXPECT_EQ(dialogs.Count(), 0u);
  const auto lines = LogUpToNow();
  EXPECT_EQ(CountOf(lines, "TFillPlainLinksThread"), 0);
  EXPECT_EQ(CountOf(lines, "TFileLinksController"), 0);
}

}  // namespace
}  // namespace vexil::test
