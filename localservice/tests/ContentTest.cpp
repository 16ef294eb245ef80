/*
 * Moves file content over HTTP and checks what the service serves back. A file sent in two
 * segments is read whole, by range and through a HEAD request, while a file without content or in
 * the recycle bin answers 404. SOAP calls supply the upload address, the file id and the direct
 * link, and plain HTTP requests then carry the bytes.
 */
#include <gtest/gtest.h>

#include "localservice/tests/ServiceTestSupport.h"
#include "platform/Http.h"

namespace vexil::test {
namespace {

using ContentTest = SignedInSuite;

TEST_F(ContentTest, SegmentsArePostedThenTheFileIsDownloaded) {
  SoapClient client = Client();
  const auto info =
      client.Call<fileUploadInfo>("simpleUploadStart", account.root, "song.mp3", std::int64_t{10});
  const std::string stored = "savedFilesOrChunks=\"1\"";
  // The second half goes first, bytes 5 to 9 before 0 to 4, so the service has to place each
  // segment by its start offset and not by its arrival.
  EXPECT_NE(PostSegment(*info.uploadUrl, info.fileId, 5, "56789").find(stored), std::string::npos);
  // The same range again is a duplicate, not an error.
  EXPECT_NE(PostSegment(*info.uploadUrl, info.fileId, 5, "56789").find("duplicate received at"),
            std::string::npos);
  EXPECT_NE(PostSegment(*info.uploadUrl, info.fileId, 0, "01234").find(stored), std::string::npos);
  EXPECT_NE(PostSegment(*info.uploadUrl, info.fileId, 0, "01234").find("duplicate received at"),
            std::string::npos);
  // Bytes beyond the file are refused in the page's alert field.
  EXPECT_NE(PostSegment(*info.uploadUrl, 987654, 0, "x").find("id=\"alert\" value=\"No upload"),
            std::string::npos);

  const auto item = client.Call<accountItem>("getFileInfo", info.fileId);
  // The two segments of five bytes cover the ten announced at the start, which completes the file.
  EXPECT_FALSE(item.incomplete);
  EXPECT_EQ(item.md5, "781e5e245d69b566979b86e28d23f2c7");  // "0123456789"
  const std::string direct = client.Call<std::string>("getDirectLink", *item.downloadLink);

  THttpClient http;
  EXPECT_EQ(http.Get(direct).body, "0123456789");
  http.headers.emplace_back("Range", "bytes=2-4");
  // Both ends of a range count, so 2-4 is three bytes. The dd value equals the part of kComputer
  // after its bars.
  const THttpResponse part = http.Get(direct + "&dd=0cc175b9c0f1b6a831c399e269772661");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "234");

  httplib::Client head("127.0.0.1", Service().Port());
  // The link is absolute but this client wants a path, so the base address is cut off the front.
  const auto headers = head.Head(direct.substr(Service().BaseUrl().size()).c_str());
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->get_header_value("Content-Length"), "10");
  EXPECT_NE(headers->get_header_value("Content-Disposition").find("song.mp3"), std::string::npos);
}

TEST_F(ContentTest, FilesWithoutContentOrInTheBinAreNotServed) {
  SoapClient client = Client();
  const auto bare = Service().CreateFile(login, account.root, "bare.bin", 3);
  httplib::Client http("127.0.0.1", Service().Port());
  EXPECT_EQ(http.Get(("/direct/" + std::to_string(bare) + "/bare.bin").c_str())->status, 404);
  const std::int64_t kept = std::stoll(Service().Admin(
      "/admin/file", {{"login", login}, {"name", "kept.txt"}, {"content", "abc"}})["id"]);
  EXPECT_EQ(http.Get(("/download/" + std::to_string(kept) + "/kept.txt").c_str())->body, "abc");
  client.Call<void>("deleteFile", kept);
  EXPECT_EQ(http.Get(("/download/" + std::to_string(kept) + "/kept.txt").c_str())->status, 404);
}

}  // namespace
}  // namespace vexil::test
