#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "serverapi/MyWebJax.h"
#include "serverapi/SoapCodec.h"
#include "serverapi/tests/ServiceApiTestSupport.h"

namespace vexil {
namespace {

using namespace std::chrono_literals;

class MyWebJaxPropertiesTest : public test::ServiceApiTest {
 protected:
  MyWebJaxPropertiesTest() {
    jax.GetDesktopApp(Service().ApiUrl(), true, nullptr);
    file = Service().CreateFile(login, 0, "photo.jpg", 10);
  }

  // Encodes the result with the codec, so the client decodes it as it would a real answer. R has
  // to be the type the operation returns, hence the std::optional around most values; times says
  // how many calls in a row get this reply.
  template <class R>
  void ScriptReply(const std::string& operation, const R& result, int times = 1) {
    Service().ScriptFault(operation, "reply", times, TSoapCodec().Reply(operation, result));
  }

  TMyWebJax jax;
  std::int64_t file = 0;
};

TEST_F(MyWebJaxPropertiesTest, DescriptionsAndTagsWithTheEchoOfTheService) {
  TFileDescription wanted{"Beach", "sea,sun", "At the beach", ""};
  // An empty text means success for the setters; anything else is the reason of the failure.
  EXPECT_EQ(jax.setFileDescription(file, wanted, false, false), "");
  const TFileDescription read = jax.getFileDescription(file);
  EXPECT_EQ(read.title, "Beach");
  EXPECT_EQ(read.tags, "sea,sun");
  EXPECT_EQ(read.description, "At the beach");

  EXPECT_EQ(jax.setFileTags(file, "sea,sun,2024"), "") << "the echo equals what was sent";
  EXPECT_EQ(jax.setFileDescriptionOnly(file, "Evening at the beach"), "");
  EXPECT_EQ(jax.getFileDescription(file).description, "Evening at the beach");
  // An echo found inside the text sent is success; any other is the reason.
  ScriptReply("setFileTags", std::optional<std::string>("sun"));
  EXPECT_EQ(jax.setFileTags(file, "sea,sun"), "");
  ScriptReply("setFileTags", std::optional<std::string>("Tags too long"));
  EXPECT_EQ(jax.setFileTags(file, "sea,sun"), "Tags too long");
  // An empty echo counts as success too.
  ScriptReply("setFileDescriptionOnly", std::optional<std::string>(""));
  EXPECT_EQ(jax.setFileDescriptionOnly(file, "x"), "");
  // Five failures raise; the text they left is not lost to the log.
  Service().ScriptFault("setFileTags", "fault", 5, "java.lang.RuntimeException: busy");
  EXPECT_THROW(jax.setFileTags(file, "a"), TExecuteException);

  const std::int64_t dir = Service().CreateFolder(login, 0, "Album");
  EXPECT_EQ(jax.setDirDescription(dir, "Summer", false, false), "");
  EXPECT_EQ(jax.getDirDescription(dir), "Summer");
  // A final fault gives the error caption and the fault's text.
  EXPECT_EQ(jax.getDirDescription(dir + 1000), "Error: File not found");
  // One call for the good folder and one for the unknown id: the fault was final and not retried.
  EXPECT_EQ(Calls("getDirDescription"), 2u);
  Service().ScriptFault("setDirDescription", "http500", 5);
  // Five transport failures end in a text here, whereas setFileTags raises after its five.
  EXPECT_EQ(jax.setDirDescription(dir, "x", false, false), "Cannot execute setDirDescription");
}

TEST_F(MyWebJaxPropertiesTest, PublisherOnlyFlagAndTheFivefoldRefusal) {
  EXPECT_EQ(jax.setForPublisherOnly(file, true), "");
  EXPECT_TRUE(jax.getFilePropertiesInfo(file).forPublisherOnly);

  // False is a well-formed reply but means "not done", so it is retried like a failure, and the
  // fifth one raises.
  ScriptReply("setForPublisherOnly", std::optional<bool>(false), 5);
  Service().Admin("/admin/requests/clear");
  // Forgets earlier waits, so that the number of sleeps below belongs to this call.
  clock.ClearSleeps();
  EXPECT_THROW(jax.setForPublisherOnly(file, false), TExecuteException);
  EXPECT_EQ(Calls("setForPublisherOnly"), 5u);
  // Five attempts have four pauses between them. Each pause of 10 s is slept in 200 slices, which
  // makes 50 ms a slice and 800 sleeps in all.
  EXPECT_EQ(clock.Sleeps().size(), 4u * 200u);  // four waits of 10 s
  const auto lines = LogUpToNow("after the refusals");
  EXPECT_EQ(CountOf(lines, "Unable to setForPublisherOnly"), 5);
  // A False reply once, then success: done.
  ScriptReply("setForPublisherOnly", std::optional<bool>(false), 1);
  EXPECT_EQ(jax.setForPublisherOnly(file, false), "");
  EXPECT_FALSE(jax.getFilePropertiesInfo(file).forPublisherOnly);
}

TEST_F(MyWebJaxPropertiesTest, FilePropertiesAndTheRefusalOfAccess) {
  // The title is left empty and must come back empty, not filled from another field.
  ASSERT_EQ(jax.setFileDescription(file, {"", "t1", "d1", ""}, false, false), "");
  RFilePropertiesInfo info = jax.getFilePropertiesInfo(file);
  EXPECT_EQ(info.fileID, file);
  EXPECT_EQ(info.Description.title, "");
  EXPECT_EQ(info.Description.tags, "t1");
  EXPECT_EQ(info.Description.description, "d1");
  // Zero stands for a file that has not been downloaded yet.
  EXPECT_EQ(info.lastDownloadTime, 0);

  // Another account's file.
  const std::string other = "other-" + login;
  Service().CreateAccount(other, kPassword);
  const std::int64_t foreign = Service().CreateFile(other, 0, "theirs.txt");
  Service().Admin("/admin/requests/clear");
  // This special id tells the caller that access was refused. It comes after one call, without an
  // exception.
  EXPECT_EQ(jax.getFilePropertiesInfo(foreign).fileID, -99999);
  EXPECT_EQ(Calls("getFilePropertiesInfo"), 1u);
  // Refused, then failing otherwise: still the refusal, after the retries.
  Service().ScriptFault("getFilePropertiesInfo", "fault", 1,
                        "java.lang.RuntimeException: Access denied");
  // The refusal wrapped in a RuntimeException is retried, so together with these four failures the
  // five attempts are used up and the call raises.
  Service().ScriptFault("getFilePropertiesInfo", "http500", 4);
  EXPECT_THROW(jax.getFilePropertiesInfo(file), TExecuteException);
  Service().ScriptFault("getFilePropertiesInfo", "fault", 1, "File not found");
  // An unknown file gets -1, distinct from the -99999 of a refusal.
  EXPECT_EQ(jax.getFilePropertiesInfo(file).fileID, -1);

  // Photo and audio data as the service gives them, the download time in
  // local time.
  filePropertiesInfo full;
  full.fileId = file;
  full.timesDownload = 3;
  // The photo and audio parts are optional in the reply; emplace creates them before a member is
  // set.
  full.exifInfo.emplace().make = "Canon";
  full.mp3Info.emplace().artist = "Band";
  full.lastDownloadTime = TXSDateTime(std::chrono::milliseconds(1700000000000));
  ScriptReply("getFilePropertiesInfo", std::optional<filePropertiesInfo>(full));
  info = jax.getFilePropertiesInfo(file);
  EXPECT_EQ(info.timesDownload, 3);
  EXPECT_EQ(info.exifInfo.make, "Canon");
  EXPECT_EQ(info.mp3Info.artist, "Band");
  // 1700000000000 ms are about 19675.9 days after 1970. Counted from 30 December 1899, which is
  // 25569 days earlier, that gives about 45244.9, so the bound of 45000 holds in any time zone.
  EXPECT_GT(info.lastDownloadTime, 45000.0);
}

TEST_F(MyWebJaxPropertiesTest, VersionsAreListedAndRestored) {
  // The file began with size 10 and is updated to 25 and then 40. The list therefore holds 25 as
  // version 2 and 10 as version 1, while the current 40 is not in it.
  Service().Admin("/admin/change",
                  {{"op", "update"}, {"file", "1"}, {"id", std::to_string(file)}, {"size", "25"}});
  Service().Admin("/admin/change",
                  {{"op", "update"}, {"file", "1"}, {"id", std::to_string(file)}, {"size", "40"}});
  // The stored older versions, newest first.
  const auto versions = jax.getFileVersions(file);
  ASSERT_TRUE(versions);
  ASSERT_EQ(versions->size(), 2u);
  EXPECT_EQ((*versions)[0].version, 2);
  EXPECT_EQ((*versions)[0].fileSize, 25);
  EXPECT_EQ((*versions)[1].fileSize, 10);
  EXPECT_EQ(jax.restoreFileFromVersion(file, 1, 0), file);
  // There is no version 9: the answer is -1 after a single call, where success returns the id of
  // the file.
  EXPECT_EQ(jax.restoreFileFromVersion(file, 9, 0), -1);
  EXPECT_EQ(Calls("restoreFileFromVersion"), 2u);
  ScriptReply("getFileVersions", std::optional<fileVersionEntityArray>(fileVersionEntityArray{}));
  // An empty list from the service becomes an empty result, so callers must test it before use.
  EXPECT_FALSE(jax.getFileVersions(file));
}

TEST_F(MyWebJaxPropertiesTest, PhotoAndAudioData) {
  exifInfo exif;
  exif.make = "Nikon";
  exif.model = "D70";
  exif.width = "3008";
  // The member is spelled this way in the type, so it has to be written the same here.
  exif.heigth = "2000";
  exif.fileId = file;
  ScriptReply("getExifFileInfo", std::optional<exifInfo>(exif));
  const auto photo = jax.getExifFileInfo("http://example/download/1");
  ASSERT_TRUE(photo);
  EXPECT_EQ(photo->make, "Nikon");
  EXPECT_EQ(photo->heigth, "2000");
  mp3Info mp3;
  mp3.artist = "Band";
  mp3.title = "Song";
  mp3.bitrate = 192;
  mp3.year = 1999;
  ScriptReply("getMp3FileInfo", std::optional<mp3Info>(mp3));
  const auto audio = jax.getMp3FileInfo("http://example/download/2");
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->title, "Song");
  EXPECT_EQ(audio->bitrate, 192);
  // The stand-in keeps no such data: its empty answer.
  const auto none = jax.getExifFileInfo("http://example/download/3");
  ASSERT_TRUE(none);
  // No data is still an answer, an object marked empty; after five failures, as below, there is no
  // object at all.
  EXPECT_TRUE(none->empty);
  Service().ScriptFault("getMp3FileInfo", "http500", 5);
  EXPECT_FALSE(jax.getMp3FileInfo("x"));
}

TEST_F(MyWebJaxPropertiesTest, ToolLinksAndVersionsWithoutIdentification) {
  Service().Admin("/admin/config", {{"key", "tool.linux.vexil.url"}, {"value", "http://dl/v"}});
  Service().Admin("/admin/config", {{"key", "tool.linux.vexil.version"}, {"value", "3.2.1"}});
  EXPECT_EQ(jax.getToolUrl("linux", "vexil"), "http://dl/v");
  EXPECT_EQ(jax.getToolVersion("linux", "vexil"), "3.2.1");
  // The first argument is the agent itself: no identification goes first.
  EXPECT_EQ(Identities("getToolUrl"), std::vector<std::string>{"linux"});
  const auto tools = jax.getToolList();
  ASSERT_TRUE(tools);
  // An empty list still comes as an object here, unlike the empty list of getFileVersions.
  EXPECT_TRUE(tools->empty());
  Service().ScriptFault("getToolVersion", "drop", 5);
  EXPECT_THROW(jax.getToolVersion("linux", "vexil"), TExecuteException);
  const auto lines = LogUpToNow("after the tool version");
  // A log line is written for each of the five failed attempts, and the fifth carries attempt=5.
  EXPECT_EQ(CountOf(lines, "TMyWebJax.getToolVersion"), 5);
  EXPECT_EQ(CountOf(lines, "attempt=5"), 1);
  Service().ScriptFault("getToolUrl", "http500", 5);
  EXPECT_THROW(jax.getToolUrl("linux", "vexil"), TExecuteException);

  TReportAbuse report;
  report.link = "http://example/download/9";
  EXPECT_EQ(jax.reportAbuse(report), "");
  EXPECT_EQ(jax.GetAPISettings(), "");
  EXPECT_EQ(jax.searchFiles("x", 0, 0, 10), 0);
}

TEST_F(MyWebJaxPropertiesTest, SettingsAreReadCheckedAndApplied) {
  const auto groups = jax.getSettingGroups();
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->Count(), 2);
  const auto all = jax.getAllSettings();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->Count(), 2);
  auto general = jax.getSettings(1);
  ASSERT_TRUE(general);
  ASSERT_GE(general->settings.Count(), 1);
  EXPECT_EQ(general->settings.GetItems(0)->name_, "language");
  // Changes the local copy alone; the service learns of it when the group is passed to
  // checkSettings or applySettings.
  general->settings.GetItems(0)->value = "xx";
  const auto problems = jax.checkSettings(*general);
  ASSERT_TRUE(problems);
  EXPECT_EQ(*problems, std::vector<std::string>{"Invalid value for language: xx"});
  general->settings.GetItems(0)->value = "de";
  const auto applied = jax.applySettings(*general);
  ASSERT_TRUE(applied);
  // An empty list of problems means the settings were accepted. Reading the group again shows that
  // the service really kept the value.
  EXPECT_TRUE(applied->empty());
  EXPECT_EQ(jax.getSettings(1)->settings.GetItems(0)->value, "de");
  EXPECT_FALSE(jax.getSettings(77)) << "no such group";
}

}  // namespace
}  // namespace vexil
