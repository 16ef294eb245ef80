// The file manager's context-menu commands as the main controller carries
// them out: each command text is sent to the main window's endpoint, the
// command thread looks the items up in a real sync.db and fetches links from
// the stand-in service, and the end handler opens the window, page or notice
// the command asks for. The secondary windows are recording stand-ins.
#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/RecordingHints.h"
#include "app/tests/RecordingTrayIcon.h"
#include "database/DB.h"
#include "foundation/AppRegistry.h"
#include "foundation/BuildSettings.h"
#include "foundation/IPathDialogForm.h"
#include "foundation/MyProcClipboard.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/WindowEndpoint.h"
#include "serverapi/InetCheck.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "sync/SyncHistory.h"
#include "sync/tests/SyncedRow.h"
#include "tests/support/Eventually.h"
#include "tests/support/LnkInfo.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/SyncTrees.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

constexpr std::int64_t kFolderId = 7;
using TRecord = std::vector<std::string>;

// What a window was given, written down once it comes to the front (after
// the end handler freed its lists, so a task the window did not get to keep
// shows up as a fault of the sanitizer).
template <class I>
class StandIn : public I {
 public:
  explicit StandIn(TRecord& record) : record_(record) {}
  void Show() override { shown_ = true; }
  // A line is written only for a window that was shown first and is then brought forward with the
  // focus, so a wrong order of calls leaves the record without it.
  void BringToFront(bool ASetFocus) override {
    if (shown_ && ASetFocus) record_.push_back(What());
  }

 protected:
  virtual std::string What() = 0;
  TRecord& record_;
  bool shown_ = false;
  TOwnedRef<TSyncTask> item_;
};

class LinksStandIn : public StandIn<ILinksOpener> {
 public:
  using StandIn::StandIn;
  void SetMyItems(std::unique_ptr<TSyncTaskList> AItems) override { items_ = std::move(AItems); }
  std::string What() override {
    std::string names;
    // Keeps the order of the selection, joined by commas: a.txt and Docs give "a.txt,Docs".
    for (int i = 0; i < items_->Count(); ++i) names += (i ? "," : "") + items_->GetItems(i)->name;
    return "links " + names;
  }
  std::unique_ptr<TSyncTaskList> items_;
};

class VersionsStandIn : public StandIn<IOldFilePropertiesForm> {
 public:
  using StandIn::StandIn;
  void SetMyItem(TOwnedRef<TSyncTask> AItem) override { item_ = std::move(AItem); }
  void SetActivePage(TFilePropertiesPage APage, bool ATabsVisible) override {
    // Another page, or visible tabs, gives "?", which matches no expected line.
    page_ = APage == TFilePropertiesPage::tsFileVersion && !ATabsVisible ? "versions" : "?";
  }
  std::string What() override { return page_ + " " + item_->name; }
  std::string page_;
};

class PropertiesStandIn : public StandIn<IFilePropertiesForm2> {
 public:
  // The flag is copied when the window is made; Bind passes the fixture's propertiesFail by
  // reference, so a test can set it until then.
  PropertiesStandIn(TRecord& record, bool failed) : StandIn(record), failed_(failed) {}
  bool ErrorFlag() override { return failed_; }
  void SetMyItem(TOwnedRef<TSyncTask> FileItem, const std::string& ADirectory) override {
    item_ = std::move(FileItem);
    dir_ = ADirectory;
  }
  std::string What() override { return "properties " + item_->name + " in " + dir_; }
  bool failed_;
  std::string dir_;
};

class ShareStandIn : public StandIn<IFileShareOpener> {
 public:
  using StandIn::Show;
  using StandIn::StandIn;
  void Show(TFileSharePage CurrentTab, TOwnedRef<TSyncTask> FileItem) override {
    // Opening on a page other than the links leaves shown_ false, and BringToFront then records
    // nothing.
    shown_ = CurrentTab == TFileSharePage::efpLinks;
    item_ = std::move(FileItem);
  }
  std::string What() override { return "share " + item_->name; }
};

class FolderStandIn : public IFolderShareController {
 public:
  explicit FolderStandIn(TRecord& record) : record_(record) {}
  // Records at once, without waiting for BringToFront, because this controller has one call for
  // everything. A process type other than ptSync leaves no line, so the expected one would be
  // missing.
  void Show(TOwnedRef<TSyncTask> AFileItem, const std::string& ADirectory,
            TProcessType AProcessType, TPropShowType AShowType) override {
    if (AProcessType != TProcessType::ptSync) return;
    record_.push_back("folder " + AFileItem->name + " in " + ADirectory +
                      (AShowType == TPropShowType::psSharing ? " sharing" : " description"));
    // Moved last: the line above still reads the item's name.
    item_ = std::move(AFileItem);
  }
  TRecord& record_;
  TOwnedRef<TSyncTask> item_;
};

class TaskbarStandIn : public ITaskbarConnect {
 public:
  explicit TaskbarStandIn(TRecord& record) : record_(record) {}
  void SetVisible(bool AVisible) override {
    // Hiding the button leaves no line, so "taskbar" in an expectation means it was made visible.
    if (AVisible) record_.push_back("taskbar");
  }
  void SetOverIconIndex(int AIndex) override {
    record_.push_back("overlay " + std::to_string(AIndex));
  }
  void SetProgressValue(int) override {}
  void SetProgressValueMax(int) override {}
  void SetProgressState(TTaskState) override {}
  void SetHint(const std::string&) override {}
  void SetShowThumbImage(bool) override {}
  TRecord& record_;
};

class ClipboardStandIn : public IClipboard {
 public:
  explicit ClipboardStandIn(TRecord& record) : record_(record) {}
  void SetText(const std::string& AText) override { record_.push_back("clipboard " + AText); }
  std::string Text() override { return ""; }
  TRecord& record_;
};

// The folder picker the move-out asks; the user cancels.
class CancelledPicker : public IPathDialogForm {
 public:
  explicit CancelledPicker(TRecord& record) : record_(record) {}
  void SetCaption(const std::string&) override {}
  void SetButtonTexts(const std::string&, const std::string&, const std::string&) override {}
  void SetPath(const std::string&) override {}
  bool ShowModal() override {
    record_.push_back("asked where to move");
    // False stands for the cancelled dialog, so the question itself is the one effect a move-out
    // has in these tests.
    return false;
  }
  std::string GetPath() const override { return ""; }
  TRecord& record_;
};

class ExplorerCommandsTest : public ServiceApiTest {
 protected:
  ExplorerCommandsTest() {
    const std::int64_t accountRoot = AcquireMyWeb()->getRoot()->id;
    docsId = Service().CreateFolder(login, accountRoot, "Docs");
    fileId = Service().CreateFile(login, docsId, "a.txt", 1, "0cc175b9c0f1b6a831c399e269772661");
    root = sandbox.Dir("Vexil").string();
    sandbox.WriteFile("Vexil/Docs/a.txt", "a");
    // The name holds a space and the signs "&", "#" and "=", which have to be escaped when it goes
    // into a page's address.
    sandbox.WriteFile("Vexil/Docs/b&c #=.txt", "b");
    sandbox.WriteFile("Vexil/Docs/new.txt", "n");
    InstallSyncFolder(kFolderId, root);
    Store(kFolderId, 0, "Vexil", false, sandbox.Root().string());
    Store(docsId, kFolderId, "Docs", false, root);
    Store(fileId, docsId, "a.txt", true, root + "/Docs");
    // A file still waiting for its upload: its id is not one the service gave, and the commands
    // that need a synced item answer it with a notice.
    Store(-5, docsId, "new.txt", true, root + "/Docs", TSyncTaskStatus::stsNew);
    // Has its link already, though the service knows no item 42, so commands on it have to use the
    // stored link.
    Store(42, docsId, "b&c #=.txt", true, root + "/Docs", TSyncTaskStatus::stsSynced,
          "http://dl.example/f?id=42&n=b");
    desktop->Registry = std::make_shared<TAppRegistry>([] { return std::string("ann"); });
    desktop->Registry->SetSyncFolderPath(root, 1);
    VerifiedNoticeShown = true;
    SetHintManager(hints);
    BindStandIns();
    window =
        Bus().CreateWindow(main.Loop(), [this](Message& m) { return controller.WindowProc(m); });
    // The name must be the one Send and the tests pass to SendCopyData.
    endpoint = WindowEndpoint::Listen("TfMain", window);
  }
  // Closes the way in first, then the window whose handler captures this fixture, and waits for
  // the shell threads before the state they may use is taken away.
  ~ExplorerCommandsTest() override {
    endpoint.reset();
    Bus().DestroyWindow(window);
    WaitForShellThreads(std::chrono::seconds(10));
    SetHintManager(nullptr);
    // The reader is static state that one test sets; cleared here, it does not reach the next
    // test.
    TMyProc::SetInstallSourceReader(nullptr);
    desktop->Registry.reset();
    gSync.Free();
  }

  void Store(std::int64_t id, std::int64_t parent, const std::string& name, bool isFile,
             const std::string& directory, TSyncTaskStatus status = TSyncTaskStatus::stsSynced,
             const std::string& link = "") {
    TOwnedRef<TSyncTask> item = SyncedRow(id, parent, name, isFile, directory, kFolderId);
    item->Status = status;
    item->downloadLink = link;
    // A new row also needs its pending action, the upload.
    if (status == TSyncTaskStatus::stsNew) item->Action = TSyncTaskAction::staUpload;
    EXPECT_TRUE(item->Save({}, true)) << name;
  }

  template <class I, class W, class... Args>
  void Bind(const char* name, Args&... args) {
    // The factory runs when the program asks for the form, not here. The arguments are captured by
    // reference, so they must be members of the fixture that outlive the binding, and a change
    // made after binding still counts.
    gInterfaceController.Get()->Forms.Bind<I>(name, [this, &args...] {
      auto window = std::make_shared<W>(record, args...);
      opened.push_back(window);
      return window;
    });
  }
  void BindStandIns() {
    Bind<ILinksOpener, LinksStandIn>(kLinksForm);
    Bind<IOldFilePropertiesForm, VersionsStandIn>(kFilePropertiesForm);
    Bind<IFilePropertiesForm2, PropertiesStandIn>(kFilePropertiesForm2, propertiesFail);
    Bind<IFileShareOpener, ShareStandIn>(kFileShareForm);
    Bind<IFolderShareController, FolderStandIn>(kFolderPropertiesForm);
    Bind<ITaskbarConnect, TaskbarStandIn>(kTaskbarConnect);
    Bind<IClipboard, ClipboardStandIn>(kClipboardForm);
    Bind<IPathDialogForm, CancelledPicker>(kPathDialogForm);
  }

  // Sends the text as the context menu does and waits until its command
  // (and a copy it started) has ended.
  void Send(const std::string& text) {
    std::optional<LResult> answer;
    std::atomic<bool> sent{false};
    // Sent from a thread of its own: the answer comes from the window's loop, which this thread
    // has to pump below.
    std::thread sender([&] {
      answer = SendCopyData("TfMain", CopyData{0, text});
      sent = true;
    });
    EXPECT_TRUE(Eventually([&] {
      main.Pump();
      // The send is checked first, since both counts are also zero before the command has started.
      return sent.load() && gThreadCount.Menu.load() == 0 && gThreadCount.Copy.load() == 0;
    }));
    sender.join();
    // Zero is the answer to every text sent here, commands or not; an empty optional would mean
    // that no answer came.
    EXPECT_EQ(answer, LResult{0});
    WaitForShellThreads(std::chrono::seconds(10));
  }

  // Everything the command did that a user sees: windows, notices, pages
  // opened (`pages` of them awaited) and the clipboard, in that order; the
  // sync root shows as "@".
  TRecord Effects(std::size_t pages = 0) {
    // Taken and emptied in one step, so the next call reports new lines only. Clipboard lines are
    // in this record too and so come before the notices.
    TRecord effects = std::exchange(record, {});
    for (const auto& [text, kind] : std::exchange(hints->hints, {})) {
      effects.push_back((kind == htError ? "error " : kind == htInfo ? "info " : "other ") + text);
    }
    // The opener lists its calls in no order: the new ones are those left
    // once the earlier ones are taken away.
    auto calls = opener.WaitForCalls(pagesSeen.size() + pages);
    for (const auto& seen : pagesSeen) {
      // Takes away one call for each seen one, not all equal ones. If the help page was opened by
      // "f" and again by "i", two equal calls are listed, one is erased and the other counts as
      // new.
      if (const auto it = std::find(calls.begin(), calls.end(), seen); it != calls.end())
        calls.erase(it);
    }
    for (const auto& call : calls) {
      // The last argument of the call is the address opened.
      effects.push_back("open " + call.back());
      pagesSeen.push_back(call);
    }
    for (std::string& line : effects) {
      // Ends because the "@" put in does not contain the root. A directory of root plus "/Docs"
      // becomes "@/Docs", which keeps the sandbox's path out of the expectations.
      for (std::size_t at; (at = line.find(root)) != std::string::npos;)
        line.replace(at, root.size(), "@");
    }
    return effects;
  }
  // Works only for texts that contain "%s": without it, find gives npos and replace throws.
  static std::string Notice(const char* key) {
    return TranslatedText("SyncTranslation", key)
        .replace(TranslatedText("SyncTranslation", key).find("%s"), 2, "Vexil");
  }
  std::string LinkOf(std::int64_t id, bool isFile) {
    // Read from the database, so it shows what the command saved and not what it held in memory.
    auto row = GlobalDB()->GetSTaskById(0, id, isFile);
    return row ? row->downloadLink : "<no row>";
  }
  std::string At(const std::string& text) const {
    std::string expanded = text;
    // Replaces every "@", so "/t@/docs" becomes "/t", the root and "/docs". The search starts over
    // after each step and ends only if the root itself has no "@".
    for (std::size_t at; (at = expanded.find('@')) != std::string::npos;)
      expanded.replace(at, 1, root);
    return expanded;
  }

  TTranslation texts;
  UserDatabase database{*desktop, sandbox};
  MainThreadLoop main;
  RecordingOpener opener{sandbox};
  std::vector<std::vector<std::string>> pagesSeen;
  std::shared_ptr<TRecordingHints> hints = std::make_shared<TRecordingHints>();
  TRecord record;
  bool propertiesFail = false;
  std::vector<std::shared_ptr<void>> opened;
  TMainController controller{{}};
  WindowHandle window = 0;
  std::unique_ptr<WindowEndpoint> endpoint;
  std::int64_t docsId = 0, fileId = 0;
  std::string root;
};

// The command table, one row per case, each sent over the endpoint. "@" is
// the sync root; "%a" and "%d" stand for the links the service gave a.txt
// and Docs.
TEST_F(ExplorerCommandsTest, EachCommandOpensWhatItAsksForOrItsNotice) {
  const std::string site = build::kProductSite;
  // The stored link of item 42 as one query value: ":" is %3A, "/" is %2F, "?" is %3F, "=" is %3D
  // and "&" is %26.
  const std::string sharedLink = "http%3A%2F%2Fdl.example%2Ff%3Fid%3D42%26n%3Db";
  struct Case {
    std::string text;
    TRecord effects;
    // Set for every row before it is sent, so a locked row does not lock the ones after it.
    bool locked = false;
  };
  // A text is the selected paths and then the key, separated by "|". With several items the links
  // go to the clipboard one to a line, each ended by "\r\n", and an item without a link is passed
  // over: of b&c #=.txt, new.txt and a.txt, two lines remain. The notice appears when no link is
  // left at all.
  const std::vector<Case> cases = {
      {"@/Docs/a.txt|@/Docs/b&c #=.txt|1", {"links a.txt,b&c #=.txt", "taskbar"}},
      {"@/Docs/new.txt|1", {"info " + Notice("mes6_")}},
      {"@/Docs/a.txt|@/Docs|4", {"links a.txt,Docs", "taskbar"}},
      {"@/Docs/|5", {"links Docs", "taskbar"}},  // looked up without the "/"
      {"@/Docs|5", {"error " + TranslatedText("Infos", "accountLocked")}, true},
      {"/elsewhere/x|5", {"info " + Notice("mes10_")}},  // outside every sync folder
      {"@/Docs/a.txt|3", {"properties a.txt in @/Docs"}},
      {"@/Docs/new.txt|3", {"info " + Notice("mes8_")}},  // still waiting for its upload
      {"3", {"info " + Notice("mes8_")}},                 // a key alone
      {"@/Docs/a.txt|=", {"share a.txt"}},
      {"@/Docs|.", {"folder Docs in @ description", "taskbar"}},
      {"@/Docs|7", {"folder Docs in @ sharing", "taskbar"}},
      {"/elsewhere/x|7", {"info " + Notice("mes11_")}},
      {"@/Docs/a.txt|j", {"versions a.txt", "taskbar"}},
      {"@/Docs/new.txt|j", {"info " + Notice("mes7_")}},
      {"@/Docs|y", {"asked where to move", "taskbar"}},
      {"/elsewhere/x|y", {}},
      {"@/Docs/b&c #=.txt|c",
       {"open " + std::string(build::kTwitterSite) + "/intent/tweet?original_referer=" +
        sharedLink + "&source=tweetbutton&text=b%26c%20%23%3D.txt%20-%20&url=" + sharedLink +
        "&via=Vexil%20for%20Windows"}},
      {"@/Docs/b&c #=.txt|d",
       {"open " + std::string(build::kFacebookSite) + "/sharer.php?u=" + sharedLink}},
      {"@/Docs/new.txt|d", {"info " + Notice("mes7_")}},
      {"/elsewhere/x|g", {}},
      {"@/Docs/b&c #=.txt|@/Docs/new.txt|@/Docs/a.txt|8",
       {"clipboard http://dl.example/f?id=42&n=b\r\n%a\r\n"}},
      {"@/Docs/a.txt|8", {"error " + TranslatedText("Infos", "accountLocked")}, true},
      {"@/Docs/new.txt|8", {"info " + Notice("mes12_")}},
      {"@/Docs|9", {"clipboard %d\r\n"}},
      {"/elsewhere/x|9", {"info " + Notice("mes13_")}},
      {"@/Docs/new.txt|a", {"info " + Notice("mes14_")}},
      {"b", {"open " + site + "/payment.jsp?ref=adwords"}},
      {"@/Docs|f", {"open " + site + "/help.jsp"}},
      {"i", {"open " + site + "/help.jsp"}},
      {"0", {}},
      {"z", {}},
      {"@/Docs/a.txt|#", {}},  // a key outside the table
  };
  // Supplies the ref of the payment page that key "b" opens.
  TMyProc::SetInstallSourceReader([] { return std::string("adwords"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    account->Locked = c.locked;
    Send(At(c.text));
    TRecord expected = c.effects;
    for (std::string& line : expected) {
      // Filled in after the send, because the command itself may be what fetches the link and
      // stores it. The escapes in the expected addresses use digits and capitals, so neither mark
      // matches inside them.
      for (const auto& [mark, link] :
           {std::pair{"%a", LinkOf(fileId, true)}, std::pair{"%d", LinkOf(docsId, false)}}) {
        if (const auto at = line.find(mark); at != std::string::npos) line.replace(at, 2, link);
      }
    }
    // Pages are opened apart from the command thread's count, so Effects has to be told how many
    // to wait for.
    const auto pages = std::count_if(expected.begin(), expected.end(),
                                     [](const std::string& e) { return e.starts_with("open "); });
    EXPECT_THAT(Effects(pages), ElementsAreArray(expected));
  }
  // Neither link was stored by the fixture: both came from the service while the rows above ran,
  // in its separate forms for files and folders.
  EXPECT_THAT(LinkOf(fileId, true), HasSubstr("/download/"));
  EXPECT_THAT(LinkOf(docsId, false), HasSubstr("/folder/"));
}

TEST_F(ExplorerCommandsTest, OnlyTheHelpAndPaymentPagesServeAnAccountNotVerifiedOrNobody) {
  account->Verified = false;
  Send(At("@/Docs/a.txt|3"));
  EXPECT_THAT(Effects(), IsEmpty());
  // The command is dropped with one request for verification to the main window, and no window or
  // notice of its own.
  EXPECT_EQ(mainWindow->Messages(WM_NEED_VERIFICATION).size(), 1u);
  Send("f");
  EXPECT_THAT(Effects(1), ElementsAre("open " + std::string(build::kProductSite) + "/help.jsp"));

  account->Verified = true;
  desktop->FLoggedIn = false;
  // The help page that served the unverified account above is refused here: being signed out is
  // the stricter case.
  Send("f");
  Send(At("@/Docs/a.txt|3"));
  EXPECT_THAT(Effects(), IsEmpty()) << "signed out, every command ends silently";
  desktop->FLoggedIn = true;
  Send("i");
  EXPECT_THAT(Effects(1), ElementsAre("open " + std::string(build::kProductSite) + "/help.jsp"))
      << "only the page asked for when signed in again";
}

TEST_F(ExplorerCommandsTest, TextsThatAreNoCommandStartNoCommandThread) {
  struct Case {
    std::string text;
    TRecord effects;
  };
  // The lock text is matched whatever its case, and a text ends at its first null:
  // "folderlock\0|f" is the lock text and not key "f", and "\0f" is empty. Both are built with
  // their length, since a plain literal would be cut at the null before it was sent.
  const Case cases[] = {
      {"FolderLock", {"info " + TranslatedText("SyncTranslation", "mesBox2")}},
      {"folderlock", {"info " + TranslatedText("SyncTranslation", "mesBox2")}},
      {std::string("folderlock\0|f", 13), {"info " + TranslatedText("SyncTranslation", "mesBox2")}},
      {"", {}},
      {std::string("\0f", 2), {}},
      {"/caf\xe9|f", {}},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Send(c.text);
    EXPECT_THAT(Effects(), ElementsAreArray(c.effects));
    EXPECT_THAT(mainWindow->Messages(WM_OPEN_PROCESSING_FORM), IsEmpty());
  }
  // The text that is not UTF-8 shows nothing to the user, but it leaves a line in the log.
  EXPECT_TRUE(Contains(WaitForText("not UTF-8"), "TMainController.OnCopyDataMessage"));
}

TEST_F(ExplorerCommandsTest, AFailedLookupIsShownAsAnErrorAndTheCommandDropped) {
  // Docs has no stored link yet, so key "9" has to ask the service and runs into the fault.
  Service().ScriptFault("getItemInfo", "http500", 5);
  Send(At("@/Docs|9"));
  EXPECT_THAT(Effects(), ElementsAre("error " + TranslatedText("Errors", "getItemInfo")));
  Service().ClearFaults();

  // With no sync folder in the list, even a path that has a row gives this error instead of the
  // notice for an unknown item.
  gSync.Get()->List.ClearItems();
  Send(At("@/Docs/a.txt|3"));
  EXPECT_THAT(Effects(), ElementsAre("error " + TranslatedText("Errors", "syncIsntYetSet")));
}

TEST_F(ExplorerCommandsTest, AFilePropertiesWindowThatFailedToBuildIsNotUsed) {
  propertiesFail = true;
  Send(At("@/Docs/a.txt|3"));
  EXPECT_THAT(Effects(), IsEmpty());
}

TEST_F(ExplorerCommandsTest, TheTaskbarOverlayFollowsTheTrayIcon) {
  auto tray = std::make_shared<TRecordingTrayIcon>();
  // Binding only registers the factory. The first command below therefore finds no tray icon,
  // until GetCorvaneTrayIcon asks for it.
  gInterfaceController.Get()->Forms.Bind<ICorvaneTrayIcon>(
      kTrayIconForm, [tray]() -> std::shared_ptr<ICorvaneTrayIcon> { return tray; });
  // The overlay is the icon's number less 102: 101 gives -1 and 105 gives 3. An icon past that
  // range, such as 106, sets no overlay.
  const std::pair<std::uint8_t, TRecord> cases[] = {
      {101, {"overlay -1"}}, {102, {"overlay 0"}}, {103, {"overlay 1"}},
      {104, {"overlay 2"}},  {105, {"overlay 3"}}, {106, {}},
  };
  Send(At("@/Docs|."));
  EXPECT_THAT(Effects(), ElementsAre("folder Docs in @ description", "taskbar"))
      << "no tray icon yet";
  GetCorvaneTrayIcon();
  for (const auto& [icon, overlay] : cases) {
    SCOPED_TRACE(icon);
    tray->iconId = icon;
    Send(At("@/Docs|."));
    TRecord expected = {"folder Docs in @ description", "taskbar"};
    expected.insert(expected.end(), overlay.begin(), overlay.end());
    EXPECT_THAT(Effects(), ElementsAreArray(expected));
  }
}

// Several commands may run at once; each ends in its own handler.
TEST_F(ExplorerCommandsTest, CommandsSentTogetherAllComplete) {
  std::vector<std::thread> senders;
  std::atomic<int> answered{0};
  for (const char* text : {"@/Docs/a.txt|3", "@/Docs|7", "@/Docs/a.txt|="}) {
    // The path is expanded here, on the test's thread, and each sender keeps its own copy.
    senders.emplace_back([&, text = At(text)] {
      // Counts that an answer came, whatever its value; zero is the usual one.
      if (SendCopyData("TfMain", CopyData{0, text})) ++answered;
    });
  }
  EXPECT_TRUE(Eventually([&] {
    main.Pump();
    return answered.load() == 3 && gThreadCount.Menu.load() == 0;
  }));
  for (auto& sender : senders) sender.join();
  // The commands overlap, so the order of their lines is open. One "taskbar" is expected, from the
  // folder command.
  EXPECT_THAT(Effects(),
              testing::UnorderedElementsAre("properties a.txt in @/Docs",
                                            "folder Docs in @ sharing", "taskbar", "share a.txt"));
}

TEST_F(ExplorerCommandsTest, CopyPutsTheSelectionIntoTheSyncFolder) {
  const fs::path outside = sandbox.Dir("outside");
  sandbox.WriteFile("outside/x.txt", "xyz");
  sandbox.WriteFile("outside/Album/p.jpg", "jpeg");
  // A file and a folder from outside the sync root, the folder with a "/" at its end; it must
  // still arrive under its own name, as Album/p.jpg.
  Send((outside / "x.txt").string() + "|" + (outside / "Album").string() + "/|0");
  EXPECT_THAT(Effects(), IsEmpty());
  Tree expected = LocalTree(sandbox.Dir("Vexil"));
  EXPECT_EQ(expected.count("x.txt"), 1u);
  EXPECT_EQ(expected.count("Album/p.jpg"), 1u);
  // The sum is that of the content written above, so the file arrived whole and not just by name.
  EXPECT_EQ(expected.at("x.txt").md5, "d16fb36f0911f878998c136191af705e");
}

TEST_F(ExplorerCommandsTest, ShortcutsGoToEachSelectedFolderUnderFreeNames) {
  const fs::path photos = sandbox.Dir("outside/Photos");
  sandbox.WriteFile("outside/x.txt", "x");
  // x.txt is a file and gets no shortcut. Sending the same text twice makes the second shortcut of
  // Photos take the next free name.
  const std::string text = photos.string() + "|" + (photos.parent_path() / "x.txt").string() + "|z";
  Send(text);
  Send(text);
  std::vector<std::string> links;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path().extension() == ".lnk") links.push_back(entry.path().filename().string());
  }
  // A directory is listed in no set order. Sorted, the space in "Photos (2).lnk" comes before the
  // dot in "Photos.lnk".
  std::sort(links.begin(), links.end());
  ASSERT_THAT(links, ElementsAre("Photos (2).lnk", "Photos.lnk"));
  const std::string info = LnkInfo(root + "/Photos.lnk");
  EXPECT_THAT(info, HasSubstr(photos.string()));
  EXPECT_THAT(info, testing::Not(HasSubstr("Error")));
}

// 'h' restarts the failed file of exactly that path, 'k' every failed item
// below the folder, component by component. None of them is on the service
// or here any more, so the analysis of a restarted one marks it deleted.
TEST_F(ExplorerCommandsTest, RetryRestartsTheFailedItemsAtOrBelowThePath) {
  const struct {
    std::int64_t id;
    std::string directory, name;
  } failed[] = {
      {61, "@/docs", "a"},
      {62, "@/docs2", "a"},
      {63, "/t@/docs", "b"},
      {64, "@/docs/sub", "c"},
  };
  // A failed item has two halves: its row in the database and its entry among the active tasks,
  // tied together by STask_id.
  for (const auto& f : failed) {
    Store(f.id, docsId, f.name, true, At(f.directory));
    TOwnedRef<TSharedObject> entry(new TSTaskError);
    // Points into the entry, so the fields are filled in before the entry is moved into the task
    // list.
    auto* error = static_cast<TSTaskError*>(entry.get());
    error->STask_id = f.id;
    error->isFile = true;
    error->directory = At(f.directory);
    error->name = f.name;
    gSync.Get()->ActiveTasks.AddTask(TSyncHistoryTaskAction::shtaNone, std::move(entry));
  }
  // Waits for the analysis threads, then lists the ids whose row is gone or marked deleted. The
  // result adds up over the test, so 61 stays in it after the first retry.
  const auto analysed = [&] {
    EXPECT_TRUE(Eventually([] { return gThreadCount.AnalyzeSTask.load() == 0; }));
    std::vector<std::int64_t> ids;
    for (const auto& f : failed) {
      const auto row = GlobalDB()->GetSTaskById(0, f.id, true);
      if (!row || row->Status == TSyncTaskStatus::stsDeleted) ids.push_back(f.id);
    }
    return ids;
  };
  Send(At("@/docs/a|h"));
  EXPECT_THAT(analysed(), ElementsAre(61));
  Send(At("@/docs|h"));
  EXPECT_THAT(analysed(), ElementsAre(61)) << "no failed file has exactly that path";
  // The "/" at the end does not matter. 64 is the one added now, while 62 and 63 stay untouched.
  Send(At("@/docs/|k"));
  EXPECT_THAT(analysed(), ElementsAre(61, 64));
}

}  // namespace
}  // namespace vexil::test
