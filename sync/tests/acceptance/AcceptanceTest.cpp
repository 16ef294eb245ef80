/*
 * Builds the two-computer test fixture and decides when its sides agree. Converged polls
 * ConvergedNow, which asks the running computers whether they have settled, then compares each
 * one's tree with the service's. A computer that is not running is left out of these checks, so
 * tests can kill one and still wait for the other.
 */
#include "sync/tests/acceptance/AcceptanceTest.h"

#include <thread>

#include "tests/support/Slowdown.h"

namespace vexil::test {
namespace {

constexpr const char* kPassword = "md5:0123456789abcdef0123456789abcdef";

// The end of a log, enough to see why a computer did not settle.
std::string Tail(const std::string& text) {
  constexpr std::size_t kShown = 4000;
  return text.size() <= kShown ? text : text.substr(text.size() - kShown);
}

}  // namespace

std::size_t Calls(const std::vector<std::string>& requests, const std::string& operation) {
  std::size_t calls = 0;
  for (const std::string& line : requests) {
    const std::size_t tab = line.find('\t');
    // The tab after the operation is compared too, so the whole field must match: "/upload"
    // compares 8 characters and does not count "/uploads".
    if (tab != std::string::npos &&
        line.compare(tab + 1, operation.size() + 1, operation + "\t") == 0) {
      ++calls;
    }
  }
  return calls;
}

// Members initialise in the header's order: the account must exist before web takes its root id,
// and the sandbox before the computers take directories in it.
AcceptanceTest::AcceptanceTest()
    : login(LoginOfCurrentTest()),
      rootId(Service().CreateAccount(login, kPassword).root),
      web(Service(), login, rootId),
      alpha(sandbox.Dir("computers"), Service(), login, "alpha"),
      beta(sandbox.Dir("computers"), Service(), login, "beta") {}

// Runs before any member is destroyed, so both computers are told to stop while the sandbox still
// exists.
AcceptanceTest::~AcceptanceTest() {
  alpha.Kill();
  beta.Kill();
}

std::vector<TSyncComputer*> AcceptanceTest::Running() {
  std::vector<TSyncComputer*> running;
  for (TSyncComputer* computer : {&alpha, &beta}) {
    if (computer->Running()) running.push_back(computer);
  }
  return running;
}

::testing::AssertionResult AcceptanceTest::ConvergedNow() {
  const std::vector<TSyncComputer*> running = Running();
  for (TSyncComputer* computer : running) {
    if (!computer->Settled()) {
      return ::testing::AssertionFailure()
             << computer->Name() << " has not settled: " << computer->Status();
    }
  }
  // Names, kinds and sizes first: while they differ, nothing is hashed.
  for (const Hashes hashes : {Hashes::Skipped, Hashes::Read}) {
    // One service tree per pass serves every computer, so computers that match it also match each
    // other.
    const Tree service = ServiceTree(Service(), login, 0, hashes);
    for (TSyncComputer* computer : running) {
      const Tree local = computer->Local(hashes);
      if (auto same = SameTrees(local, service); !same) {
        return ::testing::AssertionFailure() << computer->Name() << ": " << same.message();
      }
      if (hashes == Hashes::Read) {
        if (auto overlay = computer->OverlayInSync(local); !overlay) return overlay;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AcceptanceTest::Converged(std::chrono::seconds bound) {
  // The bound is a time-out, not a speed target: the thread checker's
  // build runs the hosts several times slower and gets as much longer.
  const auto given = std::chrono::duration_cast<std::chrono::seconds>(Stretched(bound));
  const auto end = std::chrono::steady_clock::now() + given;
  for (;;) {
    auto now = ConvergedNow();
    // Duplicates are not waited out: once the trees agree, this result is final, even a failure.
    if (now) return NoDuplicatesOnService(Service(), login);
    // Tested only after a failed check, so even a zero bound gets one full attempt.
    if (std::chrono::steady_clock::now() > end) {
      auto failure = ::testing::AssertionFailure()
                     << "not converged after " << given.count() << " s: " << now.message();
      // Stopped computers' logs are included as well.
      for (TSyncComputer* computer : {&alpha, &beta}) {
        failure << "\n--- " << computer->Name() << "'s log:\n" << Tail(computer->Log());
      }
      return failure;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

void AcceptanceTest::ExpectOnService(const std::string& present, const std::string& absent) {
  const Tree service = ServiceNow();
  if (!present.empty()) {
    EXPECT_TRUE(service.contains(present)) << present << " is on the service";
  }
  if (!absent.empty()) {
    EXPECT_FALSE(service.contains(absent)) << absent << " is gone from the service";
  }
}

}  // namespace vexil::test
