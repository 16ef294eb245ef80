/*
 * Finds wizard pages in the log from an offset that moves forward, pressing Next between looks
 * when asked to reach a page.
 */
#include "tests/program/WizardPages.h"

#include <string>
#include <utility>

#include "tests/support/Eventually.h"

namespace vexil::test {

using namespace std::chrono_literals;

TWizardPages::TWizardPages(const TProgramComputer& computer, std::function<void()> pressNext)
    : computer_(computer), pressNext_(std::move(pressNext)) {}

::testing::AssertionResult TWizardPages::OnPage(int page, std::chrono::milliseconds bound) {
  // The closing newline keeps page 1 from matching the entry of page 10.
  const std::string entered = "|||Page " + std::to_string(page) + "\n";
  const bool found = Eventually(
      [&] {
        const std::size_t at = computer_.Log().find(entered, seen_);
        if (at == std::string::npos) return false;
        // Moves only on a match, and past other pages logged before it, which later calls can then
        // no longer find.
        seen_ = at + entered.size();
        return true;
      },
      bound, 100ms);
  if (!found) {
    return ::testing::AssertionFailure() << "page " << page << "\n" << computer_.LogTail();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TWizardPages::NextTo(int page) {
  for (int press = 0; press < 8; ++press) {
    if (OnPage(page, 0ms)) return ::testing::AssertionSuccess();
    pressNext_();
    if (OnPage(page, 10s)) return ::testing::AssertionSuccess();
  }
  // After eight presses, one last wait with the default 90 s bound gives the result and any
  // failure text.
  return OnPage(page);
}

}  // namespace vexil::test
