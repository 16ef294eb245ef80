/*
 * Checks how the service takes in file content, from the start of an upload to the finished file.
 * An upload is announced with its size, its bytes then arrive as segments in any order, and the
 * file is complete once the whole range is covered. The tests watch this state through SOAP calls
 * while the segments come in through the admin operation or a post. Further tests cover refused
 * starts, updates of an existing file, two computers competing for one file, and cancelling.
 */
#include <gtest/gtest.h>

#include <vector>

#include "localservice/Uploads.h"
#include "localservice/tests/ServiceTestSupport.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {

using UploadTest = SignedInSuite;

constexpr const char* kHelloMd5 = "5d41402abc4b2a76b9719d911017c592";  // "hello"

// A body it cannot store is read to its end all the same: the HTTP server
// answers only then, so the client hears the refusal instead of a reset.
TEST(UploadStoreTest, ABodyThatCannotBeStoredIsStillReadToItsEnd) {
  Sandbox sandbox;
  TServiceStore store(sandbox.Dir("data"));
  TServiceAccount owner;
  owner.login = "store@example.com";
  owner = store.CreateAccount(owner);
  TUploads uploads(store);
  const std::int64_t id = uploads.StartNew(owner.id, owner.rootId, "ten.bin", 10, "");
  struct Case {
    const char* what;
    std::vector<std::string> blocks;
    bool stored;
  };
  // The order matters: the refused body comes first and must leave the upload open, because the
  // second case needs the same id. In the first case the range of 10 is full after two blocks, and
  // "abcde" is too much.
  const Case cases[] = {
      {"longer than its range", {"01234", "56789", "abcde"}, false},
      {"exactly its range", {"01234", "56789"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t taken = 0;
    // Plays the part of the HTTP server's body reader: it stops as soon as the receiver answers
    // false. The receiver therefore has to go on taking blocks it will not store, and the refusal
    // shows in the result of Receive, not here.
    const TBodyReader read = [&](const TBlockReceiver& receive) {
      for (const std::string& block : c.blocks) {
        if (!receive(block.data(), block.size())) return false;
        ++taken;
      }
      return true;
    };
    EXPECT_EQ(uploads.Receive(id, 0, 10, read), c.stored);
    EXPECT_EQ(taken, c.blocks.size()) << "every block read";
  }
  EXPECT_FALSE(uploads.InProgress(id)) << "the exact body completed the file";
}

TEST_F(UploadTest, NewFileBecomesCompleteWhenAllBytesArrived) {
  SoapClient client = Client();
  // Remembers the end of the history, so that the later reads show just what this upload adds.
  const auto start = client.Call<std::int64_t>("getHistoryLastId", account.root);
  const auto info =
      client.Call<fileUploadInfo>("simpleUploadStart", account.root, "h.txt", std::int64_t{5});
  EXPECT_GT(info.fileId, 0);
  EXPECT_EQ(info.uploadUrl,
            Service().BaseUrl() + "/upload?dc=1&file=" + std::to_string(info.fileId));
  EXPECT_TRUE(client.Call<bool>("uploadStartedFileExists", info.fileId));
  // The file can already be queried by its id while it is still incomplete.
  EXPECT_TRUE(client.Call<accountItem>("getFileInfo", info.fileId).incomplete);
  // Nothing is announced while the bytes are missing.
  EXPECT_TRUE(client.Call<dirHistoryDTOArray>("getHistoryFromId", account.root, start).empty());

  // The end is sent before the beginning, to show that segments need not come in order.
  Service().Admin("/admin/segment",
                  {{"id", std::to_string(info.fileId)}, {"start", "3"}, {"content", "lo"}});
  const auto ranges = client.Call<resumableEntityArray>("getResumableInfo", info.fileId);
  // The ranges are those that have arrived, not those that are missing: start 3 and length 2 stand
  // for "lo".
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].start, 3);
  // An early finish is answered with a text and not with a fault, and the upload stays open for
  // the missing bytes.
  EXPECT_EQ(ranges[0].length, 2);
  EXPECT_EQ(client.Call<std::string>("uploadFinishFile", info.fileId, kHelloMd5),
            "Not all the parts uploaded");
  // The last byte of a segment is inclusive: bytes 3 and 4 are "lo".
  EXPECT_EQ(client.Call<std::string>("getMd5OfFileSegment", info.fileId, std::int64_t{3},
                                     std::int64_t{4}),
            "7ce8636c076f5f42316676f7ca5ccfbe");

  // Bytes 0 to 2 close the gap. No finish call follows: the last missing segment alone completes
  // the file.
  Service().Admin("/admin/segment",
                  {{"id", std::to_string(info.fileId)}, {"start", "0"}, {"content", "hel"}});
  const auto done = client.Call<accountItem>("getFileInfo", info.fileId);
  EXPECT_FALSE(done.incomplete);
  EXPECT_EQ(done.md5, kHelloMd5);
  EXPECT_FALSE(client.Call<bool>("uploadStartedFileExists", info.fileId));
  const auto events = client.Call<dirHistoryDTOArray>("getHistoryFromId", account.root, start);
  // One event for the whole upload, however many segments it took. It carries the computer part of
  // the identity that started it.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].operation, 3);
  EXPECT_EQ(events[0].fileId, info.fileId);
  EXPECT_EQ(events[0].compId, kComputer);
  EXPECT_EQ(client.Call<std::string>("getMd5OfFileSegment", info.fileId, std::int64_t{1},
                                     std::int64_t{2}),
            "65c10911d8b8591219a21ebacf46da01");  // "el"
  // The file has bytes 0 to 4, and as the last position is inclusive, 5 is one too far.
  EXPECT_EQ(FaultOf([&] {
              client.Call<std::string>("getMd5OfFileSegment", info.fileId, std::int64_t{3},
                                       std::int64_t{5});
            }),
            "Segment out of range");
}

TEST_F(UploadTest, BatchAnswersByPositionAndGivesARefusedFileItsReason) {
  SoapClient client = Client();
  Service().Admin("/admin/account/update", {{"login", login}, {"spaceLimit", "100"}});
  // The fields are the target folder, the name and the size.
  fileUploadParam tooBig{account.root, std::string("big.bin"), 1000};
  fileUploadParam fine{account.root, std::string("small.bin"), 10};
  const auto answers =
      client.Call<fileUploadInfoArray>("simpleUploadStarts", fileUploadParamArray{tooBig, fine});
  // The refused first file is answered with its reason: the second answer
  // keeps its place.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].fileId, 0);
  EXPECT_EQ(answers[0].message.value_or(""), "Specified folder doesn't have enough free space");
  EXPECT_GT(answers[1].fileId, 0);
  // The limit of 100 less the 10 announced bytes gives 90, although no byte has arrived yet: space
  // is counted from the start of an upload. The refused file takes none.
  EXPECT_EQ(answers[1].freeSpace, 90);
  EXPECT_EQ(client.Call<accountItem>("getFileInfo", answers[1].fileId).name, "small.bin");
  // The same refusal is a fault in the single form, where no other answer could be lost by it.
  EXPECT_EQ(FaultOf([&] {
              client.Call<std::int64_t>("uploadStartFile", account.root, "big.bin",
                                        std::int64_t{1000});
            }),
            "Specified folder doesn't have enough free space");
}

TEST_F(UploadTest, UpdateReplacesTheContentWhenComplete) {
  SoapClient client = Client();
  const std::int64_t file = std::stoll(Service().Admin(
      "/admin/file", {{"login", login}, {"name", "h.txt"}, {"content", "hello"}})["id"]);
  EXPECT_EQ(client.Call<accountItem>("getFileInfo", file).md5, kHelloMd5);
  const auto start = client.Call<std::int64_t>("getHistoryLastId", account.root);
  // An update keeps the id of the file, so the answer is the id that was sent.
  EXPECT_EQ(client.Call<std::int64_t>("uploadStartFileUpdate", file, "h.txt", std::int64_t{6}),
            file);
  // From the start of the update until its last byte the file reports itself as incomplete.
  EXPECT_TRUE(client.Call<accountItem>("getFileInfo", file).incomplete);
  Service().Admin("/admin/segment",
                  {{"id", std::to_string(file)}, {"start", "0"}, {"content", "hello2"}});
  const auto updated = client.Call<accountItem>("getFileInfo", file);
  EXPECT_FALSE(updated.incomplete);
  EXPECT_EQ(updated.size, 6);
  EXPECT_EQ(updated.md5, "6e809cbda0732ac4845916a59016f954");
  // The old "hello" becomes a version once the new content is in place.
  EXPECT_EQ(client.Call<fileVersionEntityArray>("getFileVersions", file).size(), 1u)
      << "the replaced content is kept";
  const auto events = client.Call<dirHistoryDTOArray>("getHistoryFromId", account.root, start);
  ASSERT_EQ(events.size(), 1u);
  // An update is operation 2 in the history, where a new file was 3.
  EXPECT_EQ(events[0].operation, 2);
}

// Two computers saving one file at once: the second start is refused until
// the first upload ends, so the bytes of the two versions never mix in the
// one part file (the refused computer finds the new version on its retry).
TEST_F(UploadTest, AnUpdateRunningFromOneComputerHoldsOffAnotherComputersStart) {
  SoapClient desk = Client();
  // The same account with the same credentials; just the computer part of the identity differs,
  // and that is what the service must go by.
  SoapClient laptop(Service().Port(), login + "||LAPTOP-2||92eb5ffee6ae2fec3ad71c777531578f",
                    std::string(kClientTag) + kSecretMd5);
  const std::int64_t file = std::stoll(Service().Admin(
      "/admin/file", {{"login", login}, {"name", "h.txt"}, {"content", "hello"}})["id"]);
  // Both computers start an update of the same file through this, so a call differs in the client
  // and the size alone.
  const auto startOf = [&](SoapClient& client, std::int64_t size) {
    return client.Call<std::int64_t>("uploadStartFileUpdate", file, "h.txt", size);
  };
  ASSERT_EQ(startOf(desk, 6), file);
  EXPECT_EQ(FaultOf([&] { startOf(laptop, 5); }), "File is being uploaded from another computer");
  EXPECT_EQ(startOf(desk, 6), file) << "the computer uploading may start over";
  // All 6 announced bytes arrive at once, which ends the desk's upload and frees the file for the
  // laptop.
  Service().Admin("/admin/segment",
                  {{"id", std::to_string(file)}, {"start", "0"}, {"content", "hello2"}});
  EXPECT_EQ(desk.Call<accountItem>("getFileInfo", file).md5, "6e809cbda0732ac4845916a59016f954");
  EXPECT_EQ(startOf(laptop, 5), file) << "free again once the upload ended";
}

// A computer that never returns does not hold a file off for good: once its
// upload has been idle (no start, no body) longer than the service's limit,
// another computer's start takes it over, and the file gets that computer's
// bytes alone: a late body of the computer that was taken over is refused.
// A body counts as activity as a start does.
TEST_F(UploadTest, AnUploadIdleLongerThanTheLimitIsTakenOverByAnotherComputersStart) {
  SoapClient desk = Client();
  SoapClient laptop(Service().Port(), login + "||LAPTOP-2||92eb5ffee6ae2fec3ad71c777531578f",
                    std::string(kClientTag) + kSecretMd5);
  // The address a computer posts its bodies to, as the client asks for it.
  const auto formUrl = [&](SoapClient& client) {
    // The key is made by a signed-in client, while the address is fetched with Open. Each computer
    // gets its own address, and this is how a posted body can be told to be the desk's or the
    // laptop's.
    const auto key = client.Call<std::string>("createUploadSessionKey", account.root);
    return client.Open<std::string>("getUploadFormUrl", std::int32_t{1}, key);
  };
  const std::string deskUrl = formUrl(desk), laptopUrl = formUrl(laptop);
  const auto saved = [](const std::string& reply) {
    return reply.find("savedFilesOrChunks=\"1\"") != std::string::npos;
  };
  // Moves the clock of the service instead of waiting, so long limits cost no time.
  const auto advance = [&](std::int64_t ms) {
    Service().Admin("/admin/clock", {{"advance", std::to_string(ms)}});
  };
  const std::string refused = "File is being uploaded from another computer";
  struct Case {
    const char* what;
    const char* setting;  // "upload.idleMs"; empty: the default
    std::int64_t limitMs;
  };
  const Case cases[] = {
      {"the default limit", "", TUploads::kIdleLimitMs},
      {"a limit set on the service", "60000", 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Service().Admin("/admin/config", {{"key", "upload.idleMs"}, {"value", c.setting}});
    // The setting is put in front of the name, so that the two rounds use different files, "h.txt"
    // and "60000h.txt".
    const std::string name = std::string(c.setting) + "h.txt";
    const std::int64_t file = std::stoll(Service().Admin(
        "/admin/file", {{"login", login}, {"name", name}, {"content", "hi"}})["id"]);
    const auto startOf = [&](SoapClient& client, std::int64_t size) {
      return client.Call<std::int64_t>("uploadStartFileUpdate", file, name, size);
    };

    ASSERT_EQ(startOf(desk, 6), file);
    // With a limit of 60000 the desk posts a body at 30000. At 75000 the start is older than the
    // limit, but the body is just 45000 old, so the laptop is still refused. Another 15001 makes
    // 60001 since the body, one more than the limit, and the takeover succeeds.
    advance(c.limitMs / 2);
    EXPECT_TRUE(saved(PostSegment(deskUrl, file, 0, "hel")));
    advance(c.limitMs * 3 / 4);
    EXPECT_EQ(FaultOf([&] { startOf(laptop, 5); }), refused) << "idle less than the limit";
    advance(c.limitMs / 4 + 1);
    // The start runs inside FaultOf, so that a refusal is printed as its text; "<no fault>" is
    // what FaultOf gives when nothing failed.
    ASSERT_EQ(FaultOf([&] { EXPECT_EQ(startOf(laptop, 5), file); }), "<no fault>")
        << "idle longer than the limit: taken over";
    EXPECT_EQ(FaultOf([&] { startOf(desk, 6); }), refused) << "the laptop's upload now";
    // The laptop sends its end first and leaves bytes 0 to 2 open. The desk's late body fits this
    // gap exactly, so it has to be refused for where it comes from and not for its range.
    EXPECT_TRUE(saved(PostSegment(laptopUrl, file, 3, "lo")));
    EXPECT_FALSE(saved(PostSegment(deskUrl, file, 0, "HEL"))) << "the desk's late body";
    // Still incomplete: the desk's body did not fill the gap.
    EXPECT_TRUE(desk.Call<accountItem>("getFileInfo", file).incomplete);
    EXPECT_TRUE(saved(PostSegment(laptopUrl, file, 0, "hel")));
    const auto info = desk.Call<accountItem>("getFileInfo", file);
    // The desk sent capitals, so a single byte of its late body would change this MD5.
    EXPECT_EQ(info.md5, kHelloMd5) << "the laptop's bytes alone";
    EXPECT_EQ(info.size, 5);
  }
  // Clears the limit again, so that it does not stay behind on the service.
  Service().Admin("/admin/config", {{"key", "upload.idleMs"}, {"value", ""}});
}

TEST_F(UploadTest, EmptyFileIsFinishedAtOnceAndCancelTellsWhy) {
  SoapClient client = Client();
  const auto empty =
      client.Call<std::int64_t>("uploadStartFile", account.root, "empty.txt", std::int64_t{0});
  // No segment is sent for a size of 0, and the finish succeeds at once with an empty text. The
  // MD5 is the well-known one of no bytes.
  EXPECT_EQ(client.Call<std::string>("uploadFinishFile", empty, "d41d8cd98f00b204e9800998ecf8427e"),
            "");
  EXPECT_EQ(client.Call<accountItem>("getFileInfo", empty).md5, "d41d8cd98f00b204e9800998ecf8427e");
  // A finished file is no longer an upload, so there is nothing to cancel.
  EXPECT_EQ(FaultOf([&] { client.Call<void>("uploadCancelFile", empty); }),
            "uploadCancelFile no file");

  const auto pending =
      client.Call<std::int64_t>("uploadStartFile", account.root, "gone.txt", std::int64_t{4});
  SoapClient other = ClientOf(OtherAccount());
  // The refusal must leave the upload in place, as the owner cancels the same one next.
  EXPECT_EQ(FaultOf([&] { other.Call<void>("uploadCancelFile", pending); }),
            "uploadCancelFile notUserFileOwner");
  client.Call<void>("uploadCancelFile", pending);
  // Cancelling removes the new file itself and not just its upload.
  EXPECT_EQ(FaultOf([&] { client.Call<accountItem>("getFileInfo", pending); }), "File not found");
}

TEST_F(UploadTest, SessionKeyGivesTheUploadForm) {
  SoapClient client = Client();
  const std::string key = client.Call<std::string>("createUploadSessionKey", account.root);
  EXPECT_FALSE(key.empty());
  SoapClient anonymous(Service().Port(), "", "");
  // The key alone is enough here: the client that asks has no identity, unlike the one that made
  // the key.
  EXPECT_EQ(anonymous.Open<std::string>("getUploadFormUrl", std::int32_t{1}, key),
            Service().BaseUrl() + "/upload?session=" + key);
  EXPECT_EQ(FaultOf([&] { anonymous.Open<std::string>("getUploadFormUrl", std::int32_t{1}, "x"); }),
            "Invalid session key");
}

}  // namespace
}  // namespace vexil::test
