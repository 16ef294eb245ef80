#include "foundation/Globals.h"

#include <gtest/gtest.h>

#include "app/Desktop.h"
#include "foundation/Log.h"

namespace vexil {
namespace {

enum class Outcome { False, True, Exit, Unjoin };

Outcome Evaluate(const std::function<bool()>& guard) {
  try {
    return guard() ? Outcome::True : Outcome::False;
  } catch (const TUnjoinException&) {
    return Outcome::Unjoin;
  } catch (const TExitException&) {
    return Outcome::Exit;
  }
}

class GlobalsTest : public ::testing::Test {
 protected:
  void TearDown() override { gDesktop.Free(); }
};

TEST_F(GlobalsTest, CheckExitAndCheckUnjoinMatrix) {
  enum class State { NoDesktop, SignedOut, SignedIn, Stopping };
  struct Case {
    State state;
    bool raise, checkLogin;
    Outcome exit, unjoin;
  };
  const Case cases[] = {
      {State::NoDesktop, false, false, Outcome::True, Outcome::True},
      {State::NoDesktop, true, true, Outcome::Exit, Outcome::Unjoin},
      {State::SignedOut, false, false, Outcome::False, Outcome::True},
      {State::SignedOut, false, true, Outcome::True, Outcome::True},
      {State::SignedOut, true, false, Outcome::False, Outcome::Unjoin},
      {State::SignedOut, true, true, Outcome::Unjoin, Outcome::Unjoin},
      {State::SignedIn, false, true, Outcome::False, Outcome::False},
      {State::SignedIn, true, true, Outcome::False, Outcome::False},
      {State::Stopping, false, true, Outcome::True, Outcome::True},
      {State::Stopping, true, true, Outcome::Exit, Outcome::Unjoin},
      {State::Stopping, true, false, Outcome::Exit, Outcome::Unjoin},
  };
  for (const auto& c : cases) {
    gDesktop.Free();
    if (c.state != State::NoDesktop) {
      auto desktop = std::make_unique<TDesktop>();
      desktop->FLoggedIn = c.state == State::SignedIn || c.state == State::Stopping;
      desktop->stopProcess = c.state == State::Stopping;
      gDesktop.Set(std::move(desktop));
    }
    const int index = static_cast<int>(&c - cases);
    EXPECT_EQ(Evaluate([&] { return CheckExit(c.raise, c.checkLogin); }), c.exit) << index;
    EXPECT_EQ(Evaluate([&] { return CheckUnjoin(c.raise); }), c.unjoin) << index;
  }
}

TEST_F(GlobalsTest, GuardedAccessorsRaiseExitOnceTheObjectIsGone) {
  EXPECT_THROW(Desktop(), TExitException);
  gDesktop.Set(std::make_unique<TDesktop>());
  EXPECT_NO_THROW(Desktop());
  gDesktop.Free();
  EXPECT_THROW(Desktop(), TExitException);
  EXPECT_THROW(Account(), TExitException);
  EXPECT_THROW(Sync(), TExitException);
}

}  // namespace
}  // namespace vexil
