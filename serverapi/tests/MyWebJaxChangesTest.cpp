#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "serverapi/Account.h"
#include "serverapi/SoapErrors.h"
#include "serverapi/tests/JaxOperationsTestSupport.h"

namespace vexil {
namespace {

class MyWebJaxChangesTest : public test::JaxOperationsTest {};

TEST_F(MyWebJaxChangesTest, CreateRenameAndPaste) {
  const std::int64_t docs = jax.createNewFolder(root, "Docs");
  ASSERT_GT(docs, 0);
  const std::int64_t file = Service().CreateFile(login, root, "a.txt");
  // Takes the name b.txt, so that the second rename below runs into it.
  Service().CreateFile(login, root, "b.txt");
  EXPECT_TRUE(jax.renameFile(file, "c.txt"));
  // The server picks a free name when the wanted one is taken.
  EXPECT_EQ(jax.renameFileEx(file, "b.txt"), "b (2).txt");
  EXPECT_EQ(jax.renameFolderEx(docs, "Papers"), "Papers");

  const std::int64_t moved[] = {file};
  // The second argument chooses between moving (false) and copying (true). After the move Docs
  // holds the file; after the copy back to the root Docs still holds it.
  EXPECT_EQ(jax.pasteFilesDirs(docs, false, moved, {}), "");
  EXPECT_EQ(Listing(docs), std::vector<std::string>{"b (2).txt"});
  EXPECT_EQ(jax.pasteFilesDirs(root, true, moved, {}), "");
  EXPECT_EQ(Listing(docs), std::vector<std::string>{"b (2).txt"});

  // A folder cannot go into itself: the server's text is the answer.
  const std::int64_t self[] = {docs};
  EXPECT_EQ(jax.pasteFilesDirs(docs, false, {}, self), "Cannot move a folder into itself");
  // Two successes and one refusal make three calls, so the refusal was not retried.
  EXPECT_EQ(Calls("pasteFilesDirs"), 3u);
  const auto lines = LogUpToNow();
  EXPECT_EQ(CountOf(lines, "attempt=1;toFolderID=" + std::to_string(docs) +
                               ";fileids=;dirIDs=" + std::to_string(docs) + ";"),
            1);
}

TEST_F(MyWebJaxChangesTest, FolderCountLimitRaisesAndSetsTheFlag) {
  // Five faults are ready but one call is made: reaching the limit is final. Besides raising, it
  // sets the flag in the account's LimitStatus, so that CheckStatus then refuses further folders
  // without asking the service.
  Service().ScriptFault("createNewFolder", "fault", 5, "Max folders count reached");
  EXPECT_THROW(jax.createNewFolder(root, "New"), TFoldersLimitException);
  EXPECT_EQ(Calls("createNewFolder"), 1u);
  EXPECT_TRUE(account->LimitStatus->OverFolderCountLimit);
  EXPECT_FALSE(account->LimitStatus->CheckStatus({TLimitStatusType::lstFolderAdd}, false));
  const auto lines = LogUpToNow();
  EXPECT_EQ(CountOf(lines, "TMyWebJax.createNewFolder(dirID=" + std::to_string(root) + ")"), 1);
}

TEST_F(MyWebJaxChangesTest, RefusalsReachTheCaller) {
  const std::int64_t foreign = ForeignFolder();
  EXPECT_THROW(jax.createNewFolder(foreign, "mine"), TSoapFault);
  EXPECT_THROW(jax.deleteFolder(foreign), TSoapFault);
  const std::int64_t ids[] = {foreign};
  EXPECT_THROW(jax.deleteFolders(ids), TSoapFault);
  EXPECT_THROW(jax.pasteFilesDirs(root, false, {}, ids), TSoapFault);
  // Four refused operations and four calls in total: a refusal raises TSoapFault without another
  // attempt.
  EXPECT_EQ(Calls("createNewFolder") + Calls("deleteFolder") + Calls("deleteFolders") +
                Calls("pasteFilesDirs"),
            4u);
  // The recycle bin's own operations do not let it out.
  EXPECT_FALSE(jax.deleteFolderFinal(foreign));
  // Here the refusal is retried up to five attempts and ends in false, not in an exception.
  EXPECT_EQ(Calls("deleteFolderFinal"), 5u);
}

TEST_F(MyWebJaxChangesTest, DeleteAndRestoreSingleAndInBatches) {
  const std::int64_t a = Service().CreateFile(login, root, "a.txt");
  const std::int64_t b = Service().CreateFile(login, root, "b.txt");
  const std::int64_t d1 = Service().CreateFolder(login, root, "d1");
  const std::int64_t d2 = Service().CreateFolder(login, root, "d2");
  const std::int64_t files[] = {a, b};
  const std::int64_t folders[] = {d1, d2};
  EXPECT_TRUE(jax.deleteFiles(files));
  EXPECT_TRUE(jax.deleteFolders(folders));
  EXPECT_EQ(Listing(root), std::vector<std::string>{});
  // Single and batch forms are mixed on purpose, so that each of the four items comes back through
  // a different method.
  const std::int64_t fileA[] = {a};
  EXPECT_TRUE(jax.restoreFiles(fileA));
  EXPECT_TRUE(jax.restoreFolder(d1));
  EXPECT_TRUE(jax.restoreFolders(std::vector<std::int64_t>{d2}));
  EXPECT_TRUE(jax.restoreFile(b));
  EXPECT_EQ(Listing(root).size(), 4u);
  EXPECT_TRUE(jax.deleteFile(a));
  EXPECT_TRUE(jax.deleteFolder(d1));
  // Takes the file out of the bin for good, which leaves d1 there for emptyRecycleBin.
  EXPECT_TRUE(jax.deleteFileFinal(a));
  bool isError = true;
  EXPECT_EQ(jax.emptyRecycleBin(isError), 1);
  EXPECT_FALSE(isError);
  // What remains is b.txt and d2.
  EXPECT_EQ(Listing(root).size(), 2u);
}

TEST_F(MyWebJaxChangesTest, NoDirIsDoneForOneFileOnly) {
  const std::int64_t a = Service().CreateFile(login, root, "a.txt");
  // An id the service does not know. For a single file, being already gone counts as deleted,
  // hence true.
  const std::int64_t one[] = {a + 1000};
  EXPECT_TRUE(jax.deleteFiles(one));
  Service().ScriptFault("deleteFiles", "fault", 1, "NO DIR");
  const std::int64_t self[] = {a};
  EXPECT_TRUE(jax.deleteFiles(self));
  // One call for each of the two deletions: "NO DIR" is not retried.
  EXPECT_EQ(Calls("deleteFiles"), 2u);

  // With two ids, one of them unknown, the result is false. The single log line also shows that
  // the two deletions above logged nothing.
  const std::int64_t two[] = {a, a + 1000};
  EXPECT_FALSE(jax.deleteFiles(two));
  const auto lines = LogUpToNow();
  EXPECT_EQ(CountOf(lines, "TMyWebJax.deleteFiles"), 1);
}

TEST_F(MyWebJaxChangesTest, FolderIdsInTheLogLastToFirst) {
  // This fault text makes the methods return false, whereas the refusals for another account's
  // folder raise TSoapFault.
  Service().ScriptFault("deleteFolders", "fault", 1, "refused");
  EXPECT_FALSE(jax.deleteFolders(std::vector<std::int64_t>{10, 20, 30}));
  Service().ScriptFault("restoreFolders", "fault", 1, "refused");
  EXPECT_FALSE(jax.restoreFolders(std::vector<std::int64_t>{10, 20}));
  Service().ScriptFault("deleteFolder", "fault", 1, "refused");
  EXPECT_FALSE(jax.deleteFolder(40));
  const auto lines = LogUpToNow();
  // The ids 10, 20, 30 are written from the end, each followed by a semicolon: "30;20;10;".
  EXPECT_EQ(CountOf(lines, "TMyWebJax.deleteFolders(30;20;10;)"), 1);
  EXPECT_EQ(CountOf(lines, "attempt=1;folderIDs=20;10;"), 1);
  EXPECT_EQ(CountOf(lines, "attempt=1;DirID=40"), 1);
}

TEST_F(MyWebJaxChangesTest, RenameAnsweredWithAnotherIdIsNotDone) {
  // The lambda refers to the server that is still being constructed. That works because it runs
  // only when a request arrives, by which time the object is complete.
  test::SoapLoopback server([&](const TSoapRequest& request, const httplib::Request&,
                                httplib::Response& reply) {
    // Answers with the id received plus one, so renameFile(5) gets 6 back. A rename counts as done
    // when the same id returns.
    server.Answer(reply, std::string(request.operation->name), request.Arg<std::int64_t>(2) + 1);
  });
  jax.GetDesktopApp(server.Address(), true, nullptr);
  EXPECT_FALSE(jax.renameFile(5, "x"));
  EXPECT_FALSE(jax.renameFolder(6, "x"));
  // Two renames and two requests: the wrong id is neither retried nor logged.
  EXPECT_EQ(server.Requests(), 2);
  const auto lines = LogUpToNow();
  EXPECT_EQ(CountOf(lines, "TMyWebJax.rename"), 0);
}

}  // namespace
}  // namespace vexil
