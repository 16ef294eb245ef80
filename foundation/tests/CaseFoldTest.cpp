#include "foundation/CaseFold.h"

#include <gtest/gtest.h>

namespace vexil {
namespace {

struct FoldCase {
  const char* a;
  const char* b;
  bool same;
};

TEST(CaseFoldTest, ComparesWithoutRegardToCase) {
  const FoldCase cases[] = {
      {"Documents", "DOCUMENTS", true}, {"straße", "STRASSE", true},
      {"Ärger", "äRGER", true},         {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
      {"Привет", "пРИВЕТ", true},       {"a", "b", false},
      {"Sync", "Sync2", false},         {"", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

TEST(CaseFoldTest, OrderIsTotalAndConsistent) {
  EXPECT_LT(CaseCompare("apple", "Banana"), 0);
  EXPECT_GT(CaseCompare("banana", "APPLE"), 0);
  EXPECT_EQ(CaseCompare("x", "X"), 0);
  EXPECT_EQ(CaseFold("abc"), "ABC");
}

// The database's indexes are ordered by this comparison: every pair must
// order as its folded copies do, the signs between the letters included.
TEST(CaseFoldTest, OrderIsThatOfTheFoldedTexts) {
  const char* const texts[] = {"", "a", "A", "b", "Z", "_", "[", "`", "{", "~", "0", "ab", "aB",
                               "abc", "ab_", "ab.", "Ä", "ä", "straße", "STRASSE", "file10",
                               "File9", "x y", "x-y", "ω", "Ωmega", "a\x80", "@",
                               // An ASCII head, then a tail that is not ASCII.
                               "strasse", "straßx", "strass", "STRAßE", "abä", "abÄ", "acä", "ab_ä",
                               "file9ä", "File10ä", "fileΩ", "FILEω", "fileä"};
  const auto sign = [](int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); };
  for (const char* a : texts) {
    for (const char* b : texts) {
      EXPECT_EQ(sign(CaseCompare(a, b)), sign(CaseFold(a).compare(CaseFold(b))))
          << '"' << a << "\" / \"" << b << '"';
    }
  }
}

TEST(CaseFoldTest, InvalidUtf8DoesNotCrash) {
  const std::string broken("\xC3\x28 name", 7);
  EXPECT_FALSE(CaseFold(broken).empty());
}

}  // namespace
}  // namespace vexil
