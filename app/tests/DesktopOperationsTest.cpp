#include "app/controller/DesktopOperations.h"

#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "serverapi/InetStatus.h"
#include "serverapi/MyWeb.h"
#include "serverapi/ServiceSettings.h"
#include "serverapi/tests/ServerApiTestSupport.h"
#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

TEST(UserFolder, TheLoginBecomesOneSafeFolderName) {
  const std::pair<const char*, const char*> cases[] = {
      {"ann@example.com", "ann@example.com"},
      {"../etc", ".._etc"},
      {"a/b", "a_b"},
      {"..", "_.."},
      {".", "_."},
      {"", "_"},
      {"Ann.Lee", "Ann.Lee"},
  };
  for (const auto& [login, folder] : cases) EXPECT_EQ(UserFolderName(login), folder) << login;
  EXPECT_EQ(UserFolderName(std::string("a\0b", 3)), "a_b");
}

TEST(UserFolder, ATreeIsRemovedOnlyInsideItsRoot) {
  Sandbox sandbox;
  const fs::path root = sandbox.Dir("data/Vexil");
  sandbox.WriteFile("data/Vexil/ann/incompleted/part.1", "x");
  sandbox.WriteFile("data/Vexil2/keep", "x");
  EXPECT_FALSE(RemoveTreeInside((root.parent_path() / "Vexil2").string(), root.string()));
  EXPECT_FALSE(RemoveTreeInside(root.string(), root.string()));
  EXPECT_FALSE(
      RemoveTreeInside((root / "ann/../../Vexil2").lexically_normal().string(), root.string()));
  EXPECT_TRUE(fs::exists(root.parent_path() / "Vexil2/keep"));
  EXPECT_TRUE(RemoveTreeInside((root / "ann/incompleted").string(), root.string()));
  EXPECT_FALSE(fs::exists(root / "ann/incompleted"));
  EXPECT_TRUE(fs::exists(root / "ann"));
}

class HostOverrideTest : public LogTest {};

TEST_F(HostOverrideTest, HostTxtGivesTheHostThenThePort) {
  struct TCase {
    const char* text;
    std::string server;
    const char* port;
  };
  const std::string builtIn = ServiceSettings().apiHost;
  const TCase cases[] = {
      {"  files.example  \n8080\n", "files.example", "8080"},
      {"\n 8081\r\n", builtIn, "8081"},
      {"files.example", "files.example", ""},
      {"\xff\xfe\n8082\n", builtIn, "8082"},
      {"", builtIn, ""},
  };
  int index = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string dir = "exe" + std::to_string(index++);
    sandbox.WriteFile(dir + "/host.txt", c.text);
    ReadHostOverride(*desktop, sandbox.Dir(dir).string());
    EXPECT_EQ(desktop->Server, c.server);
    EXPECT_EQ(desktop->Port, c.port);
  }
  ReadHostOverride(*desktop, sandbox.Dir("nothing").string());
  EXPECT_EQ(desktop->Server, builtIn);
  EXPECT_EQ(ServerWithPort(*desktop), builtIn);
}

class SettingsPageTest : public LogTest {
 protected:
  SettingsPageTest() {
    desktop->Version = {1, 2, 3, 4};
    desktop->apiAddrDefault = "http://api.example/jax3/DesktopApp";
  }
};

TEST_F(SettingsPageTest, TaggedKeysWinAndValuesRunToTheLineEnd) {
  ApplySettingsPage(*desktop,
                    "api.via.https=false\napi.via.https.123=true\nxdowntime=1\n"
                    "downtime.message=Back at ten\r\nvariant=axis2\n"
                    "google.tracking.id=UA-1\ngoogle.tracking.id.event=UA-2\n"
                    "endpoint123=http://other.example/api\nendpoint=http://ignored/api\n");
  EXPECT_TRUE(desktop->AllowSSLFromAPI);
  EXPECT_TRUE(desktop->Downtime);
  EXPECT_EQ(desktop->DowntimeMessage, "Back at ten\r");
  EXPECT_EQ(desktop->wsdlType, TWSDLType::wtAxis2);
  EXPECT_EQ(desktop->GASendEventTrackingID, "UA-2");
  EXPECT_EQ(desktop->GASendExceptionTrackingID, "UA-1");
  EXPECT_EQ(desktop->ApiAddr(), "http://other.example/api");
}

TEST_F(SettingsPageTest, AnEmptyPageKeepsTheDefaults) {
  ApplySettingsPage(*desktop, "variant=AXIS2\n");
  EXPECT_EQ(desktop->wsdlType, TWSDLType::wtJax);
  EXPECT_FALSE(desktop->AllowSSLFromAPI);
  EXPECT_FALSE(desktop->Downtime);
  EXPECT_EQ(desktop->ApiAddr(), desktop->apiAddrDefault);
  ApplySettingsPage(*desktop, "downtime=true\n");
  EXPECT_FALSE(desktop->DowntimeMessage.empty());
}

TEST_F(SettingsPageTest, AnUnreadableUsageSwitchFailsButOthersReadAsFalse) {
  EXPECT_NO_THROW(ApplySettingsPage(*desktop, "api.via.https=true\r\ndowntime=maybe\n"));
  EXPECT_FALSE(desktop->AllowSSLFromAPI);
  EXPECT_FALSE(desktop->Downtime);
  EXPECT_THROW(ApplySettingsPage(*desktop, "google.send.event=true\r\n"), Exception);
  EXPECT_NO_THROW(ApplySettingsPage(*desktop, "google.send.exception=0\n"));
}

class ServerSettingsLoadTest : public LocalServiceApiTest {
 protected:
  ServerSettingsLoadTest() {
    desktop->Server = "127.0.0.1";
    desktop->Port = std::to_string(Service().Port());
  }
  ~ServerSettingsLoadTest() override {
    InetStatus().Stop();
    ResetMyWebPool();
  }
  int PageRequests() {
    int count = 0;
    for (const std::string& r : Service().Requests())
      count += r.rfind("/dev/desktopapi.jsp", 0) == 0;
    return count;
  }
};

TEST_F(ServerSettingsLoadTest, TheAddressesCarryThePortAndTheLoadHappensOncePerRun) {
  EXPECT_TRUE(GetWSDLType());
  const std::string base = "http://127.0.0.1:" + std::to_string(Service().Port()) + "/";
  EXPECT_EQ(desktop->apiAddrDefault, base + "jax3/DesktopApp");
  EXPECT_EQ(InetStatus().ApiServerInfo().URL(), base + "dev/ping.jsp");
  EXPECT_TRUE(desktop->FAPISettingsLoaded);
  EXPECT_NE(MyWebPool(), nullptr);
  // A second caller, also one that waited for the first, answers at once.
  auto later = std::async(std::launch::async, [] { return GetWSDLType(); });
  EXPECT_TRUE(later.get());
  EXPECT_EQ(PageRequests(), 1);
}

TEST_F(ServerSettingsLoadTest, AnUnreadablePageIsTriedFiveTimesTenSecondsApart) {
  Service().ScriptFault("/dev/desktopapi.jsp", "reply", 5, "google.send.event=perhaps\n");
  clock.ClearSleeps();
  EXPECT_FALSE(GetWSDLType());
  EXPECT_EQ(PageRequests(), 5);
  EXPECT_FALSE(desktop->FAPISettingsLoaded);
  std::chrono::milliseconds slept{0};
  for (const auto d : clock.Sleeps())
    slept += std::chrono::duration_cast<std::chrono::milliseconds>(d);
  EXPECT_GE(slept, std::chrono::seconds(40));
  // The next call starts over and, with a readable page, loads.
  EXPECT_TRUE(GetWSDLType());
}

}  // namespace
}  // namespace vexil::test
