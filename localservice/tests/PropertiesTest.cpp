/*
 * Checks what the service keeps about a file besides its current content: descriptions, tags, the
 * publisher flag and older versions, and that it accepts reports about transfers. Tests create
 * items through Service(), change them by SOAP calls or the admin path, and read them back through
 * the client. Updates through /admin/change build up the versions that are later listed, restored
 * or deleted. Calls from a second account check that strangers are refused.
 */
#include <gtest/gtest.h>

#include "localservice/tests/ServiceTestSupport.h"

namespace vexil::test {
namespace {

using PropertiesTest = SignedInSuite;

TEST_F(PropertiesTest, DescriptionsTagsAndPublisherFlag) {
  SoapClient client = Client();
  const auto file = Service().CreateFile(login, account.root, "photo.jpg", 10);
  // Success is an empty text here. The three texts are title, tags and description, and
  // getFileDescription returns them in the same order.
  EXPECT_EQ(client.Call<std::string>("setFileDescription", file, "Title", "sea,sun", "Beach", false,
                                     false),
            "");
  EXPECT_EQ(client.Call<stringArray>("getFileDescription", file),
            (stringArray{"Title", "sea,sun", "Beach"}));
  // These two echo what they stored.
  EXPECT_EQ(client.Call<std::string>("setFileTags", file, "sea"), "sea");
  EXPECT_EQ(client.Call<std::string>("setFileDescriptionOnly", file, "Shore"), "Shore");
  EXPECT_TRUE(client.Call<bool>("setForPublisherOnly", file, true));

  // The single setters replaced their own field only: tags went from "sea,sun" to "sea" and the
  // description from "Beach" to "Shore".
  const auto info = client.Call<filePropertiesInfo>("getFilePropertiesInfo", file);
  EXPECT_EQ(info.fileId, file);
  EXPECT_EQ(info.tags, "sea");
  EXPECT_EQ(info.description, "Shore");
  EXPECT_TRUE(info.forPublisherOnly);

  const auto dir = Service().CreateFolder(login, account.root, "Album");
  EXPECT_EQ(client.Call<std::string>("setDirDescription", dir, "Summer", false, false), "");
  EXPECT_EQ(client.Call<std::string>("getDirDescription", dir), "Summer");

  SoapClient stranger = ClientOf(OtherAccount());
  EXPECT_EQ(FaultOf([&] { stranger.Call<filePropertiesInfo>("getFilePropertiesInfo", file); }),
            "Access denied");
}

TEST_F(PropertiesTest, VersionsAreKeptAndRestored) {
  SoapClient client = Client();
  const auto file = Service().CreateFile(login, account.root, "doc.txt", 1, "aaa");
  Service().Admin("/admin/change", {{"op", "update"},
                                    {"file", "1"},
                                    {"id", std::to_string(file)},
                                    {"size", "2"},
                                    {"md5", "bbb"}});
  // The stored versions are the older ones, not the current content.
  const auto versions = client.Call<fileVersionEntityArray>("getFileVersions", file);
  // One update leaves one stored version: number 1 with size 1 and "aaa", while "bbb" is the
  // current content and is not listed.
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].version, 1);
  EXPECT_EQ(versions[0].fileSize, 1);
  EXPECT_EQ(versions[0].originalFileId, file);

  // The last argument chooses the target. Zero restores in place and returns the same file id, a
  // folder id makes a new file in that folder, and -1 leaves the place to the service.
  EXPECT_EQ(client.Call<std::int64_t>("restoreFileFromVersion", file, 1, std::int64_t{0}), file);
  const auto restored = client.Call<accountItem>("getFileInfo", file);
  EXPECT_EQ(restored.md5, "aaa");
  // Restoring adds a version instead of turning back the count: 1 is "aaa", 2 is "bbb" and 3 is
  // "aaa" again. That is why version 2 can still be copied out below.
  EXPECT_EQ(restored.version, 3);

  const auto elsewhere = Service().CreateFolder(login, account.root, "Old");
  const auto copy = client.Call<std::int64_t>("restoreFileFromVersion", file, 2, elsewhere);
  EXPECT_NE(copy, file);
  EXPECT_EQ(client.Call<accountItem>("getFileInfo", copy).md5, "bbb");
  EXPECT_EQ(FaultOf([&] {
              client.Call<std::int64_t>("restoreFileFromVersion", file, 9, std::int64_t{0});
            }),
            "No such version");

  // The service's choice: a new file beside the original, under a free name.
  const auto beside =
      client.Call<std::int64_t>("restoreFileFromVersion", file, 1, std::int64_t{-1});
  const auto besideInfo = client.Call<accountItem>("getFileInfo", beside);
  EXPECT_NE(beside, file);
  // The name doc.txt is taken in the original's folder, so a number is added before the extension.
  EXPECT_EQ(besideInfo.name, "doc (2).txt");
  EXPECT_EQ(besideInfo.md5, "aaa");
}

TEST_F(PropertiesTest, OlderVersionsComeNewestFirstDatedByTheirReplacementAndCanBeDeleted) {
  SoapClient client = Client();
  const auto file = Service().CreateFile(login, account.root, "log.txt", 1, "v1");
  // Three updates bring the file to version 4, so versions 3, 2 and 1 are stored and "v4" is
  // current.
  for (const char* md5 : {"v2", "v3", "v4"}) {
    Service().Admin("/admin/change", {{"op", "update"},
                                      {"file", "1"},
                                      {"id", std::to_string(file)},
                                      {"size", "2"},
                                      {"md5", md5}});
  }
  const auto versions = client.Call<fileVersionEntityArray>("getFileVersions", file);
  ASSERT_EQ(versions.size(), 3u);
  EXPECT_EQ(versions[0].version, 3);
  EXPECT_EQ(versions[2].version, 1);
  // Equal times are allowed, since the updates follow each other quickly and may get the same
  // timestamp.
  EXPECT_GE(*versions[0].uploadTime, *versions[1].uploadTime);
  EXPECT_NE(versions[0].versionFileId, file);

  // A stored version has a file id of its own, so deleting by that id removes version 2 alone. The
  // others keep their numbers, which leaves 3 and 1 with a gap between them.
  client.Call<void>("deleteFileFinal", versions[1].versionFileId);
  const auto left = client.Call<fileVersionEntityArray>("getFileVersions", file);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].version, 3);
  EXPECT_EQ(left[1].version, 1);
  EXPECT_EQ(client.Call<accountItem>("getFileInfo", file).md5, "v4") << "the file stays";
  EXPECT_EQ(FaultOf([&] { client.Call<void>("deleteFileFinal", versions[1].versionFileId); }),
            "File not found");
  SoapClient stranger = ClientOf(OtherAccount());
  // The stranger tries a version that still exists, so the refusal comes from the ownership check
  // and not from a missing file.
  EXPECT_EQ(FaultOf([&] { stranger.Call<void>("deleteFileFinal", left[0].versionFileId); }),
            "Permission denied");
}

TEST_F(PropertiesTest, ReportsAboutTransfersAreTaken) {
  SoapClient client = Client();
  const auto file = Service().CreateFile(login, account.root, "t.bin");
  // These reports return nothing to compare. A refusal would arrive as a thrown fault and fail the
  // test, so getting past them is the check.
  client.Call<void>("downloadFinished", file);
  client.Call<void>("syncFinished", file);
  client.Call<void>("markSynchronized", account.root);
  EXPECT_EQ(client.Call<std::int64_t>("getNewFileDataCenter"), 1);
  EXPECT_EQ(FaultOf([&] { client.Call<void>("downloadFinished", std::int64_t{987654}); }),
            "File not found");
}

}  // namespace
}  // namespace vexil::test
