// The hits of the usage statistics as the collection protocol carries them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "app/stats/GAHit.h"

namespace vexil {
namespace {

using TPairs = std::multiset<std::pair<std::string, std::string>>;

// Splits a hit at each "&" and each pair at its first "=", leaving the values percent-encoded. The
// result is a multiset, so the order of the parameters does not matter but a parameter sent twice
// makes a comparison fail. An empty payload gives an empty set, while a trailing "&" adds a pair
// of two empty strings.
TPairs PairsOf(const std::string& payload) {
  TPairs pairs;
  size_t start = 0;
  while (start <= payload.size() && !payload.empty()) {
    const size_t amp = payload.find('&', start);
    // Without another "&", amp is npos and the length amp - start is still larger than what is
    // left, so substr takes the rest.
    const std::string pair = payload.substr(start, amp - start);
    const size_t equals = pair.find('=');
    pairs.emplace(pair.substr(0, equals),
                  equals == std::string::npos ? "" : pair.substr(equals + 1));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return pairs;
}

TEST(UsageHitTest, ValuesArePercentEncodedAsUtf8Bytes) {
  const struct {
    std::string value;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"azAZ09.-_~", "azAZ09.-_~"},
      {"a b", "a%20b"},
      {"File operation", "File%20operation"},
      {"&=+/?%#", "%26%3D%2B%2F%3F%25%23"},
      {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9"},
      {"\xf0\x9f\x98\x80", "%F0%9F%98%80"},  // one character beyond the 16-bit range
      {"\xff\xfe", "%FF%FE"},                // no UTF-8: each byte as it is
      {"line\r\nbreak", "line%0D%0Abreak"},
  };
  for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.value), c.encoded) << c.value;
}

TEST(UsageHitTest, TheFilterTakesCommaSeparatedEntriesWithoutBlanksOrParentheses) {
  using Entries = std::vector<std::string>;
  const struct {
    const char* text;
    Entries entries;
  } cases[] = {
      {"(Login, TExitException)", {"Login", "TExitException"}},
      {"Login,TExitException", {"Login", "TExitException"}},
      {"", {}},
      {"   ", {}},
      {"()", {}},
      {",,", {}},
      {"(a,,b,)", {"a", "b"}},
      {"(a", {"(a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TGAFilter(c.text).Entries(), c.entries) << c.text;

  const TGAFilter filter("(Login, TExitException)");
  // Entries match whole texts whatever their case: "login" is held back by "Login", but "Log" is
  // only a part of that entry and passes.
  EXPECT_FALSE(filter.IsAllowed("login"));
  EXPECT_FALSE(filter.IsAllowed("TEXITEXCEPTION"));
  EXPECT_TRUE(filter.IsAllowed("Log"));
  EXPECT_TRUE(filter.IsAllowed(""));
  EXPECT_TRUE(TGAFilter("").IsAllowed(""));
}

TEST(UsageHitTest, HitsCarryTheBaseParametersAndTheirOwn) {
  const TGA ga({"UA-1", "cid1", "Vexil Desktop", "251", "de", "(Login, TExitException)"});
  const TPairs base = {{"v", "1"},    {"tid", "UA-1"}, {"cid", "cid1"}, {"an", "Vexil%20Desktop"},
                       {"av", "251"}, {"ul", "de"}};
  // Takes the hit's own pairs by value, so base stays unchanged for the next call. As complete
  // sets are compared, a parameter too many fails as well as a missing one: the first event below,
  // with its empty last argument, must carry no cd1 at all.
  const auto with = [&](TPairs hit) {
    hit.insert(base.begin(), base.end());
    return hit;
  };
  EXPECT_EQ(
      PairsOf(ga.Event("Event", "Account", "Sign in", 3, "")),
      with({{"t", "event"}, {"ec", "Event"}, {"ea", "Account"}, {"el", "Sign%20in"}, {"ev", "3"}}));
  EXPECT_EQ(PairsOf(ga.Event("EFault", "disk full", "TLog.Add", 1, "add-on")),
            with({{"t", "event"},
                  {"ec", "EFault"},
                  {"ea", "disk%20full"},
                  {"el", "TLog.Add"},
                  {"ev", "1"},
                  {"cd1", "add-on"}}));
  EXPECT_EQ(PairsOf(ga.Exception("broken", true)),
            with({{"t", "exception"}, {"exd", "broken"}, {"exf", "1"}}));
  EXPECT_EQ(PairsOf(ga.Exception("broken", false)),
            with({{"t", "exception"}, {"exd", "broken"}, {"exf", "0"}}));
  EXPECT_EQ(PairsOf(ga.Session(true)), with({{"t", "event"}, {"sc", "start"}}));
  EXPECT_EQ(PairsOf(ga.Session(false)), with({{"t", "event"}, {"sc", "end"}}));

  // The filter holds back events by category, action or label, in any case.
  EXPECT_EQ(ga.Event("Event", "Account", "LOGIN", 0, ""), "");
  EXPECT_EQ(ga.Event("texitexception", "Account", "x", 0, ""), "");
  EXPECT_EQ(ga.Event("Event", "Login", "x", 0, ""), "");
  // One letter more than the entry "Login" is a different label, so this hit is built.
  EXPECT_NE(ga.Event("Event", "Account", "Logins", 0, ""), "");

  EXPECT_EQ(ActionName(TGAAction::gaaFileOperation), "File operation");
  EXPECT_EQ(ActionName(TGAAction::gaaForm), "Form");
  EXPECT_EQ(CategoryName(TGACategory::gacEvent), "Event");
}

}  // namespace
}  // namespace vexil
