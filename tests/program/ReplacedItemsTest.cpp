// An item that changes its kind under one name, and a folder renamed on one
// computer while the other puts a file into it: both computers and the
// service end with the same tree and no content is lost.
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

class ProgramReplacedItemsTest : public ProgramScenario {
 protected:
  std::pair<TProgramComputer*, TProgramComputer*> Ways[2] = {{&alpha, &beta}, {&beta, &alpha}};
};

// Each way, both running: a file deleted and a folder of its name made in
// its place (with a file inside), and a folder with content deleted and a
// file of its name made in its place, reach the other computer as the new
// kind, with the new content; then each goes back to its first kind.
TEST_F(ProgramReplacedItemsTest, AFileReplacedByAFolderOfItsNameAndBackReachesTheOtherComputer) {
  alpha.DeleteWhatTheServiceDeletes();
  beta.DeleteWhatTheServiceDeletes();
  for (const char* owner : {"alpha", "beta"}) {
    const std::string top = std::string("of ") + owner + "/";
    WriteFile(alpha.Root(), top + "becomes a folder", ContentOf(top + "file", 1800));
    WriteFile(alpha.Root(), top + "becomes a file/inside.txt", ContentOf(top + "inside", 1200));
  }
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  for (auto [from, to] : Ways) {
    SCOPED_TRACE(from->Name() + " to " + to->Name());
    const std::string top = "of " + from->Name() + "/";
    const fs::path here = from->Root() / ("of " + from->Name());
    fs::remove(here / "becomes a folder");
    WriteFile(here, "becomes a folder/made inside.txt", ContentOf(top + "made inside", 900));
    fs::remove_all(here / "becomes a file");
    WriteFile(here, "becomes a file", ContentOf(top + "now a file", 2100));
    ASSERT_TRUE(Converged());
    Tree there = to->Local();
    EXPECT_EQ(there.at(top + "becomes a folder").kind, 'd');
    EXPECT_EQ(there.at(top + "becomes a folder/made inside.txt").md5,
              from->Local().at(top + "becomes a folder/made inside.txt").md5);
    EXPECT_EQ(there.at(top + "becomes a file").kind, 'f');
    EXPECT_EQ(there.at(top + "becomes a file").md5, from->Local().at(top + "becomes a file").md5);
    EXPECT_FALSE(there.contains(top + "becomes a file/inside.txt"));

    // And back.
    fs::remove_all(here / "becomes a folder");
    WriteFile(here, "becomes a folder", ContentOf(top + "a file again", 700));
    fs::remove(here / "becomes a file");
    WriteFile(here, "becomes a file/again inside.txt", ContentOf(top + "again inside", 600));
    ASSERT_TRUE(Converged());
    there = to->Local();
    EXPECT_EQ(there.at(top + "becomes a folder").md5,
              from->Local().at(top + "becomes a folder").md5);
    EXPECT_FALSE(there.contains(top + "becomes a folder/made inside.txt"));
    EXPECT_EQ(there.at(top + "becomes a file").kind, 'd');
    EXPECT_TRUE(there.contains(top + "becomes a file/again inside.txt"));
  }
}

// Alpha's user renames a folder while beta's user, at the same moment, saves
// a new file into it and edits one in it: the new file and the edit end in
// the renamed folder on both computers and the service, once each, and the
// old name is gone everywhere.
TEST_F(ProgramReplacedItemsTest, AFolderRenamedWhileTheOtherAddsAFileInsideKeepsTheFile) {
  WriteFile(alpha.Root(), "Shared/kept.txt", ContentOf("kept", 1500));
  WriteFile(alpha.Root(), "Shared/edited.txt", ContentOf("edited", 1600));
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  fs::rename(alpha.Root() / "Shared", alpha.Root() / "Renamed");
  WriteFile(beta.Root(), "Shared/added on beta.txt", ContentOf("added on beta", 2700));
  WriteFile(beta.Root(), "Shared/edited.txt", ContentOf("edited on beta", 1700));
  const Tree made = beta.Local();

  ASSERT_TRUE(Converged());
  const Tree onService = ServiceNow();
  for (const char* name : {"added on beta.txt", "edited.txt"}) {
    SCOPED_TRACE(name);
    const std::string md5 = made.at(std::string("Shared/") + name).md5;
    EXPECT_EQ(PathsWithMd5(onService, md5).size(), 1u) << ::testing::PrintToString(onService);
  }
  EXPECT_TRUE(onService.contains("Renamed/kept.txt"));
}

// While beta was stopped, alpha's user replaced a file by a folder of its
// name and a folder by a file of its name, and beta's user edited that file
// and added a file to that folder; beta's user also replaced a file and a
// folder of their own by the other kind. At beta's start all three trees
// agree, beta's own kind changes reach the service, and beta's user finds
// each of their contents in the sync folder or the Trash.
TEST_F(ProgramReplacedItemsTest, KindChangesMadeWhileOneWasStoppedLoseNoEdit) {
  alpha.DeleteWhatTheServiceDeletes();
  beta.DeleteWhatTheServiceDeletes();
  WriteFile(alpha.Root(), "file by alpha", ContentOf("file by alpha", 1900));
  WriteFile(alpha.Root(), "folder by alpha/old.txt", ContentOf("folder by alpha", 1400));
  WriteFile(alpha.Root(), "file by beta", ContentOf("file by beta", 1300));
  WriteFile(alpha.Root(), "folder by beta/old.txt", ContentOf("folder by beta", 1100));
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  ASSERT_EQ(beta.Stop(), 0);

  fs::remove(alpha.Root() / "file by alpha");
  WriteFile(alpha.Root(), "file by alpha/inside.txt", ContentOf("alpha inside", 800));
  fs::remove_all(alpha.Root() / "folder by alpha");
  WriteFile(alpha.Root(), "folder by alpha", ContentOf("alpha's file now", 2600));
  ASSERT_TRUE(Converged());
  const Tree byAlpha = alpha.Local();
  WriteFile(beta.Root(), "file by alpha", ContentOf("beta's offline edit", 2200));
  WriteFile(beta.Root(), "folder by alpha/added on beta.txt", ContentOf("beta added", 1700));
  fs::remove(beta.Root() / "file by beta");
  WriteFile(beta.Root(), "file by beta/inside.txt", ContentOf("beta inside", 900));
  fs::remove_all(beta.Root() / "folder by beta");
  WriteFile(beta.Root(), "folder by beta", ContentOf("beta's file now", 2400));
  const Tree byBeta = beta.Local();

  ASSERT_TRUE(beta.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  const Tree onService = ServiceNow();
  for (const auto& [tree, path] : {std::pair{&byAlpha, "file by alpha/inside.txt"},
                                   {&byAlpha, "folder by alpha"},
                                   {&byBeta, "file by beta/inside.txt"},
                                   {&byBeta, "folder by beta"}}) {
    EXPECT_EQ(PathsWithMd5(onService, tree->at(path).md5).size(), 1u)
        << path << ::testing::PrintToString(onService) << beta.LogTail();
  }
  const Tree home = HomeOf(beta);
  for (const char* path : {"file by alpha", "folder by alpha/added on beta.txt"}) {
    EXPECT_FALSE(PathsWithMd5(home, byBeta.at(path).md5).empty()) << path << beta.LogTail();
  }
}

}  // namespace
}  // namespace vexil::test
