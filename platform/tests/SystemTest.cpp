#include "platform/System.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

TEST(System, VolumeSerialIsTheFirstEightHexDigitsOfTheMachineId) {
  const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
      {"3d1219c7c4c5404aaa1f6d2a48adfda4\n", 0x3d1219c7u},
      {"FFFFFFFF", 0xFFFFFFFFu},
      {"00000000abc", 0u},
      {"1234567", std::nullopt},
      {"1234567g", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [id, serial] : cases) {
    EXPECT_EQ(VolumeSerialFromMachineId(id), serial) << id;
  }
}

TEST(System, RealSystemAnswersWithTheLinuxRecord) {
  const auto version = SystemInfo().OsVersion();
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, 6);
  EXPECT_EQ(version->minor, 1);
  EXPECT_TRUE(version->ntPlatform);
  char name[256] = {};
  ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(SystemInfo().HostName(), std::string(name));
  EXPECT_FALSE(SystemInfo().Machine().empty());
  EXPECT_FALSE(OsDescription().empty());
}

TEST(System, ProgramRunningIsFoundByNameWithoutCase) {
  const std::string self =
      std::filesystem::path(ExecutablePath()).filename().string();  // this test program
  ASSERT_FALSE(self.empty());
  std::string upper = self;
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  EXPECT_TRUE(IsProgramRunning(self));
  EXPECT_TRUE(IsProgramRunning(upper));
  EXPECT_FALSE(IsProgramRunning("vexil-surely-not-running"));
  EXPECT_FALSE(IsProgramRunning(""));
}

TEST(System, FreeSpaceMeasuresTheNearestExistingAncestor) {
  test::Sandbox sandbox;
  const auto here = FreeSpace(sandbox.Root().string());
  ASSERT_TRUE(here);
  EXPECT_GT(*here, 0);
  const auto file = FreeSpace(sandbox.WriteFile("f.txt", "x").string());
  const auto deep = FreeSpace((sandbox.Root() / "no/such/deep/folder").string());
  ASSERT_TRUE(file && deep);
  // The same file system, give or take what other tests write meanwhile.
  EXPECT_NEAR(static_cast<double>(*file), static_cast<double>(*here), 64.0 * 1024 * 1024);
  EXPECT_NEAR(static_cast<double>(*deep), static_cast<double>(*here), 64.0 * 1024 * 1024);
}

TEST(System, ThreadIdsDifferPerThread) {
  const std::uint32_t mine = CurrentThreadId();
  std::uint32_t other = mine;
  std::thread([&] { other = CurrentThreadId(); }).join();
  EXPECT_NE(mine, other);
  EXPECT_EQ(mine, CurrentThreadId());
}

}  // namespace
}  // namespace vexil

namespace vexil {
namespace {

TEST(System, SystemProxyListComesFromTheProxyVariables) {
  struct Case {
    const char* http;
    const char* https;
    const char* list;
  };
  const Case cases[] = {
      {nullptr, nullptr, ""},
      {"http://proxy.lan:3128/", nullptr, "http=proxy.lan:3128"},
      {"http://u:secret@proxy.lan:3128", "http://u:secret@proxy.lan:3128", "proxy.lan:3128"},
      {"proxy.lan:3128", "https://tls.lan:443", "http=proxy.lan:3128;https=tls.lan:443"},
      {nullptr, "tls.lan:443", "https=tls.lan:443"},
  };
  for (const auto& c : cases) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
      unsetenv(name);
    }
    if (c.http) {
      setenv("HTTP_PROXY", c.http, 1);
    }
    if (c.https) {
      setenv("https_proxy", c.https, 1);
    }
    EXPECT_EQ(SystemProxyList(), c.list)
        << (c.http ? c.http : "-") << " " << (c.https ? c.https : "-");
  }
  unsetenv("HTTP_PROXY");
  unsetenv("https_proxy");
}

}  // namespace
}  // namespace vexil
