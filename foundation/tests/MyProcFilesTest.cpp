/*
 * Checks three rules of TMyProc about file names: which names count as temporary, which items
 * count as hidden, and which names a user may give. The temporary-name tests pass plain strings,
 * with no file behind them. The hidden-item tests create real files and folders in a sandbox,
 * since existence and kind matter there. The allowed-name test scripts the answer to the error box
 * before the call and then compares what the box displayed. Rows sit in tables, and the failing
 * input is streamed into the message so that a broken row can be found.
 */
#include "foundation/MyProcFiles.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/tests/NamingTextTable.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil {
namespace {

// One row of input with the expected verdict. Both temporary-name tests share it; the first varies
// the name under a fixed folder, the second varies the folder under an ordinary name.
struct TempCase {
  const char* name;
  const char* directory;
  bool temp;
};

// Letter case is ignored, but the position of a pattern matters: "Thumbs.db" must be the whole
// name, ".crvx" must be the ending. An ending ".tmp" is not enough by itself: "report.tmp" is
// kept, while "book.xlsx~1A2B.tmp" has a tilde and "fsa12.tmp" has the prefix. The part before
// ".partial" must have exactly seven characters, so six and eight fail. The row with seven
// accented letters takes fourteen bytes in UTF-8 and still passes, so the count has to be in
// characters, not bytes.
TEST(CheckIfTempFileTest, NamesTheClientNeverSynchronizes) {
  const TempCase cases[] = {
      // system files
      {".DS_Store", "/home/u/Sync", true},
      {"photo.ds_store", "/home/u/Sync", true},
      {"Thumbs.db", "/home/u/Sync", true},
      {"DESKTOP.INI", "/home/u/Sync", true},
      {"thumbs.db.old", "/home/u/Sync", false},
      {"my desktop.ini", "/home/u/Sync", false},
      // the client's own working files
      {"video.mp4.crvx", "/home/u/Sync", true},
      {"a.CRVX", "/home/u/Sync", true},
      {".crvx", "/home/u/Sync", true},
      {"a.crvx.txt", "/home/u/Sync", false},
      {"100DI Devavad.desktop", "/home/u/Sync", true},
      {"100DI Devavad.url", "/home/u/Sync", true},
      {"100DI Devavad.desktop.txt", "/home/u/Sync", false},
      {"Getting Started with Vexil.lnk", "/home/u/Sync", true},
      {"Getting Started with Vexil.pdf", "/home/u/Sync", false},
      {"100DI Devavad.lnk", "/home/u/Sync", false},
      // office and editor temporaries
      {"~$report.docx", "/home/u/Sync", true},
      {"~WRL0001.tmp", "/home/u/Sync", true},
      {"~x.tmp.tmp", "/home/u/Sync", true},
      {"book.xlsx~1A2B.tmp", "/home/u/Sync", true},
      {"fsa12.tmp", "/home/u/Sync", true},
      {"FSA.TMP", "/home/u/Sync", true},
      {"a~b.tmp.bak", "/home/u/Sync", false},
      {"report.tmp", "/home/u/Sync", false},
      {"x.tmp.bak", "/home/u/Sync", false},
      {"fsa.txt", "/home/u/Sync", false},
      {"a$report.docx", "/home/u/Sync", false},
      {"~report.docx", "/home/u/Sync", false},
      // downloads in progress
      {"video.mp4.part", "/home/u/Sync", true},
      {"setup.exe.crdownload", "/home/u/Sync", true},
      {"setup.exe.CRDownload", "/home/u/Sync", true},
      {"part", "/home/u/Sync", false},
      {"video.part.mp4", "/home/u/Sync", false},
      {"file.zip.a1b2c3d.partial", "/home/u/Sync", true},
      {"file.zip.a1b2c3.partial", "/home/u/Sync", false},
      {"file.zip.a1b2c3de.partial", "/home/u/Sync", false},
      {"file.partial", "/home/u/Sync", false},
      {"file.zip.äöüßàéî.partial", "/home/u/Sync", true},
      // Ableton's numbered temporaries
      {"abletontmp-17", "/home/u/Sync", true},
      {"AbletonTmp-0042", "/home/u/Sync", true},
      {"abletontmp-x", "/home/u/Sync", false},
      {"abletontmp-17.wav", "/home/u/Sync", false},
      {"abletontmp-", "/home/u/Sync", false},
      {"abletontmp-1 2", "/home/u/Sync", false},
      {"abletontmp-17x", "/home/u/Sync", false},
      // ordinary names
      {"report.docx", "/home/u/Sync", false},
      {"", "/home/u/Sync", false},
      {"Отчёт.docx", "/home/u/Sync", false},
      {"~$Отчёт.docx", "/home/u/Sync", true},
      {"名前.TMP", "/home/u/Sync", false},
      {"名前~.TMP", "/home/u/Sync", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TMyProc::CheckIfTempFile(c.name, c.directory), c.temp) << c.name;
  }
}

// The name is ordinary in every row, so the folder alone decides. A path component must equal
// ".crvx" exactly, at any depth; "a.crvx" and ".crvx2" do not match. Unlike the ending of a file
// name, this comparison respects case, so ".CRVX" is an ordinary folder.
TEST(CheckIfTempFileTest, EverythingBelowAWorkingFolderIsTemp) {
  const TempCase cases[] = {
      {"report.docx", "/home/u/Sync/.crvx", true},
      {"report.docx", "/home/u/Sync/.crvx/", true},
      {"report.docx", "/home/u/Sync/.crvx/parts/7", true},
      {"report.docx", ".crvx", true},
      {"report.docx", "/home/u/Sync/.CRVX", false},
      {"report.docx", "/home/u/Sync/a.crvx", false},
      {"report.docx", "/home/u/Sync/.crvx2", false},
      {"report.docx", "/home/u/Sync/x.crvx/y", false},
      {"report.docx", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TMyProc::CheckIfTempFile(c.name, c.directory), c.temp) << c.directory;
  }
}

class IsFileHiddenTest : public test::SandboxTest {};

// Three conditions must hold together: the item exists, it is of the kind asked for, and its own
// name starts with a dot. The path is resolved before the name is judged: "docs/../.cache" ends at
// a hidden folder, while ".cache/.." ends at "sync" and is not hidden, although its last part
// begins with a dot.
TEST_F(IsFileHiddenTest, HiddenMeansAnExistingItemOfTheAskedKindWithADotName) {
  const auto hiddenFile = sandbox.WriteFile("sync/.secret", "x");
  const auto plainFile = sandbox.WriteFile("sync/plain.txt", "x");
  const auto hiddenDir = sandbox.Dir("sync/.cache");
  const auto plainDir = sandbox.Dir("sync/docs");
  struct {
    std::string path;
    bool isFile;
    bool hidden;
  } cases[] = {
      {hiddenFile.string(), true, true},
      {hiddenFile.string(), false, false},
      {plainFile.string(), true, false},
      {hiddenDir.string(), false, true},
      {hiddenDir.string() + "/", false, true},
      {hiddenDir.string(), true, false},
      {plainDir.string(), false, false},
      {(plainDir / "../.cache").string(), false, true},
      {(hiddenDir / "..").string(), false, false},
      {(plainDir / ".missing").string(), true, false},
      {(plainDir / ".missing").string(), false, false},
      {"", true, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TMyProc::IsFileHidden(c.path, c.isFile), c.hidden) << c.path << " " << c.isFile;
  }
}

TEST_F(IsFileHiddenTest, RelativeNamesAreTakenFromTheCurrentFolder) {
  const auto dir = sandbox.Dir("cwd");
  sandbox.WriteFile("cwd/.profile", "x");
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  // The checks in between are EXPECT, not ASSERT, because a fatal failure would return before the
  // restore.
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  EXPECT_TRUE(TMyProc::IsFileHidden(".profile", true));
  EXPECT_FALSE(TMyProc::IsFileHidden(".other", true));
  std::filesystem::current_path(saved);
}

TEST(IsNameAllowedTest, EmptyNamesAndTheNineCharactersAreRefusedWithTheirBox) {
  test::NamingTextTable texts;
  test::ScriptedDialogs dialogs;
  // The list of characters stands one blank in from the text above it.
  dialogs.AllowLeadingBlanks();
  const std::string charList = "Errors.nameChar:\n \\ / : * ? \" < > |";
  // A null text stands for the character list above. A single blank counts as an empty name,
  // whereas two blanks are accepted further down.
  const std::pair<std::string, const char*> refused[] = {
      {"", "Errors.folderNameEmpty"},
      {" ", "Errors.folderNameEmpty"},
      {"a\\b", nullptr},
      {"a/b", nullptr},
      {"a:b", nullptr},
      {"a*b", nullptr},
      {"why?", nullptr},
      {"say \"hi\"", nullptr},
      {"<tag>", nullptr},
      {"a|b", nullptr},
      {"Отчёт|2026", nullptr},
  };
  for (const auto& [name, text] : refused) {
    // The answer has to be in place before the call, because the box is raised inside
    // IsNameAllowed.
    dialogs.Answer(mrOk);
    EXPECT_FALSE(TMyProc::IsNameAllowed(name)) << name;
    const auto box = dialogs.Last();
    EXPECT_EQ(box.text, text ? text : charList) << name;
    EXPECT_EQ(box.caption, "Captions.nameErr");
    EXPECT_EQ(box.type, mtError);
    EXPECT_EQ(box.buttons, TMsgDlgButtons({mbOK}));
  }
  // Taken after the refused names, so that the later comparison notices any box raised by an
  // allowed one.
  const size_t boxes = dialogs.Count();
  for (const char* name :
       {"  ", "report.docx", "Отчёт за год", "名前.txt", "emoji 😀", ".hidden", "a~b", "ÿ"}) {
    EXPECT_TRUE(TMyProc::IsNameAllowed(name)) << name;
  }
  EXPECT_EQ(dialogs.Count(), boxes) << "allowed names show nothing";
}

}  // namespace
}  // namespace vexil
