/*
 * Checks how program versions are read from text and numbers, compared, written and taken from the
 * build settings. Most checks turn the result into four dotted parts through Dotted, so one string
 * comparison covers major, minor, release and build and a failure shows the whole version.
 */
#include "foundation/MyProcVersions.h"

#include <gtest/gtest.h>

#include "foundation/BuildSettings.h"

namespace vexil {
namespace {

using namespace TMyProc;

// The three flags ask for the build part, for dots, and for no leading v.
std::string Dotted(const TProgramVersion& v) {
  return VersionToStr(v, true, true, false);
}

struct ParseCase {
  const char* text;
  bool noBuildsWhenNoDots;
  bool ok;
  const char* version;  // as major.minor.release.build; for failures what StrToVersion gives
};

// Without dots the digits are dealt out one to a part and the last part takes the rest: 12345 is
// 1.2.3.45. With noBuildsWhenNoDots the release is the last part, so 1229 is 1.2.29 instead of
// 1.2.2.9. With dots the flag changes nothing. One trailing dot is allowed, but an empty part, a
// fifth part, a letter or a number beyond 32 bits fails the whole text.
TEST(VersionTest, ParsesTheWrittenForms) {
  const ParseCase cases[] = {
      {"v1.2.29", false, true, "1.2.29.0"},    {"V1.2.29", false, true, "1.2.29.0"},
      {"V.4.0.12.7", false, true, "4.0.12.7"}, {"v.V3.1", false, true, "3.1.0.0"},
      {"1.2.3.4", true, true, "1.2.3.4"},      {"12", false, true, "1.2.0.0"},
      {"1229", true, true, "1.2.29.0"},        {"1229", false, true, "1.2.2.9"},
      {"12345", false, true, "1.2.3.45"},      {"7", true, true, "7.0.0.0"},
      {"1.", false, true, "1.0.0.0"},          {"1.2.", false, true, "1.2.0.0"},
      {"1.2.3.", false, true, "1.2.3.0"},      {"10.20.300", false, true, "10.20.300.0"},
      {"", false, false, "0.0.0.0"},           {"v", false, false, "0.0.0.0"},
      {"v.", false, false, "0.0.0.0"},         {"1.x", false, false, "0.0.0.0"},
      {"1..2", false, false, "0.0.0.0"},       {"1.2.3.4.5", false, false, "0.0.0.0"},
      {".1", false, false, "0.0.0.0"},         {"1x", false, false, "0.0.0.0"},
      {"12x9", false, false, "0.0.0.0"},       {"4294967296.1", false, false, "0.0.0.0"},
      {"vv1", false, false, "0.0.0.0"},
  };
  for (const auto& c : cases) {
    TProgramVersion v;
    EXPECT_EQ(ParseVersion(c.text, v, c.noBuildsWhenNoDots), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Dotted(v), c.version) << c.text;
    }
    EXPECT_EQ(Dotted(StrToVersion(c.text, c.noBuildsWhenNoDots)), c.version) << c.text;
  }
}

// A number is read like its digits, with the same flag. A negative one gives the clean version,
// since its minus sign is no part of a version.
TEST(VersionTest, ReadsNumbersAsDotlessText) {
  EXPECT_EQ(Dotted(IntToVersion(1229, true)), "1.2.29.0");
  EXPECT_EQ(Dotted(IntToVersion(1229, false)), "1.2.2.9");
  EXPECT_EQ(Dotted(IntToVersion(0, false)), "0.0.0.0");
  EXPECT_TRUE(IsVersionClean(IntToVersion(-5, true)));
}

struct CompareCase {
  TProgramVersion a;
  TProgramVersion b;
  bool ignoreBuilds;
  // The sign tells the order, and the size is the difference in the first part that differs.
  int result;
};

TEST(VersionTest, ComparesPartByPart) {
  const CompareCase cases[] = {
      {{1, 2, 3, 9}, {1, 2, 3, 1}, false, 8},
      {{1, 2, 3, 9}, {1, 2, 3, 1}, true, 0},
      {{1, 2, 3, 1}, {1, 2, 3, 9}, false, -8},
      {{2, 0, 0, 0}, {1, 9, 9, 9}, false, 1},
      {{1, 3, 0, 0}, {1, 5, 0, 0}, true, -2},
      {{1, 2, 10, 0}, {1, 2, 3, 99}, false, 7},
      {{4, 0, 12, 7}, {4, 0, 12, 7}, false, 0},
      // Differences beyond the 32-bit range keep their sign.
      {{2147483647, 0, 0, 0}, {-2147483647 - 1, 0, 0, 0}, false, 2147483647},
      {{-2147483647 - 1, 0, 0, 0}, {2147483647, 0, 0, 0}, false, -2147483647},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersion(c.a, c.b, c.ignoreBuilds), c.result)
        << Dotted(c.a) << " " << Dotted(c.b);
    // Equality must follow from the same comparison, with the same treatment of builds.
    EXPECT_EQ(IsVersionEqual(c.a, c.b, c.ignoreBuilds), c.result == 0);
  }
}

TEST(VersionTest, WritesEveryForm) {
  const TProgramVersion v{1, 2, 29, 5};
  struct {
    bool build, dots, vChar;
    const char* text;
  } const cases[] = {
      {false, true, false, "1.2.29"}, {true, true, false, "1.2.29.5"},
      {true, false, false, "12295"},  {false, false, false, "1229"},
      {false, true, true, "v1.2.29"}, {true, true, true, "v1.2.29.5"},
      {true, false, true, "v12295"},  {false, false, true, "v1229"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionToStr(v, c.build, c.dots, c.vChar), c.text);
  }
  EXPECT_EQ(VersionToStr(GetCleanVersion(), true, true, false), "0.0.0.0");
  // The short form sets the build to 0 and keeps the other three parts.
  EXPECT_EQ(Dotted(VersionToShort(v)), "1.2.29.0");
}

TEST(VersionTest, RunningVersionIsTheBuildsVersion) {
  EXPECT_EQ(GetAppVersionEx(), StrToVersion(build::kVersionText, false));
  // This holds only if kVersionText is written as four dotted numbers without a v; a text of three
  // parts would come back with .0 added and fail.
  EXPECT_EQ(Dotted(GetAppVersionEx()), build::kVersionText);
  EXPECT_FALSE(IsVersionClean(GetAppVersionEx()));
}

}  // namespace
}  // namespace vexil
