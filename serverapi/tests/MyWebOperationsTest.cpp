#include <string>
#include <vector>

#include "foundation/Log.h"
#include "serverapi/MyWeb.h"
#include "serverapi/SoapErrors.h"
#include "serverapi/tests/ServiceApiTestSupport.h"

namespace vexil {
namespace {

using MyWebOperationsTest = test::ServiceApiTest;

// Runs every operation of the web object once and describes the results.
std::vector<std::string> RunAll(TMyWeb& web) {
  bool verified = false;
  const bool answered = web.IsVerified(verified);
  const TAccountInfo info = web.GetAccountInfo();
  const TAccountInfo other = web.GetAccountInfo("someone", "md5:x");
  return {
      "IsVerified " + std::to_string(answered) + std::to_string(verified),
      "GetAccountInfo " + info.Email + std::to_string(info.SpaceLimit),
      "GetAccountInfo(login) " + other.Email + std::to_string(other.SpaceLimit),
      "signUp " + web.signUp("new@example.com", "md5:x"),
      "signUpWithName " + web.signUpWithName("new@example.com", "md5:x", "A", "B"),
      "getFreeSpace " + std::to_string(web.getFreeSpace()),
      "getMaxFileSize " + std::to_string(web.getMaxFileSize()),
      "getOwnedSizeLimit " + std::to_string(web.getOwnedSizeLimit()),
      "getNotOwnedSizeLimit " + std::to_string(web.getNotOwnedSizeLimit()),
      "deleteFile " + std::to_string(web.deleteFile(7)),
      "deleteFileFinal " + std::to_string(web.deleteFileFinal(7)),
  };
}

TEST_F(MyWebOperationsTest, OtherFlavoursAnswerTheirDefaultsWithoutACall) {
  const std::vector<std::string> defaults = {
      "IsVerified 11",     "GetAccountInfo 0",     "GetAccountInfo(login) 0",
      "signUp ",           "signUpWithName ",      "getFreeSpace -1",
      "getMaxFileSize -1", "getOwnedSizeLimit -1", "getNotOwnedSizeLimit -1",
      "deleteFile 0",      "deleteFileFinal 0",
  };
  for (const TWSDLType flavour : {TWSDLType::wtAxis, TWSDLType::wtAxis2}) {
    SCOPED_TRACE(static_cast<int>(flavour));
    TMyWeb web(flavour);
    web.GetDesktopApp(Service().ApiUrl(), true);
    web.HTTPRIO->SetURL(Service().ApiUrl());
    EXPECT_EQ(RunAll(web), defaults);
  }
  EXPECT_TRUE(Service().Requests().empty());
}

TEST_F(MyWebOperationsTest, TheJaxFlavourRunsEachOperationThroughItsWrapper) {
  TMyWeb web(TWSDLType::wtJax);
  web.GetDesktopApp(Service().ApiUrl(), true);
  const std::int64_t file = Service().CreateFile(login, 0, "a.txt");
  EXPECT_EQ(web.getFreeSpace(), web.myWebJax->getFreeSpace());
  EXPECT_EQ(web.GetAccountInfo().Email, login);
  EXPECT_TRUE(web.deleteFile(file));
  EXPECT_TRUE(web.deleteFileFinal(file));
  EXPECT_EQ(Identities("deleteFileFinal"), std::vector<std::string>{IdentityOf(login)});

  // Failures are the wrapper's: retried, then its end policy.
  Service().ScriptFault("getMaxFileSize", "http500", 5);
  EXPECT_EQ(web.getMaxFileSize(), -1);
  EXPECT_EQ(Calls("getMaxFileSize"), 5u);
  Service().ScriptFault("getFreeSpace", "http500", 5);
  EXPECT_THROW(web.getFreeSpace(), TExecuteException);
}

}  // namespace
}  // namespace vexil
