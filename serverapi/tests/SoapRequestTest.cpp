/*
 * Checks the exact text TSoapCodec::Request produces for a call, and what it refuses to encode.
 * Arguments become arg0, arg1 and so on in call order, each with an xsi:type, and most tests
 * compare the whole message with one built by SoapMessage, so prefixes, member order and spacing
 * all count. The C++ types of the arguments must match the operation, which is why numbers are
 * passed as std::int64_t or std::int32_t. Text that XML cannot carry throws TSoapEncodeError, and
 * a call that breaks the contract throws std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstring>

#include "serverapi/SoapCodec.h"
#include "serverapi/tests/SoapTestSupport.h"

namespace vexil {
namespace {

using test::SoapMessage;

class SoapRequestTest : public ::testing::Test {
 protected:
  TSoapCodec codec{test::TestServiceSettings()};
};

TEST_F(SoapRequestTest, ScalarArgumentsAreTypedAndUnqualified) {
  // The argument elements have no namespace prefix; only the operation around them does. Markup
  // characters are escaped, the closing bracket included, while ü stays as plain UTF-8.
  const std::string expected = std::string(test::kEnvelopeOpen) + test::OperationOpen("getItems") +
                               "<arg0 xsi:type=\"xsd:string\">anna||pc-1||0cc175b9</arg0>"
                               "<arg1 xsi:type=\"xsd:string\">tag4.0!!:&lt;&amp;&gt; ü</arg1>"
                               "<arg2 xsi:type=\"xsd:long\">9007199254740993</arg2>"
                               "</NS1:getItems>" +
                               test::kEnvelopeClose;
  // 9007199254740993 is 2 to the power of 53 plus 1, which a double cannot hold. A detour through
  // floating point would write a number ending in 992.
  EXPECT_EQ(codec.Request("getItems", "anna||pc-1||0cc175b9", "tag4.0!!:<&> ü",
                          std::int64_t{9007199254740993}),
            expected);
}

TEST_F(SoapRequestTest, EveryScalarTypeHasItsSchemaTypeAndTextForm) {
  EXPECT_EQ(
      codec.Request("getItemInfo", "i", "c", std::int64_t{-7}, true),
      SoapMessage("getItemInfo",
                  "<arg0 xsi:type=\"xsd:string\">i</arg0><arg1 xsi:type=\"xsd:string\">c</arg1>"
                  "<arg2 xsi:type=\"xsd:long\">-7</arg2>"
                  "<arg3 xsi:type=\"xsd:boolean\">true</arg3>"));
  // The smallest int is written as a difference because 2147483648 alone does not fit an int. The
  // empty string after it keeps separate opening and closing tags, unlike an empty array, which is
  // written as a single tag.
  EXPECT_EQ(codec.Request("getUploadFormUrl", std::int32_t{-2147483647 - 1}, ""),
            SoapMessage("getUploadFormUrl",
                        "<arg0 xsi:type=\"xsd:int\">-2147483648</arg0>"
                        "<arg1 xsi:type=\"xsd:string\"></arg1>"));
  // The bytes 00 FF 10 encode to AP8Q and the single 41 left over to QQ==. The leading zero byte
  // must not end the data.
  EXPECT_EQ(
      codec.Request("checkCreateFile", "i", "c", "a.txt", std::int64_t{3},
                    TByteDynArray{0x00, 0xFF, 0x10, 0x41}, std::int64_t{0}),
      SoapMessage("checkCreateFile",
                  "<arg0 xsi:type=\"xsd:string\">i</arg0><arg1 xsi:type=\"xsd:string\">c</arg1>"
                  "<arg2 xsi:type=\"xsd:string\">a.txt</arg2>"
                  "<arg3 xsi:type=\"xsd:long\">3</arg3>"
                  "<arg4 xsi:type=\"xsd:base64Binary\">AP8QQQ==</arg4>"
                  "<arg5 xsi:type=\"xsd:long\">0</arg5>"));
}

TEST_F(SoapRequestTest, TextXmlCannotCarryIsRefusedBeforeSending) {
  // The first four rows are characters XML 1.0 forbids even when escaped. The others are not valid
  // UTF-8: a stray FF, a Latin-1 é, a surrogate encoded as three bytes, and a slash encoded in two
  // bytes instead of one. The first literal is split because \x01b would be read as one longer hex
  // escape, and the second needs its length since a C string ends at the zero.
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"a\x01"
       "b",
       "Not allowed in a request: the character U+0001"},
      {std::string("a\0b", 3), "Not allowed in a request: the character U+0000"},
      {"\x1F", "Not allowed in a request: the character U+001F"},
      {"\xEF\xBF\xBE", "Not allowed in a request: the character U+FFFE"},
      {"bad\xFF", "Not allowed in a request: text that is not valid UTF-8"},
      {"caf\xE9", "Not allowed in a request: text that is not valid UTF-8"},
      {"\xED\xA0\x80", "Not allowed in a request: text that is not valid UTF-8"},
      {"\xC0\xAF", "Not allowed in a request: text that is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      codec.Request("renameFile", "i", "c", std::int64_t{1}, c.text);
      ADD_FAILURE() << "encoded";
    } catch (const TSoapEncodeError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST_F(SoapRequestTest, LineBreaksTabsAndAllOtherCharactersArriveIntact) {
  // Besides the line breaks this holds characters near the limits of what is allowed: U+FFFD is
  // fine while its neighbour U+FFFE is refused, U+E000 comes right after the surrogates, and
  // U+1F600 takes four bytes in UTF-8.
  const std::string text = "a\rb\r\nc\td\n \u00FC\U0001F600\uFFFD\uE000";
  const std::string request = codec.Request("renameFile", "i", "c", std::int64_t{1}, text);
  // An XML reader turns a raw carriage return, alone or before a line feed, into a line feed.
  // Writing it as a character reference is what keeps it; line feeds and tabs can stay as they
  // are.
  EXPECT_NE(request.find("a&#13;b&#13;\nc\td"), std::string::npos) << request;
  EXPECT_EQ(request.find('\r'), std::string::npos);
  // A conforming reader (line ends normalised) gets the text back as sent.
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(request.c_str(), pugi::parse_default | pugi::parse_ws_pcdata));
  EXPECT_EQ(std::string(doc.select_node("//arg3").node().text().get()), text);
  // The codec's own service side must read the same text. Arg counts from 0, so 3 is arg3.
  EXPECT_EQ(codec.DecodeRequest(request).Arg<std::string>(3), text);
}

TEST_F(SoapRequestTest, OperationWithoutArgumentsIsAnEmptyElement) {
  // OperationOpen ends in a closing bracket; replacing that last character turns the opening tag
  // into an empty element.
  std::string open = test::OperationOpen("hasRightUpload");
  open.replace(open.size() - 1, 1, "/>");
  EXPECT_EQ(codec.Request("hasRightUpload"), test::kEnvelopeOpen + open + test::kEnvelopeClose);
}

TEST_F(SoapRequestTest, LongAndStringArraysHaveItemsInTheArrayNamespace) {
  // Items of simple types take the NS2 prefix and carry no xsi:type of their own, since the
  // array's type already settles it.
  EXPECT_EQ(
      codec.Request("deleteFiles", "i", "c", longArray{5, 7}),
      SoapMessage("deleteFiles",
                  "<arg0 xsi:type=\"xsd:string\">i</arg0><arg1 xsi:type=\"xsd:string\">c</arg1>"
                  "<arg2 xsi:type=\"NS2:longArray\"><NS2:item>5</NS2:item>"
                  "<NS2:item>7</NS2:item></arg2>"));
  EXPECT_EQ(
      codec.Request("unInviteDirectory", "i", "c", stringArray{"a@x.org"}, std::int64_t{12}),
      SoapMessage("unInviteDirectory",
                  "<arg0 xsi:type=\"xsd:string\">i</arg0><arg1 xsi:type=\"xsd:string\">c</arg1>"
                  "<arg2 xsi:type=\"NS2:stringArray\"><NS2:item>a@x.org</NS2:item></arg2>"
                  "<arg3 xsi:type=\"xsd:long\">12</arg3>"));
  // An empty array is still sent as a typed element. Leaving it out would drop an argument from
  // the call.
  EXPECT_EQ(
      codec.Request("getFiles", "i", "c", longArray{}),
      SoapMessage("getFiles",
                  "<arg0 xsi:type=\"xsd:string\">i</arg0><arg1 xsi:type=\"xsd:string\">c</arg1>"
                  "<arg2 xsi:type=\"NS2:longArray\"/>"));
}

TEST_F(SoapRequestTest, ObjectArgumentWritesAlwaysMembersAndAssignedOptionalOnes) {
  dirPermissionsInfo permissions;
  permissions.invited = true;
  permissions.permission = "rw";
  permissions.shareMode = 2;
  // Only the argument itself carries an xsi:type. Its members have neither type nor prefix, and
  // members left unassigned do not appear.
  EXPECT_EQ(
      codec.Request("setFolderPermissions", "i", "c", std::int64_t{77}, permissions),
      SoapMessage("setFolderPermissions",
                  "<arg0 xsi:type=\"xsd:string\">i</arg0><arg1 xsi:type=\"xsd:string\">c</arg1>"
                  "<arg2 xsi:type=\"xsd:long\">77</arg2>"
                  "<arg3 xsi:type=\"NS1:dirPermissionsInfo\"><invited>true</invited>"
                  "<permission>rw</permission><shareMode>2</shareMode></arg3>"));
}

TEST_F(SoapRequestTest, ArraysOfObjectsHaveItemsInTheServiceNamespace) {
  fileUploadParam first;
  first.dirId = 3;
  first.fileName = "a.txt";
  first.fullSize = 10;
  fileUploadParam second;
  second.dirId = 4;
  // An assigned 0 is written, while the fileName this object never sets is left out: what counts
  // is whether a member was assigned, not its value.
  second.fullSize = 0;
  EXPECT_EQ(
      codec.Request("simpleUploadStarts", "i", "c", fileUploadParamArray{first, second}),
      SoapMessage("simpleUploadStarts",
                  "<arg0 xsi:type=\"xsd:string\">i</arg0><arg1 xsi:type=\"xsd:string\">c</arg1>"
                  "<arg2 xsi:type=\"NS1:fileUploadParamArray\">"
                  "<NS1:item><dirId>3</dirId><fileName>a.txt</fileName><fullSize>10</fullSize>"
                  "</NS1:item>"
                  "<NS1:item><dirId>4</dirId><fullSize>0</fullSize></NS1:item></arg2>"));
}

TEST_F(SoapRequestTest, NestedObjectsAndArrayMembersAreWrittenInline) {
  userSetting setting;
  setting.id = 5;
  setting.possibleValues = stringArray{"on", "off", "auto"};
  userSettings settings;
  settings.settings = Array_Of_userSetting{setting};
  // The group is optional, so emplace has to create it before a member can be set.
  settings.settingsGroup.emplace().groupId = 9;
  // The member editable was never set but appears as false, because it is always written. Prefixes
  // follow the element type at every depth: NS1 for the items that are objects, NS2 for the
  // strings inside them.
  EXPECT_EQ(
      codec.Request("applySettings", "i", "c", settings),
      SoapMessage("applySettings",
                  "<arg0 xsi:type=\"xsd:string\">i</arg0><arg1 xsi:type=\"xsd:string\">c</arg1>"
                  "<arg2 xsi:type=\"NS1:userSettings\"><settings><NS1:item>"
                  "<editable>false</editable><id>5</id><possibleValues>"
                  "<NS2:item>on</NS2:item><NS2:item>off</NS2:item><NS2:item>auto</NS2:item>"
                  "</possibleValues></NS1:item></settings>"
                  "<settingsGroup><groupId>9</groupId></settingsGroup></arg2>"));
}

TEST_F(SoapRequestTest, NamespacesComeFromTheSettings) {
  TServiceSettings settings;
  settings.serviceNamespace = "urn:other-service/";
  settings.arrayNamespace = "urn:other-array";
  // Needs a codec of its own, because the fixture's codec gets its settings when it is built. A
  // namespace fixed in the encoder would show up here.
  const std::string text = TSoapCodec(settings).Request("getFiles", "i", "c", longArray{1});
  EXPECT_NE(text.find("xmlns:NS1=\"urn:other-service/\""), std::string::npos) << text;
  EXPECT_NE(text.find("xmlns:NS2=\"urn:other-array\""), std::string::npos) << text;
  EXPECT_EQ(text.find("urn:test:"), std::string::npos) << text;
}

TEST_F(SoapRequestTest, HeadersAskForUtf8XmlAndAnEmptySoapAction) {
  // An ASSERT, because the lines below index the table and must not run if it is shorter.
  ASSERT_EQ(std::size(kSoapRequestHeaders), 2u);
  EXPECT_STREQ(kSoapRequestHeaders[0].first, "Content-Type");
  EXPECT_STREQ(kSoapRequestHeaders[0].second, "text/xml; charset=utf-8");
  EXPECT_STREQ(kSoapRequestHeaders[1].first, "SOAPAction");
  // The value sent is a pair of quotation marks, not a header without a value.
  EXPECT_STREQ(kSoapRequestHeaders[1].second, "\"\"");
}

TEST_F(SoapRequestTest, ArgumentsThatDoNotMatchTheContractAreRefused) {
  // wrong type, wrong count, wrong order, unknown operation, wrong result type
  EXPECT_THROW(codec.Request("getItems", "i", "c", std::int32_t{5}), std::invalid_argument);
  EXPECT_THROW(codec.Request("getItems", "i", "c"), std::invalid_argument);
  // C++ would convert bool and integer into each other silently, so without this check swapped
  // arguments would go out with wrong values.
  EXPECT_THROW(codec.Request("getItemInfo", "i", "c", true, std::int64_t{5}),
               std::invalid_argument);
  // Operation names are case-sensitive.
  EXPECT_THROW(codec.Request("GetItems", "i", "c", std::int64_t{5}), std::invalid_argument);
  // The body is empty, which would be a TSoapParseError once read. Getting std::invalid_argument
  // instead shows that the result type is checked before the reply. The next line does the same
  // for an operation that has no result, where asking for one is refused.
  EXPECT_THROW(codec.Result<bool>("getItems", test::Ok("")), std::invalid_argument);
  EXPECT_THROW(codec.Result<std::int64_t>("deleteFile", test::Ok("")), std::invalid_argument);
}

}  // namespace
}  // namespace vexil
