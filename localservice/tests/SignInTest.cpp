/*
 * Checks who may call the service and what a refused caller is told. A client carries two texts,
 * an identity and credentials, which go with each identified call; the tests vary these texts or
 * change the account through the admin operations and then compare the fault. Sign-up, the
 * account's limits and a password change are followed by a new sign-in or a fresh read, so that
 * the stored state is tested and not just the answer. Operations that need no identification go
 * through Open instead of Call.
 */
#include <gtest/gtest.h>

#include "localservice/tests/ServiceTestSupport.h"

namespace vexil::test {
namespace {

using SignInTest = SignedInSuite;

TEST_F(SignInTest, IdentificationTextsAreCheckedOnEveryCall) {
  EXPECT_EQ(Client().Call<std::string>("login"), "");
  // The bare login works as well as the full identity, and so does the e-mail.
  EXPECT_EQ(SoapClient(Service().Port(), login, std::string(kClientTag) + kSecretMd5)
                .Call<std::string>("login"),
            "");

  // Each case spoils one of the two texts and keeps the other valid, so that neither is enough
  // alone. The same message answers an unknown login and a wrong password, and so does not tell
  // which of them was wrong.
  struct Case {
    std::string identity, credentials;
  } refused[] = {
      {login + "||" + kComputer, std::string(kClientTag) + "md5:00000000000000000000000000000000"},
      {login + "||" + kComputer, std::string(kClientTag) + "secret"},
      {"nobody@example.com||" + std::string(kComputer), std::string(kClientTag) + kSecretMd5},
      {"", std::string(kClientTag) + kSecretMd5},
      {login + "||" + kComputer, ""},
  };
  for (const Case& c : refused) {
    SoapClient client(Service().Port(), c.identity, c.credentials);
    EXPECT_EQ(FaultOf([&] { client.Call<std::string>("login"); }),
              "The Login and/or Password did not match our records")
        << c.identity << " / " << c.credentials;
    // Every identified operation is refused the same way, before it acts.
    EXPECT_EQ(FaultOf([&] { client.Call<std::int64_t>("createNewFolder", account.root, "x"); }),
              "The Login and/or Password did not match our records");
  }
  // None of the refused createNewFolder calls left its folder "x" behind.
  EXPECT_TRUE(Client().Call<accountItemArray>("getItems", account.root).empty());
}

TEST_F(SignInTest, InactiveOrBannedAccountIsToldSo) {
  // The account is changed behind the client's back, and the next call already meets the new
  // state.
  Service().Admin("/admin/account/update", {{"login", login}, {"active", "0"}});
  EXPECT_EQ(FaultOf([&] { Client().Call<std::string>("login"); }), "User inactive");
  EXPECT_EQ(FaultOf([&] { Client().Call<accountItem>("getRoot"); }), "User inactive");
  // The account data say it themselves.
  EXPECT_FALSE(Client().Call<accountInfo>("getAccountInfo").activeUser);
  // The account is made active again in the same step, so the refusal that follows can come from
  // the ban alone.
  Service().Admin("/admin/account/update", {{"login", login}, {"active", "1"}, {"banned", "1"}});
  EXPECT_EQ(FaultOf([&] { Client().Call<std::int64_t>("getFreeSpace"); }), "User inactive");
  EXPECT_TRUE(Client().Call<accountInfo>("getAccountInfo").banUser);
  // Wrong credentials stay wrong credentials.
  EXPECT_EQ(FaultOf([&] {
              // The account is still banned here, yet the answer is the mismatch text: credentials
              // are judged before the state of the account.
              SoapClient(Service().Port(), login, "tag md5:0").Call<accountInfo>("getAccountInfo");
            }),
            "The Login and/or Password did not match our records");
}

TEST_F(SignInTest, OperationsWithoutIdentificationTakeNone) {
  Service().Admin("/admin/config", {{"key", "tool.Vexil.win.version"}, {"value", "4.1.0.7"}});
  Service().Admin("/admin/config",
                  {{"key", "tool.Vexil.win.url"}, {"value", "http://x/setup.exe"}});
  SoapClient anonymous(Service().Port(), "", "");
  EXPECT_EQ(anonymous.Open<std::string>("getToolVersion", "Vexil", "win"), "4.1.0.7");
  EXPECT_EQ(anonymous.Open<std::string>("getToolUrl", "Vexil", "win"), "http://x/setup.exe");
  // A tool without a configured version gives an empty text and not a fault.
  EXPECT_EQ(anonymous.Open<std::string>("getToolVersion", "Other", "win"), "");
  EXPECT_TRUE(anonymous.Open<bool>("hasRightUpload"));
  EXPECT_GT(anonymous.Open<std::int64_t>("getOwnedSizeLimit"), 0);
  EXPECT_GT(anonymous.Open<std::int64_t>("getNotOwnedSizeLimit"), 0);
  EXPECT_EQ(anonymous.Open<std::int64_t>("getCurrentUploaderVersion"), 0);
}

TEST_F(SignInTest, SignUpMakesAnAccountThatSignsInWithTheSameTexts) {
  // Built from the fixture's login, so it differs from the account that already exists.
  const std::string fresh = "fresh-" + login;
  SoapClient signUp(Service().Port(), fresh, std::string(kClientTag) + kSecretMd5);
  EXPECT_EQ(signUp.Call<std::string>("signupWithName", "Ada", "Lovelace"), "");
  // The first sign-up answers an empty text for success; the repeated one is a fault that names
  // the login.
  EXPECT_EQ(FaultOf([&] { signUp.Call<std::string>("signup"); }),
            "User with login " + fresh + " already exists");

  SoapClient client = ClientOf(fresh);
  const auto info = client.Call<accountInfo>("getAccountInfo");
  // The two names given at sign-up are joined with a space into one.
  EXPECT_EQ(info.name, "Ada Lovelace");
  EXPECT_EQ(info.email, fresh);
  EXPECT_FALSE(info.verified);
  EXPECT_FALSE(client.Call<bool>("isVerified"));
  EXPECT_TRUE(client.Call<baseResponse>("verifyEmail").success);
  // The flag is set by the admin operation while the client stays the same, so the next call must
  // read the account afresh.
  Service().Admin("/admin/account/update", {{"login", fresh}, {"verified", "1"}});
  EXPECT_TRUE(client.Call<bool>("isVerified"));
}

TEST_F(SignInTest, AccountInfoLimitsAndFreeSpace) {
  Service().Admin(
      "/admin/account/update",
      {{"login", login}, {"premium", "1"}, {"spaceLimit", "1000"}, {"maxFileSize", "600"}});
  Service().CreateFile(login, account.root, "used.bin", 300);
  SoapClient client = Client();
  const auto info = client.Call<accountInfo>("getAccountInfo");
  EXPECT_TRUE(info.accountPremium);
  EXPECT_EQ(info.spaceLimit, 1000);
  // The limit of 1000 less the 300 bytes of used.bin leaves 700.
  EXPECT_EQ(info.freeSpace, 700);
  EXPECT_EQ(info.maxFileSize, 600);
  EXPECT_TRUE(info.lastLogin.has_value());
  EXPECT_EQ(client.Call<std::int64_t>("getFreeSpace"), 700);
  EXPECT_EQ(client.Call<std::int64_t>("getSpaceLimit"), 1000);
  EXPECT_EQ(client.Call<std::int64_t>("getMaxFileSize"), 600);
  EXPECT_TRUE(client.Call<bool>("isAccountPremium"));
  EXPECT_TRUE(client.Call<bool>("isAccountActive"));
  EXPECT_FALSE(client.Call<bool>("isAccountBanned"));

  // The new password is given in the same "md5:" form that the credentials carry. This client
  // keeps its old texts, so its very next call is refused, and a client with the new text is
  // needed to sign in.
  EXPECT_EQ(client.Call<std::string>("changePassword", "md5:11111111111111111111111111111111"), "");
  EXPECT_EQ(FaultOf([&] { client.Call<std::string>("login"); }),
            "The Login and/or Password did not match our records");
  SoapClient changed(Service().Port(), login + "||" + kComputer,
                     std::string(kClientTag) + "md5:11111111111111111111111111111111");
  EXPECT_EQ(changed.Call<std::string>("login"), "");
}

}  // namespace
}  // namespace vexil::test
