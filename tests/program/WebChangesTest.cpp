// Changes made on the web site (history events without a computer) reach
// the computers that run.
#include <string>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"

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

}  // namespace
}  // namespace vexil::test
