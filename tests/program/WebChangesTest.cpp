// Changes made on the web site (history events without a computer) reach
// the computers that run.
#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

using ProgramWebChangesTest = ProgramScenario;

TEST_F(ProgramWebChangesTest, WhatTheWebSiteMakesUpdatesAndDeletesReachesBothComputers) {
  alpha.DeleteWhatTheServiceDeletes();
  beta.DeleteWhatTheServiceDeletes();
  ASSERT_TRUE(StartBoth());

  web.Folder("", "From the web");
  web.Folder("From the web", "Empty");
  web.File("From the web", "made there.txt", ContentOf("made there", 4000));
  web.File("", "to update.txt", "the web's first version");
  web.File("", "to delete.txt", "short-lived");
  ASSERT_TRUE(Converged());
  EXPECT_TRUE(beta.Local().contains("From the web/Empty"));

  const std::string update = ContentOf("updated", 6000);
  web.Change("update", "to update.txt", {{"content", update}});
  web.Change("delete", "to delete.txt");
  web.Change("rename", "From the web/made there.txt", {{"name", "renamed there.txt"}});
  ASSERT_TRUE(Converged());
  for (TProgramComputer* computer : {&alpha, &beta}) {
    const Tree local = computer->Local();
    EXPECT_EQ(local.at("to update.txt").size, 6000) << computer->Name();
    EXPECT_FALSE(local.contains("to delete.txt")) << computer->Name();
    EXPECT_TRUE(local.contains("From the web/renamed there.txt")) << computer->Name();
  }
}

// A folder made on the web site that holds a name the service's listing
// cannot carry: the program's first sync leaves that folder out (stopped
// with its error) and brings everything else; the files the user keeps in
// that folder stay where they are, and nothing is uploaded into it twice or
// deleted anywhere. Later changes from the web site still arrive.
TEST_F(ProgramWebChangesTest, AFolderTheServiceCannotListIsLeftOutAndTheRestArrives) {
  for (int i = 1; i <= 4; ++i) {
    web.File("", "root " + std::to_string(i) + ".txt", ContentOf("root", 200 + i));
  }
  web.Folder("", "Odd");
  web.File("Odd", "inside.txt", "on the service before");
  web.File("Odd", std::string("bad\x01name.txt"), "the listing cannot carry its name");
  WriteFile(alpha.Root(), "Odd/inside.txt", "on the service before");
  WriteFile(alpha.Root(), "Odd/mine.txt", "only on alpha");
  const Tree made = ServiceNow();

  alpha.Start();
  const auto arrived = [&](const std::string& path) {
    return Eventually([&] { return alpha.Local().contains(path); }, std::chrono::seconds(120));
  };
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(arrived("root " + std::to_string(i) + ".txt")) << alpha.LogTail();
  }
  web.File("", "later.txt", "made on the web site afterwards");
  EXPECT_TRUE(arrived("later.txt")) << alpha.LogTail();
  const Tree local = alpha.Local();
  EXPECT_TRUE(local.contains("Odd/mine.txt"));
  EXPECT_TRUE(local.contains("Odd/inside.txt"));
  const Tree service = ServiceNow();
  for (const auto& [path, entry] : made) {
    EXPECT_TRUE(service.contains(path) && service.at(path) == entry) << path << " stays";
  }
  for (const auto& [path, entry] : service) {
    EXPECT_TRUE(!path.starts_with("Odd/") || made.contains(path)) << path << " was uploaded";
  }
  EXPECT_TRUE(NoDuplicatesOnService(this->service, login));
}

// A folder restored from the recycle bin on the web site whose listing the
// service refuses, met through the service's history after the first sync:
// only that folder waits. A file made on the web site afterwards still
// arrives, and once the service lists the folder again its content does.
TEST_F(ProgramWebChangesTest, AFolderWhoseListingFailsHoldsUpOnlyItself) {
  using namespace std::chrono_literals;
  alpha.DeleteWhatTheServiceDeletes();
  web.Folder("", "Back");
  web.File("Back", "inside.txt", "in the folder that comes back");
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  ASSERT_TRUE(Converged());
  const std::int64_t back = web.Id("Back");
  web.Change("delete", "Back");
  ASSERT_TRUE(Converged());
  ASSERT_FALSE(alpha.Local().contains("Back"));

  service.ScriptFault("getItems", "fault", 100000, "listing refused");
  service.Admin("/admin/change", {{"op", "restore"}, {"file", "0"}, {"id", std::to_string(back)}});
  ASSERT_TRUE(
      Eventually([&] { return Occurrences(alpha.Log(), "listing refused") > 0; }, 120s, 500ms))
      << alpha.LogTail();
  web.File("", "elsewhere.txt", "made on the web site while the folder waits");
  EXPECT_TRUE(Eventually([&] { return alpha.Local().contains("elsewhere.txt"); }, 120s, 500ms))
      << alpha.LogTail();
  EXPECT_FALSE(alpha.Local().contains("Back/inside.txt"));

  service.ClearFaults();
  EXPECT_TRUE(Converged());
  EXPECT_TRUE(alpha.Local().contains("Back/inside.txt"));
}

}  // namespace
}  // namespace vexil::test
