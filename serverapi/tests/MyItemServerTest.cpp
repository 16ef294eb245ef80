// Online items asking the server: links, download tasks, previews over real
// HTTP and the item threads.
#include <gmock/gmock.h>

#include <future>

#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/tests/NamingTextTable.h"
#include "model/TransferRow.h"
#include "serverapi/MyItemServer.h"
#include "serverapi/MyItemThreads.h"
#include "serverapi/tests/ItemsTestSupport.h"
#include "tests/support/RecordingOpener.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using P = TProcessingFormStatus;

// The page address has no query, so tests can add one and see it cut off again.
constexpr const char* kPage = "https://corvane.example/f/abc";

class MyItemServerTest : public ItemsTest {};

// Files and folders take different ways: a file asks getFileDownloadLink, a folder asks
// getItemInfo and takes the link from the returned item. The second call for file 9 is answered
// from the item, which is why the record holds one question for it.
TEST_F(MyItemServerTest, DownloadLinkOfFilesAndFoldersIsAskedOnceAndStored) {
  server->fileLink = "https://corvane.example/f/file9";
  auto file = Item(9, "a.txt");
  EXPECT_EQ(GetDownloadLink(*file), "https://corvane.example/f/file9");
  EXPECT_EQ(GetDownloadLink(*file), "https://corvane.example/f/file9");

  server->itemInfo = [](std::int64_t id) {
    auto folder = Item(id, "Docs", false);
    folder->downloadLink = "https://corvane.example/d/docs";
    return folder;
  };
  auto folder = Item(12, "Docs", false);
  EXPECT_EQ(GetDownloadLink(*folder), "https://corvane.example/d/docs");
  EXPECT_EQ(folder->downloadLink, "https://corvane.example/d/docs");

  // Ids of 0 and below belong to items the server does not know, so they give an empty link and no
  // call.
  auto none = Item(0, "new.txt");
  auto temp = Item(-5, "temp.txt");
  EXPECT_EQ(GetDownloadLink(*none), "");
  EXPECT_EQ(GetDownloadLink(*temp), "");
  EXPECT_THAT(server->Calls(), ElementsAre("getFileDownloadLink 9", "getItemInfo 12 folder"));
}

TEST_F(MyItemServerTest, DirectAndCopyLinks) {
  server->directLink = "https://dl.example/download/9?k=1";
  auto file = Item(9, "a.txt");
  EXPECT_EQ(GetDirectLink(*file), "");  // no page address, no question
  // The query is there to show that GetCopyLink cuts it: ".../f/abc?ref=x" is copied as
  // ".../f/abc".
  file->downloadLink = std::string(kPage) + "?ref=x";
  EXPECT_EQ(GetDirectLink(*file), "https://dl.example/download/9?k=1");
  EXPECT_EQ(file->directLink, "");  // not stored
  EXPECT_EQ(GetCopyLink(*file), kPage);
  file->directLink = "https://dl.example/download/9?k=1";
  EXPECT_EQ(GetCopyLink(*file), kPage);  // free accounts share the page
  // A premium account with a known direct link copies that link, again without its query:
  // ".../9?k=1" becomes ".../9".
  account->premium = true;
  EXPECT_EQ(GetCopyLink(*file), "https://dl.example/download/9");
}

TEST_F(MyItemServerTest, UpdateInfoTakesTheServersFactsUnlessTheQueryFailed) {
  server->itemInfo = [](std::int64_t id) {
    auto fresh = Item(id, "renamed.txt", true, 4);
    fresh->size = 123;
    return fresh;
  };
  auto file = Item(9, "a.txt");
  EXPECT_TRUE(UpdateInfo(*file));
  EXPECT_EQ(file->name, "renamed.txt");
  EXPECT_EQ(file->parentId, 4);
  // The fake still returns an item named "renamed.txt" here, so the kept name shows that the error
  // flag alone stops the update.
  server->itemInfoError = true;
  file->name = "kept";
  EXPECT_FALSE(UpdateInfo(*file));
  EXPECT_EQ(file->name, "kept");
}

TEST_F(MyItemServerTest, FolderSharingIsReadAndWrittenOnlyForRealFolders) {
  auto folder = Item(12, "Docs", false);
  // Mode 1 read from the server also marks the item itself as shared, so reading the properties
  // changes the folder.
  server->shareMode = 1;
  auto read = GetFolderProperties(*folder);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->FolderID, 12);
  EXPECT_TRUE(folder->shared);

  TFolderProperties unshare;
  unshare.ShareMode = 0;
  // A reply with text counts as a refusal and an empty reply as success. The item's shared flag
  // follows only after success, so it keeps matching the server.
  server->shareReply = "Permission denied";
  EXPECT_FALSE(SetFolderProperties(*folder, unshare));
  EXPECT_TRUE(folder->shared);  // the server refused
  server->shareReply.clear();
  EXPECT_TRUE(SetFolderProperties(*folder, unshare));
  EXPECT_FALSE(folder->shared);

  auto sharedWithMe = GetSharedFolderProperties(*folder);
  ASSERT_TRUE(sharedWithMe);
  EXPECT_TRUE(sharedWithMe->SharedWithMe);
  EXPECT_EQ(sharedWithMe->Access, 1);
  // A negative permission makes the fake raise; the caller gets null instead of the exception.
  server->invitePermission = -1;
  EXPECT_FALSE(GetSharedFolderProperties(*folder));

  // A file, a folder with a negative id and a file with id 0 are turned down without a call, so
  // the list below holds nothing for them. The temporary items live until the end of each
  // statement, long enough for the reference passed in.
  EXPECT_FALSE(GetFolderProperties(*Item(13, "a.txt")));
  EXPECT_FALSE(GetFolderProperties(*Item(-4, "New", false)));
  EXPECT_EQ(GetFileProperties(*Item(0, "a.txt")).fileID, -1);
  EXPECT_EQ(GetFileProperties(*Item(13, "a.txt")).timesDownload, 3);
  EXPECT_THAT(server->Calls(),
              ElementsAre("getFolderSharingProperties 12", "setFolderSharingProperties 12 mode 0",
                          "setFolderSharingProperties 12 mode 0", "getInvitePermission 12",
                          "getInvitePermission 12", "getFilePropertiesInfo 13"));
}

TEST_F(MyItemServerTest, DownloadSizeLimitOfFreeAccountsOffersThePaymentOrTheItemsPage) {
  NamingTextTable texts;
  RecordingOpener opener(sandbox);
  // The limit itself is still allowed: with 1000 set, 1001 is refused and 1000 passes.
  account->OwnedSizeLimit = 1000;
  auto big = Item(9, "big.iso");
  big->size = 1001;
  big->downloadLink = kPage;
  // With the second argument false the refusal is silent: the result is the same, but no box
  // appears.
  EXPECT_FALSE(CheckDownloadSizeLimit(*big, false, true));
  EXPECT_EQ(dialogs.Count(), 0u);

  // The answer must be scripted before the call, because the box is answered while
  // CheckDownloadSizeLimit runs.
  dialogs.Answer(mrNo);
  EXPECT_FALSE(CheckDownloadSizeLimit(*big, true, true));
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().caption, "Captions.premiumDownload");
  // rfind with position 0 returns 0 only if the text begins with the given words.
  EXPECT_EQ(dialogs.Last().text.rfind("Errors.downloadOwnBigFiles1 ", 0), 0u);
  EXPECT_NE(dialogs.Last().text.find(" Errors.downloadBigFiles2\nQuestions.wouldLikeSubscribe"),
            std::string::npos);
  // Saying yes does not allow the download. The result stays false, and the payment page and the
  // item's own page are opened instead.
  dialogs.Answer(mrYes);
  EXPECT_FALSE(CheckDownloadSizeLimit(*big, true, false));
  // The last argument of each recorded opener call is the address. WaitForCalls is given 2 because
  // both pages are expected.
  std::vector<std::string> opened;  // opened in any order
  for (const auto& call : opener.WaitForCalls(2)) opened.push_back(call.back());
  EXPECT_THAT(opened, ::testing::UnorderedElementsAre(kPage, ::testing::EndsWith("/payment.jsp")));

  big->size = 1000;
  EXPECT_TRUE(CheckDownloadSizeLimit(*big, true, true));
  big->size = 5000;
  account->premium = true;
  EXPECT_TRUE(CheckDownloadSizeLimit(*big, true, true));
  EXPECT_EQ(dialogs.Count(), 2u);
}

// What AddAsDTask handed to the download list.
struct SavedTasks {
  SavedTasks() {
    // The first function hands out temporary ids and the second receives the finished task. The
    // counter starts at -1 and is lowered before use, so the first id is -2. Both functions
    // capture `this`, so the destructor must clear the sink before the object is gone.
    SetDownloadTaskSink({[this] { return --counter; },
                         [this](TDownloadTask& task, TProcessType type) {
                           if (fail) throw TDBException("disk full");
                           saved.push_back(task.id);
                           types.push_back(type);
                         }});
  }
  ~SavedTasks() { SetDownloadTaskSink({}); }
  std::int64_t counter = -1;
  bool fail = false;
  std::vector<std::int64_t> saved;
  std::vector<TProcessType> types;
};

TEST_F(MyItemServerTest, DownloadTaskFallsBackToThePageWhenTheLinkCannotBeRead) {
  SavedTasks tasks;
  // This answer is not used as an address: the task gets the item's page as its URL and is still
  // saved as ready.
  server->directLink = "err-link-fmt";
  auto file = Item(9, "a.txt");
  file->downloadLink = kPage;
  TOwnedRef<TDownloadTask> task(AddAsDTask(*file, "/home/ann/Downloads", 2, true,
                                           TUrlType::utUrlDownload, TProcessType::ptUpdate));
  ASSERT_TRUE(task);
  EXPECT_EQ(task->URL, kPage);
  EXPECT_EQ(task->directory, "/home/ann/Downloads");
  EXPECT_EQ(task->subLevel, 2);
  EXPECT_EQ(task->Action, TSyncTaskAction::staDownload);
  EXPECT_EQ(task->Status, TDownloadTaskStatus::dtsReady);
  EXPECT_TRUE(task->NeedUpdate);
  // A new task has a segment list that is empty, not null.
  ASSERT_NE(task->SegmentsOK, nullptr);
  EXPECT_EQ(task->SegmentsOK->Count(), 0);
  EXPECT_THAT(tasks.saved, ElementsAre(9));
  EXPECT_THAT(tasks.types, ElementsAre(TProcessType::ptUpdate));
  EXPECT_THAT(server->Calls(), ElementsAre(std::string("getDirectLink ") + kPage));
}

TEST_F(MyItemServerTest, DownloadTaskUrlKindsNamesAndTemporaryIds) {
  SavedTasks tasks;
  // The helper kind asks getDirectLinkEx, the plain download kind asks getDirectLink, and utNone
  // asks nothing even though an answer is scripted. An empty answer falls back to the page
  // address.
  struct Case {
    TUrlType type;
    std::string answer;
    std::string call;  // empty: none
    std::string url;
  } cases[] = {
      {TUrlType::utDownloadHelper, "https://dl.example/get/setup.exe?x=1",
       std::string("getDirectLinkEx ") + kPage, "https://dl.example/get/setup.exe?x=1"},
      {TUrlType::utUrlDownload, "", std::string("getDirectLink ") + kPage, kPage},
      {TUrlType::utNone, "ignored", "", kPage},
  };
  for (const auto& c : cases) {
    // A new fake for each case starts with an empty call list, so the comparison below sees the
    // calls of this case alone.
    server = std::make_shared<FakeItemServer>();
    SetItemServer(server);
    server->directLink = c.answer;
    // Id 0 makes the task take a temporary id from the sink, and the three cases get -2, -3 and
    // -4. The empty name makes the helper case take its name from the link: "/get/setup.exe?x=1"
    // gives "setup.exe".
    auto file = Item(0, "");
    file->downloadLink = kPage;
    TOwnedRef<TDownloadTask> task(
        AddAsDTask(*file, "/d", 0, true, c.type, TProcessType::ptDownload));
    ASSERT_TRUE(task);
    EXPECT_EQ(task->URL, c.url) << c.answer;
    EXPECT_LT(task->id, 0);
    EXPECT_EQ(server->Calls(),
              c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    if (c.type == TUrlType::utDownloadHelper) {
      EXPECT_EQ(task->name, "setup.exe");
    }
  }
  EXPECT_THAT(tasks.saved, ElementsAre(-2, -3, -4));
}

TEST_F(MyItemServerTest, DownloadTasksRefuseNamesThatAreNoLocalFileNames) {
  SavedTasks tasks;
  // The names cover dot entries, paths, an embedded zero byte, a length of 256 bytes, one above
  // the usual limit of 255, and bytes that are not UTF-8. The zero byte case needs the explicit
  // length 3, as the string would otherwise end after "a". In the last link 0xC3 opens a two-byte
  // character, but "(" cannot continue it.
  struct Case {
    std::string itemName;
    std::string directLink;  // the helper's answer; the name comes from it when the item has none
  } cases[] = {
      {"..", ""},
      {".", ""},
      {"../../.bashrc", ""},
      {"/etc/passwd", ""},
      {std::string("a\0b", 3), ""},
      {std::string(256, 'n'), ""},
      {"bad\xFF.txt", ""},
      {"", "https://dl.example/get/..?x=1"},
      {"", "https://dl.example/get/%2E%2E/\xC3(.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.itemName + c.directLink);
    server->directLink = c.directLink;
    // An item name, when there is one, is what gets checked; the last two cases leave it empty so
    // that the name out of the link is checked by the same rules.
    auto file = Item(9, c.itemName);
    file->downloadLink = kPage;
    EXPECT_EQ(AddAsDTask(*file, "/home/ann/Downloads", 0, true, TUrlType::utDownloadHelper,
                         TProcessType::ptDownload),
              nullptr);
  }
  // The refusal comes before the sink is called, so no task is left in the download list.
  EXPECT_TRUE(tasks.saved.empty());
}

TEST_F(MyItemServerTest, DownloadTaskStatusFollowsTheStartOptionAndTheUpdate) {
  SavedTasks tasks;
  auto file = Item(9, "a.txt");
  file->directLink = "https://dl.example/9";  // known: nothing asked
  auto folder = Item(10, "Docs", false);
  userOptions->Download.StartDownload = TStartDownload::sdManually;
  // Maps a null task to dtsError, so one comparison covers both the status and the failed save.
  auto status = [&](TMyItem& item) {
    TOwnedRef<TDownloadTask> task(
        AddAsDTask(item, "/d", 0, true, TUrlType::utUrlDownload, TProcessType::ptDownload));
    return task ? task->Status.load() : TDownloadTaskStatus::dtsError;
  };
  EXPECT_EQ(status(*file), TDownloadTaskStatus::dtsStoped);
  EXPECT_EQ(status(*folder), TDownloadTaskStatus::dtsFolder);
  // The item with the id of the pending update is ready at once, although the option asks for a
  // manual start.
  desktop->Update.id = 9;
  EXPECT_EQ(status(*file), TDownloadTaskStatus::dtsReady);
  EXPECT_THAT(server->Calls(), IsEmpty());
  tasks.fail = true;
  EXPECT_EQ(status(*file), TDownloadTaskStatus::dtsError);  // nil after a failed save
}

// Without a download list the tasks are rows of the user's sync.db.
class DownloadTaskRowTest : public MyItemServerTest {
 protected:
  // The base class has already set up the sandbox and the account. The path is set first because
  // the database file is placed in it, and CreateDB must run before a task can be saved.
  DownloadTaskRowTest() {
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/ann@example.com").string();
    CreateGlobalDB(desktop->Path.myUserDir + "/sync.db");
    GlobalDB()->CreateDB();
  }
  ~DownloadTaskRowTest() override {
    // The database object is freed before DBResetAll resets the connections under it.
    FreeGlobalDB();
    DBResetAll(true);
  }
};

TEST_F(DownloadTaskRowTest, TaskIsSavedWithItsColumns) {
  server->directLink = "https://dl.example/download/9";
  auto file = Item(9, "a.txt", true, 4);
  file->downloadLink = kPage;
  file->size = 77;
  TOwnedRef<TDownloadTask> task(AddAsDTask(*file, "/home/ann/Downloads", 1, true,
                                           TUrlType::utUrlDownload, TProcessType::ptDownload));
  ASSERT_TRUE(task);
  // The row is read back from the database, so the checks below cover the stored columns and not
  // the task still in memory.
  const TOwnedRef<TDownloadTask> row = GlobalDB()->GetDTaskById(9, true);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->URL, "https://dl.example/download/9");
  EXPECT_EQ(row->directory, "/home/ann/Downloads");
  EXPECT_EQ(row->FileSize, 77);
  EXPECT_EQ(row->parentID, 4);
  EXPECT_EQ(row->Status, TDownloadTaskStatus::dtsReady);
  EXPECT_EQ(row->Action, TSyncTaskAction::staDownload);
  EXPECT_EQ(row->UrlType, TUrlType::utUrlDownload);

  // The same id again breaks the table's key: no task comes back.
  EXPECT_EQ(AddAsDTask(*file, "/d", 1, true, TUrlType::utUrlDownload, TProcessType::ptDownload),
            nullptr);
  // Id 0 is replaced by a negative one here as well, and the row can be found under that id.
  auto fresh = Item(0, "b.txt");
  TOwnedRef<TDownloadTask> temporary(
      AddAsDTask(*fresh, "/d", 1, false, TUrlType::utNone, TProcessType::ptDownload));
  ASSERT_TRUE(temporary);
  EXPECT_LT(temporary->id, 0);
  EXPECT_TRUE(GlobalDB()->GetDTaskById(temporary->id, true));
}

TEST_F(MyItemServerTest, DirectLinkThreadFetchesBothLinksIntoTheItem) {
  // The thread first asks for the page address and then uses it to ask for the direct link; both
  // are stored in the item. GetDirectLink called on its own leaves the item's directLink empty.
  server->fileLink = kPage;
  server->directLink = "https://dl.example/9";
  auto file = Item(9, "a.txt");
  std::promise<std::string> result;
  StartGetDirectLink(
      *file,
      [&](TThread& t) { result.set_value(static_cast<TGetItemDirectLinkThread&>(t).directLink); },
      TProcessType::ptDownload, false);
  // The future waits for the callback. The counter is awaited next, so the item is read only after
  // the worker has left it.
  EXPECT_EQ(result.get_future().get(), "https://dl.example/9");
  ASSERT_TRUE(WaitForZero(gThreadCount.GetItemDirectLink));
  EXPECT_EQ(file->downloadLink, kPage);
  EXPECT_EQ(file->directLink, "https://dl.example/9");
}

TEST_F(MyItemServerTest, DirectLinkThreadWithoutAPageAddressLogsAndLeavesNoLink) {
  // No fileLink is scripted, so the page address comes back empty and the direct link is never
  // asked for.
  auto file = Item(9, "a.txt");
  std::promise<std::string> result;
  StartGetDirectLink(
      *file,
      [&](TThread& t) { result.set_value(static_cast<TGetItemDirectLinkThread&>(t).directLink); },
      TProcessType::ptDownload, false);
  EXPECT_EQ(result.get_future().get(), "");
  ASSERT_TRUE(WaitForZero(gThreadCount.GetItemDirectLink));
  WaitForText("TGetItemDirectLinkThread.Execute");
  // By id the thread looks in the account tree, which keeps no items.
  std::promise<void> byId;
  // The last argument true makes the thread look the item up by id. It finds none, makes no call
  // and still runs the callback, so the record keeps the single question from the first run.
  StartGetDirectLink(
      *file, [&](TThread&) { byId.set_value(); }, TProcessType::ptNone, true);
  byId.get_future().get();
  ASSERT_TRUE(WaitForZero(gThreadCount.GetItemDirectLink));
  EXPECT_THAT(server->Calls(), ElementsAre("getFileDownloadLink 9"));
}

TEST_F(MyItemServerTest, RenameStoresTheServersNameAndReportsTheSteps) {
  // The server may choose another name than the one asked for; the item takes "b (1).txt", not
  // "b.txt".
  server->renamedTo = "b (1).txt";
  auto file = Item(9, "a.txt");
  ASSERT_TRUE(Rename(*file, "b.txt", nullptr, false));
  // Rename returning true only means that the work was started. The name may be read once the end
  // step has arrived.
  ASSERT_TRUE(PumpUntil([&] { return EndPosted(); }));
  EXPECT_EQ(file->name, "b (1).txt");
  EXPECT_TRUE(file->NeedUpdate);
  EXPECT_THAT(Steps(), ElementsAre(std::pair<WParam, LParam>(WParam(P::pfsRenameFile), 1),
                                   std::pair<WParam, LParam>(0, 0)));
  EXPECT_EQ(dialogs.Count(), 0u);
}

TEST_F(MyItemServerTest, RenameRefusedByTheServerShowsTheFolderBox) {
  NamingTextTable texts;
  // No renamedTo is set, so the server's empty answer counts as a refusal. The box that follows
  // needs its scripted answer beforehand.
  dialogs.Answer(1);
  auto folder = Item(12, "Docs", false);
  folder->AddRef();  // the thread gives this reference back
  ASSERT_TRUE(Rename(*folder, "Papers", nullptr, true));
  ASSERT_TRUE(PumpUntil([&] { return EndPosted(); }));
  EXPECT_EQ(folder->name, "Docs");
  // Back to one reference: the thread released the extra one exactly once, also on the failure
  // path.
  EXPECT_EQ(folder->RefCount(), 1);
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().caption, "Captions.renameFolderErr");
  EXPECT_EQ(dialogs.Last().text, "Errors.renameFolderOnSite");
  EXPECT_EQ(Steps().front(), (std::pair<WParam, LParam>(WParam(P::pfsRenameFolder), 1)));
}

TEST_F(MyItemServerTest, RenameToAForbiddenNameStartsNothing) {
  dialogs.Answer(1);             // the name check's own box
  dialogs.AllowLeadingBlanks();  // its list of characters stands one blank in
  auto file = Item(9, "a.txt");
  // The slash is refused before a thread starts, so there is no step, not even an end step, and
  // nothing reaches the server.
  EXPECT_FALSE(Rename(*file, "a/b", nullptr, false));
  EXPECT_THAT(Steps(), IsEmpty());
  EXPECT_THAT(server->Calls(), IsEmpty());
}

// A preview service on 127.0.0.1: each path answers with its content type,
// "/fail" fails `failures` times first.
class PreviewTest : public ItemsTest {
 protected:
  PreviewTest()
      : service([this](httplib::Server& s) {
          s.Get("/(.*)", [this](const httplib::Request& r, httplib::Response& reply) {
            // Failed requests are counted too, so the counter gives the number of attempts.
            ++requests;
            // The path is compared first, so requests for other paths do not use up the failures.
            // With failures at 2, the first two requests get status 500 and the third gets the
            // image.
            if (r.path == "/fail" && failures-- > 0) {
              reply.status = 500;
              return;
            }
            const std::string type = r.has_param("type") ? r.get_param_value("type") : "";
            reply.set_content("IMAGE" + r.path, type);
          });
        }) {}

  // The preview thread's result for `item` started from `source`.
  std::pair<std::string, TImgType> Preview(TMyItem& item, WindowHandle source) {
    // The callback copies the image out of the thread object, since only the copy is used after
    // the callback. "<nil>" tells a missing stream from an empty image.
    std::promise<std::pair<std::string, TImgType>> result;
    StartGetPreview(item, source, [&](TThread& t) {
      auto& thread = static_cast<TGetMyItemPreviewThread&>(t);
      result.set_value({thread.myStream ? *thread.myStream : "<nil>", thread.previewImgType});
    });
    auto answer = result.get_future().get();
    // The thread is waited for before returning, so the next preview of a test starts with no
    // worker left and the request count is final.
    EXPECT_TRUE(WaitForZero(desktop->previewThreadCount));
    return answer;
  }

  // Shared with the service's threads; made before they start.
  std::atomic<int> requests{0};
  // Both counters stand before the service, so they are also destroyed after it, when its threads
  // no longer use them.
  std::atomic<int> failures{0};
  LoopbackServer service;
};

TEST_F(PreviewTest, ContentTypeGivesTheImageKind) {
  // The last case shows the default: a content type that names no known image is taken as JPEG.
  struct Case {
    std::string type;
    TImgType kind;
  } cases[] = {{"image/jpeg", TImgType::itJpeg},
               {"image/png", TImgType::itPng},
               {"image/gif", TImgType::itGif},
               {"image/x-ms-bmp", TImgType::itBmp},
               {"application/octet-stream", TImgType::itJpeg}};
  for (const auto& c : cases) {
    auto item = Item(9, "a.jpg");
    item->previewLink = service.Url("/p?type=" + c.type);
    const auto [image, kind] = Preview(*item, 0);
    EXPECT_EQ(image, "IMAGE/p") << c.type;
    EXPECT_EQ(kind, c.kind) << c.type;
  }
}

TEST_F(PreviewTest, LinkIsAskedForWhenMissingAndFailuresAreRetried) {
  server->previewLink = service.Url("/fail?type=image/png");
  // Two failures and one success make three requests. With the question for the link and the gate
  // calls that gives four records, the last one being gate 3. The failure class stays at -1, which
  // allows the retries.
  failures = 2;
  auto item = Item(9, "a.png");
  const auto [image, kind] = Preview(*item, 0);
  EXPECT_EQ(image, "IMAGE/fail");
  EXPECT_EQ(kind, TImgType::itPng);
  EXPECT_EQ(requests.load(), 3);
  EXPECT_EQ(item->previewLink, service.Url("/fail?type=image/png"));
  const auto calls = server->Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "getPreviewLink 9");
  EXPECT_EQ(calls[3], "gate 3 " + item->previewLink);
}

TEST_F(PreviewTest, FinalFailureOrAnotherFolderGiveNoImage) {
  auto item = Item(9, "a.png", true, 5);
  item->previewLink = service.Url("/fail");
  failures = 10;
  // Class 0 ends the work at the first failure: ten failures are scripted, but one request is
  // made.
  server->failureClass = 0;
  EXPECT_EQ(Preview(*item, 0).first, "<nil>");
  EXPECT_EQ(requests.load(), 1);

  // From the main window the preview stops once the user looks elsewhere.
  account->currentDirId = 6;
  item->previewLink = service.Url("/p");
  EXPECT_EQ(Preview(*item, MainHandle()).first, "<nil>");
  EXPECT_EQ(requests.load(), 1);
  account->currentDirId = 5;
  EXPECT_EQ(Preview(*item, MainHandle()).first, "IMAGE/p");
}

}  // namespace
}  // namespace vexil::test
