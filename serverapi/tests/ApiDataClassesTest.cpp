/*
 * Checks how the service's data classes are turned into SOAP text and back by TSoapCodec, without
 * any network. For writing, a test fills an object, encodes it as a reply or a request and
 * compares the element names or the whole message. For reading, it passes a handwritten reply to
 * Result and checks the fields one by one. The expected texts fix the names, order and types on
 * the wire, so a renamed or reordered member shows up here.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "serverapi/SoapCodec.h"
#include "serverapi/tests/SoapTestSupport.h"

namespace vexil {
namespace {

using test::SoapMessage;

class ApiDataClassesTest : public ::testing::Test {
 protected:
  // The names of the elements inside "return" of the reply of `operation`.
  template <class R>
  std::string ResultMembers(const std::string& operation, const R& result) const {
    pugi::xml_document doc;
    const std::string text = codec.Reply(operation, result);
    EXPECT_TRUE(doc.load_string(text.c_str()));
    std::string names;
    // A reply without a "return" element gives a null node, which has no children in pugixml. The
    // result is then an empty string, so the caller's comparison fails and nothing crashes.
    for (pugi::xml_node child : doc.select_node("//return").node().children()) {
      names += (names.empty() ? "" : " ") + std::string(child.name());
    }
    return names;
  }

  TSoapCodec codec{test::TestServiceSettings()};
};

TEST_F(ApiDataClassesTest, OptionalMembersAreWrittenOnlyOnceAssigned) {
  accountItem item;
  // Plain members are written even with their default values; optional ones such as date, md5 and
  // name are left out until assigned.
  EXPECT_EQ(ResultMembers("getRoot", item),
            "directory downloadCount empty id incomplete parentId removed shared size version");
  // An assigned empty string counts as a value and is written, unlike an unassigned one. New
  // elements appear at their fixed place between the others and not at the end.
  item.md5 = "";
  item.date = TXSDateTime{};
  EXPECT_EQ(ResultMembers("getRoot", item),
            "date directory downloadCount empty id incomplete md5 parentId removed shared size "
            "version");
  item.md5.reset();
  EXPECT_EQ(
      ResultMembers("getRoot", item),
      "date directory downloadCount empty id incomplete parentId removed shared size version");
}

TEST_F(ApiDataClassesTest, SharingPropertiesAreWrittenInWireOrder) {
  sharedFolderProperties properties;
  // The trailing underscore is there because delete is a C++ keyword; on the wire the element is
  // plain "delete". The order of the assignments here does not matter, as the expected text
  // follows the codec's own order.
  properties.delete_ = true;
  properties.password = "pw";
  properties.sharedMode = 3;
  properties.webGrab = true;
  EXPECT_EQ(
      codec.Request("setFolderSharingProperties", "i", "c", std::int64_t{4}, properties),
      SoapMessage("setFolderSharingProperties",
                  "<arg0 xsi:type=\"xsd:string\">i</arg0><arg1 xsi:type=\"xsd:string\">c</arg1>"
                  "<arg2 xsi:type=\"xsd:long\">4</arg2>"
                  "<arg3 xsi:type=\"NS1:sharedFolderProperties\">"
                  "<createSubFolders>false</createSubFolders><delete>true</delete>"
                  "<disableAnonimUpload>false</disableAnonimUpload>"
                  "<emailOnUpload>false</emailOnUpload><embed>false</embed>"
                  "<fileProperties>false</fileProperties><moderator>false</moderator>"
                  "<onlyPublic>false</onlyPublic><password>pw</password>"
                  "<publicSearch>false</publicSearch><search>false</search><shared>false</shared>"
                  "<sharedMode>3</sharedMode><subdomainAllowed>false</subdomainAllowed>"
                  "<thumbNailOn>false</thumbNailOn><updateFiles>false</updateFiles>"
                  "<upload>false</upload><viewModeDetails>false</viewModeDetails>"
                  "<viewSubfolders>false</viewSubfolders><webGrab>true</webGrab></arg3>"));
}

TEST_F(ApiDataClassesTest, EnumerationIsWrittenByName) {
  invitedMember member;
  member.invitedEmail = "b@c.org";
  member.status = sharedEntityInviteStatus::UNINVITED;
  member.userRights = "r";
  EXPECT_EQ(
      codec.Request("setInvitesPermissions", "i", "c", std::int64_t{4},
                    invitedMemberArray{member, invitedMember{}}),
      SoapMessage("setInvitesPermissions",
                  "<arg0 xsi:type=\"xsd:string\">i</arg0><arg1 xsi:type=\"xsd:string\">c</arg1>"
                  "<arg2 xsi:type=\"xsd:long\">4</arg2>"
                  "<arg3 xsi:type=\"NS1:invitedMemberArray\"><NS1:item>"
                  "<invitedEmail>b@c.org</invitedEmail><status>UNINVITED</status>"
                  "<userRights>r</userRights></NS1:item><NS1:item/></arg3>"));
}

TEST_F(ApiDataClassesTest, EveryMemberOfAnItemReachesItsOwnField) {
  // The numbers run from 11 to 15 and the texts differ too, so a value read into the wrong field
  // would be noticed. Among the flags just directory is false, which sets it apart from the
  // others.
  const auto item = codec.Result<accountItem>(
      "getFileInfo",
      test::Ok(test::ForeignReply(
          "getFileInfo",
          "<return><date>2001-02-03T04:05:06Z</date><directory>false</directory>"
          "<downloadCount>11</downloadCount><downloadLink>dl</downloadLink><empty>true</empty>"
          "<id>12</id><incomplete>true</incomplete><md5>m</md5><name>n</name>"
          "<parentId>13</parentId><removed>true</removed><shared>true</shared><size>14</size>"
          "<smallImageLink>s</smallImageLink><version>15</version>"
          "<virusScanResult>v</virusScanResult></return>")));
  EXPECT_EQ(item.date, ParseDateTime("2001-02-03T04:05:06Z"));
  EXPECT_FALSE(item.directory);
  EXPECT_EQ(item.downloadCount, 11);
  EXPECT_EQ(item.downloadLink, "dl");
  EXPECT_TRUE(item.empty);
  EXPECT_EQ(item.id, 12);
  EXPECT_TRUE(item.incomplete);
  EXPECT_EQ(item.md5, "m");
  EXPECT_EQ(item.name, "n");
  EXPECT_EQ(item.parentId, 13);
  EXPECT_TRUE(item.removed);
  EXPECT_TRUE(item.shared);
  EXPECT_EQ(item.size, 14);
  EXPECT_EQ(item.smallImageLink, "s");
  EXPECT_EQ(item.version, 15);
  EXPECT_EQ(item.virusScanResult, "v");
}

TEST_F(ApiDataClassesTest, NestedObjectsAreReadIntoTheirOwner) {
  // The element fileId occurs both inside exifInfo and beside it, so the codec has to keep the
  // levels apart. Reading must also go on behind a nested object, as timesDownload follows the
  // last one.
  const auto properties = codec.Result<filePropertiesInfo>(
      "getFilePropertiesInfo",
      test::Ok(test::ForeignReply(
          "getFilePropertiesInfo",
          "<return><exifInfo><fileId>3</fileId><heigth>480</heigth></exifInfo><fileId>3</fileId>"
          "<mp3Info><bitrate>320</bitrate><preciseLength>181.25</preciseLength></mp3Info>"
          "<timesDownload>2</timesDownload></return>")));
  ASSERT_TRUE(properties.exifInfo.has_value());
  // The member is spelled as the wire element is, and its value stays text, while the bitrate
  // below becomes a number. Correcting the spelling on one side alone would lose the value.
  EXPECT_EQ(properties.exifInfo->heigth, "480");
  ASSERT_TRUE(properties.mp3Info.has_value());
  EXPECT_EQ(properties.mp3Info->bitrate, 320);
  EXPECT_FLOAT_EQ(properties.mp3Info->preciseLength, 181.25f);
  // Elements missing from the reply leave their optional members without a value, so a caller can
  // tell "not sent" from an empty text.
  EXPECT_FALSE(properties.lastDownloadTime.has_value());
  EXPECT_FALSE(properties.description.has_value());
  EXPECT_EQ(properties.timesDownload, 2);
}

}  // namespace
}  // namespace vexil
