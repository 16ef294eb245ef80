/*
 * Drives two programs, alpha and beta, against one service and judges whether their sync folders
 * and the service's tree agree. Converged polls ConvergedNow, which reads the service's tree and
 * holds the folder of each running computer against it; StartBoth uses it between the two starts.
 * Results travel as AssertionResult, so the last mismatch found reaches the failure text. HomeOf,
 * TreesAndLogLines and Occurrences serve a scenario's own checks and messages.
 */
#include "tests/program/ProgramScenario.h"

#include <utility>

#include "tests/support/Eventually.h"

namespace vexil::test {

// Members are initialised in the order the header declares them, which this list follows: the
// service must exist before the account is made on it, and the account before its root id reaches
// web.
ProgramScenario::ProgramScenario(std::vector<std::string> serviceArgs)
    : service(std::move(serviceArgs)),
      login(LoginOfCurrentTest()),
      password("demo"),
      rootId(service.CreateAccount(login, password).root),
      web(service, login, rootId),
      alpha(sandbox.Dir("computers"), service, login, password, "alpha"),
      beta(sandbox.Dir("computers"), service, login, password, "beta") {}

::testing::AssertionResult ProgramScenario::StartBoth() {
  if (!alpha.StartAndWaitForSync()) return ::testing::AssertionFailure() << "alpha did not sync";
  // Beta starts only once the service holds alpha's files, so that its first sync has them to
  // fetch.
  if (auto agreed = Converged(); !agreed) return agreed;
  if (!beta.StartAndWaitForSync()) return ::testing::AssertionFailure() << "beta did not sync";
  return ::testing::AssertionSuccess();
}

Tree ProgramScenario::HomeOf(const TProgramComputer& computer) {
  return LocalTree(computer.Home(), [](const std::string& path) {
    return path.starts_with(".local/share/Vexil") || path.starts_with(".cache");
  });
}

std::string ProgramScenario::TreesAndLogLines(const std::string& part) {
  std::string report = "\n--- the service: " + ::testing::PrintToString(ServiceNow());
  for (const TProgramComputer* computer : {&alpha, &beta}) {
    report += "\n--- " + computer->Name() +
              "'s folder: " + ::testing::PrintToString(computer->Local()) + "\n--- " +
              computer->Name() + "'s log lines with \"" + part + "\":\n" +
              computer->LogLinesWith(part);
  }
  return report;
}

std::size_t ProgramScenario::Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one character on, so overlapping hits count: "aa" occurs twice in "aaa".
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

::testing::AssertionResult ProgramScenario::ConvergedNow() {
  // Names, kinds and sizes first: while they differ, nothing is hashed.
  for (const Hashes hashes : {Hashes::Skipped, Hashes::Read}) {
    const Tree onService = ServiceTree(service, login, 0, hashes);
    bool anyRunning = false;
    for (TProgramComputer* computer : {&alpha, &beta}) {
      // A stopped computer's folder may lag behind, so it is not compared.
      if (!computer->Running()) continue;
      anyRunning = true;
      if (auto same = SameTrees(computer->Local(hashes), onService); !same) {
        return ::testing::AssertionFailure() << computer->Name() << ": " << same.message();
      }
    }
    // Without this, a pass that compared nothing would count as agreement.
    if (!anyRunning) return ::testing::AssertionFailure() << "no computer runs";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ProgramScenario::Converged(std::chrono::seconds bound) {
  ::testing::AssertionResult last = ::testing::AssertionSuccess();
  const auto waited = Eventually(
      [&] {
        last = ConvergedNow();
        return static_cast<bool>(last);
      },
      bound, std::chrono::milliseconds(250));
  if (waited) return NoDuplicatesOnService(service, login);
  auto failure = ::testing::AssertionFailure()
                 << "not converged after " << bound.count() << " s: " << last.message();
  for (TProgramComputer* computer : {&alpha, &beta}) {
    failure << "\n--- " << computer->Name() << "'s log:\n" << computer->LogTail();
  }
  return failure;
}

}  // namespace vexil::test
