/*
 * Checks the converters between the service's wire structures, whose members may be nil, and the
 * program's own objects, in both directions where both exist. They are plain value conversions, so
 * the tests need no service and no database. The many rights on the wire shrink to one Access
 * number, 1 for write and 0 for read, and expand again on the way out. Nil input is handled per
 * converter: some return nothing, others an object with defaults or an empty list, and callers
 * depend on which.
 */
#include "serverapi/ObjectConverters.h"

#include <gtest/gtest.h>

namespace vexil {
namespace {

// Sets one right and leaves the others at their defaults, which is enough to count as write
// access.
sharedFolderProperties Rights(bool upload, bool subdomainAllowed = false) {
  sharedFolderProperties p;
  p.upload = upload;
  p.subdomainAllowed = subdomainAllowed;
  return p;
}

// The order matters: the folder's own properties come first and what is allowed comes second, as
// the converter reads them by position.
TReplyItems<sharedFolderProperties> Pair(sharedFolderProperties own,
                                         sharedFolderProperties allowed) {
  return std::vector<std::optional<sharedFolderProperties>>{own, allowed};
}

// Access is 1 when both entries grant a right. A right in one of them alone, such as true and
// false, gives 0.
TEST(ResponseToMyPropertiesTest, WriteNeedsARightInBothEntries) {
  struct Case {
    bool ownRight, allowedRight;
    int access;
  } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}, {false, false, 0}};
  for (const Case& c : cases) {
    const auto properties =
        ResponseToMyProperties(Pair(Rights(c.ownRight), Rights(c.allowedRight)));
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->Access, c.access) << c.ownRight << c.allowedRight;
  }
  // The two entries need not grant the same right: moderator in the first and upload in the second
  // still make write access.
  sharedFolderProperties moderated;
  moderated.moderator = true;
  EXPECT_EQ(ResponseToMyProperties(Pair(moderated, Rights(true)))->Access, 1);
}

// Name, password and mode come from the first entry, while the second decides whether the
// subdomain name may be used.
TEST(ResponseToMyPropertiesTest, SubdomainOnlyWhenAllowedAndModeFromTheFirstEntry) {
  sharedFolderProperties own = Rights(false);
  own.subdomainName = "photos";
  own.password = "pw";
  own.sharedMode = 1;
  // The first entry's own subdomainAllowed is false here, and the name still comes through because
  // the second entry allows it.
  auto properties = ResponseToMyProperties(Pair(own, Rights(false, true)));
  ASSERT_TRUE(properties);
  EXPECT_EQ(properties->SubDomain, "photos");
  EXPECT_EQ(properties->Password, "pw");
  EXPECT_EQ(properties->ShareMode, 1);
  // A mode of 1 is kept, but 2 is turned into 0. The subdomain is dropped in the same call because
  // the second entry no longer allows it.
  own.sharedMode = 2;
  properties = ResponseToMyProperties(Pair(own, Rights(false, false)));
  EXPECT_EQ(properties->SubDomain, "");
  EXPECT_EQ(properties->ShareMode, 0);
}

// A nil array, an empty one, a single entry and a nil second entry all give no result, so a caller
// cannot mistake a partial reply for read access.
TEST(ResponseToMyPropertiesTest, AnAnswerWithoutBothEntriesIsNoAnswer) {
  EXPECT_FALSE(ResponseToMyProperties(std::nullopt));
  EXPECT_FALSE(ResponseToMyProperties(std::vector<std::optional<sharedFolderProperties>>{}));
  EXPECT_FALSE(
      ResponseToMyProperties(std::vector<std::optional<sharedFolderProperties>>{Rights(true)}));
  EXPECT_FALSE(ResponseToMyProperties(
      std::vector<std::optional<sharedFolderProperties>>{Rights(true), std::nullopt}));
}

// One Access value drives seven rights together, while the display switches are on for read and
// write alike.
TEST(ConvertFromMyPropertiesTest, RightsFollowAccessAndDisplaySwitchesAreOn) {
  for (std::uint8_t access : {0, 1}) {
    TFolderProperties properties;
    properties.Access = access;
    // Name and access are set together, so subdomainAllowed is expected for write access with a
    // name and not for read access without one.
    properties.SubDomain = access == 1 ? "sub" : "";
    const sharedFolderProperties p = ConvertFromMyProperties(properties);
    const bool write = access == 1;
    for (bool right : {p.createSubFolders, p.delete_, p.embed, p.fileProperties, p.moderator,
                       p.updateFiles, p.upload}) {
      EXPECT_EQ(right, write);
    }
    for (bool shown :
         {p.disableAnonimUpload, p.emailOnUpload, p.onlyPublic, p.publicSearch, p.search, p.shared,
          p.thumbNailOn, p.viewSubfolders, p.webGrab, p.viewModeDetails}) {
      EXPECT_TRUE(shown);
    }
    EXPECT_EQ(p.subdomainAllowed, write);
    // The fallback differs from both names used here, so a missing name fails even where an empty
    // one is expected.
    EXPECT_EQ(p.subdomainName.value_or("?"), properties.SubDomain);
    // ShareMode was left at its default above and goes out as 0.
    EXPECT_EQ(p.sharedMode, 0);
  }
}

// The text is compared without regard to case. An unknown word such as "owner" is treated like
// nil: both are unusable.
TEST(ResponseToMyPermissionsTest, PermissionTextsIgnoreCase) {
  struct Case {
    std::optional<std::string> permission;
    bool usable;
    int access;
  } cases[] = {{"write", true, 1},
               {"WRITE", true, 1},
               {"Read", true, 0},
               {"owner", false, TFolderProperties::kUnknown},
               {std::nullopt, false, TFolderProperties::kUnknown}};
  for (const Case& c : cases) {
    dirPermissionsInfo info;
    info.permission = c.permission;
    // Every case gets the same filled members, so a difference in the result can come from the
    // permission text alone.
    info.shareMode = 1;
    info.password = "pw";
    info.subDomain = "sub";
    info.invited = true;
    EXPECT_EQ(IsUsablePermissions(info), c.usable);
    const auto properties = ResponseToMyPermissions(info);
    // Unusable input still yields an object, with Access unknown and the other values at their
    // defaults. Callers have to look at Access, not for a null result.
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->Access, c.access) << c.permission.value_or("nil");
    // An unusable permission discards the mode, password and invitation mark too, although the
    // wire structure holds them.
    EXPECT_EQ(properties->ShareMode, c.usable ? 1 : 0);
    EXPECT_EQ(properties->Password, c.usable ? "pw" : "");
    EXPECT_EQ(properties->HasInvites, c.usable);
  }
  EXPECT_FALSE(IsUsablePermissions(std::nullopt));
  // Nil permissions give an object as well, so the result can be used without a null check.
  EXPECT_EQ(ResponseToMyPermissions(std::nullopt)->ShareMode, 0);
}

// The way out turns Access 1 into "write" and 0 into "read".
TEST(ConvertFromMyPermissionsTest, WritesRightsAndMode) {
  TFolderProperties properties;
  properties.Access = 1;
  properties.ShareMode = 1;
  properties.Password = "pw";
  properties.SubDomain = "sub";
  dirPermissionsInfo info = ConvertFromMyPermissions(properties);
  EXPECT_EQ(info.permission.value_or(""), "write");
  EXPECT_EQ(info.shareMode, 1);
  EXPECT_EQ(info.password.value_or(""), "pw");
  EXPECT_EQ(info.subDomain.value_or(""), "sub");
  properties.Access = 0;
  // The unknown mode has no form on the wire and is sent as 0.
  properties.ShareMode = TFolderProperties::kUnknown;
  info = ConvertFromMyPermissions(properties);
  EXPECT_EQ(info.permission.value_or(""), "read");
  EXPECT_EQ(info.shareMode, 0);
}

// Each member is converted to the entry at the same position, with its status translated and its
// Access written as text.
TEST(ConvertFromMyInvitedMemberTest, EveryStateAndRight) {
  const std::vector<RInvitedMember> members = {
      {"1", "a@x", eSharedEntityInviteStatus::seisWaiting, 1},
      {"2", "b@x", eSharedEntityInviteStatus::seisAccepted, 0},
      {"3", "c@x", eSharedEntityInviteStatus::seisUninvited, 0},
      {"4", "d@x", eSharedEntityInviteStatus::seisPending, 1}};
  const invitedMemberArray wire = ConvertFromMyInvitedMember(members);
  ASSERT_EQ(wire.size(), 4u);
  // Listed in the order of members above, since the loop compares the two by index.
  const sharedEntityInviteStatus states[] = {
      sharedEntityInviteStatus::WAITING, sharedEntityInviteStatus::ACCEPTED,
      sharedEntityInviteStatus::UNINVITED, sharedEntityInviteStatus::PENDING};
  for (std::size_t i = 0; i < wire.size(); ++i) {
    EXPECT_EQ(wire[i].invitedEmail.value_or(""), members[i].email);
    EXPECT_EQ(wire[i].status, states[i]);
    EXPECT_EQ(wire[i].userRights.value_or(""), members[i].Access == 1 ? "write" : "read");
  }
}

// Nil in gives nothing out. Otherwise the values are copied one to one, the empty mark included:
// it stays false for the exif data and true for the mp3 data.
TEST(FileInformationConvertersTest, ExifAndMp3CopyEveryValue) {
  EXPECT_FALSE(ConvertToMyExifInfo(std::nullopt));
  EXPECT_FALSE(ConvertToMyMp3Info(std::nullopt));
  exifInfo exif;
  exif.dateTime = "2024:01:02";
  exif.fileId = 9;
  exif.make = "Cam";
  exif.model = "X";
  exif.heigth = "480";
  exif.width = "640";
  const auto myExif = ConvertToMyExifInfo(exif);
  ASSERT_TRUE(myExif);
  EXPECT_FALSE(myExif->empty);
  EXPECT_EQ(myExif->fileId, 9);
  // The texts all differ, so joining them in a fixed order also reveals swapped members: height
  // and width exchanged would end in 640480.
  EXPECT_EQ(myExif->dateTime + myExif->make + myExif->model + myExif->heigth + myExif->width,
            "2024:01:02CamX480640");
  mp3Info mp3;
  mp3.album = "Al";
  mp3.artist = "Ar";
  mp3.bitrate = 320;
  mp3.empty = true;
  mp3.fileId = 4;
  mp3.genre = "G";
  mp3.length = 200;
  mp3.preciseLength = 200.5f;
  mp3.sampleRate = 44100;
  mp3.title = "T";
  mp3.track = 3;
  mp3.year = 1999;
  const auto myMp3 = ConvertToMyMp3Info(mp3);
  ASSERT_TRUE(myMp3);
  EXPECT_EQ(myMp3->album + myMp3->artist + myMp3->genre + myMp3->title, "AlArGT");
  EXPECT_TRUE(myMp3->empty);
  // The five numbers are checked by their sum, 46622.
  EXPECT_EQ(myMp3->bitrate + myMp3->length + myMp3->sampleRate + myMp3->track + myMp3->year,
            320 + 200 + 44100 + 3 + 1999);
  EXPECT_FLOAT_EQ(myMp3->preciseLength, 200.5f);
  EXPECT_EQ(myMp3->fileId, 4);
}

// The number of texts decides their meaning. A single text is an error message; two are title and
// tags; a third is the description, and further ones are ignored. No texts leave all four members
// empty.
TEST(FileInformationConvertersTest, DescriptionEntriesByCount) {
  struct Case {
    stringArray texts;
    TFileDescription expected;
  } cases[] = {{{"No such file"}, {"", "", "", "No such file"}},
               {{"Title", "tags"}, {"Title", "tags", "", ""}},
               {{"Title", "tags", "About", "extra"}, {"Title", "tags", "About", ""}},
               {{}, {}}};
  for (const Case& c : cases) {
    TFileDescription description;
    ConvertToMyFileDescription(c.texts, description);
    EXPECT_EQ(description.title, c.expected.title);
    EXPECT_EQ(description.tags, c.expected.tags);
    EXPECT_EQ(description.description, c.expected.description);
    EXPECT_EQ(description.error, c.expected.error);
  }
}

// Builds a setting whose name follows from its id, so 1 becomes "name1"; the list of values is
// moved in.
userSetting Setting(int id, stringArray values) {
  userSetting s;
  s.editable = true;
  s.id = id;
  s.name = "name" + std::to_string(id);
  s.possibleValues = std::move(values);
  s.title = "Title";
  s.type = "list";
  s.value = "b";
  return s;
}

// Converts a group into the program's form and back, so that a value lost in either direction
// shows up.
TEST(SettingsConvertersTest, GroupsOfSettingsThereAndBack) {
  userSettings group;
  group.settings = Array_Of_userSetting{Setting(1, {"a", "b", "c"}), Setting(2, {})};
  group.settingsGroup = settingsGroup{7, std::string("mail"), std::string("Mail")};
  // Three entries go in: a filled group, a nil one and a group without members. The last is kept
  // as an empty group and so ends up at index 1.
  const auto lists = ConvertToMyList2(
      std::vector<std::optional<userSettings>>{group, std::nullopt, userSettings()});
  ASSERT_TRUE(lists);
  ASSERT_EQ(lists->Count(), 2);  // the nil entry is left out
  // This refers to an object inside lists, which must stay alive until the conversion back is
  // done.
  TMyUserSettings& mine = *lists->GetItems(0);
  ASSERT_EQ(mine.settings.Count(), 2);
  const TMyUserSetting& first = *mine.settings.GetItems(0);
  EXPECT_EQ(first.possibleValues, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(first.name_, "name1");
  EXPECT_EQ(first.type_, "list");
  EXPECT_EQ(mine.settingsGroup.groupId, 7);
  EXPECT_EQ(mine.settingsGroup.translatedName, "Mail");
  EXPECT_EQ(lists->GetItems(1)->settings.Count(), 0);

  const std::optional<userSettings> back = ConvertFromMyUserSettings(mine);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->settings->size(), 2u);
  const userSetting& wire = (*back->settings)[0];
  EXPECT_EQ(wire.possibleValues.value_or(stringArray()), (stringArray{"a", "b", "c"}));
  EXPECT_EQ(wire.name.value_or(""), "name1");
  EXPECT_EQ(wire.type.value_or(""), "list");
  EXPECT_EQ(wire.value.value_or(""), "b");
  EXPECT_TRUE(wire.editable);
  EXPECT_EQ(back->settingsGroup->groupName.value_or(""), "mail");
}

// Nil groups are left out and later ones move up: the group with id 2 was third on the wire and is
// second here. Nil arrays give empty lists rather than null.
TEST(SettingsConvertersTest, GroupListsAndStringLists) {
  const auto groups = ConvertToMyList3(std::vector<std::optional<settingsGroup>>{
      settingsGroup{1, std::string("a"), std::nullopt}, std::nullopt,
      settingsGroup{2, std::nullopt, std::string("B")}});
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->Count(), 2);
  EXPECT_EQ(groups->GetItems(1)->translatedName, "B");
  EXPECT_EQ(ConvertToMyList3(std::nullopt)->Count(), 0);
  EXPECT_TRUE(ConvertToStringList(stringArray{}).empty());
  EXPECT_TRUE(ConvertToStringList(std::nullopt).empty());
}

}  // namespace
}  // namespace vexil
