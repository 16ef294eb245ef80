#include "foundation/PointerSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace vexil {
namespace {

const void* Address(std::uintptr_t n) {
  return reinterpret_cast<const void*>(n);
}

TEST(PointerSetTest, InsertEraseAndContainsAnswerAsASetDoes) {
  struct TCase {
    const char* name;
    std::vector<int> steps;  // > 0 inserts that address, < 0 erases it, 0 the null address
    std::vector<bool> answers;
    std::size_t size;
  };
  const std::vector<TCase> cases = {
      {"a new member", {8}, {true}, 1},
      {"a member twice", {8, 8}, {true, false}, 1},
      {"erased", {8, -8}, {true, true}, 0},
      {"erased twice", {8, -8, -8}, {true, true, false}, 0},
      {"erasing a stranger", {-8}, {false}, 0},
      {"back after its erase", {8, -8, 8}, {true, true, true}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPointerSet set;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const int step = c.steps[i];
      const void* address = Address(static_cast<std::uintptr_t>(step < 0 ? -step : step));
      EXPECT_EQ(step >= 0 ? set.Insert(address) : set.Erase(address), c.answers[i]) << i;
    }
    EXPECT_EQ(set.Size(), c.size);
  }
}

TEST(PointerSetTest, TheNullAddressIsAMemberLikeAnyOther) {
  TPointerSet set;
  EXPECT_FALSE(set.Contains(nullptr));
  EXPECT_TRUE(set.Insert(nullptr));
  EXPECT_FALSE(set.Insert(nullptr));
  EXPECT_TRUE(set.Contains(nullptr));
  EXPECT_EQ(set.Size(), 1u);
  EXPECT_TRUE(set.Erase(nullptr));
  EXPECT_FALSE(set.Contains(nullptr));
}

// Members that collide and wrap around the table's end, erased in every
// order of a long run, against a reference set: a removal that left a hole
// in a probe run would lose the members after it.
TEST(PointerSetTest, EveryMemberStaysFoundThroughGrowthAndRemovals) {
  TPointerSet set;
  std::set<const void*> reference;
  std::uint64_t x = 12345;
  const auto next = [&] {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x >> 33;
  };
  for (int round = 0; round < 20000; ++round) {
    // Aligned addresses as objects have, from a small range so that they meet.
    const void* address = Address(16 * (1 + next() % 3000));
    const bool insert = next() % 3 != 0;
    if (insert) {
      EXPECT_EQ(set.Insert(address), reference.insert(address).second);
    } else {
      EXPECT_EQ(set.Erase(address), reference.erase(address) == 1);
    }
  }
  EXPECT_EQ(set.Size(), reference.size());
  for (std::uintptr_t n = 1; n <= 3000; ++n) {
    EXPECT_EQ(set.Contains(Address(16 * n)), reference.count(Address(16 * n)) == 1) << n;
  }
}

TEST(PointerSetTest, ARoomyTableHoldsItsCapacityAndGrowsPastIt) {
  TPointerSet set(1000);
  for (std::uintptr_t n = 1; n <= 5000; ++n) ASSERT_TRUE(set.Insert(Address(8 * n)));
  for (std::uintptr_t n = 1; n <= 5000; ++n) ASSERT_TRUE(set.Contains(Address(8 * n)));
  EXPECT_FALSE(set.Contains(Address(8 * 5001)));
  EXPECT_EQ(set.Size(), 5000u);
}

}  // namespace
}  // namespace vexil
