#include "platform/Registry.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/PlatformLogCapture.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

using RegistryTest = test::SandboxTest;

const std::string kFolders = "SOFTWARE\\Vexil\\FolderPath";

TEST_F(RegistryTest, HivesLiveInTheirFiles) {
  EXPECT_EQ(Registry::HivePath(RegRoot::CurrentUser),
            (sandbox.Root() / "home/.config/Vexil/registry.db").string());
  EXPECT_EQ(Registry::HivePath(RegRoot::LocalMachine),
            (sandbox.Root() / "machine/registry.db").string());
  EXPECT_EQ(Registry::HivePath(RegRoot::ClassesRoot), Registry::HivePath(RegRoot::LocalMachine));

  Registry machine(RegRoot::LocalMachine);
  Registry classes(RegRoot::ClassesRoot);
  ASSERT_TRUE(machine.WriteString("SOFTWARE\\Vexil", "Path", "/opt/vexil"));
  EXPECT_FALSE(classes.KeyExists("SOFTWARE\\Vexil"));
  EXPECT_FALSE(Registry(RegRoot::CurrentUser).KeyExists("SOFTWARE\\Vexil"));
  EXPECT_EQ(Registry(RegRoot::LocalMachine).ReadString("SOFTWARE\\Vexil", "Path"), "/opt/vexil");
}

TEST_F(RegistryTest, TypedValuesRoundTripAndWrongTypesReadAsNothing) {
  Registry reg(RegRoot::CurrentUser);
  const std::string binary("\0\x01\xff", 3);
  ASSERT_TRUE(reg.WriteString(kFolders, "12", "/home/u/Vexil"));
  ASSERT_TRUE(reg.WriteDword(kFolders, "Count", 0xFFFFFFFFu));
  ASSERT_TRUE(reg.WriteQword(kFolders, "Big", 0xFFFFFFFFFFFFFFFFull));
  ASSERT_TRUE(reg.WriteBinary(kFolders, "Blob", binary));
  ASSERT_TRUE(reg.WriteString(kFolders, "Empty", ""));

  EXPECT_EQ(reg.ReadString(kFolders, "12"), "/home/u/Vexil");
  EXPECT_EQ(reg.ReadDword(kFolders, "Count"), 0xFFFFFFFFu);
  EXPECT_EQ(reg.ReadQword(kFolders, "Big"), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(reg.ReadBinary(kFolders, "Blob"), binary);
  EXPECT_EQ(reg.ReadString(kFolders, "Empty"), "");
  EXPECT_EQ(reg.ReadValue(kFolders, "Blob")->type, RegType::Binary);

  EXPECT_FALSE(reg.ReadDword(kFolders, "12"));
  EXPECT_FALSE(reg.ReadString(kFolders, "Count"));
  EXPECT_FALSE(reg.ReadString(kFolders, "Missing"));
  EXPECT_FALSE(reg.ReadString("SOFTWARE\\Nothing", "12"));
}

TEST_F(RegistryTest, NamesIgnoreCaseKeepTheirCaseAndEnumerateInInsertionOrder) {
  Registry reg(RegRoot::CurrentUser);
  ASSERT_TRUE(reg.CreateKey("Software\\Vexil\\Zeta"));
  ASSERT_TRUE(reg.CreateKey("SOFTWARE\\VEXIL\\Alpha"));
  ASSERT_TRUE(reg.CreateKey("software\\vexil\\zeta\\"));
  EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\vexil\\ALPHA"));
  EXPECT_EQ(reg.SubKeyNames("SOFTWARE\\Vexil"), (std::vector<std::string>{"Zeta", "Alpha"}));
  EXPECT_EQ(reg.SubKeyNames("Software"), (std::vector<std::string>{"Vexil"}));

  for (const char* name : {"b", "A", "c"}) {
    ASSERT_TRUE(reg.WriteString(kFolders, name, name));
  }
  ASSERT_TRUE(reg.WriteString(kFolders, "B", "second"));  // overwrites "b" in place
  EXPECT_EQ(reg.ValueNames(kFolders), (std::vector<std::string>{"b", "A", "c"}));
  EXPECT_EQ(reg.ReadString(kFolders, "b"), "second");
  EXPECT_TRUE(reg.ValueExists(kFolders, "a"));
}

TEST_F(RegistryTest, DeleteRemovesValuesAndWholeSubtrees) {
  Registry reg(RegRoot::CurrentUser);
  ASSERT_TRUE(reg.WriteString(kFolders, "1", "/a"));
  ASSERT_TRUE(reg.WriteString(kFolders + "\\Deep\\Deeper", "x", "y"));
  ASSERT_TRUE(reg.WriteString("SOFTWARE\\Other", "keep", "me"));

  EXPECT_TRUE(reg.DeleteValue(kFolders, "1"));
  EXPECT_FALSE(reg.DeleteValue(kFolders, "1"));
  EXPECT_TRUE(reg.DeleteKey("software\\vexil"));
  EXPECT_FALSE(reg.DeleteKey("SOFTWARE\\Vexil"));
  EXPECT_FALSE(reg.KeyExists(kFolders + "\\Deep"));
  EXPECT_EQ(reg.ReadString("SOFTWARE\\Other", "keep"), "me");
  EXPECT_FALSE(reg.DeleteKey(""));
  // A new key of the same name starts empty.
  ASSERT_TRUE(reg.CreateKey(kFolders));
  EXPECT_TRUE(reg.ValueNames(kFolders).empty());
  EXPECT_TRUE(reg.SubKeyNames(kFolders).empty());
}

TEST_F(RegistryTest, MachineHiveThatCannotBeWrittenFailsQuietly) {
  Registry(RegRoot::LocalMachine).WriteString("SOFTWARE\\Vexil", "Installed", "1");
  // A machine folder below a plain file can be neither made nor written, not even by root.
  sandbox.WriteFile("blocker", "");
  setenv("VEXIL_MACHINE_DIR", (sandbox.Root() / "blocker" / "machine").c_str(), 1);
  Registry blocked(RegRoot::LocalMachine);
  EXPECT_FALSE(blocked.Writable());
  EXPECT_FALSE(blocked.WriteString("SOFTWARE\\Vexil", "Installed", "1"));
  EXPECT_FALSE(blocked.CreateKey("SOFTWARE\\Vexil"));
  EXPECT_FALSE(blocked.ReadString("SOFTWARE\\Vexil", "Installed"));
  EXPECT_TRUE(blocked.SubKeyNames("").empty());

  // A hive file opened read-only reads what is there and refuses changes.
  setenv("VEXIL_MACHINE_DIR", (sandbox.Root() / "machine").c_str(), 1);
  std::filesystem::permissions(sandbox.Root() / "machine" / "registry.db",
                               std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  if (getuid() != 0) {
    Registry readOnly(RegRoot::LocalMachine);
    EXPECT_FALSE(readOnly.Writable());
    EXPECT_EQ(readOnly.ReadString("SOFTWARE\\Vexil", "Installed"), "1");
    EXPECT_FALSE(readOnly.DeleteKey("SOFTWARE\\Vexil"));
  }
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWrites = 60;
  Registry(RegRoot::CurrentUser).CreateKey(kFolders);  // both start from an existing hive
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      Registry reg(RegRoot::CurrentUser);
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) {
        const std::string key = kFolders + "\\P" + std::to_string(c) + "\\" + std::to_string(i);
        ok = reg.WriteDword(key, "n", static_cast<std::uint32_t>(i)) && ok;
        ok = reg.WriteString(kFolders, std::to_string(c) + "-" + std::to_string(i), "v") && ok;
      }
      _exit(ok ? 0 : 1);
    }
  }
  for (const pid_t child : children) {
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Registry reg(RegRoot::CurrentUser);
  EXPECT_EQ(reg.ValueNames(kFolders).size(), 2u * kWrites);
  EXPECT_EQ(reg.SubKeyNames(kFolders + "\\P0").size(), static_cast<std::size_t>(kWrites));
  EXPECT_EQ(reg.ReadDword(kFolders + "\\P1\\59", "n"), 59u);
}

TEST_F(RegistryTest, DamagedHiveIsLoggedKeptAsideAndStartsEmpty) {
  const auto hive = std::filesystem::path(Registry::HivePath(RegRoot::CurrentUser));
  std::filesystem::create_directories(hive.parent_path());
  const std::string garbage(4096, 'x');
  sandbox.WriteFile(std::filesystem::relative(hive, sandbox.Root()).string(), garbage);
  test::PlatformLogCapture log;
  Registry reg(RegRoot::CurrentUser);
  EXPECT_TRUE(reg.Writable());
  EXPECT_FALSE(reg.ValueExists(kFolders, "1"));
  EXPECT_TRUE(reg.WriteString(kFolders, "1", "/home/ann/Vexil"));
  EXPECT_EQ(reg.ReadString(kFolders, "1"), "/home/ann/Vexil");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("damaged"), std::string::npos);
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(hive.parent_path())) {
    const auto name = entry.path().filename().string();
    if (name.starts_with("registry.db.damaged-")) {
      ++kept;
      EXPECT_EQ(test::Sandbox::ReadFile(entry.path()), garbage);
    }
  }
  EXPECT_EQ(kept, 1);
}

// A reader only: a missing hive stays missing, a damaged one stays as it
// is, and writes are refused.
TEST_F(RegistryTest, AReadOnlyHiveMakesNothingAndChangesNothing) {
  const auto hive = std::filesystem::path(Registry::HivePath(RegRoot::CurrentUser));
  {
    Registry reader(RegRoot::CurrentUser, RegAccess::ReadOnly);
    EXPECT_FALSE(reader.Writable());
    EXPECT_TRUE(reader.ValueNames(kFolders).empty());
    EXPECT_FALSE(reader.WriteString(kFolders, "1", "/home/ann/Vexil"));
    EXPECT_FALSE(reader.ReadFaulted()) << "a missing hive is an empty one";
  }
  EXPECT_FALSE(std::filesystem::exists(hive.parent_path()));

  ASSERT_TRUE(Registry(RegRoot::CurrentUser).WriteString(kFolders, "1", "/home/ann/Vexil"));
  {
    Registry reader(RegRoot::CurrentUser, RegAccess::ReadOnly);
    EXPECT_EQ(reader.ReadString(kFolders, "1"), "/home/ann/Vexil");
    EXPECT_FALSE(reader.WriteString(kFolders, "2", "/home/ann/Other"));
    EXPECT_FALSE(reader.DeleteKey(kFolders));
    EXPECT_FALSE(reader.ReadString(kFolders, "2"));
    EXPECT_TRUE(reader.SubKeyNames("SOFTWARE\\Other").empty());
    EXPECT_FALSE(reader.ReadFaulted()) << "a missing value or key is an answer";
  }
  EXPECT_EQ(Registry(RegRoot::CurrentUser).ValueNames(kFolders), std::vector<std::string>{"1"});

  const std::string garbage(4096, 'x');
  sandbox.WriteFile(std::filesystem::relative(hive, sandbox.Root()).string(), garbage);
  test::PlatformLogCapture log;
  {
    Registry reader(RegRoot::CurrentUser, RegAccess::ReadOnly);
    EXPECT_TRUE(reader.ValueNames(kFolders).empty());
    EXPECT_TRUE(reader.ReadFaulted()) << "its empty list is no answer";
  }
  EXPECT_EQ(test::Sandbox::ReadFile(hive), garbage);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(hive.parent_path()), {}), 1);
}

// A writer killed in the middle of a change leaves its journal behind; the
// next reader still reads what was committed, and the hive stays usable.
TEST_F(RegistryTest, AChangeAKilledWriterLeftHalfDoneIsRolledBackForTheReader) {
  ASSERT_TRUE(Registry(RegRoot::CurrentUser).WriteString(kFolders, "1", "/home/ann/Vexil"));
  const std::string hive = Registry::HivePath(RegRoot::CurrentUser);
  const pid_t writer = fork();
  if (writer == 0) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(hive.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // A small cache makes the change reach the file before its end.
    sqlite3_exec(db,
                 "PRAGMA cache_size = 1; BEGIN IMMEDIATE; CREATE TABLE half(b);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                 " INSERT INTO half SELECT randomblob(1000) FROM n;",
                 nullptr, nullptr, nullptr);
    kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_GT(std::filesystem::exists(hive + "-journal")
                ? std::filesystem::file_size(hive + "-journal")
                : 0,
            0u)
      << "the killed writer's journal";

  {
    Registry reader(RegRoot::CurrentUser, RegAccess::ReadOnly);
    EXPECT_EQ(reader.ReadString(kFolders, "1"), "/home/ann/Vexil");
    EXPECT_EQ(reader.ValueNames(kFolders), std::vector<std::string>{"1"});
  }
  Registry reg(RegRoot::CurrentUser);
  EXPECT_TRUE(reg.Writable());
  EXPECT_TRUE(reg.WriteString(kFolders, "2", "/home/ann/Other"));
  EXPECT_EQ(reg.ValueNames(kFolders), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace vexil
