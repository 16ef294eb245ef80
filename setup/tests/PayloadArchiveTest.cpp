#include "setup/PayloadArchive.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "setup/SetupResources.h"
#include "setup/SevenZipEx.h"
#include "setup/tests/PayloadFixture.h"
#include "setup/tests/SetupTestSupport.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SyncTrees.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;
using vexil::test::LocalTree;
using vexil::test::Sandbox;
using vexil::test::Tree;

// The payload's sort of content: a program (with its executable mode), a
// file in a sub-folder, an empty file and a name that differs from another
// only in case would be refused by no archive, so one of those too.
class PayloadArchiveTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    source = sandbox.Dir("source");
    vexil::test::WriteFile(source, "Sync", RandomBytes(150 * 1024, 1));
    chmod((source / "Sync").c_str(), 0755);
    vexil::test::WriteFile(source, "Icon/s_ok.ico", RandomBytes(3000, 2));
    vexil::test::WriteFile(source, "Language/Russian.xml", std::string(20000, 'x'));
    vexil::test::WriteFile(source, "empty.txt", "");
    vexil::test::WriteFile(source, "ReadMe.TXT", "read me\n");
    work = sandbox.Dir("work");
    target = sandbox.Root() / "root/opt/Vexil";
  }

  // A 7z archive of `source`'s content made by 7zz with `switches`.
  fs::path MakeArchive(const std::string& name, const std::vector<std::string>& switches,
                       const fs::path& from = {}) {
    const fs::path archive = sandbox.Root() / name;
    Make7z(from.empty() ? source : from, archive, switches);
    return archive;
  }

  std::uint8_t Extract(const fs::path& archive, const std::string& item, const std::string& newName,
                       const std::string& resource = kPluginResource) {
    return ExtractPayloadItem(archive.string(), work.string(), target.string(), item, newName,
                              resource);
  }

  fs::path source, work, target;
};

TEST_F(PayloadArchiveTest, SingleItemsComeOutByTheirWholeStoredNameIntoTheTarget) {
  const fs::path archive = MakeArchive("Data.dat", {"-m0=LZMA2", "-mf=BCJ2"});
  vexil::test::WriteFile(target, "Vexil", "an older program");
  const struct {
    const char* item;
    const char* newName;
    std::uint8_t code;
    const char* written;  // below the target, compared with...
    const char* from;     // ...this file of the source
  } cases[] = {
      {"sync", "", kPayloadExtracted, "Sync", "Sync"},                  // without regard to case
      {"Sync", "Sync", kPayloadExtracted, "Sync", "Sync"},              // the stored name itself
      {"s_ok.ico", "s_ok.ico", kPayloadItemMissing, nullptr, nullptr},  // only with its folder
      {"Icon/s_ok.ico", "Icon/s_ok.ico", kPayloadExtracted, "Icon/s_ok.ico", "Icon/s_ok.ico"},
      {"Sync", "Vexil", kPayloadExtracted, "Vexil", "Sync"},  // over an existing file
      {"Language/Russian.xml", "lang/ru/Russian.xml", kPayloadExtracted, "lang/ru/Russian.xml",
       "Language/Russian.xml"},
      {"empty.txt", "", kPayloadExtracted, "empty.txt", "empty.txt"},
      {"Icon/", "", kPayloadItemMissing, nullptr, nullptr},
      {"Icon/s_ok.ico/", "", kPayloadItemMissing, nullptr, nullptr},
      {"Setup.exe", "", kPayloadItemMissing, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(Extract(archive, c.item, c.newName), c.code);
    if (c.written) {
      EXPECT_EQ(Sandbox::ReadFile(target / c.written), Sandbox::ReadFile(source / c.from));
    }
  }
  // The program keeps its executable mode and its time; no temporary file stays.
  struct stat info {};
  ASSERT_EQ(stat((target / "Vexil").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // (the archive keeps 100 ns steps)
  EXPECT_LT(
      std::chrono::abs(fs::last_write_time(target / "Sync") - fs::last_write_time(source / "Sync")),
      std::chrono::microseconds(1));
  for (const auto& entry : fs::recursive_directory_iterator(target)) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }

  // The whole archive.
  fs::remove_all(target);
  EXPECT_EQ(Extract(archive, "", ""), kPayloadExtracted);
  EXPECT_EQ(LocalTree(target), LocalTree(source));
}

TEST_F(PayloadArchiveTest, WhatLibarchiveReadsComesOutWholeAndTheRestIsRefused) {
  fs::path big = sandbox.Dir("big");
  vexil::test::WriteFile(big, "Sync", RandomBytes(300 * 1024, 3) + std::string(300 * 1024, 'a'));
  chmod((big / "Sync").c_str(), 0755);
  vexil::test::WriteFile(big, "Osmira64.so", RandomBytes(80 * 1024, 4));
  const struct {
    const char* name;
    std::vector<std::string> switches;
    std::uint8_t code;
  } cases[] = {
      {"lzma", {"-m0=LZMA", "-mf=off"}, kPayloadExtracted},
      {"lzma2", {"-m0=LZMA2", "-mf=off"}, kPayloadExtracted},
      {"lzma2-bcj", {"-m0=LZMA2", "-mf=BCJ"}, kPayloadExtracted},
      {"bcj2", {"-m0=LZMA2", "-mf=BCJ2"}, kPayloadExtracted},
      {"non-solid", {"-m0=LZMA2", "-mf=off", "-ms=off"}, kPayloadExtracted},
      {"deflate", {"-m0=Deflate", "-mf=off"}, kPayloadExtracted},
      {"bzip2", {"-m0=BZip2", "-mf=off"}, kPayloadExtracted},
      {"ppmd", {"-m0=PPMd", "-mf=off"}, kPayloadExtracted},
      {"delta", {"-m0=Delta:4", "-m1=LZMA2", "-mf=off"}, kPayloadExtracted},
      {"arm64", {"-m0=LZMA2", "-mf=ARM64"}, kPayloadNotExtracted},
      {"riscv", {"-m0=LZMA2", "-mf=RISCV"}, kPayloadNotExtracted},
      {"encrypted-header", {"-m0=LZMA2", "-mf=off", "-psecret", "-mhe=on"}, kPayloadNotExtracted},
      {"encrypted-data", {"-m0=LZMA2", "-mf=off", "-psecret"}, kPayloadNotExtracted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = MakeArchive(std::string(c.name) + ".7z", c.switches, big);
    fs::remove_all(target);
    EXPECT_EQ(Extract(archive, "Sync", ""), c.code);
    EXPECT_EQ(Extract(archive, "", ""), c.code);
    if (c.code == kPayloadExtracted) {
      EXPECT_EQ(LocalTree(target), LocalTree(big));
    } else {
      EXPECT_FALSE(fs::exists(target / "Sync"));  // nothing half-written
    }
  }

  // Broken archives: cut, a damaged byte under its CRC, empty, not 7z.
  const fs::path stored = MakeArchive("stored.7z", {"-m0=Copy"}, big);
  std::string bytes = Sandbox::ReadFile(stored);
  const fs::path damaged = sandbox.WriteFile("damaged.7z", bytes);
  {
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t at : {std::size_t{100}, bytes.size() / 2}) {  // in each file
      file.seekp(static_cast<std::streamoff>(at));
      file.put(static_cast<char>(bytes[at] ^ 0x55));
    }
  }
  const fs::path broken[] = {
      sandbox.WriteFile("header-cut.7z", bytes.substr(0, bytes.size() - 40)),
      sandbox.WriteFile("data-cut.7z", bytes.substr(0, 200 * 1024)),
      damaged,
      sandbox.WriteFile("empty.7z", ""),
      sandbox.WriteFile("text.7z", "just some text, no archive"),
  };
  for (const fs::path& archive : broken) {
    SCOPED_TRACE(archive.filename().string());
    fs::remove_all(target);
    EXPECT_EQ(Extract(archive, "Sync", ""), kPayloadNotExtracted);
    EXPECT_EQ(Extract(archive, "", ""), kPayloadNotExtracted);
    EXPECT_FALSE(fs::exists(target / "Sync"));
  }
}

TEST_F(PayloadArchiveTest, NothingIsWrittenOutsideTheTargetOrThroughALink) {
  // Stored names that climb out of the target, or start at the root.
  const fs::path inner = sandbox.Dir("tree/inner");
  vexil::test::WriteFile(sandbox.Root() / "tree", "escaped", "out of the target");
  vexil::test::WriteFile(inner, "fine", "in the target");
  const fs::path climbing = sandbox.Root() / "climbing.7z";
  ASSERT_EQ(
      RunTool({"bsdtar", "-P", "--format", "7zip", "-cf", climbing.string(), "fine", "../escaped"},
              inner),
      0);
  const fs::path absolute = sandbox.Root() / "absolute.7z";
  ASSERT_EQ(RunTool({"bsdtar", "-P", "--format", "7zip", "-cf", absolute.string(),
                     (sandbox.Root() / "tree/escaped").string()}),
            0);
  fs::path planted = sandbox.Root() / "root/opt/escaped";
  for (const fs::path& archive : {climbing, absolute}) {
    SCOPED_TRACE(archive.filename().string());
    fs::remove_all(target);
    EXPECT_EQ(Extract(archive, "", ""), kPayloadNotExtracted);
    EXPECT_FALSE(fs::exists(planted));
  }
  EXPECT_EQ(Extract(climbing, "fine", ""), kPayloadExtracted);
  EXPECT_EQ(Sandbox::ReadFile(target / "fine"), "in the target");

  // A target folder, or a folder on the way, that is a link: refused.
  const fs::path archive = MakeArchive("Data.dat", {"-m0=LZMA2", "-mf=off"});
  const fs::path elsewhere = sandbox.Dir("elsewhere");
  fs::remove_all(target);
  fs::create_symlink(elsewhere, target);
  EXPECT_EQ(Extract(archive, "Sync", ""), kPayloadNotExtracted);
  fs::remove(target);
  fs::create_directories(target);
  fs::create_symlink(elsewhere, target / "Icon");
  EXPECT_EQ(Extract(archive, "Icon/s_ok.ico", ""), kPayloadNotExtracted);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // A target whose folder cannot be made (a file is in the way).
  fs::remove_all(target);
  vexil::test::WriteFile(target.parent_path(), "Vexil", "a file");
  EXPECT_EQ(Extract(archive, "Sync", ""), kPayloadNotExtracted);
}

TEST_F(PayloadArchiveTest, AFullDiskLeavesNoPartOfTheFile) {
  const fs::path archive = MakeArchive("Data.dat", {"-m0=LZMA2", "-mf=off"});
  vexil::test::SmallDisk disk(sandbox.Root() / "disk", 64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  target = disk.Path() / "Vexil";
  EXPECT_EQ(Extract(archive, "Sync", ""), kPayloadNotExtracted);
  EXPECT_TRUE(!fs::exists(target) || fs::is_empty(target));
  EXPECT_EQ(Extract(archive, "ReadMe.TXT", ""), kPayloadExtracted);  // a small one still fits
}

TEST_F(PayloadArchiveTest, ThePluginIsAlwaysWrittenFromTheProgramAndCheckedBeforeItIsLoaded) {
  const fs::path archive = MakeArchive("Data.dat", {"-m0=LZMA2", "-mf=off"});
  std::string built;
  ASSERT_TRUE(ResourceToStream(kPluginResource, built));
  const fs::path plugin = work / kPluginFileName;

  // Another file where the plug-in goes is replaced, never loaded.
  sandbox.WriteFile("work/7zxa.so", "planted by someone else");
  EXPECT_EQ(Extract(archive, "Sync", ""), kPayloadExtracted);
  EXPECT_EQ(Sandbox::ReadFile(plugin), built);
  // A link there is replaced; what it points to stays as it was.
  const fs::path victim = sandbox.WriteFile("victim", "keep me");
  fs::remove(plugin);
  fs::create_symlink(victim, plugin);
  EXPECT_EQ(Extract(archive, "Sync", ""), kPayloadExtracted);
  EXPECT_EQ(Sandbox::ReadFile(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(plugin));

  // A module whose digest is not the one the program carries is not loaded;
  // a resource that is missing cannot be written.
  EXPECT_EQ(Extract(archive, "Sync", "", "LZMALIB_FORGED"), kPayloadException);
  EXPECT_EQ(Extract(archive, "Sync", "", "NO_SUCH_RESOURCE"), kPayloadNoPlugin);
  EXPECT_EQ(ExtractPayloadItem(archive.string(), (sandbox.Root() / "no/such/dir").string(),
                               target.string(), "Sync", ""),
            kPayloadNoPlugin);
  // An ".exe" without archive data is refused before the plug-in reads it.
  const fs::path fake = sandbox.WriteFile("Setup.exe", std::string(70000, 'M'));
  EXPECT_EQ(Extract(fake, "Sync", ""), kPayloadItemMissing);
}

// The component itself, over the built plug-in.
class SevenZipExTest : public PayloadArchiveTest {
 protected:
  void SetUp() override {
    PayloadArchiveTest::SetUp();
    std::string built;
    ASSERT_TRUE(ResourceToStream(kPluginResource, built));
    plugin = sandbox.WriteFile("plugin/7zxa.so", built);
  }
  fs::path plugin;
};

TEST_F(SevenZipExTest, AOneItemExtractionStopsOnceItsFileIsDone) {
  // A 200 MiB solid archive: its first item, then 199 MiB more in the same block.
  const fs::path big = sandbox.Dir("solid");
  vexil::test::WriteFile(big, "first.bin", RandomBytes(1024 * 1024, 5));
  {
    const std::string block = RandomBytes(1024 * 1024, 6);
    std::ofstream rest(big / "rest.bin", std::ios::binary);
    for (int i = 0; i < 199; ++i)
      rest.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const fs::path archive =
      MakeArchive("solid.7z", {"-m0=LZMA2", "-mf=off", "-mx1", "-md=4m", "-ms=on"}, big);
  fs::remove(big / "rest.bin");

  TSevenZipEx sz(plugin.string());
  sz.SZFileName = archive.string();
  ASSERT_EQ(sz.List(), 2);
  ASSERT_EQ(sz.Files[0], "first.bin");
  sz.ExtrBaseDir = target.string();
  sz.ExtractOptions.overwrite = true;
  std::vector<std::string> started;
  std::int64_t furthest = 0;
  sz.OnExtractfile = [&](const std::string& file, std::int64_t) { started.push_back(file); };
  sz.OnProgress = [&](const std::string&, std::int64_t arc, std::int64_t) {
    furthest = std::max(furthest, arc);
  };
  sz.Files = {"0"};
  // The plug-in ends with the callback's 1, the count of the listed items.
  EXPECT_EQ(sz.Extract(false), 1);
  EXPECT_TRUE(sz.LastExtractWhole());
  EXPECT_EQ(started, std::vector<std::string>{target.string() + "/first.bin"});
  EXPECT_EQ(furthest, 1024 * 1024);
  EXPECT_EQ(Sandbox::ReadFile(target / "first.bin"), Sandbox::ReadFile(big / "first.bin"));
  EXPECT_FALSE(fs::exists(target / "rest.bin"));
}

TEST_F(SevenZipExTest, ACancelRequestStopsWithUserCanceled) {
  const fs::path archive = MakeArchive("Data.dat", {"-m0=LZMA2", "-mf=off", "-ms=off"});
  TSevenZipEx sz(plugin.string());
  sz.SZFileName = archive.string();
  sz.ExtrBaseDir = target.string();
  sz.ExtractOptions.overwrite = true;
  std::vector<int> messages;
  sz.OnMessage = [&](int code, const std::string& text, const std::string&) {
    messages.push_back(code);
    EXPECT_EQ(text, SevenZipErrorMessage(code));
  };
  sz.OnProgress = [&](const std::string&, std::int64_t, std::int64_t) { sz.Cancel(); };
  sz.Extract(false);
  EXPECT_EQ(sz.ErrCode(), kSzUserCanceled);
  EXPECT_EQ(messages, std::vector<int>{kSzUserCanceled});
  EXPECT_FALSE(sz.LastExtractWhole());
  // The request ends with the operation: the next one runs through.
  sz.OnProgress = nullptr;
  sz.Files = {"Icon/s_ok.ico"};
  EXPECT_EQ(sz.Extract(false), 1);
  EXPECT_TRUE(sz.LastExtractWhole());
  // An index beyond the last item.
  sz.Files = {"99"};
  EXPECT_EQ(sz.Extract(false), -1);
  EXPECT_EQ(sz.ErrCode(), kSzIndexOutOfRange);
}

TEST_F(SevenZipExTest, AModuleWithoutTheEntryIsRefused) {
  const fs::path notAModule = sandbox.WriteFile("plugin/other.so", "not a module");
  EXPECT_THROW(TSevenZipEx sz(notAModule.string()), ESevenZip);
  EXPECT_THROW(TSevenZipEx sz((sandbox.Root() / "missing.so").string()), ESevenZip);
}

}  // namespace
}  // namespace vexil::setup::test
