#pragma once

// The program scenarios: two real Vexil programs, alpha and beta (see
// TProgramComputer), signed in to one account of one stand-in service that
// the test owns, are driven from outside and end with both sync folders and
// the service's tree compared by names, kinds, sizes and MD5s.
//
// Writing a scenario:
//
//   TEST_F(ProgramScenario, AFileMadeOnOneComputerReachesTheOther) {
//     ASSERT_TRUE(StartBoth());                     // both signed in and synced
//     WriteFile(alpha.Root(), "notes.txt", "x");   // a user's change in a sync folder
//     web.File("", "plan.txt", "y");               // or one on the web site
//     EXPECT_TRUE(Converged());                    // all three trees agree (bounded)
//     EXPECT_TRUE(ServiceNow().contains("notes.txt"));
//   }
//
// Stop a computer with alpha.Stop() (a stop signal, clean end), alpha.Kill()
// (SIGKILL), start it again with alpha.StartAndWaitForSync(); stop and start
// the service with service.Stop() and service.Restart() (same port and
// data). Converged() compares only the computers that run, and fails on a path
// the service holds twice (a file uploaded twice). The programs run
// without a display, so a question nobody answers keeps what it would have
// changed; a scenario in which deletions made elsewhere are to be carried
// out calls DeleteWhatTheServiceDeletes() on the computers before their
// first start (the user's stored answer). Each test has
// its own service and computers, so the tests of this label run in
// parallel processes; keep each within a minute or two. VEXIL_PROGRAM in
// the environment names another program to run (e.g.
// build-run/app/Vexil, as run.sh builds it).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramComputer.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SyncTrees.h"
#include "tests/support/WebSite.h"

namespace vexil::test {

class ProgramScenario : public ::testing::Test {
 protected:
  // `serviceArgs` are given to the stand-in service's program (see
  // localservice/program/main.cpp).
  explicit ProgramScenario(std::vector<std::string> serviceArgs = {});

  // Starts alpha, waits until its sync folder and the service agree, then
  // starts beta and waits until it has ended its first sync: what alpha's
  // folder held before reaches beta through its first sync.
  ::testing::AssertionResult StartBoth();
  // Every running computer's sync folder holds what the service holds, by
  // names, kinds, sizes and MD5s; waits for that up to `bound` (a time-out,
  // not a speed target). The failure names what still differs and shows
  // the ends of the logs.
  ::testing::AssertionResult Converged(std::chrono::seconds bound = std::chrono::seconds(120));
  // The account's tree on the service now.
  Tree ServiceNow() { return ServiceTree(service, login); }
  // What the computer's user finds in their home, the sync folder and the
  // Trash among it (the program's data folder and cache left out).
  static Tree HomeOf(const TProgramComputer& computer);
  // For a failure's message: the service's tree and each computer's sync
  // folder (names, sizes, MD5s), and the lines of each computer's log that
  // contain `part` (what the program did with an item of that name).
  std::string TreesAndLogLines(const std::string& part);
  // How often `part` occurs in `text` (a log's lines of one kind).
  static std::size_t Occurrences(const std::string& text, const std::string& part);

  Sandbox sandbox;
  LocalServiceLauncher service;
  const std::string login, password;
  const std::int64_t rootId;
  TWebSite web;
  TProgramComputer alpha, beta;

 private:
  ::testing::AssertionResult ConvergedNow();
};

}  // namespace vexil::test
