// What the extension reads about the client besides overlay.db: the sync
// folders in the registry and the signs that the client runs.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "iconext/ShellProcs.h"
#include "iconext/tests/client/ClientOverlay.h"
#include "iconext/tests/client/FakeClient.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Sandbox.h"

namespace vexil::osmira {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(IsPathInFolderTest, TheFolderWithItsSlashMustStartThePathByteForByte) {
  struct TCase {
    const char* folder;
    const char* path;
    bool inside;
  };
  const TCase cases[] = {
      {"/s/sync", "/s/sync/a", true},    {"/s/sync", "/s/sync/", true},
      {"/s/sync/", "/s/sync/a/b", true}, {"/s/sync", "/s/sync", false},
      {"/s/sync", "/s/sync2/a", false},  {"/s/sync", "/s/Sync/a", false},
      {"/s/Sync", "/s/sync/a", false},   {"", "/s/sync/a", false},
      {"s/sync", "s/sync/a", false},     {"relative", "relative/a", false},
      {"/", "/anything", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPathInFolder(c.folder, c.path), c.inside) << c.folder << " / " << c.path;
  }
}

// The list is read from the client's registry key on the program's clock.
class SyncFolderListTest : public test::SandboxTest {
 protected:
  SyncFolderListTest() {
    ForgetSyncFolders();
    clock.Advance(5001ms);  // the first lookup reads the list
  }
  ~SyncFolderListTest() override { ForgetSyncFolders(); }

  test::FakeClock clock{test::FakeClock::Mode::Manual};
};

TEST_F(SyncFolderListTest, TheClientsFoldersAreInsideAndNothingElse) {
  test::SetSyncFolderPath("/s/sync", 11);
  test::SetSyncFolderPath("/s/other/", 12);
  test::SetSyncFolderPath("", 13);
  test::SetSyncFolderPath("relative/folder", 14);
  const std::pair<const char*, bool> cases[] = {
      {"/s/sync/a.txt", true},     {"/s/sync/", true},           {"/s/sync", false},
      {"/s/sync2/a", false},       {"/s/Sync/a", false},         {"/s/other/x/y", true},
      {"/anything/at/all", false}, {"relative/folder/a", false},
  };
  for (const auto& [path, inside] : cases) EXPECT_EQ(IsUnderSyncFolder(path), inside) << path;
}

TEST_F(SyncFolderListTest, WithoutTheKeyNothingIsInsideAndNoHiveIsMade) {
  EXPECT_FALSE(IsUnderSyncFolder("/s/sync/a"));
  EXPECT_FALSE(fs::exists(Registry::HivePath(RegRoot::CurrentUser)));
}

TEST_F(SyncFolderListTest, AChangedKeyCountsOnlyMoreThanFiveSecondsAfterTheLastReading) {
  test::SetSyncFolderPath("/s/old", 1);
  EXPECT_TRUE(IsUnderSyncFolder("/s/old/a"));
  test::ClearSyncFolderPaths();
  test::SetSyncFolderPath("/s/new", 2);
  clock.Advance(5000ms);
  EXPECT_TRUE(IsUnderSyncFolder("/s/old/a"));
  EXPECT_FALSE(IsUnderSyncFolder("/s/new/a"));
  clock.Advance(1ms);
  EXPECT_FALSE(IsUnderSyncFolder("/s/old/a"));
  EXPECT_TRUE(IsUnderSyncFolder("/s/new/a"));
}

// The age is the signed difference of two 32-bit tick counts, so the wrap
// of the count after 49.7 days is no jump.
TEST_F(SyncFolderListTest, TheTickCountWrapsWithoutAReading) {
  constexpr std::int64_t kWrap = std::int64_t{1} << 32;
  clock.Advance(std::chrono::milliseconds(kWrap - 10000 - 5001));
  test::SetSyncFolderPath("/s/first", 1);
  EXPECT_TRUE(IsUnderSyncFolder("/s/first/a"));  // read at 2^32 - 10000
  test::ClearSyncFolderPaths();
  test::SetSyncFolderPath("/s/old", 2);
  clock.Advance(9000ms);
  EXPECT_TRUE(IsUnderSyncFolder("/s/old/a"));  // read at 2^32 - 1000
  test::ClearSyncFolderPaths();
  test::SetSyncFolderPath("/s/new", 3);
  clock.Advance(3000ms);  // the count is at 2000 now: 3000 ms after the reading
  EXPECT_TRUE(IsUnderSyncFolder("/s/old/a"));
  EXPECT_FALSE(IsUnderSyncFolder("/s/new/a"));
  clock.Advance(3000ms);
  EXPECT_TRUE(IsUnderSyncFolder("/s/new/a"));
}

// A value that is no text ends the reading: that lookup answers false, and
// the folders read before it serve until the next reading.
TEST_F(SyncFolderListTest, AValueThatIsNoTextStopsTheReadingThere) {
  test::SetSyncFolderPath("/s/one", 1);
  ASSERT_TRUE(Registry(RegRoot::CurrentUser).WriteDword(kFolderPathKey, "2", 7));
  test::SetSyncFolderPath("/s/three", 3);
  EXPECT_FALSE(IsUnderSyncFolder("/s/one/a"));
  EXPECT_TRUE(IsUnderSyncFolder("/s/one/a"));
  EXPECT_FALSE(IsUnderSyncFolder("/s/three/a"));
}

TEST_F(SyncFolderListTest, AnUnreadableHiveListsNothingAndStaysAsItIs) {
  const std::string hive = Registry::HivePath(RegRoot::CurrentUser);
  fs::create_directories(fs::path(hive).parent_path());
  const std::string junk(4096, 'j');
  std::ofstream(hive, std::ios::binary) << junk;
  EXPECT_FALSE(IsUnderSyncFolder("/s/sync/a"));
  std::ifstream in(hive, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(hive).parent_path()), {}), 1);
}

class ClientRunningTest : public test::SandboxTest {};

// The mutex alone (start-up, shut-down) or a window alone is no client.
TEST_F(ClientRunningTest, TheMutexAndTheMainWindowTogetherMeanRunning) {
  using P = test::TFakeClient::TParts;
  EXPECT_FALSE(IsClientRunning());
  // Looking made no lock file.
  EXPECT_FALSE(fs::exists(RuntimeFolder() + "/" + std::string(kClientMutex) + ".lock"));
  const std::pair<P, bool> cases[] = {
      {P::cpMutexAndWindow, true}, {P::cpMutexOnly, false}, {P::cpWindowOnly, false}};
  for (const auto& [parts, running] : cases) {
    test::TFakeClient client(parts);
    EXPECT_EQ(IsClientRunning(), running) << static_cast<int>(parts);
  }
  EXPECT_FALSE(IsClientRunning());
}

TEST_F(ClientRunningTest, ARuntimeFolderOpenToOthersMeansNotRunning) {
  test::TFakeClient client;
  ASSERT_TRUE(IsClientRunning());
  fs::permissions(RuntimeFolder(), fs::perms::all);
  EXPECT_FALSE(IsClientRunning());
}

}  // namespace
}  // namespace vexil::osmira
