/*
 * Checks how TSoapCodec turns successful replies into C++ values: scalars, objects, arrays,
 * enumerations, dates and the replies of operations without a result. Most tests hand Read just
 * the inner XML; it wraps this in the operation's response and decodes it as the requested type. A
 * recurring point is the difference between an element that is missing and one that is present but
 * empty. Expected dates are built with Utc, so the machine's time zone plays no part.
 */
#include <gtest/gtest.h>

#include "serverapi/SoapCodec.h"
#include "serverapi/tests/SoapTestSupport.h"

namespace vexil {
namespace {

using namespace std::chrono;
using test::ForeignReply;
using test::Ok;

// Goes through sys_days, which counts days in UTC. The fields are not checked: Utc(2024, 2, 30,
// ...) would quietly give 1 March, so pass only real dates.
TXSDateTime Utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  return TXSDateTime(sys_days(year(y) / month(mo) / day(d))) + hours(h) + minutes(mi) + seconds(s) +
         milliseconds(ms);
}

class SoapReplyTest : public ::testing::Test {
 protected:
  // R must be the result type of the operation or an optional of it. The one name serves both for
  // wrapping the content and for decoding it, so the response element always fits the operation.
  template <class R>
  R Read(const std::string& operation, const std::string& content) const {
    return codec.Result<R>(operation, Ok(ForeignReply(operation, content)));
  }

  TSoapCodec codec{test::TestServiceSettings()};
};

TEST_F(SoapReplyTest, ScalarResults) {
  // 5000000000 does not fit in 32 bits, so a narrower step on the way would show.
  EXPECT_EQ(Read<std::int64_t>("getFreeSpace", "<return>5000000000</return>"), 5000000000);
  // Blanks and line breaks around a number are ignored, and an xsi:type attribute does no harm.
  EXPECT_EQ(Read<std::int32_t>("emptyRecycleBin", "<return xsi:type=\"xsd:int\"> -3\n</return>"),
            -3);
  EXPECT_EQ(Read<std::string>("getToolUrl", "<return>http://h/?a=1&amp;b=&lt;2&gt;</return>"),
            "http://h/?a=1&b=<2>");
  // Text, unlike a number, keeps its blanks even when it consists of nothing else.
  EXPECT_EQ(Read<std::string>("getToolVersion", "<return>  </return>"), "  ");
  const struct {
    const char* text;
    bool value;
  } booleans[] = {{"true", true}, {"1", true}, {"false", false}, {"0", false}};
  for (const auto& c : booleans) {
    EXPECT_EQ(Read<bool>("isVerified", std::string("<return>") + c.text + "</return>"), c.value)
        << c.text;
  }
}

TEST_F(SoapReplyTest, MissingTextResultIsEmptyAndTellsItselfApartWhenAsked) {
  EXPECT_EQ(Read<std::string>("login", ""), "");
  // Plain std::string gives "" for both a missing and an empty element. Only the optional form
  // keeps them apart, so a caller that needs the difference has to ask for it.
  EXPECT_EQ(Read<std::optional<std::string>>("login", ""), std::nullopt);
  EXPECT_EQ(Read<std::optional<std::string>>("login", "<return/>"), "");
  EXPECT_EQ(Read<std::optional<accountItem>>("getRoot", ""), std::nullopt);
  // For an object, an element marked nil means the same as no element at all.
  EXPECT_EQ(Read<std::optional<accountItem>>("getRoot", "<return xsi:nil=\"true\"/>"),
            std::nullopt);
  EXPECT_TRUE(Read<accountItemArray>("getFavorites", "").empty());
}

TEST_F(SoapReplyTest, LiteralObjectWithDatesOptionalAndUnknownMembers) {
  const auto info = Read<accountInfo>(
      "getAccountInfo",
      "<return><accountPremium>true</accountPremium><accountType>3</accountType>"
      "<activeUser>true</activeUser><banUser>false</banUser><email>a@b.org</email>"
      "<expirationDate>2025-01-31T22:15:00.5-02:00</expirationDate>"
      "<freeSpace>123456789012</freeSpace><loyaltyLevel>gold</loyaltyLevel>"
      "<lockUser>false</lockUser><maxFileSize>-1</maxFileSize><notOwnedSizeLimit>5"
      "</notOwnedSizeLimit><ownedSizeLimit>6</ownedSizeLimit><spaceLimit>7</spaceLimit>"
      "<verified>true</verified><syncUser>true</syncUser></return>");
  EXPECT_TRUE(info.accountPremium);
  EXPECT_EQ(info.accountType, 3);
  EXPECT_EQ(info.email, "a@b.org");
  // 22:15:00.5 at two hours behind UTC is 00:15:00.500 on the next day, which here also moves the
  // date from January to February. The fraction .5 means 500 milliseconds, not 5.
  EXPECT_EQ(info.expirationDate, Utc(2025, 2, 1, 0, 15, 0, 500));
  EXPECT_EQ(info.freeSpace, 123456789012);
  EXPECT_EQ(info.maxFileSize, -1);
  EXPECT_EQ(info.spaceLimit, 7);
  EXPECT_TRUE(info.syncUser);  // members out of order are still read
  EXPECT_TRUE(info.verified);
  EXPECT_FALSE(info.lastLogin.has_value());
  EXPECT_FALSE(info.name.has_value());
}

TEST_F(SoapReplyTest, ArrayOfObjectsKeepsEachItemsOwnOptionalMembers) {
  // The first item has a date but no md5, the second an md5 but no date, so a value carried over
  // from one item to the next would be noticed.
  const auto items = Read<accountItemArray>(
      "getItems",
      "<return>"
      "<item><date>2024-02-29T23:30:00Z</date><directory>true</directory><id>10</id>"
      "<name>Fotos</name><parentId>1</parentId><size>0</size><version>2</version></item>"
      "<item><id>11</id><md5>900150983cd24fb0d6963f7d28e17f72</md5><name></name>"
      "<size>3</size></item>"
      "</return>");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].directory);
  EXPECT_EQ(items[0].date, Utc(2024, 2, 29, 23, 30, 0));
  EXPECT_EQ(items[0].name, "Fotos");
  EXPECT_FALSE(items[0].md5.has_value());
  EXPECT_EQ(items[0].version, 2);
  EXPECT_EQ(items[1].id, 11);
  EXPECT_FALSE(items[1].date.has_value());
  EXPECT_EQ(items[1].md5, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(items[1].name, "");  // present but empty is assigned
  EXPECT_FALSE(items[1].directory);
}

TEST_F(SoapReplyTest, ArrayOfArraysAndEnumerationMembers) {
  // Both levels use the tag item, so only the requested type tells an inner array from an object.
  // The empty last item must become an empty inner array and not be dropped, or the outer
  // positions would shift.
  const auto histories = Read<dirHistoryDTOArrayArray>(
      "getNotRecursiveHistories",
      "<return><item><item><id>1</id><operation>4</operation><dirId>8</dirId></item>"
      "<item><id>2</id></item></item><item/></return>");
  ASSERT_EQ(histories.size(), 2u);
  ASSERT_EQ(histories[0].size(), 2u);
  EXPECT_EQ(histories[0][0].operation, 4);
  EXPECT_EQ(histories[0][0].dirId, 8);
  EXPECT_FALSE(histories[0][1].dirId.has_value());
  EXPECT_TRUE(histories[1].empty());

  const auto invites = Read<sharedInviteArray>(
      "getActiveInvitesForUser",
      "<return><item><id>4</id><status>ACCEPTED</status></item><item><id>5</id></item></return>");
  ASSERT_EQ(invites.size(), 2u);
  EXPECT_EQ(invites[0].status, sharedEntityInviteStatus::ACCEPTED);
  EXPECT_FALSE(invites[1].status.has_value());
}

TEST_F(SoapReplyTest, DateTimesAreReadAsUtc) {
  // An offset is subtracted to reach UTC: 01:30 at +02:00 is 23:30 the day before, here the leap
  // day. A time without a zone is taken as UTC, not as local time. Digits beyond milliseconds are
  // cut off, since rounding .9999 up would move the last row of 1999 into the year 2000. The 1960
  // row lies before the epoch, where the count is negative.
  const struct {
    const char* text;
    TXSDateTime utc;
  } cases[] = {
      {"2024-02-29T23:30:00Z", Utc(2024, 2, 29, 23, 30, 0)},
      {"2024-03-01T01:30:00+02:00", Utc(2024, 2, 29, 23, 30, 0)},
      {"2024-02-29T18:30:00.250-05:00", Utc(2024, 2, 29, 23, 30, 0, 250)},
      {"2024-02-29T23:30:00", Utc(2024, 2, 29, 23, 30, 0)},
      {"1999-12-31T23:59:59.9999Z", Utc(1999, 12, 31, 23, 59, 59, 999)},
      {"1960-06-01T00:00:00Z", Utc(1960, 6, 1, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDateTime(c.text), c.utc) << c.text;
  }
  // Before the epoch the split into day and time of day has to round down, or the clock fields
  // would come out wrong. Milliseconds are padded to three digits, so 10 becomes .010.
  EXPECT_EQ(FormatDateTime(Utc(1960, 6, 1, 7, 8, 9, 10)), "1960-06-01T07:08:09.010Z");
}

TEST_F(SoapReplyTest, OperationsWithoutResultAcceptAnyEmptyReply) {
  const TSoapOperation& op = SoapOperation("deleteFile");
  EXPECT_TRUE(codec.DecodeReply(op, ForeignReply("deleteFile", "")).IsNil());
  // A result that the operation does not declare is ignored, not treated as an error.
  EXPECT_TRUE(codec.DecodeReply(op, ForeignReply("deleteFile", "<return>x</return>")).IsNil());
  // A body without any element is a failure of its own text, which the
  // callers of such operations take as done.
  for (const char* body : {"", "  \r\n", "<?xml version=\"1.0\"?>", "<!-- nothing -->"}) {
    try {
      codec.DecodeReply(op, Ok(body));
      ADD_FAILURE() << "no error for [" << body << "]";
    } catch (const TSoapParseError& e) {
      // Other bad replies throw the same class, so the text is what sets this case apart, and it
      // is compared in full.
      EXPECT_STREQ(e.what(), "XML document must have a top level element");
    }
  }
}

}  // namespace
}  // namespace vexil
