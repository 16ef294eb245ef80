// A computer that was stopped takes up at its start what changed meanwhile,
// on the other computer, on the web site and in its own sync folder.
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// The file's MD5 as SyncTrees writes it.
std::string Md5Of(const Tree& tree, const std::string& path) {
  return tree.contains(path) ? tree.at(path).md5 : std::string();
}

class ProgramStoppedComputerTest : public ProgramScenario {
 protected:
  // Beta is stopped while alpha, the web site and beta's user change the
  // trees; beta takes it all up when it starts. Alpha either runs on (and
  // takes up what beta brings while it runs) or is stopped before beta
  // starts (and takes it up at its own start).
  void ChangesMadeMeanwhileAreTakenUpAtTheStart(bool alphaRunsOn) {
    alpha.DeleteWhatTheServiceDeletes();
    beta.DeleteWhatTheServiceDeletes();
    WriteFile(alpha.Root(), "edit me.txt", "the first version");
    WriteFile(alpha.Root(), "rename me.txt", ContentOf("rename me", 2500));
    WriteFile(alpha.Root(), "delete me.txt", "soon gone");
    WriteFile(alpha.Root(), "Folder/inside.txt", "inside");
    ASSERT_TRUE(StartBoth());
    ASSERT_TRUE(Converged());
    ASSERT_EQ(beta.Stop(), 0);

    const std::string edited = "the second version, made while beta was stopped";
    WriteFile(alpha.Root(), "edit me.txt", edited);
    fs::rename(alpha.Root() / "rename me.txt", alpha.Root() / "renamed.txt");
    fs::remove(alpha.Root() / "delete me.txt");
    WriteFile(alpha.Root(), "Folder/new while stopped.txt", ContentOf("new", 3000));
    fs::create_directories(alpha.Root() / "New folder");
    ASSERT_TRUE(Converged());
    if (!alphaRunsOn) {
      ASSERT_EQ(alpha.Stop(), 0);
    }
    web.File("Folder", "from the web.txt", "made on the web site");
    WriteFile(beta.Root(), "made on beta offline.txt", "beta was not running");

    ASSERT_TRUE(beta.StartAndWaitForSync());
    ASSERT_TRUE(Converged());
    const Tree there = beta.Local();
    EXPECT_EQ(there.at("edit me.txt").size, static_cast<std::int64_t>(edited.size()));
    for (const char* gone : {"rename me.txt", "delete me.txt"}) {
      EXPECT_FALSE(there.contains(gone)) << gone;
    }
    for (const char* arrived :
         {"renamed.txt", "New folder", "Folder/new while stopped.txt", "Folder/from the web.txt"}) {
      EXPECT_TRUE(there.contains(arrived)) << arrived;
    }
    EXPECT_TRUE(ServiceNow().contains("made on beta offline.txt"));

    if (!alphaRunsOn) {
      ASSERT_TRUE(alpha.StartAndWaitForSync());
    }
    ASSERT_TRUE(Converged());
    EXPECT_TRUE(alpha.Local().contains("made on beta offline.txt"));
  }
};

TEST_F(ProgramStoppedComputerTest, ChangesMadeMeanwhileAreTakenUpAtEachStart) {
  ChangesMadeMeanwhileAreTakenUpAtTheStart(false);
}

TEST_F(ProgramStoppedComputerTest,
       ChangesMadeMeanwhileAreTakenUpAtItsStartAndByTheOtherWhileItRuns) {
  ChangesMadeMeanwhileAreTakenUpAtTheStart(true);
}

// Folders with content renamed, moved and deleted while beta was stopped,
// by alpha's user and on the web site: beta's start renames, moves and
// deletes its own copies, with everything inside them, leaves nothing at
// the old places, and a file beta's user added meanwhile to each folder
// renamed or moved (by alpha's user or on the web) follows the folder to its
// new place.
TEST_F(ProgramStoppedComputerTest, FoldersRenamedMovedAndDeletedMeanwhileAreTakenUpAtItsStart) {
  alpha.DeleteWhatTheServiceDeletes();
  beta.DeleteWhatTheServiceDeletes();
  const char* const folders[] = {"By alpha", "Renamed on the web", "Moved on the web",
                                 "Deleted on the web"};
  for (const std::string folder : folders) {
    WriteFile(alpha.Root(), folder + "/top.txt", ContentOf(folder + " top", 1700));
    WriteFile(alpha.Root(), folder + "/Sub/deep.txt", ContentOf(folder + " deep", 2300));
  }
  fs::create_directories(alpha.Root() / "Target");
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  ASSERT_EQ(beta.Stop(), 0);

  fs::rename(alpha.Root() / "By alpha", alpha.Root() / "Renamed by alpha");
  web.Change("rename", "Renamed on the web", {{"name", "Web name"}});
  web.Change("move", "Moved on the web", {{"to", std::to_string(web.Id("Target"))}});
  web.Change("delete", "Deleted on the web");
  ASSERT_TRUE(Converged());
  const std::pair<std::string, std::string> followed[] = {
      {"By alpha", "Renamed by alpha"},
      {"Renamed on the web", "Web name"},
      {"Moved on the web", "Target/Moved on the web"}};
  for (const auto& [old, now] : followed) {
    WriteFile(beta.Root(), old + "/Sub/made on beta offline.txt", ContentOf(old + " offline", 600));
  }

  ASSERT_TRUE(beta.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  for (TProgramComputer* computer : {&alpha, &beta}) {
    SCOPED_TRACE(computer->Name());
    const Tree local = computer->Local();
    for (const std::string gone : folders) EXPECT_FALSE(local.contains(gone)) << gone;
    for (const std::string there : {"Renamed by alpha", "Web name", "Target/Moved on the web"}) {
      EXPECT_TRUE(local.contains(there + "/top.txt")) << there;
      EXPECT_TRUE(local.contains(there + "/Sub/deep.txt")) << there;
    }
    for (const auto& [old, now] : followed) {
      EXPECT_TRUE(local.contains(now + "/Sub/made on beta offline.txt")) << now;
    }
  }
}

// Folders made on the web site while beta was stopped, and a file and a
// folder moved into them: at beta's start both land in the new folders, none
// is left behind at the old place or stopped with an error.
TEST_F(ProgramStoppedComputerTest, ItemsMovedIntoFoldersNewOnTheWebLandInThemAtItsStart) {
  alpha.DeleteWhatTheServiceDeletes();
  beta.DeleteWhatTheServiceDeletes();
  WriteFile(alpha.Root(), "Docs/report.txt", ContentOf("report", 1500));
  WriteFile(alpha.Root(), "Docs/Sub/deep.txt", ContentOf("deep", 1200));
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  ASSERT_EQ(beta.Stop(), 0);

  web.Folder("", "From the web");
  web.Folder("From the web", "Inner");
  const std::string target = std::to_string(web.Id("From the web/Inner"));
  web.Change("move", "Docs/report.txt", {{"to", target}});
  web.Change("move", "Docs/Sub", {{"to", target}});

  ASSERT_TRUE(beta.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  const Tree local = beta.Local();
  for (const char* there : {"From the web/Inner/report.txt", "From the web/Inner/Sub/deep.txt"}) {
    EXPECT_TRUE(local.contains(there)) << there << "\n" << beta.LogTail();
  }
  for (const char* gone : {"Docs/report.txt", "Docs/Sub"}) {
    EXPECT_FALSE(local.contains(gone)) << gone;
  }
}

// A folder deleted on alpha while beta, stopped, had a file in it edited
// and one added: at beta's start neither of beta's user's files is lost,
// whatever becomes of the folder; what alpha's user deleted and beta never
// changed stays deleted.
TEST_F(ProgramStoppedComputerTest, AFolderDeletedWhileTheOtherEditedInsideLosesNoEdit) {
  alpha.DeleteWhatTheServiceDeletes();
  beta.DeleteWhatTheServiceDeletes();
  WriteFile(alpha.Root(), "Project/draft.txt", ContentOf("draft", 1900));
  WriteFile(alpha.Root(), "Project/untouched.txt", ContentOf("untouched", 1300));
  WriteFile(alpha.Root(), "Project/Sub/deep.txt", ContentOf("deep", 1100));
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  ASSERT_EQ(beta.Stop(), 0);

  fs::remove_all(alpha.Root() / "Project");
  ASSERT_TRUE(Converged());
  WriteFile(beta.Root(), "Project/draft.txt", ContentOf("draft edited on beta offline", 2400));
  WriteFile(beta.Root(), "Project/Sub/made offline.txt", ContentOf("made offline", 800));
  const Tree made = beta.Local();

  ASSERT_TRUE(beta.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  // The user finds each of their files in the sync folder or the Trash.
  const Tree home = HomeOf(beta);
  for (const char* path : {"Project/draft.txt", "Project/Sub/made offline.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(PathsWithMd5(home, made.at(path).md5).empty()) << beta.LogTail();
  }
}

// Files and folders the user deleted while the program was stopped: at its
// start each deletion reaches the service and the other computer, and what
// was left stays.
TEST_F(ProgramStoppedComputerTest, DeletionsMadeWhileItWasStoppedReachTheOtherAtItsStart) {
  alpha.DeleteWhatTheServiceDeletes();
  beta.DeleteWhatTheServiceDeletes();
  for (int i = 0; i < 12; ++i) {
    WriteFile(alpha.Root(), "gone " + std::to_string(i) + ".txt", ContentOf("gone", 700 + i));
  }
  for (const char* folder : {"Old A", "Old B", "Old C"}) {
    WriteFile(alpha.Root(), std::string(folder) + "/inside.txt", ContentOf(folder, 900));
    WriteFile(alpha.Root(), std::string(folder) + "/Sub/deeper.txt", ContentOf(folder, 1000));
  }
  WriteFile(alpha.Root(), "kept.txt", "stays");
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  ASSERT_EQ(beta.Stop(), 0);

  for (int i = 0; i < 12; ++i) fs::remove(beta.Root() / ("gone " + std::to_string(i) + ".txt"));
  for (const char* folder : {"Old A", "Old B", "Old C"}) fs::remove_all(beta.Root() / folder);

  ASSERT_TRUE(beta.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  const Tree onAlpha = alpha.Local();
  EXPECT_TRUE(onAlpha.contains("kept.txt"));
  for (const auto& [path, entry] : onAlpha) {
    EXPECT_FALSE(path.starts_with("gone ") || path.starts_with("Old ")) << path;
  }
}

// A file edited on both computers while one was stopped: at its start that
// one keeps its version as a conflicted copy beside the other's, and
// uploads nothing over a version it never saw. (Alpha is stopped too before
// beta starts, so that only beta's start is compared.)
TEST_F(ProgramStoppedComputerTest, AFileEditedOnBothKeepsBothVersions) {
  WriteFile(alpha.Root(), "shared.txt", "as both had it");
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  ASSERT_EQ(beta.Stop(), 0);

  const std::string onAlpha = "alpha's edit, made while beta was stopped";
  WriteFile(alpha.Root(), "shared.txt", onAlpha);
  ASSERT_TRUE(Converged());
  ASSERT_EQ(alpha.Stop(), 0);
  const std::string alphaMd5 = Md5Of(alpha.Local(), "shared.txt");
  WriteFile(beta.Root(), "shared.txt", "beta's offline edit, longer than alpha's one was");
  const std::string betaMd5 = Md5Of(beta.Local(), "shared.txt");

  ASSERT_TRUE(beta.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  // Both versions stay, once each: alpha's under the name (it reached the
  // service first), beta's beside it as the conflicted copy.
  const Tree onService = ServiceNow();
  const auto alphas = PathsWithMd5(onService, alphaMd5);
  const auto betas = PathsWithMd5(onService, betaMd5);
  ASSERT_EQ(alphas.size(), 1u) << "alpha's version";
  ASSERT_EQ(betas.size(), 1u) << "beta's version";
  EXPECT_EQ(alphas.front(), "shared.txt");
  EXPECT_NE(betas.front().find("shared (conflicted by "), std::string::npos) << betas.front();
}

}  // namespace
}  // namespace vexil::test
