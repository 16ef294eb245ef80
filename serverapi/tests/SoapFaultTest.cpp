/*
 * Pins down which exception TSoapCodec throws when a reply holds no usable result, and what that
 * exception carries. Hand-written replies go through DecodeReply or the typed Result: a SOAP fault
 * gives TSoapFault, an error status without a fault TSoapHttpError, an HTML or plain text body
 * under status 200 TSoapTransportError, and malformed or mistyped XML TSoapParseError. Where a
 * test reads the exception, ADD_FAILURE follows the call, so a decode that returns normally cannot
 * pass unnoticed. The last test ties the four classes to their base TSoapError.
 */
#include <gtest/gtest.h>

#include "serverapi/SoapCodec.h"
#include "serverapi/tests/SoapTestSupport.h"

namespace vexil {
namespace {

using test::ForeignReply;
using test::Ok;

// The blank at the start of faultstring and the escaped brackets show that text is unescaped but
// not trimmed. The element unknownPart must be skipped without losing the members around it.
const std::string kFault =
    "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
    "<faultcode>S:Server</faultcode>"
    "<faultstring> Permission denied: folder &lt;7&gt; is not yours</faultstring>"
    "<detail><ns2:ApiException xmlns:ns2=\"urn:other/\"><code>403</code>"
    "<exceptionClass>PermissionException</exceptionClass><message>denied</message>"
    "<unknownPart>x</unknownPart></ns2:ApiException></detail>"
    "</S:Fault></S:Body></S:Envelope>";

class SoapFaultTest : public ::testing::Test {
 protected:
  TSoapCodec codec{test::TestServiceSettings()};
  // Held by reference, so the operation's description has to outlive the fixture. DecodeReply
  // takes this description, while Result is given the operation's name.
  const TSoapOperation& getItems = SoapOperation("getItems");
};

TEST_F(SoapFaultTest, FaultStringIsTheMessageExactlyAndTheDetailIsRead) {
  // The body decides, not the status: a fault under 200 must not pass for a result, and one under
  // 500 must not be reduced to a bare TSoapHttpError.
  for (int status : {200, 500}) {
    try {
      codec.DecodeReply(getItems, TSoapHttpReply{status, "", "text/xml", kFault});
      ADD_FAILURE() << "no fault for status " << status;
    } catch (const TSoapFault& e) {
      EXPECT_STREQ(e.what(), " Permission denied: folder <7> is not yours");
      EXPECT_EQ(e.faultCode, "S:Server");
      ASSERT_TRUE(e.detail.has_value());
      EXPECT_EQ(e.detail->code, 403);
      EXPECT_EQ(e.detail->exceptionClass, "PermissionException");
      EXPECT_EQ(e.detail->message, "denied");
      // A member that was not sent stays unassigned, which differs from an empty list.
      EXPECT_FALSE(e.detail->causes.has_value());
    }
  }
}

TEST_F(SoapFaultTest, FaultWithoutOrWithUnreadableDetailKeepsItsText) {
  // The code "many" is not a number, so the whole detail is dropped. The fault itself must
  // survive, because a parse error here would hide the server's own message from the caller.
  const std::string unreadable =
      "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><S:Fault>"
      "<faultcode>S:Server</faultcode><faultstring>DBTimeoutException</faultstring>"
      "<detail><faultBean><code>many</code></faultBean></detail></S:Fault></S:Body></S:Envelope>";
  try {
    codec.DecodeReply(getItems, Ok(unreadable));
    ADD_FAILURE();
  } catch (const TSoapFault& e) {
    EXPECT_STREQ(e.what(), "DBTimeoutException");
    EXPECT_FALSE(e.detail.has_value());
  }
}

TEST_F(SoapFaultTest, FaultWrittenByTheServiceSideReadsBackTheSame) {
  ApiException detail;
  detail.code = 17;
  detail.translateMessage = "Übersetzt & <gut>";
  const TSoapFault sent("The Login and/or Password did not match our records", "", detail);
  try {
    codec.DecodeReply(getItems, TSoapHttpReply{500, "", "text/xml", codec.EncodeFault(sent)});
    ADD_FAILURE();
  } catch (const TSoapFault& e) {
    EXPECT_STREQ(e.what(), sent.what());
    // The sender named no code, so this value is filled in when the fault is written.
    EXPECT_EQ(e.faultCode, "SOAP-ENV:Server");
    ASSERT_TRUE(e.detail.has_value());
    EXPECT_EQ(e.detail->code, 17);
    EXPECT_EQ(e.detail->translateMessage, "Übersetzt & <gut>");
    EXPECT_FALSE(e.detail->message.has_value());
  }
}

TEST_F(SoapFaultTest, HttpStatusWithoutFaultGivesTheStatusLine) {
  // The expected text is built from status and reason, and an empty reason is filled in, as in the
  // second 404 row. The status is judged before the content type and the body: these rows are
  // text/html yet give no transport error, and the well-formed XML of the 503 row does not help
  // it. A redirect such as 302 counts as an error too.
  const struct {
    int status;
    const char* reason;
    const char* body;
    const char* text;
  } cases[] = {
      {404, "Not Found", "<html><body>gone</body></html>", "HTTP/1.1 404 Not Found"},
      {404, "", "", "HTTP/1.1 404 Not Found"},
      {500, "Internal Server Error", "oops", "HTTP/1.1 500 Internal Server Error"},
      {503, "Service Unavailable", "<Envelope/>", "HTTP/1.1 503 Service Unavailable"},
      {302, "Found", "", "HTTP/1.1 302 Found"},
  };
  for (const auto& c : cases) {
    try {
      codec.DecodeReply(getItems, TSoapHttpReply{c.status, c.reason, "text/html", c.body});
      ADD_FAILURE() << c.status;
    } catch (const TSoapHttpError& e) {
      EXPECT_STREQ(e.what(), c.text);
      EXPECT_EQ(e.status, c.status);
    }
  }
}

TEST_F(SoapFaultTest, HtmlOrPlainTextReplyIsATransportFailure) {
  // The type is matched without regard to case or to a charset parameter. PONG is not XML either,
  // so the exact class matters: the content type has to be looked at before parsing, or this would
  // be a TSoapParseError.
  for (const char* type : {"text/html; charset=UTF-8", "TEXT/PLAIN"}) {
    EXPECT_THROW(codec.DecodeReply(getItems, TSoapHttpReply{200, "OK", type, "PONG"}),
                 TSoapTransportError)
        << type;
  }
}

TEST_F(SoapFaultTest, BadRepliesAreParseErrorsAndGiveNoResult) {
  // textPart need only occur somewhere in the message. Paths in the messages count items from 1,
  // so the bad version in the second item is reported as item[2]. The two overflow rows are one
  // above the largest value: 9223372036854775807 for a long and 2147483647 for an int. 30 February
  // has the right shape but is no calendar day, and an empty number is an error, not 0.
  const struct {
    const char* what;
    std::string body;
    const char* textPart;
  } cases[] = {
      {"not XML", "<<<garbage", "not XML"},
      {"cut short", ForeignReply("getItems", "<return><item><id>1</id>").substr(0, 150), "not XML"},
      {"no envelope", "<getItemsResponse><return/></getItemsResponse>", "not a SOAP envelope"},
      {"empty body", "<S:Envelope xmlns:S=\"e\"><S:Body/></S:Envelope>", "no body element"},
      {"wrong element", ForeignReply("getRoot", "<return/>"), "getItemsResponse"},
      {"bad long", ForeignReply("getItems", "<return><item><id>12a</id></item></return>"),
       "'12a' is not a valid long value (return/item[1]/id)"},
      {"long overflow",
       ForeignReply("getItems", "<return><item><size>9223372036854775808</size></item></return>"),
       "return/item[1]/size"},
      {"bad int",
       ForeignReply("getItems",
                    "<return><item/><item><version>2147483648</version></item></return>"),
       "return/item[2]/version"},
      {"bad boolean",
       ForeignReply("getItems", "<return><item><shared>yes</shared></item></return>"),
       "'yes' is not a valid boolean value"},
      {"bad date",
       ForeignReply("getItems",
                    "<return><item><date>2024-02-30T00:00:00Z</date>"
                    "</item></return>"),
       "dateTime"},
      {"empty number", ForeignReply("getItems", "<return><item><id></id></item></return>"),
       "'' is not a valid long value"},
  };
  for (const auto& c : cases) {
    try {
      // One bad member fails the whole call, so a caller never gets an array with only the
      // readable items.
      const auto items = codec.Result<accountItemArray>("getItems", Ok(c.body));
      ADD_FAILURE() << c.what << ": read " << items.size() << " items";
    } catch (const TSoapParseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.textPart), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

TEST_F(SoapFaultTest, BadScalarAndEnumerationResultsAreParseErrors) {
  // A number has no empty form, so a missing result is an error here, whereas a missing text
  // result reads as an empty string.
  EXPECT_THROW(codec.Result<std::int64_t>("getFreeSpace", Ok(ForeignReply("getFreeSpace", ""))),
               TSoapParseError);
  EXPECT_THROW(codec.Result<bool>("isVerified", Ok(ForeignReply("isVerified", "<return/>"))),
               TSoapParseError);
  // Enumeration names are case-sensitive: ACCEPTED is a known status, accepted is not.
  EXPECT_THROW(codec.Result<sharedInviteArray>(
                   "getActiveInvitesForUser",
                   Ok(ForeignReply("getActiveInvitesForUser",
                                   "<return><item><status>accepted</status></item></return>"))),
               TSoapParseError);
  // A decimal comma must be refused, not read as 1 with the rest ignored.
  EXPECT_THROW(codec.Result<std::vector<mp3Info>>(
                   "getMp3FileInfos",
                   Ok(ForeignReply("getMp3FileInfos",
                                   "<return><item><preciseLength>1,5</preciseLength></item>"
                                   "</return>"))),
               TSoapParseError);
}

TEST_F(SoapFaultTest, ErrorKindsAreDistinctButShareOneBase) {
  // The classifier tells them apart by class; the retry loop catches them all.
  EXPECT_THROW(throw TSoapFault("x"), TSoapError);
  // EXPECT_THROW also accepts derived classes, so these lines prove only the common base, not that
  // the kinds differ.
  EXPECT_THROW(throw TSoapHttpError(404, ""), TSoapError);
  EXPECT_THROW(throw TSoapTransportError("x"), TSoapError);
  EXPECT_THROW(throw TSoapParseError("x"), TSoapError);
  // Handlers are tried in order, so the first one would run if TSoapParseError were derived from
  // TSoapFault. Reaching the second one shows that the two are separate.
  try {
    throw TSoapParseError("x");
  } catch (const TSoapFault&) {
    ADD_FAILURE() << "a parse error must not pass for a fault";
  } catch (const TSoapError&) {
  }
}

}  // namespace
}  // namespace vexil
