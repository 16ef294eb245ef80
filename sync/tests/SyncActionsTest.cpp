// The server-side sync actions over a real sync.db, a real disk with its
// Trash and the stand-in service; the other units' item operations are
// recorded, the delete question answered by a main window on the bus.
#include <gmock/gmock.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "database/DB.h"
#include "foundation/Exceptions.h"
#include "foundation/LocalDisk.h"
#include "foundation/MainThreadWait.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "platform/Clock.h"
#include "sync/SyncActions.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SyncTrees.h"
#include "transfer/DownloadTaskState.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using S = TSyncTaskStatus;
using ST = TSyncStopType;
using D = TSyncDeleteLocal;

// The main controller's part of the delete question: it asks on its own
// thread and answers with the message.
class DeleteQuestionWindow : public IMainWindowState {
 public:
  DeleteQuestionWindow() {
    loop_.ProcessPending();  // binds the loop: sends from this thread run at once
    handle_ = Bus().CreateWindow(loop_, [this](Message& m) -> LResult {
      if (m.msg != WM_SET_ACTION_FOR_DELETE_ON_SERVER) return 0;
      ++asked;
      if (beforeAnswer) beforeAnswer();
      if (unanswered) return 0;
      return DeleteQuestionResult(
          GetActionForDeleteOnServer(*std::any_cast<TSyncTask*>(m.payload)));
    });
  }
  ~DeleteQuestionWindow() override { Bus().DestroyWindow(handle_); }
  bool MainFormVisible() override { return true; }
  void ShowApplicationWindow() override {}
  WindowHandle GetHandle() override { return handle_; }
  // Runs what other threads sent meanwhile.
  void Pump() { loop_.ProcessPending(); }

  int asked = 0;
  // The window's own work while the question is open.
  std::function<void()> beforeAnswer;
  bool unanswered = false;  // nobody there to answer

 private:
  MessageLoop loop_;
  WindowHandle handle_ = 0;
};

class SyncActionsTest : public ServiceSyncTest {
 protected:
  SyncActionsTest() {
    docs = ServerFolder(kRootId, "docs");
    gInterfaceController.Get()->MainWindow.Set(window);
  }
  ~SyncActionsTest() override {
    LocalDisk::SetDiskFault(nullptr);
    gInterfaceController.Get()->MainWindow.Set(mainWindow);
  }

  // A synced file of "docs" changed here, its upload task `taskId` waiting.
  TOwnedRef<TSyncTask> WaitingUpload(const std::string& name, const std::string& mine,
                                     std::int64_t taskId) {
    auto file = ServerFile(docs, name, "old");
    WriteFile(DocsPath() + "/" + name, mine);
    file->Status = S::stsUpdated;
    file->Action = TSyncTaskAction::staUpload;
    file->Save({});
    GiveTask(*file, taskId);
    return file;
  }

  // An item the service holds below `parent` (the local id), new to this
  // computer, as the history hands it over: no row, no local copy.
  TOwnedRef<TSyncTask> FromServer(std::int64_t parent, const std::string& name, bool isFile,
                                  const std::string& content = "server") {
    TOwnedRef<TSyncTask> item(new TSyncTask);
    item->parentId = parent;
    item->name = name;
    item->isFile = isFile;
    if (isFile) {
      item->id = std::atoll(Service()
                                .Admin("/admin/file", {{"login", login},
                                                       {"parent", std::to_string(ServerId(parent))},
                                                       {"name", name},
                                                       {"content", content}})["id"]
                                .c_str());
      item->md5 = MD5Of(content);
      item->size = static_cast<std::int64_t>(content.size());
    } else {
      item->id = Service().CreateFolder(login, ServerId(parent), name);
    }
    return item;
  }
  bool AddFromServer(TSyncTask& item, const std::string& computer = "laptop") {
    return OnAddSiteSTask(folder, item, true, true, computer, false, "CheckSiteHistory");
  }
  std::string DocsPath() const { return paths.at(docs); }
  static std::string Read(const std::string& path) { return Sandbox::ReadFile(path); }
  // The direct-link thread a server change starts has ended.
  static void LinkThreadEnded() {
    EXPECT_TRUE(Eventually([] { return gThreadCount.GetItemDirectLink.load() == 0; }));
  }
  using ServiceSyncTest::Read;

  std::shared_ptr<DeleteQuestionWindow> window = std::make_shared<DeleteQuestionWindow>();
  ScriptedDialogs dialogs;
  std::int64_t docs = 0;
};

// ---- Names ----

// Names other clients of the account cannot hold, and names this disk
// cannot hold or that would leave the folder, get a free name on both sides
// before anything is made on the disk: a name that is itself unusable gets
// a number, one whose characters were replaced only when its new name is
// taken.
TEST_F(SyncActionsTest, UnusableServerNamesGetAFreeNameHereAndOnTheServer) {
  struct Case {
    std::string server;
    bool isFile;
    std::string local;
  };
  const std::vector<Case> cases = {
      {"CON", false, "CON (2)"},
      {"lpt9", false, "lpt9 (2)"},
      {"desktop.ini", true, "desktop (2).ini"},
      {"CON.txt", true, "CON.txt"},
      {"a:b.txt", true, "a_b.txt"},
      {"a?b.txt", true, "a_b (2).txt"},
      {"what*.txt", true, "what_.txt"},
      {"Ελληνικά 名前.txt", true, "Ελληνικά 名前.txt"},
  };
  for (const Case& c : cases) {
    auto item = FromServer(docs, c.server, c.isFile);
    ASSERT_TRUE(AddFromServer(*item)) << c.server;
    EXPECT_EQ(item->name, c.local) << c.server;
    EXPECT_EQ(ServiceSyncTest::Read(item->id, c.isFile)->name, c.local) << c.server;
    if (!c.isFile) {
      EXPECT_TRUE(fs::is_directory(DocsPath() + "/" + c.local)) << c.server;
    }
  }
  EXPECT_THAT(Listing(docs),
              ElementsAre("CON (2)", "CON.txt", "a_b (2).txt", "a_b.txt", "desktop (2).ini",
                          "lpt9 (2)", "what_.txt", "Ελληνικά 名前.txt"));
}

TEST_F(SyncActionsTest, NamesThatWouldLeaveTheFolderNeverReachTheDisk) {
  struct Case {
    std::string reported;
    std::string local;
  };
  const std::string longName = std::string(300, 'x') + ".txt";
  int n = 0;
  for (const Case& c : {Case{"..", "_"}, Case{"../../escape", ".._.._escape"},
                        Case{std::string("nu\0l", 4), "nu_l"}}) {
    auto item = FromServer(docs, "plain" + std::to_string(++n), false);
    item->name = c.reported;  // what the server reported for it
    ASSERT_TRUE(AddFromServer(*item)) << c.local;
    EXPECT_EQ(item->name, c.local);
    EXPECT_TRUE(fs::is_directory(DocsPath() + "/" + c.local)) << c.local;
  }
  auto item = FromServer(docs, "plain", false);
  item->name = longName;
  ASSERT_TRUE(AddFromServer(*item));
  EXPECT_LE(item->name.size(), TLocalProc::kMaxFileNameBytes);
  EXPECT_THAT(item->name, StartsWith("xxxx"));
  EXPECT_FALSE(fs::exists(sandbox.Root() / "escape"));
  ExpectSameTrees(LocalTree(DocsPath()), ServiceTree(Service(), login, docs));
}

// The root's "Shared With Me" holds the items others share; a folder of
// the user's own of that name is numbered, one whose name differs in case
// only is another folder on this disk and keeps its name.
TEST_F(SyncActionsTest, AServerFolderNamedSharedWithMeInTheRootIsNumbered) {
  auto item = FromServer(kRootId, "Shared With Me", false);
  ASSERT_TRUE(AddFromServer(*item));
  EXPECT_EQ(item->name, "Shared With Me (2)");
  EXPECT_TRUE(fs::is_directory(rootPath + "/Shared With Me (2)"));
  EXPECT_THAT(Listing(kRootId), ::testing::Contains("Shared With Me (2)"));

  auto other = FromServer(kRootId, "shared with me", false);
  ASSERT_TRUE(AddFromServer(*other));
  EXPECT_EQ(other->name, "shared with me");
  EXPECT_EQ(ServiceSyncTest::Read(other->id, false)->name, "shared with me");
  EXPECT_TRUE(fs::is_directory(rootPath + "/shared with me"));
  EXPECT_THAT(Listing(kRootId), ::testing::Contains("shared with me"));
}

// ---- Add ----

TEST_F(SyncActionsTest, AServerFileMeetingAnotherLocalFileKeepsItAsAConflictedCopy) {
  struct Case {
    std::string name, local;
    bool serverMd5;
    bool conflict;
  };
  for (const Case& c :
       {Case{"same.txt", "server", true, false}, Case{"other.txt", "mine", true, true},
        Case{"nomd5-same.txt", "123456", false, false},
        Case{"nomd5-other.txt", "1234567", false, true}}) {
    WriteFile(DocsPath() + "/" + c.name, c.local);
    auto item = FromServer(docs, c.name, true, "server");
    if (!c.serverMd5) {
      item->md5.clear();
      item->size = 6;
    }
    ASSERT_TRUE(AddFromServer(*item)) << c.name;
    const auto row = ServiceSyncTest::Read(item->id, true);
    EXPECT_EQ(row->Status, c.conflict ? S::stsNew : S::stsSynced) << c.name;
    EXPECT_EQ(TransferOf(item->id),
              c.conflict ? "download " + DocsPath() + "/" + c.name + " 6" : "")
        << c.name;
  }
  const std::vector<std::string> copies = ConflictedCopies(DocsPath());
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_THAT(copies[0], StartsWith("nomd5-other (conflicted by desk "));
  EXPECT_THAT(copies[1], StartsWith("other (conflicted by desk "));
  EXPECT_EQ(Read(DocsPath() + "/" + copies[0]), "1234567");
  EXPECT_EQ(Read(DocsPath() + "/" + copies[1]), "mine");
  EXPECT_EQ(Read(DocsPath() + "/same.txt"), "server");
}

TEST_F(SyncActionsTest, AFolderAddedOnTheServerIsMadeAndRecorded) {
  auto item = FromServer(docs, "Photos", false);
  ASSERT_TRUE(AddFromServer(*item));
  EXPECT_TRUE(fs::is_directory(DocsPath() + "/Photos"));
  EXPECT_EQ(StatusOf(item->id), S::stsSynced);
  EXPECT_THAT(TakeHistory(), ::testing::Contains("history 1 site Photos [] [laptop]"));
}

TEST_F(SyncActionsTest, AnItemWhoseParentIsMissingHereIsStoppedAndCountsAsDone) {
  auto item = FromServer(docs, "orphan.txt", true);
  item->parentId = 987654;
  ASSERT_TRUE(AddFromServer(*item));
  EXPECT_EQ(item->stopType, ST::sstError);
  EXPECT_EQ(item->ErrorType(), TSyncErrorType::setParentNotFound);
  EXPECT_TRUE(ServiceSyncTest::Read(item->id, true));
  EXPECT_EQ(StoredTransfers(), 0);
}

// A restore answered item by item can bring content back before its folder:
// the content waits stopped, and the folder takes it in when it arrives.
TEST_F(SyncActionsTest, ItemsThatArrivedBeforeTheirFolderArePlacedBelowItWhenItComes) {
  auto back = FromServer(docs, "back", false);
  auto empty = FromServer(back->id, "empty", false);
  auto note = FromServer(back->id, "note.txt", true, "noted");
  auto elsewhere = FromServer(docs, "elsewhere.txt", true);
  elsewhere->parentId = 987654;
  for (TSyncTask* early : {empty.get(), note.get(), elsewhere.get()}) {
    ASSERT_TRUE(AddFromServer(*early));
    ASSERT_EQ(early->ErrorType(), TSyncErrorType::setParentNotFound);
  }
  ASSERT_TRUE(AddFromServer(*back));
  EXPECT_TRUE(fs::is_directory(DocsPath() + "/back/empty"));
  for (const auto& [early, path] : {std::pair{empty.get(), "/back"}, {note.get(), "/back"}}) {
    const auto row = ServiceSyncTest::Read(early->id, early->isFile);
    ASSERT_TRUE(row) << early->name;
    EXPECT_EQ(row->stopType, ST::sstNone) << early->name;
    EXPECT_EQ(row->directory, DocsPath() + path) << early->name;
  }
  EXPECT_EQ(StatusOf(empty->id), S::stsSynced);
  EXPECT_TRUE(ServiceSyncTest::Read(note->id, true)->NewOnSite()) << "its download is due";
  EXPECT_EQ(ServiceSyncTest::Read(elsewhere->id, true)->stopType, ST::sstError)
      << "an item of another folder waits on";
}

TEST_F(SyncActionsTest, AServerItemRestoredThroughTheItemModelIsDownloadedAgain) {
  auto item = FromServer(docs, "back.txt", true);
  TOwnedRef<TMyItem> site(new TMyItem);
  item->CopyTo(site.get());
  ASSERT_TRUE(AddAsSTask(*site));
  const auto row = ServiceSyncTest::Read(item->id, true);
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->NewOnSite());
  EXPECT_EQ(row->directory, DocsPath());
  EXPECT_EQ(TransferOf(item->id), "download " + DocsPath() + "/back.txt 6");
}

// ---- Update ----

TEST_F(SyncActionsTest, AServerChangeWhileAnUploadWaitsIsAConflict) {
  auto file = WaitingUpload("notes.txt", "mine, not uploaded yet", -5);
  ASSERT_TRUE(OnUpdateSiteSTask(*file, MD5Of("theirs"), "laptop", 45000.5, 6));
  LinkThreadEnded();
  // The conflict is settled at once: the local content stays beside the
  // file as a conflicted copy, and the server's version comes down.
  const auto row = ServiceSyncTest::Read(file->id, true);
  EXPECT_EQ(row->Action, TSyncTaskAction::staDownload);
  EXPECT_EQ(row->md5, MD5Of("theirs"));
  EXPECT_FALSE(TaskExists(-5)) << "the upload went";
  EXPECT_EQ(TransferOf(file->id), "download " + DocsPath() + "/notes.txt 6");
  const std::vector<std::string> copies = ConflictedCopies(DocsPath());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_THAT(copies[0], StartsWith("notes (conflicted by desk "));
  EXPECT_EQ(Read(DocsPath() + "/" + copies[0]), "mine, not uploaded yet");
  EXPECT_EQ(Read(DocsPath() + "/notes.txt"), "mine, not uploaded yet") << "until the download";
  EXPECT_THAT(TakeHistory(), ::testing::Contains(StartsWith("history 8 site notes.txt [")));
}

TEST_F(SyncActionsTest, AServerChangeStopsTheUploadThatIsRunningWithTheOldContent) {
  auto file = WaitingUpload("draft.txt", "mine, being uploaded", -6);
  // The upload threads' own object of the task, as the transfer lists hold it.
  TOwnedRef<TDownloadTask> running(GlobalDB()->GetDTaskById(-6, true).release());
  running->Status = TDownloadTaskStatus::dtsLoading;
  running->AddRef();
  ASSERT_TRUE(Sync().ActiveTasks.AddTask(TSyncHistoryTaskAction::shtaUploaded,
                                         TOwnedRef<TSharedObject>(running.get())));
  ASSERT_TRUE(OnUpdateSiteSTask(*file, MD5Of("theirs"), "laptop", 45000.5, 6));
  LinkThreadEnded();
  EXPECT_TRUE(GetStopped(*running)) << "the upload would replace the server's new version";
  EXPECT_EQ(TransferOf(file->id), "download " + DocsPath() + "/draft.txt 6")
      << "the server's version comes down";
  EXPECT_EQ(ConflictedCopies(DocsPath()).size(), 1u) << "beside the local content";
}

TEST_F(SyncActionsTest, AServerChangeOfASyncedFileStartsItsDownload) {
  auto file = ServerFile(docs, "plan.txt", "old");
  ASSERT_TRUE(OnUpdateSiteSTask(*file, MD5Of("new"), "laptop", 45000.5, 3));
  LinkThreadEnded();
  const auto row = ServiceSyncTest::Read(file->id, true);
  EXPECT_EQ(row->Action, TSyncTaskAction::staDownload);
  EXPECT_EQ(row->Status, S::stsUpdated);
  EXPECT_EQ(TransferOf(file->id), "download " + DocsPath() + "/plan.txt 3");
  EXPECT_EQ(Read(DocsPath() + "/plan.txt"), "old");
}

// ---- Delete ----

TEST_F(SyncActionsTest, TheDeleteQuestionDecidesAboutTheLocalCopy) {
  struct Case {
    int pressed;
    bool tick;
    bool trashed;
    bool restored;
    D saved;
  };
  int n = 0;
  for (const Case& c :
       // A box nobody could answer changes nothing: kept, not restored.
       {Case{mrNone, false, false, false, D::sdlAsk}, Case{mrOk, false, false, true, D::sdlAsk},
        Case{mrYes, false, true, false, D::sdlAsk}, Case{mrYes, true, true, false, D::sdlYes}}) {
    const std::string name = "gone" + std::to_string(++n) + ".txt";
    auto file = ServerFile(docs, name, "kept?");
    Service().Admin("/admin/change",
                    {{"op", "delete"}, {"id", std::to_string(file->id)}, {"file", "1"}});
    dialogs.Answer(c.pressed, c.tick);
    ASSERT_TRUE(OnDeleteSiteSTask(*file, "laptop", "CheckSiteHistory")) << name;
    EXPECT_EQ(fs::exists(DocsPath() + "/" + name), !c.trashed) << name;
    EXPECT_EQ(::testing::Value(Listing(docs), ::testing::Contains(name)), c.restored)
        << name << ": back on the server";
    EXPECT_EQ(static_cast<bool>(ServiceSyncTest::Read(file->id, true)), !c.trashed) << name;
    EXPECT_EQ(UserOptions().Sync.DeleteOnLocal, c.saved) << name;
  }
  EXPECT_THAT(TrashedNames(), ::testing::UnorderedElementsAre("gone3.txt", "gone4.txt"));
  const TMessageDialogRequest shown = dialogs.Last();
  EXPECT_EQ(shown.caption, "Vexil");
  EXPECT_EQ(shown.text, "File 'gone4.txt' was deleted from your Vexil web account.\r\n" +
                            TranslatedText("Questions", "deleteOnLocal"));
  EXPECT_EQ(shown.yes, "Delete");
  EXPECT_EQ(shown.ok, "Restore");

  // The choice applies to all later deletions without a question.
  auto later = ServerFile(docs, "later.txt");
  ASSERT_TRUE(OnDeleteSiteSTask(*later, "laptop", "CheckSiteHistory"));
  EXPECT_FALSE(fs::exists(DocsPath() + "/later.txt"));
  EXPECT_EQ(dialogs.Count(), 4u);
}

// Deletions an analysis finds came from the server as well; only those the
// program decides itself go ahead unasked.
TEST_F(SyncActionsTest, EveryDeletionFromTheServerIsAskedForButTheProgramsOwnAreNot) {
  auto found = ServerFile(docs, "found.txt");
  dialogs.Answer(mrNone);
  ASSERT_TRUE(OnDeleteSiteSTask(*found, "", "CompareSiteSTasks"));
  EXPECT_EQ(window->asked, 1);
  EXPECT_TRUE(fs::exists(DocsPath() + "/found.txt"));
  for (const std::string tag : {"OnUnInviteSTask", "HandleError", "UpdateFileProperties2"}) {
    auto own = ServerFile(docs, tag + ".txt");
    ASSERT_TRUE(OnDeleteSiteSTask(*own, "", tag)) << tag;
    EXPECT_FALSE(fs::exists(DocsPath() + "/" + tag + ".txt")) << tag;
  }
  EXPECT_EQ(window->asked, 1);
  EXPECT_EQ(dialogs.Count(), 1u);
}

// The history thread asks inside the transaction of the event it applies;
// while the question is open the window's own work (its timers read the
// items) runs, and a standing choice answers without any question.
TEST_F(SyncActionsTest, TheDeleteQuestionLeavesTheDatabaseFreeWhileItIsOpen) {
  // As start-up fills it: a worker's wait for the main thread gives up its
  // transactions meanwhile.
  WaitOutsideTransactionsSlot().Set(WaitOutsideTransactions);
  auto file = ServerFile(docs, "asked.txt");
  dialogs.Answer(mrYes);
  bool readWhileAsked = false;
  std::future<int> read;  // kept until the transaction has ended
  window->beforeAnswer = [&] {
    read = std::async(std::launch::async, [] {
      return GlobalDB()->GetConnection(TTableList::tlConfig)->ExecInt("SELECT 1;");
    });
    readWhileAsked = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  };
  std::atomic<bool> done{false};
  bool applied = false;
  std::thread history([&] {
    GlobalDB()->BeginTransaction(TTableList::tlConfig, TSQLBeginTransactionType::btImmediate);
    applied = OnDeleteSiteSTask(*file, "laptop", "CheckSiteHistory");
    GlobalDB()->EndTransaction(TTableList::tlConfig);
    done = true;
  });
  EXPECT_TRUE(Eventually(
      [&] {
        window->Pump();
        return done.load();
      },
      std::chrono::seconds(60)));
  history.join();
  EXPECT_TRUE(applied);
  EXPECT_EQ(window->asked, 1);
  EXPECT_TRUE(readWhileAsked) << "the window's reads wait for the question's transaction";
  EXPECT_FALSE(fs::exists(DocsPath() + "/asked.txt"));

  UserOptions().Sync.DeleteOnLocal = D::sdlYes;
  auto standing = ServerFile(docs, "standing.txt");
  ASSERT_TRUE(OnDeleteSiteSTask(*standing, "laptop", "CheckSiteHistory"));
  EXPECT_FALSE(fs::exists(DocsPath() + "/standing.txt"));
  EXPECT_EQ(window->asked, 1) << "a standing choice asks nobody";
  WaitOutsideTransactionsSlot().Set(nullptr);
}

// Without an answer nothing is lost: the local copy and its row stay as
// they were, the history goes on, the log says so; the next deletion is
// asked again.
TEST_F(SyncActionsTest, ADeletionNobodyAnswersKeepsTheItemAsItWasAndAsksAgainLater) {
  window->unanswered = true;
  for (const std::string name : {"unanswered.txt", "next.txt"}) {
    auto file = ServerFile(docs, name, "kept");
    ASSERT_TRUE(OnDeleteSiteSTask(*file, "laptop", "CheckSiteHistory")) << name;
    EXPECT_EQ(Read(DocsPath() + "/" + name), "kept");
    const auto row = ServiceSyncTest::Read(file->id, true);
    ASSERT_TRUE(row) << name;
    EXPECT_EQ(row->Status, S::stsSynced) << name;
    EXPECT_EQ(row->stopType, ST::sstNone) << name;
  }
  const auto log = LogUpToNow();
  for (const std::string name : {"unanswered.txt", "next.txt"}) {
    EXPECT_THAT(log, ::testing::Contains(HasSubstr(
                         "kept here until the user answers: " + DocsPath() + "/" + name)));
  }
  EXPECT_EQ(window->asked, 2);
  EXPECT_THAT(TrashedNames(), IsEmpty());
  EXPECT_EQ(ServiceCalls("restoreFile"), 0u);
}

TEST_F(SyncActionsTest, KeepingTheLocalCopyStopsTheItemAsExcluded) {
  UserOptions().Sync.DeleteOnLocal = D::sdlNo;
  auto file = ServerFile(docs, "mine.txt");
  ASSERT_TRUE(OnDeleteSiteSTask(*file, "laptop", "CheckSiteHistory"));
  const auto row = ServiceSyncTest::Read(file->id, true);
  EXPECT_EQ(row->stopType, ST::sstManually);
  EXPECT_TRUE(row->NewOnLocal());
  EXPECT_EQ(Read(DocsPath() + "/mine.txt"), "abc");
  EXPECT_THAT(TrashedNames(), IsEmpty());
  EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(SyncActionsTest, ADeletionTheTrashRefusesLeavesTheItemSynced) {
  UserOptions().Sync.DeleteOnLocal = D::sdlYes;
  auto file = ServerFile(docs, "stuck.txt");
  const std::string path = DocsPath() + "/stuck.txt";
  LocalDisk::SetDiskFault([path](std::string_view step, const std::string& p) {
    return step == "delete" && p == path ? EACCES : 0;
  });
  EXPECT_FALSE(OnDeleteSiteSTask(*file, "laptop", "CheckSiteHistory"));
  EXPECT_TRUE(fs::exists(path));
  const auto row = ServiceSyncTest::Read(file->id, true);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->Status, S::stsSynced);
  EXPECT_EQ(file->retry, 1);
  EXPECT_THAT(file->GetErrorText(), HasSubstr(TDeleteFileException(path).what()));
}

// ---- Rename and move ----

TEST_F(SyncActionsTest, ACaseOnlyRenameFromTheServerRenamesTheFileToo) {
  auto file = ServerFile(docs, "readme.txt");
  const std::int64_t sub = ServerFolder(docs, "sub");
  ASSERT_TRUE(OnRenameSiteSTask(*file, "README.txt", "", "laptop"));
  ASSERT_TRUE(OnRenameSiteSTask(*ServiceSyncTest::Read(sub), "Sub", "", "laptop"));
  EXPECT_TRUE(fs::exists(DocsPath() + "/README.txt"));
  EXPECT_FALSE(fs::exists(DocsPath() + "/readme.txt"));
  EXPECT_TRUE(fs::is_directory(DocsPath() + "/Sub"));
  EXPECT_EQ(ServiceSyncTest::Read(file->id, true)->name, "README.txt");
}

TEST_F(SyncActionsTest, AServerMoveMovesTheLocalItemAndFollowsTheTargetsStop) {
  const std::int64_t archive = ServerFolder(docs, "archive");
  auto excluded = Folder(Service().CreateFolder(login, docs, "excluded"), docs, "excluded");
  excluded->stopType = ST::sstManually;
  excluded->Save({TSyncTaskParam::stpStopType});
  fs::create_directories(paths.at(excluded->id));
  auto file = ServerFile(docs, "a.txt");
  auto other = ServerFile(docs, "b.txt");

  ASSERT_TRUE(OnMoveSiteSTask(*file, paths.at(archive), "", archive, "laptop"));
  EXPECT_TRUE(fs::exists(paths.at(archive) + "/a.txt"));
  EXPECT_FALSE(fs::exists(DocsPath() + "/a.txt"));
  EXPECT_THAT(TakeHistory(), ElementsAre("history 7 site a.txt [docs] [laptop]"));

  ASSERT_TRUE(OnMoveSiteSTask(*other, paths.at(excluded->id), "", excluded->id, "laptop"));
  EXPECT_EQ(ServiceSyncTest::Read(other->id, true)->stopType, ST::sstParent);

  auto lost = ServerFile(docs, "c.txt");
  ASSERT_TRUE(OnMoveSiteSTask(*lost, DocsPath() + "/nowhere", "", 987654, "laptop"));
  EXPECT_EQ(lost->ErrorType(), TSyncErrorType::setParentNotFound);
  EXPECT_TRUE(fs::exists(DocsPath() + "/c.txt"));
}

// ---- Copies ----

TEST_F(SyncActionsTest, AServerCopyIsCopiedFromTheLocalSource) {
  auto source = ServerFile(docs, "orig.txt", "content");
  // The source's record dates its download's end, a while after the file's
  // last write.
  source->dateLocal += 30.0 / 86400;
  source->Save({TSyncTaskParam::stpDateLocal});
  const std::int64_t target = ServerFolder(docs, "copies");
  auto copy = FromServer(target, "orig.txt", true, "content");
  ASSERT_TRUE(OnCopySiteSTask(*source, *copy, true, "laptop"));
  const std::string made = paths.at(target) + "/orig.txt";
  EXPECT_EQ(Read(made), "content");
  EXPECT_EQ(StatusOf(copy->id, true), S::stsSynced);
  EXPECT_NEAR(ServiceSyncTest::Read(copy->id, true)->dateLocal, TLocalProc::GetFileDateTime(made),
              1.0 / 86400)
      << "the record dates the copy as the disk does";
  EXPECT_EQ(StoredTransfers(), 0) << "copied here, not downloaded";

  fs::remove(DocsPath() + "/orig.txt");
  auto second = FromServer(target, "again.txt", true, "content");
  ASSERT_TRUE(OnCopySiteSTask(*source, *second, true, "laptop"));
  EXPECT_TRUE(ServiceSyncTest::Read(second->id, true)->NewOnSite());
  EXPECT_EQ(TransferOf(second->id), "download " + paths.at(target) + "/again.txt 7");
}

// ---- Invitations and the access-rights box ----

TEST_F(SyncActionsTest, AnInvitationIsAcceptedOnlyWhenTheUserSaysYes) {
  RSharedInvite invite;
  invite.ID = 77;
  invite.EntityID = 78;
  invite.InviterEmail = "ann@example.com";
  invite.Name = "Trip";
  dialogs.Answer(mrNo);
  EXPECT_TRUE(AcceptInvite(invite));
  EXPECT_EQ(dialogs.Last().text,
            "ann@example.com has shared 'Trip' with you. Would you like to "
            "accept this folder?");
  EXPECT_EQ(ServiceCalls("acceptInviteForDirectory"), 0u);

  invite.ID = -1;
  EXPECT_FALSE(AcceptInvite(invite));
  EXPECT_EQ(dialogs.Count(), 1u);
}

TEST_F(SyncActionsTest, TheAccessRightsBoxShowsAtMostOnceInTwentyMinutes) {
  // The folder's sweeper would move the clock on while it sleeps.
  clock.SetMode(FakeClock::Mode::Manual);
  // The box was last shown that long ago (the folder keeps the steady time).
  const auto shownAgo = [this](std::chrono::minutes ago) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock().SteadyNow().time_since_epoch());
    folder->lastTimeAdministratorRightShown = (now - ago).count();
  };
  const std::string denied = LocalDisk::ErrorText(EACCES);
  dialogs.Answer(mrOk);
  CheckAdministratorRightException(denied, DocsPath());
  CheckAdministratorRightException(denied, DocsPath());
  EXPECT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().text,
            "You must have enough right for action in '" + DocsPath() + "' folder");
  shownAgo(std::chrono::minutes(19));
  CheckAdministratorRightException(denied, DocsPath());
  EXPECT_EQ(dialogs.Count(), 1u);
  shownAgo(std::chrono::minutes(21));
  CheckAdministratorRightException(LocalDisk::ErrorText(EIO), DocsPath());
  CheckAdministratorRightException(LocalDisk::ErrorText(ENOENT), DocsPath());
  EXPECT_EQ(dialogs.Count(), 1u);
  dialogs.Answer(mrOk);
  CheckAdministratorRightException(LocalDisk::ErrorText(EPERM), DocsPath());
  EXPECT_EQ(dialogs.Count(), 2u);
  clock.SetMode(FakeClock::Mode::Auto);
}

}  // namespace
}  // namespace vexil::test
