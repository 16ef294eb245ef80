// The context menu's commands: the command thread against the stand-in
// service over a real sync.db, the copy thread on the disk, the caption file
// and the process killer.
#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "database/DB.h"
#include "explorer/CopyThread.h"
#include "explorer/KillTask.h"
#include "explorer/MenuLang.h"
#include "explorer/MenuThread.h"
#include "foundation/AppRegistry.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "serverapi/InetCheck.h"
#include "serverapi/MyWeb.h"
#include "serverapi/tests/ServiceApiTestSupport.h"
#include "sync/tests/SyncedRow.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"
#include "transfer/tests/TransferTestSupport.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
namespace fs = std::filesystem;

// Serves both as the id of the sync folder and as the id of the row for its root, which Store
// saves with parent 0.
constexpr std::int64_t kFolderId = 7;

// What a finished command thread left for the main controller.
struct TMenuResult {
  bool collected = false;  // STasks made
  std::vector<std::string> items;
  std::optional<std::vector<std::string>> paths;
  std::string resultText;
};

// Sets up one small tree three times: on the service, on the disk and as rows in the user's
// database. Run then sends a command text through a real TMenuThread, and the tests check its
// result together with the recorded window messages and service calls.
class MenuCommandsTest : public ServiceApiTest {
 protected:
  MenuCommandsTest() {
    accountRoot = AcquireMyWeb()->getRoot()->id;
    // The service hands out the ids, so its items must exist before the rows that use these ids
    // are stored.
    docsId = Service().CreateFolder(login, accountRoot, "Docs");
    fileId = Service().CreateFile(login, docsId, "a.txt", 1, "0cc175b9c0f1b6a831c399e269772661");
    root = sandbox.Dir("Vexil").string();
    sandbox.WriteFile("Vexil/Docs/a.txt", "a");
    InstallSyncFolder(kFolderId, root);
    Store(kFolderId, 0, "Vexil", false, sandbox.Root().string());
    Store(docsId, kFolderId, "Docs", false, root);
    Store(fileId, docsId, "a.txt", true, root + "/Docs");
    // Exists in the database alone, as an upload still to be done, and gives the link key an item
    // it has to leave out.
    Store(-5, kFolderId, "new.txt", true, root, TSyncTaskStatus::stsNew);
    // With a handle set, status messages land in the recorder; one test sets it to 0 and watches
    // the abort flag instead.
    desktop->processingHandle = processing.GetHandle();
    // Keeps WM_VERIFIED_CHANGED out of the recorded messages; the account test clears it to see
    // that message.
    VerifiedNoticeShown = true;
  }
  ~MenuCommandsTest() override {
    // Runs before the members are destroyed, so the handle is cleared while the recorder window
    // still exists.
    desktop->processingHandle = 0;
    gSync.Free();
  }

  TOwnedRef<TSyncTask> Store(std::int64_t id, std::int64_t parent, const std::string& name,
                             bool isFile, const std::string& directory,
                             TSyncTaskStatus status = TSyncTaskStatus::stsSynced) {
    TOwnedRef<TSyncTask> item(new TSyncTask);
    item->id = id;
    item->parentId = parent;
    item->name = name;
    item->isFile = isFile;
    item->directory = directory;
    item->SFolder_id = kFolderId;
    item->Status = status;
    if (status == TSyncTaskStatus::stsNew) item->Action = TSyncTaskAction::staUpload;
    EXPECT_TRUE(item->Save({}, true)) << name;
    return item;
  }

  // Runs one command text to its end handler.
  TMenuResult Run(const std::string& text) {
    TMenuResult result;
    std::atomic<bool> done{false};
    auto* thread = new TMenuThread();
    thread->Key = TMenuThread::KeyOf(text);
    thread->LongPath = text;
    // The result is copied out here, while the thread object is certainly alive; Run does not
    // touch the pointer after Start. The captured locals are the reason Run waits for done.
    thread->OnTerminate = [&](TThread& ended) {
      auto& menu = static_cast<TMenuThread&>(ended);
      result.collected = menu.STasks != nullptr;
      if (menu.STasks) {
        for (int i = 0; i < menu.STasks->Count(); ++i) {
          result.items.push_back(menu.STasks->GetItems(i)->name);
        }
      }
      if (menu.PathList) result.paths = *menu.PathList;
      result.resultText = menu.resultText;
      // Must stay last: once the waiting side sees it, Run returns the result.
      done = true;
    };
    thread->Start();
    EXPECT_TRUE(Eventually([&] { return done.load(); }));
    return result;
  }
  static std::vector<std::pair<WParam, LParam>> Params(const std::vector<Message>& messages) {
    std::vector<std::pair<WParam, LParam>> params;
    for (const Message& m : messages) params.emplace_back(m.wParam, m.lParam);
    return params;
  }
  std::string LinkOf(std::int64_t id, bool isFile) {
    auto row = GlobalDB()->GetSTaskById(0, id, isFile);
    return row ? row->downloadLink : "<no row>";
  }

  TTranslation texts;
  UserDatabase database{*desktop, sandbox};
  MainWindowRecorder processing;
  std::int64_t accountRoot = 0, docsId = 0, fileId = 0;
  std::string root;
};

// The second half of a status message while a link is being fetched; the closing message is {0,
// 0}.
constexpr LParam kBusy = 1;
const auto kFolderLink = static_cast<WParam>(TProcessingFormStatus::pfsGetFolderLink);
const auto kFileLink = static_cast<WParam>(TProcessingFormStatus::pfsGetFileDownloadLink);

TEST(MenuKeysTest, DownloadLinksAreFetchedForTheLinkKeysOnlyAndUnknownKeysDoNothing) {
  std::string linkKeys;
  for (const TMenuKeyInfo& info : MenuKeys()) {
    if (info.fetchLink) linkKeys += info.key;
  }
  EXPECT_EQ(linkKeys, "9eg8cda");
  EXPECT_EQ(MenuKey('#').action, TMenuAction::maNone);
  EXPECT_EQ(MenuKey('#').collect, TMenuCollect::mcNothing);
  EXPECT_STREQ(MenuKey('8').notice, "mes12_");
  EXPECT_EQ(MenuKey('g').notice, nullptr);
  // The key is the text's last character, and only a known one counts.
  EXPECT_EQ(TMenuThread::KeyOf("/a|8"), '8');
  EXPECT_EQ(TMenuThread::KeyOf("/a|#"), 0);
  // The explicit length 5 keeps the text whole; without it the string would end at the zero byte.
  // The key is refused although the last character is 8.
  EXPECT_EQ(TMenuThread::KeyOf(std::string("/a\0|8", 5)), 0);
  EXPECT_EQ(TMenuThread::KeyOf("/\xff|8"), 0);
  EXPECT_EQ(TMenuThread::KeyOf(""), 0);
}

// The key table's lookups, one row per case: what each command collects,
// which server calls it makes for the links, and what the processing window
// hears.
TEST_F(MenuCommandsTest, EachKeyCollectsItsItemsAndFetchesMissingLinks) {
  struct Case {
    std::string text;  // "@" stands for the sync folder's root
    std::vector<std::string> items;
    std::size_t infoCalls, linkCalls;
    std::vector<std::pair<WParam, LParam>> processingStatus;
  };
  // The order matters, because fetched links stay in the rows: the first key 9 on Docs costs one
  // getItemInfo call, and the next one costs none.
  const std::vector<Case> cases = {
      {"@/Docs|.", {"Docs"}, 0, 0, {{0, 0}}},
      {"@/Elsewhere|.", {"Vexil"}, 0, 0, {{0, 0}}},  // the root fallback
      {"@/Docs/a.txt|1", {"a.txt"}, 0, 0, {{0, 0}}},
      {"@/Docs/a.txt|@/Docs|4", {"a.txt", "Docs"}, 0, 0, {{0, 0}}},
      {"@/Docs|y", {"Docs"}, 0, 0, {{0, 0}}},
      {"@/Elsewhere|y", {}, 0, 0, {{0, 0}}},  // no fallback
      {"@/new.txt|8", {}, 0, 0, {{0, 0}}},    // still waiting for its upload
      {"@/Docs/|9", {"Docs"}, 1, 0, {{kFolderLink, kBusy}, {0, 0}}},
      {"@/Docs|9", {"Docs"}, 0, 0, {{0, 0}}},  // its link is known by now
      {"@/Docs/a.txt|8", {"a.txt"}, 0, 1, {{kFileLink, kBusy}, {0, 0}}},
      {"@/Docs/a.txt|f", {}, 0, 0, {{0, 0}}},
      {"@/Docs/a.txt.", {}, 0, 0, {{0, 0}}},  // no "|": nothing collected
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // Replaces each "@" from the start of the text, so "@/Docs/a.txt|@/Docs|4" receives the root
    // twice. The root itself must not contain "@", or the loop would not end.
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, root);
    SCOPED_TRACE(text);
    // Makes the call counts below belong to this case alone.
    Service().Admin("/admin/requests/clear");
    const TMenuResult result = Run(text);
    // The list object exists even when no item was found; the account test shows the other outcome
    // after a failure.
    EXPECT_TRUE(result.collected);
    EXPECT_THAT(result.items, ElementsAreArray(c.items));
    EXPECT_EQ(result.resultText, "");
    EXPECT_EQ(Calls("getItemInfo"), c.infoCalls);
    EXPECT_EQ(Calls("getFileDownloadLink"), c.linkCalls);
    EXPECT_THAT(Params(processing.Messages(WM_PROCESSING_STATUS)),
                ElementsAreArray(c.processingStatus));
    EXPECT_EQ(mainWindow->Messages(WM_OPEN_PROCESSING_FORM).size(), 1u);
  }
  EXPECT_NE(LinkOf(docsId, false), "");
  EXPECT_NE(LinkOf(fileId, true), "");
}

TEST_F(MenuCommandsTest, PathKeysListThePathsAndThePremiumKeyEndsAtOnce) {
  const TMenuResult copy = Run("/home/u/one|/home/u/two/|0");
  EXPECT_FALSE(copy.collected);
  ASSERT_TRUE(copy.paths.has_value());
  // The trailing slash of the second path is gone, and the key is not taken for a path.
  EXPECT_THAT(*copy.paths, ElementsAre("/home/u/one", "/home/u/two"));
  // Discards what the copy command sent, so that the empty checks below speak of the premium key
  // alone.
  mainWindow->Messages();
  processing.Messages();

  const TMenuResult premium = Run("/home/u/one|b");
  EXPECT_FALSE(premium.collected);
  EXPECT_FALSE(premium.paths.has_value());
  EXPECT_TRUE(mainWindow->Messages().empty());
  EXPECT_TRUE(processing.Messages().empty());
}

TEST_F(MenuCommandsTest, TheAccountDecidesWhatRunsAndTheProcessingWindowIsAlwaysReleased) {
  account->Verified = false;
  // An unverified account stops the command before it collects; the main window hears one message,
  // and it is not the one that opens the processing form.
  EXPECT_FALSE(Run(root + "/Docs|1").collected);
  const auto unverified = mainWindow->Messages();
  ASSERT_EQ(unverified.size(), 1u);
  EXPECT_EQ(unverified[0].msg, WM_NEED_VERIFICATION);
  // Key b sends nothing even here, so it ends before the account is looked at.
  Run(root + "/Docs|b");
  EXPECT_TRUE(mainWindow->Messages().empty());

  account->Verified = true;
  VerifiedNoticeShown = false;
  // Without a processing window the release shows in the abort flag, which goes from 0 to 1.
  desktop->processingHandle = 0;
  desktop->ProcessingAbortFlag = 0;
  Run(root + "/Docs|.");
  std::vector<std::uint32_t> posted;
  for (const Message& m : mainWindow->Messages()) posted.push_back(m.msg);
  EXPECT_THAT(posted, ElementsAre(WM_VERIFIED_CHANGED, WM_OPEN_PROCESSING_FORM));
  EXPECT_EQ(desktop->ProcessingAbortFlag.load(), 1);

  // A failure empties both lists and still releases the processing window.
  desktop->ProcessingAbortFlag = 0;
  Service().ScriptFault("getItemInfo", "http500", 5);
  // Docs has no stored link yet in this test, so key 9 must call getItemInfo and meets the fault.
  const TMenuResult failed = Run(root + "/Docs|9");
  EXPECT_EQ(failed.resultText, "Unable to get item info");
  EXPECT_FALSE(failed.collected);
  EXPECT_EQ(desktop->ProcessingAbortFlag.load(), 1);

  gSync.Free();
  EXPECT_EQ(Run(root + "/Docs|.").resultText, "Synchronization is not yet set");
}

class CopyCommandTest : public ServiceApiTest {
 protected:
  CopyCommandTest() {
    desktop->Registry = std::make_shared<TAppRegistry>([] { return std::string("ann"); });
    destination = sandbox.Dir("home/Vexil").string();
    // The copy thread is given sources but no target; it takes the target from this registry
    // entry.
    desktop->Registry->SetSyncFolderPath(destination, 1);
  }
  ~CopyCommandTest() override { desktop->Registry.reset(); }

  // Runs the copy of `sources`; the texts the main window was sent.
  std::vector<std::string> Copy(const std::vector<std::string>& sources) {
    std::atomic<bool> done{false};
    auto* thread = new TCopyThread();
    thread->FFileName = sources;
    thread->OnTerminate = [&](TThread&) { done = true; };
    thread->Start();
    // The closing message is sent and waits for the main window: keep it handled.
    std::vector<Message> received;
    // Messages are collected before done is read. As the closing message waits to be handled, a
    // finished thread means an earlier pass has already taken it.
    EXPECT_TRUE(Eventually([&] {
      for (const Message& m : mainWindow->Messages(WM_SHOW_BALLOON_HINT)) received.push_back(m);
      return done.load();
    }));
    std::vector<std::string> texts;
    for (const Message& m : received) {
      EXPECT_EQ(m.wParam, static_cast<WParam>(htWarning));
      texts.push_back(std::any_cast<std::string>(m.payload));
    }
    return texts;
  }

  TTranslation texts;
  std::string destination;
  ScriptedDialogs dialogs;
};

TEST_F(CopyCommandTest, FilesAndFoldersAreCopiedAndAReplaceIsAskedFirst) {
  const fs::path file = sandbox.WriteFile("src/report.txt", "new");
  sandbox.WriteFile("src/Album/1.jpg", "jpg");
  sandbox.WriteFile("home/Vexil/report.txt", "old");
  // The answer is queued before the copy starts, since the dialog comes up during it. One of the
  // two sources has a counterpart in the destination, hence one dialog.
  dialogs.Answer(mrNo);
  EXPECT_TRUE(Copy({file.string(), (sandbox.Root() / "src/Album").string()}).empty());
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().caption, "Confirm file replace");
  EXPECT_EQ(Sandbox::ReadFile(destination + "/report.txt"), "old");
  EXPECT_EQ(Sandbox::ReadFile(destination + "/Album/1.jpg"), "jpg");

  dialogs.Answer(mrYes);
  EXPECT_TRUE(Copy({file.string()}).empty());
  EXPECT_EQ(Sandbox::ReadFile(destination + "/report.txt"), "new");
}

TEST_F(CopyCommandTest, EveryFailedItemIsReportedOnceAtTheEnd) {
  const fs::path good = sandbox.WriteFile("src/good.txt", "g");
  const std::string missing = (sandbox.Root() / "src/Gone").string();
  // The home folder holds the sync folder: it would be copied into itself.
  const std::string home = sandbox.Home().string();
  // The good file stands between the two failures to show that a failed item does not stop the
  // rest. Both failures arrive in one message, in source order.
  const auto texts = Copy({missing, good.string(), home});
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Unable to copy folder: " + missing + "\nUnable to copy folder: " + home);
  EXPECT_EQ(Sandbox::ReadFile(destination + "/good.txt"), "g");
  EXPECT_FALSE(fs::exists(destination + "/home"));
}

TEST_F(CopyCommandTest, TheSyncFoldersOwnRootIsSkipped) {
  auto sync = std::make_unique<TSync>();
  auto* folder = new TSyncFolder();
  folder->ID = 1;
  folder->PCFolder = destination;
  sync->List.Add(folder);
  gSync.Set(std::move(sync));
  sandbox.WriteFile("home/Vexil/inside.txt", "i");
  EXPECT_TRUE(Copy({destination}).empty());
  EXPECT_FALSE(fs::exists(destination + "/Vexil"));
  EXPECT_EQ(dialogs.Count(), 0u);
  // This fixture's destructor leaves gSync alone, so the test clears it.
  gSync.Free();
}

TEST(MenuLangTest, TheCaptionFileIsWrittenBesideTheLanguageFileWithTheEnglishTexts) {
  TTranslation texts;
  Sandbox sandbox;
  SetMenuLang((sandbox.Root() / "opts/MenuLang.lng").string(), nullptr);
  // The written file takes the given name with the extension xlng. The whole text is compared, so
  // element order and the four-space indent count too.
  EXPECT_EQ(Sandbox::ReadFile(sandbox.Root() / "opts/MenuLang.xlng"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<MenuLang>\n"
            "    <CopyTo>Copy to Vexil</CopyTo>\n"
            "    <Syncfolder>Sync this folder</Syncfolder>\n"
            "    <CopyUrlToClip>Copy URL to clipboard</CopyUrlToClip>\n"
            "    <GetLink>Get links</GetLink>\n"
            "    <PremiumFeatures>Get 100DI devavad</PremiumFeatures>\n"
            "    <Help>Help</Help>\n"
            "    <Properties>Properties</Properties>\n"
            "    <Share>Share</Share>\n"
            "    <SyncAsExternal>Sync as external folder</SyncAsExternal>\n"
            "    <Retry>Retry</Retry>\n"
            "    <FileVersions>File versions</FileVersions>\n"
            "</MenuLang>\n");
}

TEST(KillTaskTest, AProcessIsEndedByItsNameOrItsFullPathInAnyCase) {
  Sandbox sandbox;
  const fs::path tool = sandbox.Root() / "MyTool";
  // A copy of sleep under its own name gives the kill a target that can be told apart; the plain
  // sleep next to it must survive.
  fs::copy_file("/bin/sleep", tool);
  ChildProcess byName(tool.string(), {"30"});
  ChildProcess other("/bin/sleep", {"30"});
  ASSERT_TRUE(Eventually([&] {
    std::error_code ec;
    // Until the child has executed the tool, its exe link still names the test program, and a kill
    // by name would miss it. A link that cannot be read gives an empty path and so another round.
    return fs::read_symlink("/proc/" + std::to_string(byName.Pid()) + "/exe", ec) == tool;
  }));
  EXPECT_TRUE(KillTask("mytool"));
  EXPECT_FALSE(TaskRunning("mytool")) << "gone once the kill returns";
  EXPECT_TRUE(Eventually([&] { return !byName.Running(); }));
  EXPECT_TRUE(other.Running());

  ChildProcess byPath(tool.string(), {"30"});
  ASSERT_TRUE(Eventually([&] {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(byPath.Pid()) + "/exe", ec) == tool;
  }));
  std::string upper = tool.string();
  // toupper is undefined for negative values, hence the cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(KillTask(upper));
  EXPECT_TRUE(Eventually([&] { return !byPath.Running(); }));
  EXPECT_TRUE(other.Running());
}

// Many processes killed at once end only as the kernel schedules each of
// them: the kill returns once none of them runs any more.
TEST(KillTaskTest, ProcessesKilledTogetherAreAllGoneWhenTheKillReturns) {
  Sandbox sandbox;
  const fs::path tool = sandbox.Root() / "crowd-tool";
  fs::copy_file("/bin/sleep", tool);
  std::vector<std::unique_ptr<ChildProcess>> crowd;
  for (int i = 0; i < 24; ++i) {
    crowd.push_back(std::make_unique<ChildProcess>(tool.string(), std::vector<std::string>{"30"}));
  }
  // All 24 must have become the tool first, or a late one would escape the kill and the final
  // check could still find it.
  ASSERT_TRUE(Eventually([&] {
    for (const auto& child : crowd) {
      std::error_code ec;
      if (fs::read_symlink("/proc/" + std::to_string(child->Pid()) + "/exe", ec) != tool) {
        return false;
      }
    }
    return true;
  }));
  EXPECT_TRUE(KillTask(tool.filename().string()));
  // Checked once without Eventually, because the promise is that nothing runs when KillTask
  // returns.
  EXPECT_FALSE(TaskRunning(tool.filename().string()));
}

}  // namespace
}  // namespace vexil::test
