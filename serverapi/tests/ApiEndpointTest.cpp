/*
 * Pins down which URL an API call goes to, given the stored address, the custom server, the https
 * switch and the account. Most checks are tables of inputs and expected strings run through one
 * loop, with the failing input printed beside the mismatch. Fixed settings are passed in so that
 * the expected hosts do not depend on the real service settings. The premium check alone needs the
 * fixture, because it reads the user options and the account.
 */
#include "serverapi/ApiEndpoint.h"

#include <gtest/gtest.h>

#include "foundation/Desktop.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "serverapi/tests/SoapTestSupport.h"

namespace vexil {
namespace {

// The flag picks the description address: true gives the form without a port and with ?wsdl, false
// gives the form with the explicit :80. DefaultApiAddress has neither.
TEST(ApiEndpointTest, BuiltInAndDefaultAddresses) {
  const TServiceSettings settings = test::TestServiceSettings();
  EXPECT_EQ(BuiltInApiAddress(false, settings), "http://api.test.example:80/jax3/DesktopApp");
  EXPECT_EQ(BuiltInApiAddress(true, settings), "http://api.test.example/jax3/DesktopApp?wsdl");
  EXPECT_EQ(DefaultApiAddress("api.test.example"), "http://api.test.example/jax3/DesktopApp");
  // Without a settings argument the global ServiceSettings() are used, so the expected text is
  // built from their host instead of being fixed.
  EXPECT_EQ(BuiltInApiAddress(false),
            "http://" + ServiceSettings().apiHost + ":80/jax3/DesktopApp");
}

TEST(ApiEndpointTest, BindingAddresses) {
  const TServiceSettings settings = test::TestServiceSettings();
  const struct {
    const char* address;
    TApiServer server;
    const char* bound;
  } cases[] = {
      // the built-in host keeps the address, only the scheme follows the switch
      {"http://api.test.example/jax3/DesktopApp",
       {"api.test.example", "", true},
       "https://api.test.example/jax3/DesktopApp"},
      {"HTTP://api.test.example/jax3/DesktopApp",
       {"api.test.example", "", true},
       "https://api.test.example/jax3/DesktopApp"},
      // an https address is never made http
      {"https://api.test.example/jax3/DesktopApp",
       {"api.test.example", "", false},
       "https://api.test.example/jax3/DesktopApp"},
      {"http://api.test.example/jax3/DesktopApp",
       {"api.test.example", "", false},
       "http://api.test.example/jax3/DesktopApp"},
      {"http://mirror.test.example/jax3/DesktopApp",
       {"api.test.example", "8080", false},
       "http://mirror.test.example/jax3/DesktopApp"},
      // no address: the built-in default
      {"", {"api.test.example", "", false}, "http://api.test.example:80/jax3/DesktopApp"},
      {"", {"", "", true}, "https://api.test.example:80/jax3/DesktopApp"},
      // a custom server takes over host and port, keeping the path
      {"http://api.test.example/jax3/DesktopApp",
       {"127.0.0.1", "8080", false},
       "http://127.0.0.1:8080/jax3/DesktopApp"},
      {"https://elsewhere.example:444/jax3/DesktopApp?x=1",
       {"my.host", "", false},
       "http://my.host/jax3/DesktopApp?x=1"},
      {"https://elsewhere.example/jax3/DesktopApp",
       {"my.host", "8443", true},
       "https://my.host:8443/jax3/DesktopApp"},
      {"", {"127.0.0.1", "8080", false}, "http://127.0.0.1:8080/jax2/DesktopApp"},
      {"http://elsewhere.example", {"my.host", "", false}, "http://my.host"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApiBindAddress(c.address, c.server, false, settings), c.bound)
        << c.address << " on " << c.server.server << ":" << c.server.port;
  }
}

TEST(ApiEndpointTest, SchemeSwitchTouchesOnlyTheScheme) {
  const struct {
    const char* url;
    bool toHttps;
    const char* switched;
    const char* request;  // what a request with that flag goes to
  } cases[] = {
      {"http://h/a?u=http://x", true, "https://h/a?u=http://x", "https://h/a?u=http://x"},
      {"HTTP://H.Example/A", true, "https://H.Example/A", "https://H.Example/A"},
      {"https://h/", true, "https://h/", "https://h/"},
      {"Https://h/P", false, "http://h/P", "Https://h/P"},
      {"http://h/", false, "http://h/", "http://h/"},
      {"ftp://h/", true, "ftp://h/", "ftp://h/"},
      {"ftp://h/", false, "ftp://h/", "ftp://h/"},
      {"http:/", true, "http:/", "http:/"},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SwitchUrlScheme(c.url, c.toHttps), c.switched) << c.url << " " << c.toHttps;
    EXPECT_EQ(RequestUrl(c.url, c.toHttps), c.request) << c.url << " " << c.toHttps;
  }
}

class CanUseSSLTest : public test::ServerApiTest {};

TEST_F(CanUseSSLTest, TransfersUseHttpsOnlyWithTheOptionAndAPremiumAccount) {
  const struct {
    bool useSSL;
    bool premium;
    bool expected;
  } cases[] = {
      {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    userOptions->General.UseSSL = c.useSSL;
    account->premium = c.premium;
    EXPECT_EQ(CanUseSSL(), c.expected) << c.useSSL << c.premium;
  }
  userOptions->General.UseSSL = true;
  account->premium = true;
  // Option and premium flag are both set again first, so the missing account is the only thing
  // left that can make the answer false.
  gAccount.Free();
  EXPECT_FALSE(CanUseSSL()) << "no account";
}

}  // namespace
}  // namespace vexil

namespace vexil {
namespace {

TEST(PlainServiceAddressTest, CustomServerWithOrWithoutSchemeElseTheBuiltInHost) {
  TServiceSettings settings;
  settings.apiHost = "api.example";
  struct Case {
    const char* server;
    const char* base;
  } cases[] = {
      {"", "http://history.example"},
      {"api.example", "http://history.example"},
      {"test.example:8080", "http://test.example:8080"},
      {"test.example/", "http://test.example"},
      {"https://test.example/", "https://test.example"},
      {"http://test.example", "http://test.example"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainServiceAddress(c.server, "history.example", settings), c.base) << c.server;
  }
}

}  // namespace
}  // namespace vexil
