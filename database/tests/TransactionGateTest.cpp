// The gate of a shared connection: a thread's single statements wait for
// another thread's transaction, a transaction waits for the statements and
// the transaction of other threads, and every waiter goes on once what it
// waited for has ended; statements inside a transaction let nobody in.
#include "database/TransactionGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

struct TGateCase {
  const char* name;
  // What the first thread holds while the second asks.
  std::function<void(TTransactionGate&)> take;
  std::function<void(TTransactionGate&)> giveBack;
  // What the second thread asks for, and gives back once it has it.
  std::function<void(TTransactionGate&)> ask;
  std::function<void(TTransactionGate&)> done;
};

void Begin(TTransactionGate& gate) {
  gate.Enter();
}
void End(TTransactionGate& gate) {
  gate.Leave();
}
void Hold(TTransactionGate& gate) {
  gate.Hold();
}
void Release(TTransactionGate& gate) {
  gate.Release();
}

class TransactionGateTest : public ::testing::TestWithParam<TGateCase> {};

TEST_P(TransactionGateTest, TheSecondThreadWaitsUntilTheFirstGivesBack) {
  const TGateCase& c = GetParam();
  TTransactionGate gate;
  c.take(gate);
  std::atomic<bool> through{false};
  std::thread second([&] {
    c.ask(gate);
    through = true;
    c.done(gate);
  });
  ASSERT_TRUE(Eventually([&] { return gate.Waiting() == 1; }));
  // Statements of the first thread come and go meanwhile: inside its
  // transaction or beside its statement, they let nobody in.
  gate.Hold();
  gate.Release();
  EXPECT_FALSE(through);
  EXPECT_EQ(gate.Waiting(), 1);
  c.giveBack(gate);
  second.join();
  EXPECT_TRUE(through);
  EXPECT_EQ(gate.Waiting(), 0);
  EXPECT_EQ(gate.Levels(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, TransactionGateTest,
    ::testing::Values(TGateCase{"StatementForTransaction", Begin, End, Hold, Release},
                      TGateCase{"TransactionForTransaction", Begin, End, Begin, End},
                      TGateCase{"TransactionForStatement", Hold, Release, Begin, End}),
    [](const ::testing::TestParamInfo<TGateCase>& info) { return std::string(info.param.name); });

// Several threads wait for one transaction, some with a statement and some
// with a transaction of their own: all of them get through once it ends.
TEST(TransactionGateWaiters, EveryWaiterGoesOnWhenTheTransactionEnds) {
  TTransactionGate gate;
  gate.Enter();
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 6; ++i) {
    waiters.emplace_back([&, i] {
      if (i % 2 == 0) {
        gate.Hold();
        gate.Release();
      } else {
        gate.Enter();
        gate.Leave();
      }
      ++through;
    });
  }
  ASSERT_TRUE(Eventually([&] { return gate.Waiting() == 6; }));
  EXPECT_EQ(through, 0);
  gate.Leave();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(through, 6);
  EXPECT_EQ(gate.Waiting(), 0);
}

}  // namespace
}  // namespace vexil::test
