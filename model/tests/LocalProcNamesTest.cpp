/*
 * Checks how local names are formed, refused and numbered, and which folder is chosen when the
 * preferred one cannot be used. The fixture fixes the clock and the computer name so that
 * generated names can be compared literally. RenameIfDuplicate and RenameToConflictedCopy propose
 * a name without creating it, so a test has to write the file itself before the next number
 * appears. The folder tests inject disk errors or free gSync to force the next fallback.
 */
#include "model/LocalProcNames.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "foundation/LocalProcHashes.h"
#include "foundation/UserOptions.h"
#include "foundation/tests/FakeSystem.h"
#include "foundation/tests/LocalFilesTestSupport.h"
#include "platform/System.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace TLocalProc;

class NamesTest : public LocalFilesTest {
 public:
  NamesTest() {
    // 15 December 2026, noon, local time.
    std::tm noon{};
    // tm_year counts from 1900 and tm_mon from 0; -1 for tm_isdst lets mktime work out daylight
    // saving itself.
    noon.tm_year = 126, noon.tm_mon = 11, noon.tm_mday = 15, noon.tm_hour = 12, noon.tm_isdst = -1;
    clock.SetWallNow(std::chrono::system_clock::from_time_t(std::mktime(&noon)));
    auto made = std::make_unique<TUserOptions>();
    // Taken before the move, since made is empty afterwards. The pointer stays usable until the
    // destructor frees gUserOptions, which owns the object.
    options = made.get();
    options->SetComputerName("OFFICE-PC");
    options->Download.DefaultDirectory = "";
    gUserOptions.Set(std::move(made));
    desktop->Path.tempDir = sandbox.Dir("temp").string();
  }
  ~NamesTest() override { gUserOptions.Free(); }

  TUserOptions* options = nullptr;
};

TEST_F(NamesTest, ConflictedCopiesAreSuffixedOnceAndNumberedAfterwards) {
  const std::string suffix = " (conflicted by OFFICE-PC 15.12.2026)";
  EXPECT_EQ(RenameToConflictedCopy(root, "Report.docx", true), In("Report" + suffix + ".docx"));
  Write("Report" + suffix + ".docx");
  EXPECT_EQ(RenameToConflictedCopy(root, "Report.docx", true), In("Report" + suffix + " (2).docx"));
  // A copy of this computer from today is numbered, not suffixed again.
  EXPECT_EQ(RenameToConflictedCopy(root, "Report" + suffix + ".docx", true),
            In("Report" + suffix + " (2).docx"));
  // One from another day gets a second suffix.
  const std::string older = "Report (conflicted by OFFICE-PC 14.12.2026).docx";
  EXPECT_EQ(RenameToConflictedCopy(root, older, true),
            In("Report (conflicted by OFFICE-PC 14.12.2026)" + suffix + ".docx"));
  // A folder keeps its dots in the name.
  EXPECT_EQ(RenameToConflictedCopy(root, "v1.2", false), In("v1.2" + suffix));
}

TEST_F(NamesTest, AComputerNameCannotAddAFolderLevel) {
  options->SetComputerName("a/../b");
  // The slashes turn into underscores, while the dots may stay, because without a slash beside
  // them they do not name a parent folder.
  EXPECT_EQ(RenameToConflictedCopy(root, "x.txt", true),
            In("x (conflicted by a_.._b 15.12.2026).txt"));
  EXPECT_EQ(RenameToConflictedCopy(root, "../x.txt", true), "");
}

TEST_F(NamesTest, FreeNamesCountOnFromTheNumberANameEndsWith) {
  for (const char* taken : {"a.txt", "a (2).txt", "a(7).txt", "Photos (2019)", "Photo (old).jpg",
                            "x().txt", "n (3).txt"}) {
    Write(taken);
  }
  struct Case {
    const char* name;
    bool isFile, force;
    const char* expected;
  };
  // A trailing number in brackets, with or without a space before it, is the starting point:
  // a(7).txt is taken, so 8 follows, written with a space. Brackets holding no number belong to
  // the stem. With force set, the given name counts as taken even if it is free. A folder's dot
  // does not start an extension, hence dir.v2 (2).
  const Case cases[] = {
      {"a.txt", true, false, "a (3).txt"},      // a (2) is taken too
      {"a (2).txt", true, false, "a (3).txt"},  //
      {"a(7).txt", true, false, "a (8).txt"},
      {"Photos (2019)", false, false, "Photos (2020)"},
      {"Photo (old).jpg", true, false, "Photo (old) (2).jpg"},
      {"x().txt", true, false, "x() (2).txt"},
      {"free.txt", true, false, "free.txt"},
      {"free.txt", true, true, "free (2).txt"},
      {"n (3).txt", true, false, "n (4).txt"},
      {"n (3).txt", true, true, "n (4).txt"},
      {"dir.v2", false, true, "dir.v2 (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three overloads must agree: one takes and returns a full path, one returns the bare
    // name, and one stores the name and returns whether it differs from the one given.
    EXPECT_EQ(RenameIfDuplicate(In(c.name), c.isFile, c.force), In(c.expected));
    EXPECT_EQ(RenameIfDuplicate(root, c.name, c.isFile, c.force), c.expected);
    std::string newName;
    EXPECT_EQ(RenameIfDuplicate(root, c.name, newName, c.isFile, c.force),
              std::string(c.name) != c.expected);
    EXPECT_EQ(newName, c.expected);
  }
}

TEST_F(NamesTest, NamesThatAreNoFileNamesAreRefused) {
  // The explicit length 3 keeps the zero byte inside the string, and 256 bytes is one past the
  // limit. \xE9 followed by a dot is not valid UTF-8, and \xC0\xAF is an overlong encoding of a
  // slash.
  const std::vector<std::string> bad = {"",
                                        ".",
                                        "..",
                                        "../a.txt",
                                        "a/b.txt",
                                        "/etc/x",
                                        std::string("a\0b", 3),
                                        std::string(256, 'n'),
                                        "caf\xE9.txt",
                                        "\xC0\xAF.txt"};
  for (const std::string& name : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsLocalFileName(name));
    EXPECT_EQ(RenameIfDuplicate(root, name, true, true), "");
    EXPECT_EQ(RenameToConflictedCopy(root, name, true), "");
    EXPECT_EQ(LocalPathIn(root, name), "");
  }
  const auto lines = LoggedLines();
  EXPECT_EQ(CountContaining(lines, "TLocalProc.RenameIfDuplicate"), 10);
  EXPECT_EQ(CountContaining(lines, "TLocalProc.RenameToConflictedCopy"), 10);
  EXPECT_EQ(CountContaining(lines, "TLocalProc.LocalPathIn"), 10);
  // A full path whose last part is no name is refused as well.
  EXPECT_EQ(RenameIfDuplicate(In(".."), false, true), "");
}

TEST_F(NamesTest, OutsideNamesBecomePathsDirectlyInTheirFolder) {
  for (const std::string& name :
       std::vector<std::string>{"a.txt", "..a", "...", " x ", "\u00FCber", std::string(255, 'n')}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsLocalFileName(name));
    EXPECT_EQ(LocalPathIn(root, name), In(name));
    EXPECT_EQ(LocalPathIn(root + "/", name), In(name));
  }
  EXPECT_EQ(LocalPathIn("", "a.txt"), "");
}

TEST_F(NamesTest, GeneratedNamesStayWithinTheLimitAndKeepSuffixAndExtension) {
  const std::string suffix = " (conflicted by OFFICE-PC 15.12.2026)";
  const std::string longStem(251, 'l');  // with ".txt": 255 bytes
  // 2-byte characters placed so that a cut by bytes would split one.
  std::string wide = "xx";
  // 2 + 124 * 2 + 1 gives 251 bytes, with each two-byte character starting at an even offset, so a
  // cut at an odd offset lands inside one.
  for (int i = 0; i < 124; ++i) wide += "\u00E9";
  wide += "y";  // 251 bytes
  Write(longStem + ".txt");
  Write(wide + ".txt");
  for (const std::string& stem : {longStem, wide}) {
    SCOPED_TRACE(stem.substr(0, 4));
    const std::string name = stem + ".txt";
    const std::string copy = RenameToConflictedCopy(root, name, true);
    const std::string copyName = copy.substr(root.size() + 1);
    // The copy stays 8 bytes under the limit, which leaves room for a number such as " (2)", 4
    // bytes, if the copy's name is itself taken.
    EXPECT_LE(copyName.size(), 255u - 8);
    EXPECT_TRUE(copyName.ends_with(suffix + ".txt")) << copyName;
    EXPECT_TRUE(stem.starts_with(copyName.substr(0, copyName.size() - suffix.size() - 4)));
    EXPECT_TRUE(IsLocalFileName(copyName));

    const std::string free = RenameIfDuplicate(root, name, true, false);
    // " (2)" and .txt take 8 bytes, so at most 247 are left for the stem. In wide, offset 247 is
    // the middle of a character, and the cut has to fall back to 246.
    EXPECT_LE(free.size(), 255u);
    EXPECT_TRUE(free.ends_with(" (2).txt")) << free;
    EXPECT_TRUE(IsLocalFileName(free));
    Write(free);
    const std::string next = RenameIfDuplicate(root, name, true, false);
    EXPECT_TRUE(next.ends_with(" (3).txt")) << next;
    EXPECT_LE(next.size(), 255u);
    // A taken conflicted copy is numbered without losing its suffix.
    Write(copyName);
    const std::string second = RenameToConflictedCopy(root, name, true).substr(root.size() + 1);
    EXPECT_TRUE(second.ends_with(suffix + " (2).txt")) << second;
  }
  // An extension that leaves no room for the stem is no name to make.
  const std::string hugeExt = "a." + std::string(250, 'e');
  Write(hugeExt);
  EXPECT_EQ(RenameIfDuplicate(root, hugeExt, true, false), "");
  EXPECT_EQ(RenameToConflictedCopy(root, hugeExt, true), "");
}

TEST_F(NamesTest, NewFolderNamesAndTheirNumberedForms) {
  {
    FakeSystem w2k;
    w2k.version = OsVersionRecord{true, 5, 0};
    // InitLocalProc has to run after the version is set, and again once w2k is gone, or the later
    // checks could still work with version 5.0.
    InitLocalProc();
    EXPECT_FALSE(IsNewFolderName("New folder"));
  }
  InitLocalProc();
  struct Case {
    const char* name;
    bool expected;
  };
  // Case is ignored for the plain name but not for the numbered form, which also needs the space
  // and a number above 1.
  const Case cases[] = {{"New folder", true},      {"NEW FOLDER", true},
                        {"New folder (2)", true},  {"New folder (17)", true},
                        {"New folder (1)", false}, {"New folder (x)", false},
                        {"new folder (2)", false}, {"New folder(2)", false},
                        {"New folder 2", false},   {"Old folder", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsNewFolderName(c.name), c.expected) << c.name;
  }
}

TEST(ShortFileNames, ForbiddenCharactersBecomeUnderscores) {
  std::string name = "a:b?.txt";
  EXPECT_TRUE(ValidateShortFileName(name));
  EXPECT_EQ(name, "a_b_.txt");
  std::string all = "\"*/:<>?\\|";
  EXPECT_TRUE(ValidateShortFileName(all));
  EXPECT_EQ(all, "_________");
  std::string cleaned;
  EXPECT_FALSE(ValidateShortFileName("plain.txt", cleaned));
  EXPECT_EQ(cleaned, "plain.txt");
}

TEST_F(NamesTest, TempFoldersGoToTheActiveSyncFolderThenToTheTempFolder) {
  EXPECT_EQ(ToVexilTemp("d", "", kTempExt, false, false), In(".crvx"));
  const std::string segment = ToVexilTemp("d", "seg.tmp", kTempExt, true, false);
  EXPECT_EQ(segment, In(".crvx/seg.tmp"));
  EXPECT_TRUE(Exists(segment));
  // A taken name grows by an underscore. This call leaves seg.tmp_ behind, so the next one arrives
  // at seg.tmp__, and with its last argument true no file of that name remains.
  EXPECT_EQ(ToVexilTemp("d", "seg.tmp", kTempExt, true, false), In(".crvx/seg.tmp_"));
  EXPECT_EQ(ToVexilTemp("d", "seg.tmp", kTempExt, true, true), In(".crvx/seg.tmp__"));
  EXPECT_FALSE(Exists(In(".crvx/seg.tmp__")));

  // The sync root refuses: the temp folder is next.
  LocalDisk::SetDiskFault([this](std::string_view step, const std::string& path) {
    // Returning an error number makes the step fail, and 0 lets it proceed. Paths under root are
    // refused, while the temp folder lies outside it.
    return step == "mkdir" && path.starts_with(root) ? EACCES : 0;
  });
  // An existing folder would need no mkdir, and the fault would not be reached.
  fs::remove_all(In(".crvx"));
  EXPECT_EQ(ToVexilTemp("d", "", kTempExt, false, false), desktop->Path.tempDir + "/.crvx");
}

TEST_F(NamesTest, WithoutAnActiveSyncFolderTheTempFolderServes) {
  gSync.Free();
  EXPECT_EQ(ToVexilTemp("d", "", kTempExt, false, false), desktop->Path.tempDir + "/.crvx");
}

TEST_F(NamesTest, ATempFolderNowhereToBeMadeIsAFailureNotAnotherFolder) {
  LocalDisk::SetDiskFault([](std::string_view step, const std::string&) {
    return step == "mkdir" || step == "create" ? EACCES : 0;
  });
  EXPECT_EQ(ToVexilTemp("parts", "", kTempExt, false, false), "");
  // The folder could be made but not the file in it: still a failure, and no endless nesting.
  LocalDisk::SetDiskFault(
      [](std::string_view step, const std::string&) { return step == "create" ? EACCES : 0; });
  EXPECT_EQ(ToVexilTemp("parts", "seg.tmp", kTempExt, true, false), "");
  EXPECT_FALSE(Exists(In(".crvx/seg.tmp")));
  EXPECT_EQ(ToVexilTemp("parts", "../seg.tmp", kTempExt, true, false), "");
  const auto lines = LoggedLines();
  // The third failure comes from the name ../seg.tmp and not from the disk, so it is logged
  // without the message counted next.
  EXPECT_EQ(CountContaining(lines, "TLocalProc.ToVexilTemp"), 3);
  EXPECT_EQ(CountContaining(
                lines, "Can't create dir or temp file in system temp direcotory or in 'parts'"),
            2);
}

TEST_F(NamesTest, TempCacheFoldersAreClearedWhereverTheyHide) {
  Write(".crvx/seg");
  Write("a/b/.crvx/seg");
  Write("a/b/keep.txt");
  Write("a/.crvx/.crvx/x");
  // Neither counts as a cache folder: the directory lacks the leading dot, and the other is a
  // file.
  Write("crvx/file.crvx");
  RemoveTempCacheDirs(root);
  EXPECT_FALSE(Exists(In(".crvx")));
  EXPECT_FALSE(Exists(In("a/b/.crvx")));
  EXPECT_FALSE(Exists(In("a/.crvx")));
  EXPECT_TRUE(Exists(In("a/b/keep.txt")));
  EXPECT_TRUE(Exists(In("crvx/file.crvx"))) << "files are never touched";
  RemoveTempCacheDirs("");
  EXPECT_EQ(CountContaining(LoggedLines(), "TLocalProc.RemoveTempCacheDirs(second)"), 1);
}

TEST_F(NamesTest, ScreenshotPreviewsAndTests) {
  const std::string preview = GetPreviewImageFileName("/pictures/shot.png");
  // The preview is named after the MD5 of the source's path string; the call also creates the
  // folder, as the next check shows.
  EXPECT_EQ(preview, In("My Screenshots/.crvx/" + GetStringMD5("/pictures/shot.png") + ".png"));
  EXPECT_TRUE(fs::is_directory(In("My Screenshots/.crvx")));
  EXPECT_TRUE(IsScreenshot(In("My Screenshots/a.PNG")));
  EXPECT_TRUE(IsScreenshotByPathAndExt(In("my screenshots/2026/a.jpg")));
  EXPECT_FALSE(IsScreenshot(In("My Screenshots/a.txt")));
  EXPECT_FALSE(IsScreenshot(In("My Screenshots2/a.png")));
  EXPECT_FALSE(IsScreenshot(In("a.png")));
  gSync.Free();
  EXPECT_FALSE(IsScreenshot(In("My Screenshots/a.png")));
}

TEST_F(NamesTest, DownloadFoldersFallBackToTheOptionThenToTheProgramFolder) {
  std::string dir = In("downloads/deep");
  EXPECT_TRUE(CreateDestinationDir(dir));
  EXPECT_EQ(dir, In("downloads/deep"));
  EXPECT_TRUE(fs::is_directory(dir));

  // A path below a regular file cannot become a directory, which forces the fallback; dir is
  // passed by reference and comes back holding the folder really used.
  const std::string blocked = Write("file") + "/below";
  options->Download.DefaultDirectory = In("fallback");
  dir = blocked;
  EXPECT_TRUE(CreateDestinationDir(dir));
  EXPECT_EQ(dir, In("fallback"));

  options->Download.DefaultDirectory = "";
  dir = blocked;
  const std::string programDownloads =
      ExecutablePath().substr(0, ExecutablePath().rfind('/')) + "/Downloads";
  // This folder sits beside the test program, outside the sandbox, so it is removed again just
  // when this test made it.
  const bool existed = fs::exists(programDownloads);
  EXPECT_TRUE(CreateDestinationDir(dir));
  EXPECT_EQ(dir, programDownloads);
  if (!existed) fs::remove(programDownloads);
  const auto lines = LoggedLines();
  // Both blocked attempts log _1; _2 appears just for the second, where the option gave no usable
  // folder either.
  EXPECT_EQ(CountContaining(lines, "TLocalProc.CreateDestinationDir_1"), 2);
  EXPECT_EQ(CountContaining(lines, "TLocalProc.CreateDestinationDir_2"), 1);
}

}  // namespace
}  // namespace vexil::test
