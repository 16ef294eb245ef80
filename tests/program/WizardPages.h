#pragma once

// The sign-in wizard of a running program, followed page by page from
// outside: the program's log names each page the wizard enters
// ("|||Page <index>"), and the test presses Next as a person does.

#include <chrono>
#include <cstddef>
#include <functional>

#include <gtest/gtest.h>

#include "tests/program/ProgramComputer.h"

namespace vexil::test {

// Follows the wizard of `computer` through its log; `pressNext` clicks the
// wizard's Next where the test's screen shows it. Each page is looked for
// after the last one found, so a page entered twice is seen twice. Used by
// the test's thread; the computer outlives it.
class TWizardPages {
 public:
  TWizardPages(const TProgramComputer& computer, std::function<void()> pressNext);

  // Waits until the wizard has entered the page of that index, at most
  // `bound`; the failure names the page and shows the log's end.
  ::testing::AssertionResult OnPage(int page,
                                    std::chrono::milliseconds bound = std::chrono::seconds(90));
  // Next until the wizard has entered the page of that index. A press that
  // comes while the page is still busy (its Next not usable yet, which a
  // loaded machine makes long) does nothing, as for a person, who presses
  // again; so does this, but only while the page has not come.
  ::testing::AssertionResult NextTo(int page);

 private:
  const TProgramComputer& computer_;
  std::function<void()> pressNext_;
  std::size_t seen_ = 0;
};

}  // namespace vexil::test
