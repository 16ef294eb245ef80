/*
 * Exercises the reading calls of the jax object: listings, descriptions of single items, the
 * recycle bin and the favourites. Items are created straight on the service and read back through
 * jax; GetItemInfos also puts them into the global database, where the tests look them up.
 * Failures are told apart by error code or flag, by the number of attempts and by the log. The
 * final test replaces the service with a loopback server whose replies lack a member.
 */
#include <gtest/gtest.h>

#include <regex>

#include "foundation/Exceptions.h"
#include "serverapi/SoapErrors.h"
#include "serverapi/tests/JaxOperationsTestSupport.h"

namespace vexil {
namespace {

class MyWebJaxItemsTest : public test::JaxOperationsTest {};

TEST_F(MyWebJaxItemsTest, ListingsOfTheAccount) {
  ASSERT_GT(root, 0);
  const std::int64_t docs = Service().CreateFolder(login, root, "Docs");
  // The checksum is given in mixed case because the listing must return it in lower case.
  Service().CreateFile(login, docs, "a.txt", 3, "ABC0123456789abcdef0123456789ABCD");
  Service().CreateFile(login, root, "b.txt");
  // Starts at 0, which is itself a failure code; success has to set it to -1.
  int errorCode = 0;
  const auto items = jax.getItems(docs, errorCode);
  EXPECT_EQ(errorCode, -1);
  ASSERT_EQ(Names(items), std::vector<std::string>{"a.txt"});
  const TMyItem* file = items->GetItems(0);
  EXPECT_TRUE(file->isFile);
  EXPECT_EQ(file->parentId, docs);
  EXPECT_EQ(file->md5, "abc0123456789abcdef0123456789abcd");
  EXPECT_FALSE(file->downloadLink.empty());

  const auto folders = jax.getAllFolders();
  ASSERT_TRUE(folders);
  EXPECT_NE(Names(folders), std::vector<std::string>{});
  EXPECT_EQ(jax.getFileDownloadLink(file->id), file->downloadLink);
  EXPECT_NE(jax.getDirectLink(file->downloadLink), "");
  EXPECT_EQ(jax.decodeId("123"), "123/") << "the id, then the access code";
}

TEST_F(MyWebJaxItemsTest, ListingErrorCodesAfterOneAttempt) {
  const std::int64_t foreign = ForeignFolder();
  // A folder that existed and was deleted, so its id is well formed but no longer found.
  const std::int64_t trashed = Service().CreateFolder(login, root, "gone");
  ASSERT_TRUE(jax.deleteFolder(trashed));
  // The codes keep the reasons apart: 1 for a missing folder, 2 for a security refusal, 3 for
  // denied access and 0 for everything else. Only the last kind is retried, up to five attempts.
  struct Case {
    const char* name;
    std::int64_t folder;
    const char* faultText;  // scripted instead of the service's own answer
    int errorCode;
    std::size_t calls;
  };
  const Case cases[] = {
      {"missing folder", trashed, nullptr, 1, 1},
      {"security refusal", root, "java.lang.SecurityException: refused", 2, 1},
      {"another account's folder", foreign, nullptr, 3, 1},
      {"permission denied inside the text", root, "Access: Permission denied for you", 3, 1},
      {"any other failure", root, "java.lang.RuntimeException: busy", 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service().Admin("/admin/requests/clear");
    // Five faults, so that a wrongly repeated attempt would meet the same text and show up in the
    // count.
    if (c.faultText) Service().ScriptFault("getItems", "fault", 5, c.faultText);
    // Starts at the value that means success, so a call that forgot to set the code would be
    // noticed.
    int errorCode = -1;
    EXPECT_FALSE(jax.getItems(c.folder, errorCode));
    EXPECT_EQ(errorCode, c.errorCode);
    EXPECT_EQ(Calls("getItems"), c.calls);
    Service().ClearFaults();
  }
  const auto lines = LogUpToNow();
  EXPECT_EQ(CountOf(lines, "TMyWebJax.getItems(dirID=" + std::to_string(trashed) + ")"), 1);
  // Final faults leave at once; a refusal that would be retried and the
  // retried failure end with the program's own text.
  EXPECT_EQ(CountOf(lines, "Unable to execute getItems"), 2);
}

TEST_F(MyWebJaxItemsTest, ItemInfoSendsTheFolderFlagAndKnowsTheExactNotFound) {
  const std::int64_t docs = Service().CreateFolder(login, root, "Docs");
  const std::int64_t file = Service().CreateFile(login, docs, "a.txt");
  bool isError = true;
  // The second argument says which kind the id belongs to, true for a file and false for a folder;
  // the id alone does not tell.
  const auto fileItem = jax.getItemInfo(file, true, isError);
  ASSERT_TRUE(fileItem);
  EXPECT_EQ(fileItem->name, "a.txt");
  EXPECT_TRUE(fileItem->isFile);
  EXPECT_FALSE(isError);
  const auto folderItem = jax.getItemInfo(docs, false, isError);
  ASSERT_TRUE(folderItem);
  EXPECT_EQ(folderItem->name, "Docs");
  EXPECT_FALSE(folderItem->isFile);

  // The service's own answer for an unknown id: one call, no error, no log.
  Service().Admin("/admin/requests/clear");
  EXPECT_FALSE(jax.getItemInfo(file + 1000, true, isError));
  EXPECT_FALSE(isError);
  EXPECT_EQ(Calls("getItemInfo"), 1u);
  // A longer text is a failure like any other, here one that is retried.
  Service().ScriptFault("getItemInfo", "fault", 5, "File not found: java.lang.RuntimeException");
  EXPECT_FALSE(jax.getItemInfo(file, true, isError));
  EXPECT_TRUE(isError);
  // The one call for the unknown id plus five attempts for the longer text, as the requests were
  // not cleared in between.
  EXPECT_EQ(Calls("getItemInfo"), 6u);
  const auto lines = LogUpToNow();
  EXPECT_EQ(CountOf(lines, "ItemID=" + std::to_string(file + 1000)), 0);
  EXPECT_EQ(CountOf(lines, "attempt=5;ItemID=" + std::to_string(file)), 1);
  EXPECT_EQ(CountOf(lines, "Cannot execute getItemInfo"), 1);
}

TEST_F(MyWebJaxItemsTest, ItemInfosStoreFilesFirstAndKeepThemWhenFoldersFail) {
  const std::int64_t docs = Service().CreateFolder(login, root, "Docs");
  const std::int64_t file = Service().CreateFile(login, docs, "a.txt");
  const std::int64_t files[] = {file};
  const std::int64_t dirs[] = {docs};
  EXPECT_TRUE(jax.GetItemInfos(files, dirs));
  bool isError = false;
  EXPECT_EQ(GlobalDB()->GetHIInfo(file, true, isError)->name, "a.txt");
  EXPECT_EQ(GlobalDB()->GetHIInfo(docs, false, isError)->name, "Docs");

  // Both items now have new names on the service while the database still holds the old ones, so
  // the next call shows which descriptions were renewed.
  ASSERT_TRUE(jax.renameFile(file, "b.txt"));
  ASSERT_TRUE(jax.renameFolder(docs, "Papers"));
  Service().ScriptFault("getDirs", "http500", 5);
  // The folder request fails five times and the result is false, but the file part was stored
  // before it: the file reads b.txt and the folder keeps its old name Docs.
  EXPECT_FALSE(jax.GetItemInfos(files, dirs));
  EXPECT_EQ(GlobalDB()->GetHIInfo(file, true, isError)->name, "b.txt");
  EXPECT_EQ(GlobalDB()->GetHIInfo(docs, false, isError)->name, "Docs");
  EXPECT_EQ(CountOf(LogUpToNow(), "Cannot execute GetItemInfos"), 1);

  // No file ids: the files are still asked for, with an empty list.
  Service().Admin("/admin/requests/clear");
  EXPECT_TRUE(jax.GetItemInfos({}, dirs));
  EXPECT_EQ(Calls("getFiles"), 1u);
  // The rename missed during the failure is picked up by the next successful call.
  EXPECT_EQ(GlobalDB()->GetHIInfo(docs, false, isError)->name, "Papers");
}

// Files and folders are numbered apart on the service: describing a file
// and a folder of one id succeeds, and a cached description is never
// read for the other kind (one missing is asked of the service instead).
TEST_F(MyWebJaxItemsTest, ItemInfosOfAFileAndAFolderOfOneId) {
  std::string fileName = "f", folderName = "d";
  std::int64_t folder = Service().CreateFolder(login, root, folderName);
  std::int64_t file = Service().CreateFile(login, root, fileName);
  // Creates items of whichever kind is behind until both ids meet. If ids rise by one, a folder 7
  // and a file 4 need three more files, named ff, fff and ffff. Growing the name keeps it unique
  // in the folder, and the limit on the combined length ends the loop should the ids never meet,
  // which the assertion after it then reports.
  while (file != folder && fileName.size() + folderName.size() < 200) {
    if (file < folder) file = Service().CreateFile(login, root, fileName += "f");
    // Tests the id just updated, so a file that jumped past the folder is followed by a new folder
    // in the same round.
    if (folder < file) folder = Service().CreateFolder(login, root, folderName += "d");
  }
  ASSERT_EQ(file, folder);
  const std::int64_t ids[] = {file};
  EXPECT_TRUE(jax.GetItemInfos(ids, ids));
  EXPECT_TRUE(jax.GetItemInfos(ids, {})) << "the file described again";
  EXPECT_TRUE(jax.GetItemInfos({}, ids)) << "the folder described again";
  EXPECT_EQ(CountOf(LogUpToNow(), "GetItemInfos"), 0);
  // One of the two descriptions may have been replaced by the other, so a missing one is skipped
  // and at least one must be there. Whatever is found has to be of the kind asked for.
  int cached = 0;
  for (const bool isFile : {true, false}) {
    bool isError = false;
    const auto item = GlobalDB()->GetHIInfo(file, isFile, isError);
    if (!item) continue;
    ++cached;
    EXPECT_EQ(item->isFile, isFile);
    EXPECT_EQ(item->name, isFile ? fileName : folderName);
  }
  EXPECT_GE(cached, 1) << "the last description is kept";
}

TEST_F(MyWebJaxItemsTest, BinAndFavourites) {
  const std::int64_t file = Service().CreateFile(login, root, "a.txt");
  ASSERT_TRUE(jax.deleteFile(file));
  bool isError = true;
  EXPECT_EQ(Names(jax.getRecycleBinItems(isError)), std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(isError);
  // Brought back first, so that the favourites are tried with a file that is no longer in the bin.
  ASSERT_TRUE(jax.restoreFile(file));
  // Success is reported by returning the id of the file itself, here and when it is removed again.
  EXPECT_EQ(jax.addToFavorites(file), file);
  EXPECT_EQ(Names(jax.getFavorites(isError)), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(jax.removeFromFavorites(file), file);
  EXPECT_EQ(Names(jax.getFavorites(isError)), std::vector<std::string>{});
}

// Replies of a test service that leave out members.
TEST_F(MyWebJaxItemsTest, ReplyLackingAMemberIsAnErrorNotAHalfFilledItem) {
  // Compiled once, before the service's threads: compiling fills the
  // library's shared character tables.
  const std::regex idMember("<id[^>]*>5</id>");
  // The handler uses the server's own codec through a reference to the variable being constructed;
  // it is not called before a request comes in.
  test::SoapLoopback server(
      [&](const TSoapRequest& request, const httplib::Request&, httplib::Response& reply) {
        accountItem item;
        item.id = 5;
        item.name = "x";
        std::string body = server.Codec().Reply(std::string(request.operation->name), item);
        // Without its id the item would read as "no item".
        body = std::regex_replace(body, idMember, "");
        reply.set_content(body, "text/xml; charset=utf-8");
      });
  jax.GetDesktopApp(server.Address(), true, nullptr);
  // A reply that cannot be read completely is treated as a failed attempt: five requests, then the
  // exception.
  EXPECT_THROW(jax.getRoot(), TExecuteException);
  EXPECT_EQ(server.Requests(), 5);
  bool isError = false;
  // The same defect ends here in an empty result with isError set, not in an exception.
  EXPECT_FALSE(jax.getFileInfo(5, isError));
  EXPECT_TRUE(isError);
  // Two calls of five attempts each, with at least one such line per attempt.
  EXPECT_GE(CountOf(LogUpToNow(), "lacks the member id of accountItem"), 10);
}

}  // namespace
}  // namespace vexil
