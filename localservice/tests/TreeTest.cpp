/*
 * Compares the folder tree the service keeps for an account with a tree on the local disk, and
 * tests the helpers that make this comparison. A tree maps a relative path to a kind, a size and
 * an MD5, whichever side it was read from, so both can be held against each other entry by entry.
 * The first test fills both sides with the same content; the other two use the helpers without a
 * service.
 */
#include <gtest/gtest.h>

#include "localservice/tests/ServiceTestSupport.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SyncTrees.h"

namespace vexil::test {
namespace {

// Adds to the signed-in fixture a way to make files with real content, which the comparison of
// MD5s needs.
class TreeTest : public SignedInSuite {
 protected:
  std::int64_t FileWithContent(std::int64_t parent, const std::string& name,
                               const std::string& content) {
    const auto values = Service().Admin("/admin/file", {{"login", login},
                                                        {"parent", std::to_string(parent)},
                                                        {"name", name},
                                                        {"content", content}});
    // The reply carries the id as text; at() throws if the reply has none, which fails the test at
    // the place of the cause.
    return std::atoll(values.at("id").c_str());
  }
};

// The service's tree of an account and a local folder of the same content
// agree; what the recycle bin holds is not part of the tree, and names with
// the line format's separators come back whole.
TEST_F(TreeTest, TheServiceTreeMatchesTheSameLocalTree) {
  const std::int64_t docs = Service().CreateFolder(login, account.root, "Docs");
  const std::int64_t deep = Service().CreateFolder(login, docs, "Deep");
  FileWithContent(docs, "a.txt", "alpha");
  // The percent sign and the tab are in the name on purpose, as the tree is read line by line with
  // separators.
  FileWithContent(deep, "100%\tsure.txt", "beta");
  const std::int64_t gone = FileWithContent(account.root, "gone.txt", "x");
  // The "file" entry tells that the id is a file's and not a folder's.
  Service().Admin("/admin/change", {{"op", "delete"}, {"file", "1"}, {"id", std::to_string(gone)}});
  // A folder without files must appear as an entry of its own.
  Service().CreateFolder(login, account.root, "Empty");

  Sandbox sandbox;
  sandbox.WriteFile("sync/Docs/a.txt", "alpha");
  sandbox.WriteFile("sync/Docs/Deep/100%\tsure.txt", "beta");
  sandbox.Dir("sync/Empty");

  const Tree service = ServiceTree(Service(), login);
  // The five are Docs, Docs/a.txt, Docs/Deep, the file in Deep, and Empty; neither the root nor
  // the deleted gone.txt counts.
  EXPECT_EQ(service.size(), 5u);
  // One entry is held against fixed values, since two trees that were wrong in the same way would
  // still agree with each other.
  EXPECT_EQ(service.at("Docs/a.txt"), (TreeEntry{'f', 5, "2c1743a391305fbf367df8e4f069f9f9"}));
  ExpectSameTrees(LocalTree(sandbox.Dir("sync")), service);
  // Below a folder the paths start at it.
  EXPECT_EQ(ServiceTree(Service(), login, docs).count("Deep/100%\tsure.txt"), 1u);
}

TEST(SyncTreesTest, EveryDifferenceIsListedAndMd5sCompareWithoutCase) {
  // One entry for each outcome: a differs in the case of its MD5 alone, b is missing on the
  // service, c has another size (2 against 3), and d is missing locally.
  const Tree local{{"a", {'f', 1, "ABC"}}, {"b", {'d', 0, ""}}, {"c", {'f', 2, "x"}}};
  const Tree service{{"a", {'f', 1, "abc"}}, {"c", {'f', 3, "x"}}, {"d", {'f', 0, ""}}};
  const ::testing::AssertionResult result = SameTrees(local, service);
  ASSERT_FALSE(result);
  const std::string message = result.message();
  // An equal entry must not be mentioned at all.
  EXPECT_EQ(message.find(" a "), std::string::npos) << message;
  EXPECT_NE(message.find("only local:   b"), std::string::npos) << message;
  EXPECT_NE(message.find("differs:      c"), std::string::npos) << message;
  EXPECT_NE(message.find("only service: d"), std::string::npos) << message;
  EXPECT_TRUE(SameTrees(Tree{{"a", {'f', 1, "ABC"}}}, Tree{{"a", {'f', 1, "abc"}}}));
}

TEST(SyncTreesTest, LinksAreListedNotFollowedAndSkippedPathsLeftOut) {
  Sandbox sandbox;
  sandbox.WriteFile("top/keep/f", "1");
  sandbox.WriteFile("top/skip/g", "2");
  // The link points at a folder with a file in it, so following it would show up as an extra
  // "ln/f".
  std::filesystem::create_directory_symlink(sandbox.Root() / "top/keep", sandbox.Root() / "top/ln");
  const Tree tree =
      LocalTree(sandbox.Root() / "top", [](const std::string& path) { return path == "skip"; });
  // Skipping a folder also leaves out what is in it: neither "skip" nor "skip/g" appears. The link
  // has its own kind, with no size and no MD5.
  EXPECT_EQ(tree, (Tree{{"keep", {'d', 0, ""}},
                        {"keep/f", {'f', 1, "c4ca4238a0b923820dcc509a6f75849b"}},
                        {"ln", {'l', 0, ""}}}));
}

}  // namespace
}  // namespace vexil::test
