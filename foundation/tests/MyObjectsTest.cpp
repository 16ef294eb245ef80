/*
 * Guards what other code relies on in the shared data types: enumeration ordinals, default member
 * values, ownership in a settings group and the name=value helpers for string vectors. The
 * ordinals and the value lookups are tables whose rows carry a name, so a failing row can be
 * recognised in the output, while defaults are read from freshly built objects. The tests share no
 * state, so their order does not matter.
 */
#include "foundation/MyObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexil {
namespace {

// The ordinals are stored in the database and in files: a reordered
// enumeration would silently change what old rows mean.
TEST(MyObjectsTest, EnumerationOrdinals) {
  struct Case {
    const char* name;
    int ordinal;
    int expected;
  };
  // The expected numbers are literals on purpose, as a value derived from the enumeration would
  // move along with it. The longer enumerations are sampled: where values are numbered implicitly,
  // an enumerator inserted between vwXP (7) and vwWin8 (11) would push the latter to 12 and fail
  // its row.
  const Case cases[] = {
      {"ltLockForWrite", static_cast<int>(TLockType::ltLockForWrite), 0},
      {"ltLockForRead", static_cast<int>(TLockType::ltLockForRead), 1},
      {"nsReader", static_cast<int>(TRWNodeState::nsReader), 0},
      {"nsWriter", static_cast<int>(TRWNodeState::nsWriter), 1},
      {"dupIgnore", static_cast<int>(TDuplicates::dupIgnore), 0},
      {"dupAccept", static_cast<int>(TDuplicates::dupAccept), 1},
      {"dupError", static_cast<int>(TDuplicates::dupError), 2},
      {"asNormal", static_cast<int>(TApplicationStatus::asNormal), 0},
      {"asNotConnected", static_cast<int>(TApplicationStatus::asNotConnected), 1},
      {"asPaused", static_cast<int>(TApplicationStatus::asPaused), 2},
      {"asWaitForLogin", static_cast<int>(TApplicationStatus::asWaitForLogin), 3},
      {"asDowntime", static_cast<int>(TApplicationStatus::asDowntime), 4},
      {"asLowFreeSpace", static_cast<int>(TApplicationStatus::asLowFreeSpace), 5},
      {"ptDownload", static_cast<int>(TProcessType::ptDownload), 0},
      {"ptUpload", static_cast<int>(TProcessType::ptUpload), 1},
      {"ptSync", static_cast<int>(TProcessType::ptSync), 2},
      {"ptUpdate", static_cast<int>(TProcessType::ptUpdate), 3},
      {"ptNone", static_cast<int>(TProcessType::ptNone), 4},
      {"sqsLocal", static_cast<int>(TSyncQueueSource::sqsLocal), 0},
      {"sqsSite", static_cast<int>(TSyncQueueSource::sqsSite), 1},
      {"siOK", static_cast<int>(TTrayWinStatusIcon::siOK), 0},
      {"siError", static_cast<int>(TTrayWinStatusIcon::siError), 1},
      {"siProcess", static_cast<int>(TTrayWinStatusIcon::siProcess), 2},
      {"siPaused", static_cast<int>(TTrayWinStatusIcon::siPaused), 3},
      {"seisWaiting", static_cast<int>(eSharedEntityInviteStatus::seisWaiting), 0},
      {"seisAccepted", static_cast<int>(eSharedEntityInviteStatus::seisAccepted), 1},
      {"seisUninvited", static_cast<int>(eSharedEntityInviteStatus::seisUninvited), 2},
      {"seisPending", static_cast<int>(eSharedEntityInviteStatus::seisPending), 3},
      {"etFolder", static_cast<int>(eEntityType::etFolder), 0},
      {"etFile", static_cast<int>(eEntityType::etFile), 1},
      {"vwUnknown", static_cast<int>(TOSVersion::vwUnknown), 0},
      {"vwXP", static_cast<int>(TOSVersion::vwXP), 7},
      {"vwWin8", static_cast<int>(TOSVersion::vwWin8), 11},
      {"vmCheetah", static_cast<int>(TOSVersion::vmCheetah), 12},
      {"vmMavericks", static_cast<int>(TOSVersion::vmMavericks), 21},
      {"pfsNone", static_cast<int>(TProcessingFormStatus::pfsNone), 0},
      {"pfsCreateDTask", static_cast<int>(TProcessingFormStatus::pfsCreateDTask), 12},
      {"pfsCheckUpdate", static_cast<int>(TProcessingFormStatus::pfsCheckUpdate), 19},
      {"pfsLogin", static_cast<int>(TProcessingFormStatus::pfsLogin), 30},
      {"pfsDownloadUpdate", static_cast<int>(TProcessingFormStatus::pfsDownloadUpdate), 38},
      {"pfsFinishProcess", static_cast<int>(TProcessingFormStatus::pfsFinishProcess), 43},
      {"pfsGetAccountInfo", static_cast<int>(TProcessingFormStatus::pfsGetAccountInfo), 50},
      {"pfsInstallApp", static_cast<int>(TProcessingFormStatus::pfsInstallApp), 53},
  };
  for (const Case& c : cases) {
    // EXPECT and not ASSERT, so that one run reports each row that has moved.
    EXPECT_EQ(c.ordinal, c.expected) << c.name;
  }
}

// The values that mean "not known yet" differ from the zero a plain
// initialisation would give, so a lost default shows up as a wrong state.
TEST(MyObjectsTest, DefaultsOfTheDataClasses) {
  // A const object without an initializer compiles only if the class supplies its own defaults,
  // through a constructor or member initializers, so this declaration is a check in itself.
  const TFolderProperties folder;
  EXPECT_EQ(folder.FolderID, 0);
  EXPECT_EQ(folder.ShareMode, 255);
  EXPECT_EQ(folder.Access, 255);
  EXPECT_TRUE(folder.Password.empty() && folder.SubDomain.empty());
  EXPECT_FALSE(folder.SharedWithMe || folder.HasInvites || folder.passwordProtected);

  EXPECT_TRUE(TExifInfo().empty);
  EXPECT_EQ(TExifInfo().fileId, 0);
  const TMp3Info mp3;
  EXPECT_TRUE(mp3.empty);
  EXPECT_EQ(mp3.bitrate + mp3.length + mp3.sampleRate + mp3.track + mp3.year, 0);
  EXPECT_EQ(mp3.preciseLength, 0.0F);

  // The parentheses value-initialise the temporary, which by itself would give a plain int member
  // 0. The -1 can therefore come only from a default written in the class.
  EXPECT_EQ(TMySettingsGroup().groupId, -1);
  EXPECT_TRUE(TMyUserSetting().possibleValues.empty());

  const TFileUploadInfoEx upload;
  // Reading through the base reference checks the inherited fields, even if the derived class
  // should declare fields of the same names.
  const TFileUploadInfo& base = upload;
  EXPECT_EQ(base.fileId, 0);
  EXPECT_EQ(base.freeSpace, -1);
  EXPECT_EQ(base.maxFileSize, -1);
  EXPECT_EQ(base.DTaskId, 0);
  EXPECT_EQ(upload.UploadParam.FileID, 0);

  const RFilePropertiesInfo properties;
  EXPECT_TRUE(properties.exifInfo.empty && properties.mp3Info.empty);
  EXPECT_EQ(TTrayWinStatus().Icon, TTrayWinStatusIcon::siOK);
  EXPECT_EQ(TAccountInfo().LastLogin, 0.0);
}

TEST(MyObjectsTest, UserSettingsFreeTheirSettings) {
  TMyUserSettings group;
  EXPECT_EQ(group.settingsGroup.groupId, -1);
  for (int i = 0; i < 3; ++i) {
    // The group owns what is added to its settings list, so the pointer is not deleted here and
    // must not be used once the group is gone. An object on the stack must not be added. This
    // differs from a plain TMyList, which the list tests fill with stack objects.
    auto* setting = new TMyUserSetting;
    setting->id = i;
    setting->possibleValues = {"on", "off"};
    group.settings.Add(setting);
  }
  EXPECT_EQ(group.settings.Count(), 3);
  // Leaving the scope frees the three settings (the leak check watches).
}

TEST(MyObjectsTest, StringListNameValues) {
  struct Case {
    std::vector<std::string> lines;
    const char* name;
    const char* value;
  };
  // The first separator splits a line, so "a=b=c" has the name a and the value b=c, and the name
  // a=b is not found. The whole name has to match: "-language=de" does not answer for -lang. Of
  // two lines with the same name the first one counts.
  const Case cases[] = {
      {{"-lang=de", "-update"}, "-lang", "de"},
      {{"-lang=de", "-lang=fr"}, "-lang", "de"},
      {{"-update"}, "-update", ""},
      {{"-language=de"}, "-lang", ""},
      {{"a=b=c"}, "a", "b=c"},
      {{"a=b=c"}, "a=b", ""},
      {{"-path="}, "-path", ""},
      {{}, "x", ""},
  };
  for (const Case& c : cases) {
    // An empty result does not tell the cases apart: the name is missing, the line has no
    // separator, or its value is empty.
    EXPECT_EQ(TStringListHelper::GetValue(c.lines, c.name), c.value) << c.name;
  }
  // The separator is a parameter; the calls above rely on its default, '='.
  EXPECT_EQ(TStringListHelper::GetValue({"k:v"}, "k", ':'), "v");

  std::vector<std::string> lines = {"-a=1", "-b=2", "-a=3"};
  // Setting -a changes the first match, "-a=1" to "-a=9", and leaves "-a=3" alone. The unknown -c
  // is appended at the end. An empty value keeps the line as "-b=" and does not remove it.
  TStringListHelper::SetValue(lines, "-a", "9");
  TStringListHelper::SetValue(lines, "-c", "x y");
  TStringListHelper::SetValue(lines, "-b", "");
  EXPECT_EQ(lines, (std::vector<std::string>{"-a=9", "-b=", "-a=3", "-c=x y"}));
}

}  // namespace
}  // namespace vexil
