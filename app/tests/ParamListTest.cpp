/*
 * Checks how command-line switches are looked up, turned into option fields, read from a
 * params.txt and masked for the log. ListOf builds a TParamList in the order given, so the lookup
 * tests can name exact positions. The same list type goes through LoadParamStr, which fills a
 * TDesktopParams; the params.txt test runs that whole path from file to field.
 */
#include "app/controller/ParamList.h"

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"

namespace vexil::test {
namespace {

TParamList ListOf(std::initializer_list<const char*> lines) {
  TParamList list;
  for (const char* line : lines) list.Add(line);
  return list;
}

TEST(ParamList, TheLanguageAndLoginSwitchesGiveTheirValuesInEveryWritten) {
  struct TCase {
    std::initializer_list<const char*> lines;
    const char* name;
    bool found;
    const char* value;
  };
  const TCase cases[] = {
      {{"-lng=de"}, "-lng", true, "de"},
      {{"-lngde"}, "-lng", true, "de"},
      {{"-lng"}, "-lng", true, ""},
      {{"-LNGde"}, "-lng", false, ""},
      {{"-LOGIN=x"}, "-login", true, "x"},
      {{"-login"}, "-login", true, ""},
      {{"-other", "-login=a=b"}, "-login", true, "a=b"},
      {{" -debug"}, "-debug", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(*c.lines.begin());
    const TParamList list = ListOf(c.lines);
    // The marker shows that a miss writes the value too: -LNGde is not found under -lng, yet
    // leaves an empty string instead of "unset".
    std::string value = "unset";
    EXPECT_EQ(list.HasParamEx(c.name, value), c.found);
    EXPECT_EQ(value, c.value);
  }
}

TEST(ParamList, IndexOfNamePrefersANamedLineOverABareOne) {
  const TParamList list = ListOf({"-test", "-x", "-TEST=1"});
  // Entry 0 is a bare -test, but -TEST=1 at 2 wins because it carries a value; case does not
  // matter here.
  EXPECT_EQ(list.IndexOfName("-test"), 2);
  EXPECT_EQ(list.IndexOfName("-x"), 1);
  EXPECT_EQ(list.IndexOfName("-none"), -1);
}

TEST(ParamList, EachSwitchSetsItsField) {
  const TParamList list =
      ListOf({"-update", "-runOnStartup", "-lng=fr", "-debug", "-crash", "-test", "-login=a@b.c",
              "-password=pw", "-signup", "-sync_folder=/s/f", "-noHistory", "-freeze"});
  TDesktopParams p;
  LoadParamStr(list, p);
  // No -install was given: -update sets afterInstall as well as afterUpdate.
  EXPECT_TRUE(p.afterUpdate && p.afterInstall && p.addToStartup && p.debugMode && p.crash &&
              p.testMode && p.signUp && p.noHistory && p.freeze);
  EXPECT_EQ(p.runLanguage, "fr");
  EXPECT_EQ(p.login, "a@b.c");
  EXPECT_EQ(p.password, "pw");
  EXPECT_EQ(p.syncFolder, "/s/f");

  TDesktopParams install;
  LoadParamStr(ListOf({"-install", "-startup"}), install);
  EXPECT_TRUE(install.afterInstall);
  EXPECT_FALSE(install.afterUpdate || install.addToStartup || install.debugMode);
}

TEST(ParamList, ParamsTxtAddsItsNonEmptyUtf8LinesAfterTheCommandLine) {
  Sandbox sandbox;
  // The blank after \xfe ends the hex escape, as b, a and d are hex digits too. The empty line and
  // the line that is not UTF-8 are dropped and the carriage return is cut, which leaves two
  // entries after -test.
  sandbox.WriteFile("exe/params.txt", "\n-debug\r\n \xff\xfe bad\n-lng=de\n");
  const TParamList list = LoadCmdParams({"-test"}, sandbox.Dir("exe").string());
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "-test");
  EXPECT_EQ(list[1], "-debug");
  EXPECT_EQ(list[2], "-lng=de");
  TDesktopParams p;
  LoadParamStr(list, p);
  EXPECT_TRUE(p.debugMode);

  EXPECT_EQ(LoadCmdParams({}, sandbox.Dir("none").string()).Count(), 0);
}

TEST(ParamList, APasswordValueIsMaskedForTheLog) {
  // Eight stars stand for a six-letter password, so the mask does not give its length away.
  EXPECT_EQ(MaskedParam("-password=secret"), "-password=********");
  EXPECT_EQ(MaskedParam("-PASSWORD=secret"), "-PASSWORD=********");
  EXPECT_EQ(MaskedParam("-login=someone"), "-login=someone");
  EXPECT_EQ(MaskedParam("-password"), "-password");
}

}  // namespace
}  // namespace vexil::test
