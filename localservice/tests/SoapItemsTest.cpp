/*
 * Checks the operations on files and folders over SOAP: listing, creating, renaming, pasting, the
 * recycle bin, links and favourites. The starting content is usually made directly on the service,
 * then changed by the call under test and read back through a listing or an item query. Files and
 * folders are numbered apart, so calls that accept either kind take a flag or two lists, and the
 * tests depend on passing the right one. Refusals are compared by their text, since that is what a
 * client has to go by.
 */
#include <gtest/gtest.h>

#include "localservice/tests/ServiceTestSupport.h"

namespace vexil::test {
namespace {

using SoapItemsTest = SignedInSuite;

// Keeps the order of the answer, which makes the comparisons below checks of the order too. An
// item without a name shows up as "?" instead of throwing.
std::vector<std::string> Names(const accountItemArray& items) {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.name.value_or("?"));
  return names;
}

TEST_F(SoapItemsTest, FolderTreeIsListedCreatedAndRenamed) {
  SoapClient client = Client();
  const auto root = client.Call<accountItem>("getRoot");
  EXPECT_EQ(root.id, account.root);
  EXPECT_TRUE(root.directory);
  // The empty flag of a folder speaks of its content: it is true for the new root and false for
  // Docs once a.txt lies in it.
  EXPECT_TRUE(root.empty);

  const auto docs = client.Call<std::int64_t>("createNewFolder", account.root, "Docs");
  EXPECT_GT(docs, 0);
  // Asking again for the same folder gives the one that exists.
  EXPECT_EQ(client.Call<std::int64_t>("createNewFolder", account.root, "Docs"), docs);
  const auto file =
      Service().CreateFile(login, docs, "a.txt", 5, "0cc175b9c0f1b6a831c399e269772661");

  const auto items = client.Call<accountItemArray>("getItems", docs);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, file);
  EXPECT_FALSE(items[0].directory);
  EXPECT_EQ(items[0].size, 5);
  EXPECT_EQ(items[0].md5, "0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(items[0].parentId, docs);
  EXPECT_FALSE(items[0].empty);
  EXPECT_FALSE(client.Call<accountItem>("getItemInfo", docs, true).empty);

  // The root is part of this list under its own name and comes before its subfolder.
  EXPECT_EQ(Names(client.Call<accountItemArray>("getAllFolders")),
            (std::vector<std::string>{"My Files", "Docs"}));

  // The Ex forms answer the name the service gave; a taken name gets a number.
  Service().CreateFile(login, docs, "b.txt");
  // The number goes in front of the extension: "b.txt" is taken, so a.txt becomes "b (2).txt".
  EXPECT_EQ(client.Call<std::string>("renameFileEx", file, "b.txt"), "b (2).txt");
  // The form without Ex answers the id, which a rename does not change.
  EXPECT_EQ(client.Call<std::int64_t>("renameFolder", docs, "Papers"), docs);
  EXPECT_EQ(client.Call<accountItem>("getItemInfo", docs, true).name, "Papers");
  EXPECT_EQ(client.Call<accountItem>("getItemInfo", file, false).name, "b (2).txt");
  EXPECT_EQ(client.Call<accountItem>("getFileInfo", file).name, "b (2).txt");
}

TEST_F(SoapItemsTest, FilesAndFoldersHaveSeparateIdSpaces) {
  SoapClient client = Client();
  // A file and a folder may carry the same number: the kind flag tells them apart.
  std::int64_t dir = 0, file = 0;
  // Adds an item to whichever kind is behind until both numbers meet. If the first folder gets 2
  // and the first file 1, the second round adds a file, gets 2 and ends the loop. It ends because
  // each kind counts up by itself; with one common counter the two ids could never be equal.
  while (dir == 0 || dir != file) {
    // The previous id goes into the name, so the rounds give different names: "d0", then "d" with
    // the id of the last folder.
    if (dir <= file) dir = Service().CreateFolder(login, account.root, "d" + std::to_string(dir));
    if (file < dir) file = Service().CreateFile(login, account.root, "f" + std::to_string(file));
  }
  EXPECT_TRUE(client.Call<accountItem>("getItemInfo", dir, true).directory);
  EXPECT_FALSE(client.Call<accountItem>("getItemInfo", file, false).directory);
  const auto files = client.Call<accountItemArray>("getFiles", longArray{file});
  // An unknown id in the list is left out of the answer and does not make the call fail.
  const auto dirs = client.Call<accountItemArray>("getDirs", longArray{dir, 999999});
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_FALSE(files[0].directory);
  EXPECT_TRUE(dirs[0].directory);
}

TEST_F(SoapItemsTest, PasteMovesOrCopiesFilesAndFolders) {
  SoapClient client = Client();
  const auto from = Service().CreateFolder(login, account.root, "From");
  const auto to = Service().CreateFolder(login, account.root, "To");
  const auto sub = Service().CreateFolder(login, from, "Sub");
  Service().CreateFile(login, sub, "deep.txt", 3);
  const auto file = Service().CreateFile(login, from, "f.txt", 4);

  // Copies a file and a folder in one call; the content of Sub has to come along.
  EXPECT_EQ(client.Call<std::string>("pasteFilesDirs", to, true, longArray{file}, longArray{sub}),
            "");
  EXPECT_EQ(Names(client.Call<accountItemArray>("getItems", to)),
            (std::vector<std::string>{"Sub", "f.txt"}));
  // The copy has an id of its own, found here by its place: the check above has just fixed that
  // Sub comes first.
  const auto copiedSub = client.Call<accountItemArray>("getItems", to)[0].id;
  EXPECT_EQ(Names(client.Call<accountItemArray>("getItems", copiedSub)),
            (std::vector<std::string>{"deep.txt"}));
  // Both originals, Sub and f.txt, are still in From after a copy.
  EXPECT_EQ(client.Call<accountItemArray>("getItems", from).size(), 2u);

  // Now a move. The target already holds a copy called f.txt, so the moved file is looked up by
  // its id, which it keeps, and not by its name.
  client.Call<std::string>("pasteFilesDirs", to, false, longArray{file}, longArray{});
  EXPECT_EQ(Names(client.Call<accountItemArray>("getItems", from)),
            (std::vector<std::string>{"Sub"}));
  EXPECT_EQ(client.Call<accountItem>("getFileInfo", file).parentId, to);

  // A folder cannot go into itself; nothing moves.
  EXPECT_EQ(FaultOf([&] {
              // Sub lies inside From, so moving From into Sub would cut both off from the root.
              // The parent of From is read afterwards to show that the refusal came before any
              // change.
              client.Call<std::string>("pasteFilesDirs", sub, false, longArray{}, longArray{from});
            }),
            "Cannot move a folder into itself");
  EXPECT_EQ(client.Call<accountItem>("getItemInfo", from, true).parentId, account.root);
}

TEST_F(SoapItemsTest, RecycleBinTakesDeletionsAndGivesThemBack) {
  SoapClient client = Client();
  const auto dir = Service().CreateFolder(login, account.root, "Old");
  const auto inner = Service().CreateFile(login, dir, "inner.txt", 7);
  const auto loose = Service().CreateFile(login, account.root, "loose.txt", 9);

  client.Call<void>("deleteFolder", dir);
  client.Call<void>("deleteFiles", longArray{loose});
  EXPECT_TRUE(client.Call<accountItemArray>("getItems", account.root).empty());
  const auto bin = client.Call<accountItemArray>("getRecycleBinItems");
  // The bin lists what was deleted, not what lay inside it: inner.txt went away with Old and has
  // no entry of its own.
  EXPECT_EQ(Names(bin), (std::vector<std::string>{"Old", "loose.txt"}));
  EXPECT_TRUE(bin[0].removed);

  // Restoring the folder brings its content back with it, under the same ids.
  client.Call<void>("restoreFolders", longArray{dir});
  EXPECT_EQ(Names(client.Call<accountItemArray>("getItems", dir)),
            (std::vector<std::string>{"inner.txt"}));
  EXPECT_FALSE(client.Call<accountItem>("getFileInfo", inner).removed);

  // The file is already in the bin, and the final deletion takes it out of there for good, so its
  // id is unknown afterwards.
  client.Call<void>("deleteFileFinal", loose);
  EXPECT_EQ(FaultOf([&] { client.Call<accountItem>("getFileInfo", loose); }), "File not found");
  client.Call<void>("deleteFile", inner);
  // The count is 1 for inner.txt: Old was restored and loose.txt is already gone.
  EXPECT_EQ(client.Call<std::int32_t>("emptyRecycleBin"), 1);
  EXPECT_TRUE(client.Call<accountItemArray>("getRecycleBinItems").empty());
}

TEST_F(SoapItemsTest, RefusalsCarryTheTextsTheClientTellsApart) {
  SoapClient client = Client();
  LocalServiceLauncher::TAccount other;
  const std::string otherLogin = OtherAccount(&other);
  const auto foreignFile = Service().CreateFile(otherLogin, other.root, "theirs.txt");

  // A search from the end limited to position 0 matches at the start alone, so this is a test of
  // the prefix; the rest of the text is left open.
  EXPECT_EQ(FaultOf([&] {
              client.Call<accountItemArray>("getItems", std::int64_t{987654});
            }).rfind("NoSuchDirException", 0),
            0u);
  EXPECT_EQ(FaultOf([&] { client.Call<accountItem>("getItemInfo", std::int64_t{987654}, false); }),
            "File not found");
  EXPECT_EQ(FaultOf([&] { client.Call<accountItemArray>("getItems", other.root); }),
            "Permission denied");
  EXPECT_EQ(FaultOf([&] { client.Call<void>("deleteFile", foreignFile); }), "Permission denied");
  // The list form words an unknown id differently from the "File not found" of the item query.
  EXPECT_EQ(FaultOf([&] { client.Call<void>("deleteFiles", longArray{987654}); }), "no dir");
  // The list covers both path separators, the two dot names, the empty name and a line break. A
  // new folder and a new upload must refuse the same names, and the fault repeats the name exactly
  // as it was sent.
  for (const std::string bad : {"a/b", "a\\b", "..", ".", "", "line\nbreak"}) {
    EXPECT_EQ(FaultOf([&] { client.Call<std::int64_t>("createNewFolder", account.root, bad); }),
              "Invalid name: " + bad);
    EXPECT_EQ(FaultOf([&] {
                client.Call<std::int64_t>("uploadStartFile", account.root, bad, std::int64_t{1});
              }),
              "Invalid name: " + bad);
  }
  // The other account's file is untouched.
  EXPECT_FALSE(ClientOf(otherLogin).Call<accountItem>("getFileInfo", foreignFile).removed);
}

TEST_F(SoapItemsTest, LinksOfFilesPointAtTheService) {
  SoapClient client = Client();
  const auto file = Service().CreateFile(login, account.root, "pic.png", 10);
  const std::string link = client.Call<std::string>("getFileDownloadLink", file);
  EXPECT_EQ(link, Service().BaseUrl() + "/download/" + std::to_string(file) + "/pic.png");
  // Takes the download link itself, not the id, and answers it with "?direct=1" added.
  EXPECT_EQ(client.Call<std::string>("getDirectLink", link),
            Service().BaseUrl() + "/download/" + std::to_string(file) + "/pic.png?direct=1");
  EXPECT_EQ(client.Call<std::string>("getPreviewLink", file),
            Service().BaseUrl() + "/preview/" + std::to_string(file) + "/pic.png");
  // The digits come back with a slash after them.
  EXPECT_EQ(client.Call<std::string>("decodeId", "12345"), "12345/");

  // Adding answers the id of the file that was added.
  EXPECT_EQ(client.Call<std::int64_t>("addToFavorites", file), file);
  EXPECT_EQ(Names(client.Call<accountItemArray>("getFavorites")),
            (std::vector<std::string>{"pic.png"}));
  client.Call<std::int64_t>("removeFromFavorites", file);
  EXPECT_TRUE(client.Call<accountItemArray>("getFavorites").empty());
}

}  // namespace
}  // namespace vexil::test
