/*
 * Checks the system helpers: parsing of texts, rounding, choice of a drive root and an adapter
 * address, memory and process queries, renaming of registry keys, and the start of a downloaded
 * installer. Where a choice can be made from given data, a table of inputs pins the exact result,
 * and the live query on the running machine is then held only to what is true on every machine.
 * The installer tests work through shared state: RunSilentUpdate takes its input from
 * `desktop->Update` and the installed file check, and leaves its outcome in that state, in
 * sync.ini and on disk.
 */
#include "foundation/LocalProcSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "foundation/IniParams.h"
#include "foundation/tests/LocalFilesTestSupport.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace TLocalProc;

TEST(SystemQueries, BooleanTexts) {
  struct Case {
    const char* text;
    bool fallback, expected;
  };
  // The words count in upper, lower and mixed case, and a number is true unless it is zero. The
  // fallback decides only for texts that are neither: "yes" and "" follow it both ways. "1x" must
  // not be read as 1, which would give true here.
  const Case cases[] = {{"TRUE", false, true},  {"true", false, true}, {"false", true, false},
                        {"False", true, false}, {"0", true, false},    {"7", false, true},
                        {"-1", false, true},    {"0.0", true, false},  {"yes", true, true},
                        {"yes", false, false},  {"", true, true},      {"", false, false},
                        {"1x", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(StrToBoolOrDefault(c.text, c.fallback), c.expected) << '"' << c.text << '"';
  }
}

TEST(SystemQueries, MailAddresses) {
  struct Case {
    const char* address;
    bool valid, validated;
  };
  const Case cases[] = {
      {"a@b.cd", true, true},     {"John.Doe_1@mail-box.example.com", true, false},
      {"a@b.c", false, false},    {"a@.bcd", false, true},
      {"a@bc.d", false, false},   {"@b.cd", false, false},
      {"a b@c.de", false, false}, {"a@b@c.de", false, false},
      {"ab", false, false},       {"a@bcde", false, false},
      {"a..b@c.de", true, false}, {"a@b..cd", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidEMail(c.address), c.valid) << c.address;
    EXPECT_EQ(ValidateEmail(c.address), c.validated) << c.address;
  }
}

TEST(SystemQueries, Ceil64OfAllPrecisions) {
  struct Case {
    long double x;
    std::int64_t expected;
  };
  // Rounding goes towards positive infinity, so -2.5 gives -2 and -0.1 gives 0. The last case
  // needs a result wider than 32 bits.
  const Case cases[] = {{2.0L, 2}, {2.1L, 3},  {-2.5L, -2},
                        {0.0L, 0}, {-0.1L, 0}, {5e9L + 0.5L, 5000000001}};
  for (const Case& c : cases) {
    EXPECT_EQ(Ceil64(c.x), c.expected);
    // Narrowing to double changes no expected value: 2.1 stays above 2, and 5e9 + 0.5 is exact in
    // a double.
    EXPECT_EQ(Ceil64(static_cast<double>(c.x)), c.expected);
  }
  EXPECT_EQ(Ceil64(2.1f), 3);
  EXPECT_EQ(Ceil64(-2.5f), -2);
}

TEST(SystemQueries, DriveRoots) {
  using Roots = std::vector<std::pair<std::string, std::int64_t>>;
  // With `true` the largest number wins: "/data" and "/media/usb" tie at 9 and the first is kept.
  // With `false` the numbers play no part.
  const Roots roots = {{"/", 5}, {"/data", 9}, {"/media/usb", 9}, {"/scratch", 0}};
  EXPECT_EQ(ChooseDriveRoot(roots, false), "/");
  EXPECT_EQ(ChooseDriveRoot(roots, true), "/data") << "the earlier of two equal ones";
  // When no root has a number above zero, the first one is still returned, not an empty text.
  EXPECT_EQ(ChooseDriveRoot(Roots{{"/", 0}, {"/x", 0}}, true), "/");
  EXPECT_EQ(GetDriveRoot(false), "/");
  // Which root is largest depends on the machine, so the result is only required to be a folder
  // that DriveRoots() lists too.
  const std::string largest = GetDriveRoot(true);
  EXPECT_TRUE(fs::is_directory(largest));
  const std::vector<std::string> mine = DriveRoots();
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine.front(), "/");
  EXPECT_THAT(mine, ::testing::Contains(largest));
  for (const std::string& root : mine) EXPECT_TRUE(fs::is_directory(root)) << root;
}

// Each line: id parent major:minor fs-root mount-point options - type source super-options.
TEST(SystemQueries, DriveRootsCountEachWritableDiskOnce) {
  struct Case {
    const char* name;
    // Blanks inside a mount point are written as \040 in such a table and must come back as real
    // blanks.
    std::string table;
    // "/" comes first in the result, even when the table is empty or names it last.
    std::vector<std::string> expected;
  };
  const std::string root = "1 0 254:0 / / rw,relatime - ext4 /dev/vda rw\n";
  const std::string home = "2 1 8:1 / /home rw - ext4 /dev/sda1 rw\n";
  // Mounts with the same major:minor are one disk and give one root. A mount of the whole file
  // system (fs-root "/") beats one that shows only a part, so /media/disk wins over the shorter
  // /p; between two whole mounts the shorter path wins, /data over /srv/data/long. A further mount
  // of the disk behind "/" adds nothing.
  const Case cases[] = {
      {"EmptyTable", "", {"/"}},
      {"AnotherDisk", root + home, {"/", "/home"}},
      {"BindMountOfTheRootDisk",
       root + "3 1 254:0 /tmp/vexil-test-1/prefix /tmp/vexil-test-1/bind rw - ext4 /dev/vda rw\n",
       {"/"}},
      {"OneDiskMountedTwice",
       "2 1 8:1 / /srv/data/long rw - ext4 /dev/sda1 rw\n"
       "3 1 8:1 / /data rw - ext4 /dev/sda1 rw\n" +
           root,
       {"/", "/data"}},
      {"APartShownOnAShorterPath",
       "2 1 8:1 /photos /p rw - ext4 /dev/sda1 rw\n"
       "3 1 8:1 / /media/disk rw - ext4 /dev/sda1 rw\n",
       {"/", "/media/disk"}},
      {"ReadOnly", root + "2 1 8:2 / /media/cd ro,relatime - ext4 /dev/sda2 ro\n", {"/"}},
      {"PseudoAndRamFileSystems",
       root + "2 1 0:24 / /proc rw - proc proc rw\n"
              "3 1 0:27 / /dev/shm rw - tmpfs tmpfs rw\n"
              "4 1 0:28 / /tmp rw - tmpfs tmpfs rw\n"
              "5 1 0:29 / /run/user/1000 rw - tmpfs tmpfs rw\n",
       {"/"}},
      {"SystemFolders",
       root + "2 1 8:3 / /boot rw - ext4 /dev/sda3 rw\n"
              "3 1 8:4 / /boot/efi rw - vfat /dev/sda4 rw\n"
              "4 1 254:0 /etc/hosts /etc/hosts rw - ext4 /dev/vda rw\n",
       {"/"}},
      {"ContainerOnAnOverlay",
       "1 0 0:50 / / rw - overlay overlay rw\n"
       "2 1 254:0 /etc/hosts /etc/hosts rw - ext4 /dev/vda rw\n"
       "3 1 254:0 /srv/work /work rw - ext4 /dev/vda rw\n",
       {"/", "/work"}},
      {"BlanksInTheMountPoint",
       root + "2 1 8:17 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n",
       {"/", "/media/My Disk"}},
      {"TheRootMountedAgainElsewhere",
       root + "2 1 254:0 / /mnt/again rw - ext4 /dev/vda rw\n" + home,
       {"/", "/home"}},
  };
  for (const Case& c : cases) {
    // The second argument names a folder that does not exist, so the result rests on the table
    // text alone.
    EXPECT_EQ(DriveRootsOf(MountedDrivesOf(c.table, "/nonexistent-sys")), c.expected) << c.name;
  }
}

TEST(SystemQueries, AdapterAddresses) {
  using Address = std::array<std::uint8_t, 6>;
  const Address zero{}, first{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, second{0xff, 1, 2, 3, 4, 5};
  // An all-zero address is passed over as long as a later one is not zero; otherwise list order
  // decides.
  EXPECT_EQ(ChooseMACAddress({zero, first, second}), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(ChooseMACAddress({second, first}), "FF-01-02-03-04-05");
  // Only zero addresses still give a text, while an empty list gives an empty one, so callers can
  // tell the two apart.
  EXPECT_EQ(ChooseMACAddress({zero, zero}), "00-00-00-00-00-00");
  EXPECT_EQ(ChooseMACAddress({}), "");
  const std::string mine = GetMACAddress();
  // A machine without an adapter is allowed to return an empty text.
  EXPECT_TRUE(mine.empty() || std::regex_match(mine, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}")))
      << mine;
}

TEST(SystemQueries, MemoryAndProcesses) {
  const std::int64_t free = GetFreeSystemRAM();
  EXPECT_GT(free, 0);
  EXPECT_GT(GetProcessMemSize(), 0);
  EXPECT_LE(GetFreeRAM(), std::max<std::int64_t>(free, 1073741824));
  // This figure is expected to stay below 1073741824 even where more memory is free;
  // GetFreeSystemRAM has no such upper bound.
  EXPECT_LT(GetFreeRAM(), 1073741824);
  // The test program is the one process certain to be running, so its own file name serves as the
  // positive case.
  const std::string self = fs::path(ExecutablePath()).filename().string();
  EXPECT_TRUE(IsProcessRun(self));
  // Process names match without regard to case.
  std::string upper = self;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(IsProcessRun(upper));
  EXPECT_FALSE(IsProcessRun("no-such-program-here"));
  EXPECT_FALSE(GetOSDisplayString().empty());
  EXPECT_EQ(GetOSDisplayString(), GetOSDisplayString());
  EXPECT_FALSE(GetOSTempDirectory().empty());
}

class RegistryKeysTest : public LocalFilesTest, public ::testing::WithParamInterface<RegRoot> {};

TEST_P(RegistryKeysTest, RenameKeyParksAndRestoresAKeyWithItsTree) {
  const RegRoot hiveRoot = GetParam();
  const std::string runOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  const std::string parked = runOnce + "_Tamsel";
  {
    // The block ends this Registry object before RenameKey works on the same root; the checks
    // afterwards read through a new one.
    Registry hive(hiveRoot);
    hive.WriteString(runOnce, "first", "a.exe");
    hive.WriteDword(runOnce, "second", 7);
    hive.WriteString(runOnce + "\\Sub", "deep", "d");
    hive.CreateKey("Software\\Empty");
  }
  // Each refusal below must leave the source untouched, which the successful move and the values
  // read after it confirm. A missing source and a key without values are refused even with both
  // flags set.
  EXPECT_FALSE(RenameKey(hiveRoot, "Software\\Missing", parked, true, true));
  EXPECT_FALSE(RenameKey(hiveRoot, "Software\\Empty", parked, true, true));
  // A key cannot move into its own subtree.
  EXPECT_FALSE(RenameKey(hiveRoot, runOnce, runOnce + "\\Sub\\Inner", true, false));
  // Key names ignore case, so this target is the source itself; replacing it would delete what is
  // to be moved.
  EXPECT_FALSE(RenameKey(hiveRoot, runOnce,
                         "software\\microsoft\\windows\\"
                         "currentversion\\runonce",
                         true, false));
  EXPECT_TRUE(RenameKey(hiveRoot, runOnce, parked, true, true));
  {
    Registry hive(hiveRoot);
    EXPECT_FALSE(hive.KeyExists(runOnce));
    EXPECT_EQ(hive.ValueNames(parked), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(hive.ReadDword(parked, "second"), 7u);
    EXPECT_EQ(hive.ReadString(parked + "\\Sub", "deep"), "d");
    EXPECT_TRUE(hive.KeyExists("Software\\Empty"));
    // Puts a different key at the old place, so that the move back meets an existing target.
    hive.WriteString(runOnce, "new", "n.exe");
  }
  // A key already there stays unless it may be replaced.
  EXPECT_FALSE(RenameKey(hiveRoot, parked, runOnce, false, false));
  EXPECT_TRUE(RenameKey(hiveRoot, parked, runOnce, true, false));
  Registry hive(hiveRoot);
  // The old "new" value is gone: replacing drops the target's content and does not merge the two
  // keys.
  EXPECT_EQ(hive.ValueNames(runOnce), (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(hive.KeyExists(parked));
}

INSTANTIATE_TEST_SUITE_P(Hives, RegistryKeysTest,
                         ::testing::Values(RegRoot::CurrentUser, RegRoot::LocalMachine),
                         [](const auto& info) {
                           // Names the runs after their root instead of an index; gtest allows
                           // only letters, digits and underscores here.
                           return std::string(info.param == RegRoot::CurrentUser ? "CurrentUser"
                                                                                 : "LocalMachine");
                         });

class SilentUpdateTest : public LocalFilesTest {
 public:
  SilentUpdateTest() {
    // Sends the settings that RunSilentUpdate saves to a file in the sandbox, which Ini() reads
    // back.
    gIniParams.Set(std::make_unique<TIniParams>(sandbox.Root().string() + "/sync.ini"));
    desktop->Path.tempDir = sandbox.Dir("temp").string();
    desktop->Update.Status = TUpdateStatus::usDownloaded;
    desktop->Update.id = 42;
    desktop->Update.directory = desktop->Path.tempDir;
    desktop->Update.name = "setup.sh";
    record = sandbox.Root().string() + "/args.txt";
  }
  ~SilentUpdateTest() override {
    // The check may refer to locals of a test body that has already ended, so it must go before
    // anything can call it again.
    SetUpdateFileCheck(nullptr);
    gIniParams.Free();
  }
  // An installer that writes its arguments to `record`, as downloaded: not
  // executable, with its signature beside it.
  std::string Installer(const std::string& folder) {
    const std::string path = folder + "/setup.sh";
    // Written aside and renamed, so the test never reads a half-written record.
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" > '" << record << ".part' && mv '" << record
                        << ".part' '" << record << "'\n";
    // Without the execute right at the start, the later permission check proves that
    // RunSilentUpdate added it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(path + ".sig") << "signature\n";
    return path;
  }
  std::string Ini() { return Sandbox::ReadFile(sandbox.Root() / "sync.ini"); }
  std::string record;
};

// The fixture describes a finished download but puts no file on disk, so the state is reset and
// saved, including the id.
TEST_F(SilentUpdateTest, AMissingInstallerClearsTheUpdateState) {
  EXPECT_FALSE(RunSilentUpdate());
  EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usNone);
  EXPECT_EQ(desktop->Update.id, 0);
  EXPECT_NE(Ini().find("status=0"), std::string::npos) << Ini();
  EXPECT_NE(Ini().find("id=0"), std::string::npos);
}

// Only a plain name in the temporary folder is started, deleted or even
// looked at; a refused installer is deleted with its signature and the
// update is available again; one that passed is made executable and run.
TEST_F(SilentUpdateTest, OnlyAnInstallerThatPassedTheCheckInTheTemporaryFolderIsStarted) {
  const std::string elsewhere = sandbox.Dir("elsewhere").string();
  Installer(elsewhere);
  const std::string installer = Installer(desktop->Path.tempDir);
  std::vector<std::string> checked;
  std::string verdict = "forged";
  // The returned text is the verdict: empty accepts the file, anything else refuses it and appears
  // in the log. `verdict` is captured by reference, so a later change takes effect.
  const auto check = [&](const std::string& path) {
    checked.push_back(path);
    return verdict;
  };
  struct Case {
    std::string directory, name;
  };
  // A name with a folder part, a folder other than the temporary one, an empty name and an empty
  // folder. The first two point at the installer that really exists in `elsewhere`, so a missing
  // file cannot explain the refusal.
  const Case notLookedAt[] = {
      {desktop->Path.tempDir, "../elsewhere/setup.sh"},
      {elsewhere, "setup.sh"},
      {desktop->Path.tempDir, ""},
      {"", "setup.sh"},
  };
  SetUpdateFileCheck(check);
  for (const Case& c : notLookedAt) {
    SCOPED_TRACE(c.directory + " | " + c.name);
    desktop->Update.directory = c.directory;
    desktop->Update.name = c.name;
    EXPECT_FALSE(RunSilentUpdate());
    // Unlike a missing installer, a refused location leaves the state as it was.
    EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usDownloaded);
  }
  EXPECT_TRUE(checked.empty());
  EXPECT_TRUE(fs::exists(elsewhere + "/setup.sh"));

  // A trailing slash must still count as the temporary folder, and the check must receive the path
  // without a doubled slash.
  desktop->Update.directory = desktop->Path.tempDir + "/";
  desktop->Update.name = "setup.sh";
  EXPECT_FALSE(RunSilentUpdate()) << "refused by the check";
  EXPECT_EQ(checked, (std::vector<std::string>{installer}));
  EXPECT_FALSE(fs::exists(installer));
  EXPECT_FALSE(fs::exists(installer + ".sig"));
  EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usAvailable);
  EXPECT_NE(Ini().find("status=1"), std::string::npos) << Ini();
  EXPECT_EQ(CountContaining(LoggedLines(), "forged"), 1);

  // A refusal deletes the file and changes the status, so each further attempt needs a new
  // installer and usDownloaded again.
  Installer(desktop->Path.tempDir);
  SetUpdateFileCheck(nullptr);
  desktop->Update.Status = TUpdateStatus::usDownloaded;
  EXPECT_FALSE(RunSilentUpdate()) << "no check installed: every installer is refused";
  EXPECT_FALSE(fs::exists(installer));
  EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usAvailable);

  Installer(desktop->Path.tempDir);
  SetUpdateFileCheck(check);
  verdict = "";
  desktop->Update.Status = TUpdateStatus::usDownloaded;
  EXPECT_TRUE(RunSilentUpdate());
  EXPECT_EQ(fs::status(installer).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(desktop->Update.Status, TUpdateStatus::usNone);
  // A started update keeps its id, whereas a missing installer sets it to 0.
  EXPECT_EQ(desktop->Update.id, 42);
  EXPECT_NE(Ini().find("status=0"), std::string::npos) << Ini();
  // The installer runs as its own process and may finish after RunSilentUpdate returns, so its
  // record is awaited.
  EXPECT_TRUE(Eventually([&] { return fs::exists(record); }));
  EXPECT_EQ(Sandbox::ReadFile(record), "/silent\n");
}

}  // namespace
}  // namespace vexil::test
