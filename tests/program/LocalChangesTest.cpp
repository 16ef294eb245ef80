// Changes a user makes in one computer's sync folder reach the service and
// the other computer, whether it runs or starts later.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

using ProgramLocalChangesTest = ProgramScenario;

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

}  // namespace
}  // namespace vexil::test
