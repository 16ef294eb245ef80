// Changes a user makes in one computer's sync folder reach the service and
// the other computer, whether it runs or starts later.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProgramLocalChangesTest : public ProgramScenario {
 protected:
  // Each way: made on the first, taken up by the second.
  std::pair<TProgramComputer*, TProgramComputer*> Ways[2] = {{&alpha, &beta}, {&beta, &alpha}};
};

TEST_F(ProgramLocalChangesTest, WhatOneComputerMadeIsTakenUpByTheOtherAtItsFirstStart) {
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  WriteFile(alpha.Root(), "notes.txt", "first notes");
  WriteFile(alpha.Root(), "Plans/2027/budget.txt", ContentOf("budget", 3000));
  fs::create_directories(alpha.Root() / "Empty");
  ASSERT_TRUE(Converged());
  EXPECT_TRUE(ServiceNow().contains("Plans/2027/budget.txt"));

  ASSERT_TRUE(beta.StartAndWaitForSync());
  EXPECT_TRUE(Converged());
  EXPECT_EQ(beta.Local().at("Empty").kind, 'd');

  // The service saw two computers: each identifies itself with its own
  // machine's identity.
  std::set<std::string> computers;
  for (const std::string& request : service.Requests()) {
    const std::string identity = request.substr(request.rfind('\t') + 1);
    if (identity.starts_with(login + "||")) computers.insert(identity);
  }
  EXPECT_EQ(computers.size(), 2u);
}

TEST_F(ProgramLocalChangesTest, NewFilesAndFoldersReachTheOtherRunningComputerEachWay) {
  ASSERT_TRUE(StartBoth());
  for (auto [from, to] : Ways) {
    SCOPED_TRACE(from->Name() + " to " + to->Name());
    const std::string folder = "from " + from->Name();
    WriteFile(from->Root(), folder + "/report.txt", ContentOf(folder + "report", 5000));
    WriteFile(from->Root(), folder + "/deeper/list.txt", "one\ntwo\n");
    fs::create_directories(from->Root() / folder / "empty");
    WriteFile(from->Root(), from->Name() + ".txt", "at the top");
    ASSERT_TRUE(Converged());
    EXPECT_EQ(to->Local().at(folder + "/empty").kind, 'd');
    EXPECT_TRUE(to->Local().contains(from->Name() + ".txt"));
  }
}

TEST_F(ProgramLocalChangesTest, AnEditThatKeepsTheSizeReachesTheOtherComputerEachWay) {
  WriteFile(alpha.Root(), "same size.txt", "version A of the text");
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  const char* versions[] = {"version B of the text", "version C of the text"};
  int next = 0;
  for (auto [from, to] : Ways) {
    SCOPED_TRACE(from->Name() + " to " + to->Name());
    const std::string before = ServiceNow().at("same size.txt").md5;
    WriteFile(from->Root(), "same size.txt", versions[next++]);
    ASSERT_TRUE(Converged());
    EXPECT_NE(ServiceNow().at("same size.txt").md5, before);
    EXPECT_EQ(to->Local().at("same size.txt").md5, from->Local().at("same size.txt").md5);
  }
}

TEST_F(ProgramLocalChangesTest, EditsThatKeepTheSizeReachTheService) {
  WriteFile(alpha.Root(), "pet.txt", "cat");
  WriteFile(alpha.Root(), "block.bin", ContentOf("block", 16384));
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  const Tree before = ServiceNow();
  WriteFile(alpha.Root(), "pet.txt", "dog");
  {
    // 4096 bytes overwritten in place, as dd conv=notrunc writes them.
    std::fstream block(alpha.Root() / "block.bin", std::ios::in | std::ios::out | std::ios::binary);
    block.seekp(4096);
    block << std::string(4096, 'Q');
  }
  ASSERT_TRUE(Converged());
  const Tree after = ServiceNow();
  for (const char* name : {"pet.txt", "block.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(after.at(name).size, before.at(name).size);
    EXPECT_NE(after.at(name).md5, before.at(name).md5) << alpha.LogTail();
  }
}

TEST_F(ProgramLocalChangesTest, RenamesMovesAndDeletionsReachTheOtherComputerEachWay) {
  alpha.DeleteWhatTheServiceDeletes();
  beta.DeleteWhatTheServiceDeletes();
  for (const char* owner : {"alpha", "beta"}) {
    const std::string top = std::string("of ") + owner;
    WriteFile(alpha.Root(), top + "/rename me.txt", ContentOf(top + "rename", 2000));
    WriteFile(alpha.Root(), top + "/move me.txt", ContentOf(top + "move", 1500));
    WriteFile(alpha.Root(), top + "/delete me.txt", "soon gone");
    WriteFile(alpha.Root(), top + "/folder to rename/inside.txt", "inside");
    WriteFile(alpha.Root(), top + "/folder to rename/Sub/deep.txt", ContentOf(top + "deep", 1800));
    WriteFile(alpha.Root(), top + "/folder to move/Sub/deep.txt", ContentOf(top + "moved", 1600));
    WriteFile(alpha.Root(), top + "/folder to delete/inside.txt", "inside too");
    fs::create_directories(alpha.Root() / top / "target");
  }
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  for (auto [from, to] : Ways) {
    SCOPED_TRACE(from->Name() + " to " + to->Name());
    const fs::path top = from->Root() / ("of " + from->Name());
    fs::rename(top / "rename me.txt", top / "renamed.txt");
    fs::rename(top / "move me.txt", top / "target/move me.txt");
    fs::remove(top / "delete me.txt");
    fs::rename(top / "folder to rename", top / "renamed folder");
    fs::rename(top / "folder to move", top / "target/folder to move");
    fs::remove_all(top / "folder to delete");
    ASSERT_TRUE(Converged());
    const Tree there = to->Local();
    const std::string prefix = "of " + from->Name() + "/";
    for (const char* gone : {"rename me.txt", "move me.txt", "delete me.txt", "folder to rename",
                             "folder to move", "folder to delete"}) {
      EXPECT_FALSE(there.contains(prefix + gone)) << gone;
    }
    for (const char* there_now :
         {"renamed.txt", "target/move me.txt", "renamed folder/inside.txt",
          "renamed folder/Sub/deep.txt", "target/folder to move/Sub/deep.txt"}) {
      EXPECT_TRUE(there.contains(prefix + there_now)) << there_now;
    }
  }
}

// Empty files are files like any other: a new one, one whose content was
// cut to nothing (by a writer that opens it with truncation, and by a call
// that truncates it by name and never opens it), reach the other computer
// each way (0 bytes, the empty content's MD5), and content written into an
// empty one follows.
TEST_F(ProgramLocalChangesTest, EmptyAndEmptiedFilesReachTheOtherComputerEachWay) {
  for (const char* owner : {"alpha", "beta"}) {
    const std::string top = std::string("of ") + owner + "/";
    WriteFile(alpha.Root(), top + "rewritten empty.txt", ContentOf(top + "rewritten", 2200));
    WriteFile(alpha.Root(), top + "truncated.txt", ContentOf(top + "truncated", 2300));
    WriteFile(alpha.Root(), top + "to fill.txt", "");
  }
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  ASSERT_EQ(beta.Local().at("of beta/to fill.txt").size, 0);
  for (auto [from, to] : Ways) {
    SCOPED_TRACE(from->Name() + " to " + to->Name());
    const std::string top = "of " + from->Name() + "/";
    WriteFile(from->Root(), top + "new empty.txt", "");
    WriteFile(from->Root(), top + "rewritten empty.txt", "");
    fs::resize_file(from->Root() / (top + "truncated.txt"), 0);
    WriteFile(from->Root(), top + "to fill.txt", "filled at last");
    ASSERT_TRUE(Converged());
    const Tree there = to->Local();
    for (const std::string empty : {"new empty.txt", "rewritten empty.txt", "truncated.txt"}) {
      EXPECT_EQ(there.at(top + empty).size, 0) << empty;
      EXPECT_EQ(there.at(top + empty).md5, from->Local().at(top + empty).md5) << empty;
    }
    EXPECT_EQ(there.at(top + "to fill.txt").size, 14);
  }
}

TEST_F(ProgramLocalChangesTest, ADeletionNobodyAnswersKeepsTheItemOnTheOtherComputer) {
  WriteFile(alpha.Root(), "keep me.txt", ContentOf("keep me", 1200));
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  fs::remove(alpha.Root() / "keep me.txt");
  // Made after the deletion: once beta has it, beta has met the deletion.
  WriteFile(alpha.Root(), "made after.txt", "later");
  ASSERT_TRUE(Eventually([&] { return beta.Local().contains("made after.txt"); }, 120s, 250ms))
      << beta.LogTail();
  EXPECT_TRUE(beta.Local().contains("keep me.txt")) << "no one said to delete it";
  EXPECT_FALSE(ServiceNow().contains("keep me.txt"));
  EXPECT_TRUE(alpha.Running() && beta.Running());
}

// Links stay local whatever they point to: a folder outside the sync folder
// is not published through one, a link to an ancestor or to itself does not
// make a walk endless; each is logged once. Links made before the start
// meet the first analysis, those made while it runs the folder monitor.
TEST_F(ProgramLocalChangesTest, SymbolicLinksStayLocalAndAreLoggedOnce) {
  WriteFile(alpha.Home(), "private/secret.txt", "not for the service");
  WriteFile(alpha.Home(), "private/deeper/more.txt", "nor this");
  WriteFile(alpha.Root(), "plain.txt", "synced as ever");
  const auto makeLinks = [&](const std::string& suffix) {
    fs::create_directory_symlink(alpha.Home() / "private", alpha.Root() / ("private" + suffix));
    fs::create_directory_symlink(alpha.Root(), alpha.Root() / ("up" + suffix));
    fs::create_symlink("self" + suffix, alpha.Root() / ("self" + suffix));
    fs::create_symlink(alpha.Home() / "private/secret.txt", alpha.Root() / ("file" + suffix));
  };
  makeLinks(" before");
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  makeLinks(" while running");
  WriteFile(alpha.Root(), "after the links.txt", "made last");

  ASSERT_TRUE(
      Eventually([&] { return SameTrees(WithoutLinks(alpha.Local()), ServiceNow()); }, 120s, 500ms))
      << alpha.LogTail();
  EXPECT_TRUE(ServiceNow().contains("after the links.txt"));
  const std::string log = alpha.Log();
  for (const char* suffix : {" before", " while running"}) {
    for (const char* link : {"private", "up", "self", "file"}) {
      const std::string line = "Symbolic link left local, not followed: " +
                               (alpha.Root() / (std::string(link) + suffix)).string();
      EXPECT_EQ(Occurrences(log, line), 1u) << line;
    }
  }
  EXPECT_TRUE(alpha.Running());
}

}  // namespace
}  // namespace vexil::test
