/*
 * Tests the wrapper's transfer calls against a scripted SOAP service: starting, batching,
 * finishing, cancelling, resuming and reporting. A test creates files through the service, queues
 * faults, calls the wrapper and compares the answer with the number of requests that arrived. That
 * number tells a retried failure from one that ends at the first attempt. Queued faults stay until
 * they are used up or cleared, so later steps depend on the clearing between them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/Exceptions.h"
#include "foundation/MyProcCredentials.h"
#include "serverapi/Account.h"
#include "serverapi/JaxCalls.h"
#include "serverapi/SoapCodec.h"
#include "serverapi/SoapErrors.h"
#include "serverapi/tests/JaxOperationsTestSupport.h"

namespace vexil {
namespace {

class MyWebJaxTransfersTest : public test::JaxOperationsTest {
 protected:
  // Has the service create a file with real bytes under the root. The id arrives as text, and
  // atoll turns an empty text into 0.
  std::int64_t FileWith(const std::string& name, const std::string& content) {
    auto values = Service().Admin(
        "/admin/file",
        {{"login", login}, {"parent", std::to_string(root)}, {"name", name}, {"content", content}});
    return std::atoll(values["id"].c_str());
  }
};

// The result takes scheme, host and port from the first address and the path from the second: port
// 81 survives, while /upload?dc=1 gives way to /jax3/DesktopApp. Without a scheme the result is
// empty.
TEST(UploadFinishAddressTest, HostOfTheUploadServerPathOfTheApi) {
  const std::string api = "http://api.example/jax3/DesktopApp";
  EXPECT_EQ(UploadFinishAddress("http://up.example:81/upload?dc=1", api),
            "http://up.example:81/jax3/DesktopApp");
  // An upload server named with https stays https.
  EXPECT_EQ(UploadFinishAddress("https://up.example/upload", api),
            "https://up.example/jax3/DesktopApp");
  EXPECT_EQ(UploadFinishAddress("", api), "");
  EXPECT_EQ(UploadFinishAddress("up.example/upload", api), "");
}

TEST_F(MyWebJaxTransfersTest, UploadStartsSingleAndNewVersion) {
  EXPECT_EQ(jax.getNewFileDataCenter(), 1);
  const std::int64_t started = jax.uploadStartFile(root, "u.bin", 10);
  ASSERT_GT(started, 0);
  EXPECT_TRUE(jax.uploadStartedFileExists(started));
  const auto info = jax.simpleUploadStart(root, "s.bin", 5);
  ASSERT_TRUE(info);
  EXPECT_GT(info->fileId, 0);
  EXPECT_NE(info->uploadUrl.find("/upload?"), std::string::npos);
  EXPECT_EQ(info->maxFileSize, 0);

  const std::int64_t file = Service().CreateFile(login, root, "v.bin", 3);
  EXPECT_EQ(jax.uploadStartFileUpdate(file, "v.bin", 4), file);
  // Five failures are queued but only one attempt is made: the count of 2 is the success above
  // plus this call. The failure comes back as 0, not as an exception.
  Service().ScriptFault("uploadStartFileUpdate", "http500", 5);
  EXPECT_EQ(jax.uploadStartFileUpdate(file, "v.bin", 4), 0);
  EXPECT_EQ(Calls("uploadStartFileUpdate"), 2u);

  // Four of the five failures are still queued and would answer the next start in place of the
  // service's own refusal.
  Service().ClearFaults();
  // Another account's file: the refusal reaches the caller after one attempt.
  const std::string other = "other-" + login;
  const auto theirs = Service().CreateAccount(other, kPassword);
  const std::int64_t foreign = Service().CreateFile(other, theirs.root, "t.bin", 1);
  EXPECT_THROW(jax.uploadStartFileUpdate(foreign, "t.bin", 2), TSoapFault);
  EXPECT_EQ(Calls("uploadStartFileUpdate"), 3u);

  const std::string key = jax.createUploadSessionKey(root);
  ASSERT_FALSE(key.empty());
  EXPECT_NE(jax.getUploadFormUrl(1, key), "");
  EXPECT_EQ(jax.checkCreateFile("c.bin", root, TByteDynArray(20, 1), 3), 0);
}

// The rows differ only in the text of the fault, so that text alone decides which exception is
// raised and which limit flag is left set.
TEST_F(MyWebJaxTransfersTest, UploadStartLimitsRaiseAndSetTheFlags) {
  struct Case {
    const char* text;
    std::function<void()> call;
    // Read after the call. The folder row asks CheckStatus, which answers false for a folder at
    // its limit, hence the negation there.
    std::function<bool()> flagged;
  };
  TLimitStatus& limits = *account->LimitStatus;
  const std::int64_t dir = root;
  const Case cases[] = {
      {"User maximum files count exceeded",
       [&] { EXPECT_THROW(jax.simpleUploadStart(dir, "a", 1), TFilesLimitException); },
       [&] { return limits.OverFileCountLimit.load(); }},
      {"Number of files in folder limit exceeded",
       [&] { EXPECT_THROW(jax.simpleUploadStart(dir, "a", 1), TFilesLimitException); },
       [&] { return !limits.CheckStatus(dir, {}, false); }},
      {"Specified folder doesn't have enough free space",
       [&] { EXPECT_THROW(jax.simpleUploadStart(dir, "a", 1), TAccountFreeSpaceException); },
       [&] { return limits.OverSizeLimit.load(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A flag left by the row before could pass for this row's, and the request log is emptied so
    // that the count covers this row alone.
    limits.Reset();
    Service().Admin("/admin/requests/clear");
    Service().ScriptFault("simpleUploadStart", "fault", 5, c.text);
    c.call();
    EXPECT_TRUE(c.flagged());
    // One request although five faults were queued: a limit refusal is not retried.
    EXPECT_EQ(Calls("simpleUploadStart"), 1u);
    Service().ClearFaults();
  }
}

// The first folder does not exist, so the batch gets one refusal and one success. The refusal must
// land on task 71 and the upload on 72; swapped answers would give row 71 a file id.
TEST_F(MyWebJaxTransfersTest, BatchStartStoresAnswersMatchedByPosition) {
  const TFileUploadParam files[] = {
      {.DirId = root + 100000, .FileName = "lost.bin", .FullSize = 1, .DTaskID = 71},
      {.DirId = root, .FileName = "kept.bin", .FullSize = 2, .DTaskID = 72},
  };
  EXPECT_TRUE(jax.SimpleUploadStarts(files));
  // The refused file's row carries the refusal.
  const auto refused = GlobalDB()->GetFileUploadInfo(71);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->fileId, 0);
  EXPECT_EQ(refused->message_, "Specified directory does not exists");
  const auto stored = GlobalDB()->GetFileUploadInfo(72);
  ASSERT_TRUE(stored);
  EXPECT_GT(stored->fileId, 0);
  EXPECT_NE(stored->uploadUrl, "");
  const auto byName = GlobalDB()->GetFileUploadInfo(root, "kept.bin", 2);
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->fileId, stored->fileId);
  // An empty batch answers false without a request, so the count stays at 1.
  EXPECT_FALSE(jax.SimpleUploadStarts({}));
  EXPECT_EQ(Calls("simpleUploadStarts"), 1u);
}

TEST_F(MyWebJaxTransfersTest, BatchStartWithoutAnyAnswerIsSentAgain) {
  const TFileUploadParam lost[] = {{.DirId = root + 100000, .FileName = "x", .DTaskID = 9}};
  // The reply is well formed but has no entries. The wrapper treats that as a failure, logs each
  // of its five attempts, then throws and stores no row for task 9.
  Service().ScriptFault("simpleUploadStarts", "reply", 5,
                        TSoapCodec().Reply("simpleUploadStarts", fileUploadInfoArray{}));
  EXPECT_THROW(jax.SimpleUploadStarts(lost), TExecuteException);
  EXPECT_EQ(Calls("simpleUploadStarts"), 5u);
  EXPECT_EQ(CountOf(LogUpToNow(), "Empty response"), 5);
  EXPECT_FALSE(GlobalDB()->GetFileUploadInfo(9));
}

TEST_F(MyWebJaxTransfersTest, FinishGoesToTheUploadServer) {
  const auto info = jax.simpleUploadStart(root, "empty.bin", 0);
  ASSERT_TRUE(info);
  EXPECT_EQ(jax.uploadFinishFile(info->uploadUrl, info->fileId, ""), "");
  EXPECT_EQ(Calls("uploadFinishFile"), 1u);

  // A second server plays the upload host. The handler may name uploads inside its own initializer
  // because it runs only once a request arrives.
  test::SoapLoopback uploads(
      [&](const TSoapRequest& request, const httplib::Request&, httplib::Response& reply) {
        EXPECT_EQ(request.Arg<std::int64_t>(2), 77);
        uploads.Answer(reply, "uploadFinishFile", std::string("done"));
      });
  const std::string host = "127.0.0.1:" + std::to_string(uploads.Server().Port());
  EXPECT_EQ(jax.uploadFinishFile("http://" + host + "/upload?dc=1", 77, "m"), "done");
  EXPECT_EQ(uploads.Requests(), 1);
  EXPECT_EQ(Calls("uploadFinishFile"), 1u);

  // Without a server in the address the wrapper's own binding is used.
  EXPECT_EQ(jax.uploadFinishFile("upload?dc=1", info->fileId, ""),
            "No upload of file " + std::to_string(info->fileId));
  // The count rises from 1 to 2, so this call did reach the API service, where the upload had
  // already been finished above.
  EXPECT_EQ(Calls("uploadFinishFile"), 2u);

  // An https upload server is not reached over plain http, even where the
  // API settings would switch the scheme.
  desktop->AllowSSLFromAPI = false;
  EXPECT_EQ(jax.uploadFinishFile("https://" + host + "/upload", 77, "m"),
            "Cannot execute uploadFinishFile");
  EXPECT_EQ(uploads.Requests(), 1);
}

TEST_F(MyWebJaxTransfersTest, CancelWithItsTexts) {
  const std::int64_t started = jax.uploadStartFile(root, "c.bin", 10);
  EXPECT_TRUE(jax.uploadCancelFile(started));
  EXPECT_FALSE(jax.uploadCancelFile(started));  // "uploadCancelFile no file"
  EXPECT_EQ(Calls("uploadCancelFile"), 2u);
  // A server error ends the call with false after one attempt, taking the count from 2 to 3.
  Service().ScriptFault("uploadCancelFile", "http500", 5);
  EXPECT_FALSE(jax.uploadCancelFile(started));
  EXPECT_EQ(Calls("uploadCancelFile"), 3u);
  Service().ClearFaults();
  // A reply without its result element counts as success. The upload is already cancelled, so the
  // true comes from this reply and not from the file's state.
  Service().ScriptFault("uploadCancelFile", "noelement", 1);
  EXPECT_TRUE(jax.uploadCancelFile(started));
  const auto lines = LogUpToNow();
  EXPECT_EQ(CountOf(lines, "TMyWebJax.uploadCancelFile"), 1);  // only the missing upload
  EXPECT_EQ(CountOf(lines, "uploadCancelFile no file"), 1);
}

TEST_F(MyWebJaxTransfersTest, ResumeInformationAndSegmentDigest) {
  const std::int64_t started = jax.uploadStartFile(root, "r.bin", 10);
  // Four bytes from offset 0 are reported as Start 0 and Finish 3, since Finish is the last byte
  // held, not the one after it.
  Service().Admin("/admin/segment",
                  {{"id", std::to_string(started)}, {"start", "0"}, {"content", "abcd"}});
  const auto segments = jax.getResumableInfo(started);
  ASSERT_TRUE(segments);
  ASSERT_EQ(segments->Count(), 1);
  EXPECT_EQ(segments->GetItems(0)->Start, 0);
  EXPECT_EQ(segments->GetItems(0)->Finish, 3);
  EXPECT_EQ(segments->GetItems(0)->DTask_Id, started);

  std::string content;
  // Offsets 0 to 199 cycle through the alphabet, so a range shifted by one byte would give a
  // different digest.
  for (int i = 0; i < 200; ++i) content += static_cast<char>('a' + i % 26);
  const std::int64_t file = FileWith("d.bin", content);
  EXPECT_EQ(jax.GetSegmentMD5(file, 100, 50), TMyProc::GetStringMD5(content.substr(100, 50)));
  // The last byte is inside the file only when the range is taken inclusively.
  EXPECT_EQ(jax.GetSegmentMD5(file, 150, 50), TMyProc::GetStringMD5(content.substr(150, 50)));
}

TEST_F(MyWebJaxTransfersTest, DownloadAndSyncReports) {
  const std::int64_t file = Service().CreateFile(login, root, "f.bin");
  EXPECT_TRUE(jax.downloadFinished(file));
  EXPECT_TRUE(jax.syncFinished(file));
  EXPECT_TRUE(jax.markSynchronized(root));
  // A file the server no longer knows has nothing left to report.
  EXPECT_TRUE(jax.syncFinished(file + 1000));
  // Both calls were sent, so the true for the unknown file follows from the server's answer. For
  // the same id downloadFinished gives false.
  EXPECT_EQ(Calls("syncFinished"), 2u);
  EXPECT_FALSE(jax.downloadFinished(file + 1000));
  Service().ScriptFault("markSynchronized", "noelement", 1);
  EXPECT_TRUE(jax.markSynchronized(root));
}

TEST_F(MyWebJaxTransfersTest, IdsNotAboveZeroAnswerWithoutARequest) {
  int errorCode = 0;
  bool isError = true;
  EXPECT_FALSE(jax.getItems(0, errorCode));
  EXPECT_EQ(errorCode, -1);
  EXPECT_FALSE(jax.getItemInfo(-3, false, isError));
  EXPECT_FALSE(isError);
  EXPECT_EQ(jax.createNewFolder(0, "x"), 0);
  EXPECT_TRUE(jax.renameFile(-1, "x"));
  EXPECT_TRUE(jax.renameFolder(0, "x"));
  EXPECT_EQ(jax.renameFileEx(-1, "x"), "x");
  EXPECT_EQ(jax.renameFolderEx(-1, "x"), "");
  EXPECT_TRUE(jax.restoreFile(-2));
  EXPECT_EQ(jax.uploadStartFileUpdate(0, "x", 1), 0);
  EXPECT_FALSE(jax.uploadStartedFileExists(0));
  EXPECT_TRUE(jax.syncFinished(0));
  EXPECT_EQ(jax.getHistoryLastId(0), -1);
  EXPECT_EQ(jax.getFileDownloadLink(0), "");
  EXPECT_EQ(jax.getDirectLink(""), "");
  // The typed 5 selects the overload that takes an id. It is above zero, yet the answer is still
  // empty and nothing is sent.
  EXPECT_EQ(jax.getDirectLink(std::int64_t{5}), "");
  EXPECT_EQ(Service().Requests(), std::vector<std::string>{});
}

}  // namespace
}  // namespace vexil
