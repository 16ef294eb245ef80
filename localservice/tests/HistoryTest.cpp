/*
 * Checks the change history that clients poll to learn what happened below a folder. Most tests
 * prepare a tree, take the last history id as a starting mark, make changes, and read the events
 * after that mark with getHistoryFromId. Changes made through SoapClient carry the computer's
 * identity, while those made through Service() stand for the web site and carry an empty one. The
 * order of the changes matters, because events are compared by position.
 */
#include <gtest/gtest.h>

#include "localservice/tests/ServiceTestSupport.h"

namespace vexil::test {
namespace {

using HistoryTest = SignedInSuite;

// Operation codes of history events.
enum {
  kDelete = 0,
  kRename = 1,
  kUpdate = 2,
  kNew = 3,
  kMoveIn = 4,
  kMoveOut = 5,
  kCopy = 6,
  kRestore = 8,
  kReanalyseAccount = 15,
  kRepeatUpload = 16
};

TEST_F(HistoryTest, EveryChangeIsAnEventWithTheComputerThatMadeIt) {
  SoapClient client = Client();
  const auto sync = client.Call<std::int64_t>("createNewFolder", account.root, "Sync");
  // The mark is taken after Sync exists, so only what follows is expected in the reply.
  const auto start = client.Call<std::int64_t>("getHistoryLastId", sync);

  const auto sub = client.Call<std::int64_t>("createNewFolder", sync, "Sub");
  const auto web = Service().CreateFile(login, sub, "web.txt", 1);  // made on the web site
  client.Call<std::int64_t>("renameFile", web, "renamed.txt");
  // An update through the admin path names no computer, so its event is expected with an empty
  // compId although the rename before it came from the client.
  Service().Admin("/admin/change", {{"op", "update"},
                                    {"file", "1"},
                                    {"id", std::to_string(web)},
                                    {"size", "2"},
                                    {"md5", "abc"}});
  // The flag false moves the items and true copies them. The first list holds files and the second
  // folders. One move gives two events, an arrival in Sync and a departure from Sub.
  client.Call<std::string>("pasteFilesDirs", sync, false, longArray{web}, longArray{});
  // Sub is empty by now, as its only file was moved out, so the deletion adds a single event.
  client.Call<void>("deleteFolder", sub);

  // Asking for Sync also returns events whose parent is Sub, so the history covers nested folders
  // and not just direct children.
  const auto events = client.Call<dirHistoryDTOArray>("getHistoryFromId", sync, start);
  struct Expected {
    int operation;
    bool isFile;
    std::int64_t item, parent;
    bool byClient;
  } expected[] = {
      {kNew, false, sub, sync, true},    {kNew, true, web, sub, false},
      {kRename, true, web, sub, true},   {kUpdate, true, web, sub, false},
      {kMoveIn, true, web, sync, true},  {kMoveOut, true, web, sub, true},
      {kDelete, false, sub, sync, true},
  };
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    const Expected& x = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(e.operation, x.operation);
    // An event names its item in fileId or in dirId, and the other one must be unset. A reader can
    // tell files from folders by which of the two is present.
    EXPECT_EQ(x.isFile ? e.fileId : e.dirId, x.item);
    EXPECT_FALSE(x.isFile ? e.dirId.has_value() : e.fileId.has_value());
    EXPECT_EQ(e.parentDirId, x.parent);
    // The client compares this with its own computer name and volume MD5.
    EXPECT_EQ(e.compId, x.byClient ? kComputer : "");
    EXPECT_TRUE(e.date.has_value());
    if (i > 0) {
      // Ids must grow strictly, since a client uses the last id it has seen as the starting point
      // of its next request.
      EXPECT_GT(e.id, events[i - 1].id);
    }
  }
  // The arrival comes before the departure, and names where it came from.
  EXPECT_EQ(events[4].sourceDirId, sub);

  EXPECT_EQ(client.Call<std::int64_t>("getHistoryLastId", sync), events.back().id);
  // The given id itself is left out: after events[4] of seven come events[5] and events[6], hence
  // two, and after the last one comes nothing.
  EXPECT_EQ(client.Call<dirHistoryDTOArray>("getHistoryFromId", sync, events[4].id).size(), 2u);
  EXPECT_TRUE(client.Call<dirHistoryDTOArray>("getHistoryFromId", sync, events.back().id).empty());
}

TEST_F(HistoryTest, CopiesNameTheirSource) {
  SoapClient client = Client();
  const auto a = Service().CreateFolder(login, account.root, "A");
  const auto b = Service().CreateFolder(login, account.root, "B");
  const auto file = Service().CreateFile(login, a, "f.txt");
  const auto start = client.Call<std::int64_t>("getHistoryLastId", b);
  client.Call<std::string>("pasteFilesDirs", b, true, longArray{file}, longArray{});
  const auto events = client.Call<dirHistoryDTOArray>("getHistoryFromId", b, start);
  // The copy leaves A's file as it was, so B's history gains one event, with a new id for the copy
  // and the old id as its source.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].operation, kCopy);
  EXPECT_EQ(events[0].sourceFileId, file);
  EXPECT_NE(events[0].fileId, file);
  EXPECT_EQ(events[0].parentDirId, b);
}

// The web site asks the clients to analyse the account again, or to upload a
// file again, without changing an item.
TEST_F(HistoryTest, TheWebSitePostsRequestsWithoutChangingTheItem) {
  SoapClient client = Client();
  const auto sync = Service().CreateFolder(login, account.root, "Sync");
  const auto sub = Service().CreateFolder(login, sync, "Sub");
  const auto file = Service().CreateFile(login, sub, "f.txt", 3);
  const auto start = client.Call<std::int64_t>("getHistoryLastId", sync);
  // The extra parameters are taken by value, so each call adds its op, file and id to a map of its
  // own and nothing carries over to the next.
  const auto post = [&](const char* op, bool isFile, std::int64_t id, httplib::Params extra = {}) {
    extra.emplace("op", op);
    extra.emplace("file", isFile ? "1" : "0");
    extra.emplace("id", std::to_string(id));
    Service().Admin("/admin/change", extra);
  };
  post("repeatupload", true, file);
  post("reanalyse", false, sub);
  // Sync is passed as its own parent here, and the event is expected to carry that value. For Sub
  // no parent is given, and the event names the folder that holds it.
  post("reanalyse", false, sync, {{"parent", std::to_string(sync)}});

  const auto events = client.Call<dirHistoryDTOArray>("getHistoryFromId", sync, start);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].operation, kRepeatUpload);
  EXPECT_EQ(events[0].fileId, file);
  EXPECT_EQ(events[0].parentDirId, sub);
  EXPECT_EQ(events[1].operation, kReanalyseAccount);
  EXPECT_EQ(events[1].dirId, sub);
  EXPECT_EQ(events[1].parentDirId, sync);
  EXPECT_EQ(events[2].operation, kReanalyseAccount);
  EXPECT_EQ(events[2].parentDirId, sync);  // about the synced folder itself
  for (const auto& e : events) EXPECT_EQ(e.compId, "");
  const auto same = client.Call<accountItem>("getFileInfo", file);
  EXPECT_EQ(same.name, "f.txt");
  EXPECT_EQ(same.size, 3);
}

// A computer deletes a folder's content before the folder, and may be asked
// to restore the content first: the folders come back before what they hold,
// each once, and what went to the bin with a folder comes back with it.
TEST_F(HistoryTest, RestoringAnItemInADeletedFolderBringsTheFolderBackFirst) {
  SoapClient client = Client();
  const auto sync = Service().CreateFolder(login, account.root, "Sync");
  const auto top = Service().CreateFolder(login, sync, "Top");
  const auto mid = Service().CreateFolder(login, top, "Mid");
  const auto file = Service().CreateFile(login, mid, "f.txt", 3);
  const auto beside = Service().CreateFile(login, top, "beside.txt", 4);
  // Each level is deleted by a call of its own, from the inside out, so the file, Mid and Top go
  // to the bin separately. Only beside.txt goes there as part of Top.
  client.Call<void>("deleteFiles", longArray{file});
  client.Call<void>("deleteFolders", longArray{mid});
  client.Call<void>("deleteFolders", longArray{top});
  const auto start = client.Call<std::int64_t>("getHistoryLastId", sync);

  // This one call has to bring back Top, then Mid, then the file. A client that applies events in
  // order would otherwise meet an item whose parent does not exist yet.
  client.Call<void>("restoreFile", file);
  client.Call<void>("restoreFolders", longArray{mid});  // back already: nothing more
  client.Call<void>("restoreFolders", longArray{top});

  const auto events = client.Call<dirHistoryDTOArray>("getHistoryFromId", sync, start);
  const std::pair<std::int64_t, std::int64_t> expected[] = {{top, sync}, {mid, top}, {file, mid}};
  // Three events for three restore calls: the later two find their folders back already and add
  // none. The return of beside.txt along with Top has no event of its own either.
  ASSERT_EQ(events.size(), std::size(expected));
  for (std::size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].operation, kRestore);
    // Takes the file id where there is one and otherwise the folder id. An event with neither
    // gives 0, which matches no expected item.
    EXPECT_EQ(events[i].fileId.value_or(events[i].dirId.value_or(0)), expected[i].first);
    EXPECT_EQ(events[i].parentDirId, expected[i].second);
    EXPECT_EQ(events[i].compId, kComputer);
  }
  EXPECT_EQ(client.Call<accountItemArray>("getItems", mid).size(), 1u);
  EXPECT_FALSE(client.Call<accountItem>("getFileInfo", beside).removed);
  EXPECT_TRUE(client.Call<accountItemArray>("getRecycleBinItems").empty());
}

TEST_F(HistoryTest, OtherFoldersAndOtherAccountsStayOut) {
  SoapClient client = Client();
  const auto a = Service().CreateFolder(login, account.root, "A");
  const auto b = Service().CreateFolder(login, account.root, "B");
  Service().CreateFile(login, b, "only-b.txt");
  // Starting from 0 takes in the history from its beginning. It is still empty, so neither the
  // file made in B nor the creation of A itself counts as a change inside A.
  EXPECT_TRUE(client.Call<dirHistoryDTOArray>("getHistoryFromId", a, std::int64_t{0}).empty());
  EXPECT_EQ(client.Call<dirHistoryDTOArray>("getHistory", b).size(), 1u);
  LocalServiceLauncher::TAccount other;
  // The call fills in the other account's root id, while the client stays signed in to the first
  // account. The refusal therefore concerns a folder that does exist.
  OtherAccount(&other);
  EXPECT_EQ(FaultOf([&] { client.Call<std::int64_t>("getHistoryLastId", other.root); }),
            "Permission denied");
}

}  // namespace
}  // namespace vexil::test
