/*
 * Checks the text form in which the setup notes registry values and libraries to unregister, and
 * its reading, searching, writing and deleting in the registry. The entry tests are pure string
 * work and need no fixture. The others fill the machine hive through Registry and then ask the
 * setup's functions about it, so within a test the order of writes matters. The .NET checks build
 * on the same key lookups.
 */
#include "setup/SetupRegistry.h"

#include "platform/Registry.h"
#include "setup/tests/SetupTestSupport.h"

namespace vexil::setup::test {
namespace {

using SetupRegistryTest = SetupTest;

// An entry is the name's length, the root as a decimal number, the key and the name, joined by
// stars. Größe counts as 5 although it takes 7 bytes in UTF-8. A whole key is written with a star
// as its name, hence length 1 and the two stars at the end.
TEST(RegEntryTest, EncodingCountsTheNameInCharactersAndStandsForTheWholeKeyWithAStar) {
  EXPECT_EQ(EncodeRegEntry(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir"),
            "11*2147483650*Software\\Vexil*Install_Dir");
  EXPECT_EQ(EncodeRegEntry(kHkeyCurrentUser, "Software\\Vexil", "Größe"),
            "5*2147483649*Software\\Vexil*Größe");
  EXPECT_EQ(EncodeRegKeyEntry(kHkeyLocalMachine, "Software\\Vexil"),
            "1*2147483650*Software\\Vexil**");
  // The flag is a single leading star; reading it back strips the star and returns the bare path.
  EXPECT_EQ(FlagForUnregister("/opt/Vexil/Osmira.so", true), "*/opt/Vexil/Osmira.so");
  EXPECT_EQ(FlagForUnregister("/opt/Vexil/Vexil", false), "/opt/Vexil/Vexil");
  std::string path;
  EXPECT_TRUE(IsFlaggedForUnregister("*/opt/Vexil/Osmira.so", path));
  EXPECT_EQ(path, "/opt/Vexil/Osmira.so");
  EXPECT_FALSE(IsFlaggedForUnregister("/opt/Vexil/Vexil", path));
}

// The name is cut from the end by its length, which lets keys and names contain stars themselves:
// with length 3, Soft*ware*a*b splits into the key Soft*ware and the name a*b. A star must stand
// right before the name, so length 3 fails for Key*Name, where an N comes before "ame". A name
// that is just a star decodes to the empty name, the same result as length 0.
TEST(RegEntryTest, DecodingTakesGoodEntriesApartAndRefusesMalformedOnes) {
  const struct {
    const char* entry;
    bool ok;
    std::uint32_t root;
    const char* key;
    const char* name;
  } cases[] = {
      {"11*2147483650*Software\\Vexil*Install_Dir", true, kHkeyLocalMachine, "Software\\Vexil",
       "Install_Dir"},
      {"1*2147483650*Software\\Vexil**", true, kHkeyLocalMachine, "Software\\Vexil", ""},
      {"5*2147483649*Software\\Vexil*Größe", true, kHkeyCurrentUser, "Software\\Vexil", "Größe"},
      {"3*2147483650*Soft*ware*a*b", true, kHkeyLocalMachine, "Soft*ware", "a*b"},
      {"0*2147483650*Key*", true, kHkeyLocalMachine, "Key", ""},
      {"6442450946*x", false, 0, "", ""},            // length too long
      {"11", false, 0, "", ""},                      // no "*"
      {"x1*2147483650*Key*Name", false, 0, "", ""},  // length not a number
      {"*2147483650*Key*Name", false, 0, "", ""},    // empty length
      {"3*2147483650*Key*Name", false, 0, "", ""},   // bad length: no "*" before
      {"40*2147483650*Key*Name", false, 0, "", ""},  // length too long
      {"4*Name", false, 0, "", ""},                  // nothing but the name
      {"4*2147483650Key*Name", false, 0, "", ""},    // missing root
      {"4*HKLM*Key*Name", false, 0, "", ""},         // root not a number
  };
  for (const auto& c : cases) {
    std::uint32_t root = 0;
    std::string key;
    std::string name;
    ASSERT_EQ(DecodeRegEntry(c.entry, root, key, name), c.ok) << c.entry;
    // What a refused entry leaves in the three outputs is not checked, so callers should not count
    // on it.
    if (c.ok) {
      EXPECT_EQ(root, c.root) << c.entry;
      EXPECT_EQ(key, c.key) << c.entry;
      EXPECT_EQ(name, c.name) << c.entry;
    }
  }
  // The root keeps its low 32 bits.
  std::uint32_t root = 0;
  std::string key, name;
  // 6442450946 is 4294967296 + 2147483650, so dropping the part above 32 bits leaves the number of
  // the machine root.
  ASSERT_TRUE(DecodeRegEntry("1*6442450946*K*N", root, key, name));
  EXPECT_EQ(root, kHkeyLocalMachine);
}

TEST_F(SetupRegistryTest, ReadStringNamesTheFirstValueOrTheFirstNumberedString) {
  Registry hive(RegRoot::LocalMachine);
  // The order of these writes matters. A search for the first string with a number as its name has
  // to pass over "first" and "5", which are no strings, and "12a", which is no number, before it
  // reaches "17"; "18" shows that it stops there.
  ASSERT_TRUE(hive.WriteDword("Software\\Numbers", "first", 7));
  ASSERT_TRUE(hive.WriteString("Software\\Numbers", "12a", "not a number"));
  ASSERT_TRUE(hive.WriteDword("Software\\Numbers", "5", 5));
  ASSERT_TRUE(hive.WriteString("Software\\Numbers", "17", "seventeen"));
  ASSERT_TRUE(hive.WriteString("Software\\Numbers", "18", "eighteen"));
  ASSERT_TRUE(hive.WriteString("Software\\Strings", "a", "first string"));
  ASSERT_TRUE(hive.WriteString("Software\\Strings", "b", "second"));

  // No value is called 123; the numeric name is answered by the first numbered string instead.
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Numbers", "123"), "seventeen");
  // A star takes the very first value and does not go on to a later string when that one has the
  // wrong type.
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Numbers", "*"), "")
      << "the first value is no string";
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Strings", "*"), "first string");
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Strings", "b"), "second");
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Numbers", "first"), "")
      << "a value of the wrong type";
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "\\Software\\\\Strings\\", "a"), "first string")
      << "empty key segments";
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Missing", "a"), "");
  EXPECT_EQ(RegReadString(12345, "Software\\Strings", "a"), "") << "an unknown root";
  EXPECT_EQ(RegReadInteger(kHkeyLocalMachine, "Software\\Numbers", "first", -1), 7);
  // "17" exists but holds a string, so the caller's default comes back.
  EXPECT_EQ(RegReadInteger(kHkeyLocalMachine, "Software\\Numbers", "17", -1), -1);
}

// With the last argument true, the last segment of the path is matched as the beginning of a
// sub-key's name, so v2. finds v2.0. With false the whole name must exist.
TEST_F(SetupRegistryTest, PrefixModeLooksForASubKeyBeginningWithVAndThePrefix) {
  Registry hive(RegRoot::LocalMachine);
  ASSERT_TRUE(hive.CreateKey("SOFTWARE\\Microsoft\\.NETFramework\\policy\\v2.0"));
  // This key does begin with St, so the refusal below comes from the missing V and not from a
  // missing key.
  ASSERT_TRUE(hive.CreateKey("SOFTWARE\\Microsoft\\.NETFramework\\policy\\Standards"));
  const std::string policy = "SOFTWARE\\Microsoft\\.NETFramework\\policy\\";
  EXPECT_TRUE(RegKeyExists(kHkeyLocalMachine, policy + "v2.", true));
  EXPECT_TRUE(RegKeyExists(kHkeyLocalMachine, policy + "V2.", true)) << "without regard to case";
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, policy + "v4.", true));
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, policy + "St", true)) << "no leading V";
  EXPECT_FALSE(RegKeyExists(kHkeyLocalMachine, policy + "v2.", false)) << "no such key";
  EXPECT_TRUE(RegKeyExists(kHkeyLocalMachine, policy + "v2.0", false));

  // The v2.0 policy key made above is enough for version 2, while version 4 is reported only after
  // the Install value is written below.
  EXPECT_TRUE(IsDotNetInstalled(TDotNetVersion::dNv2));
  EXPECT_FALSE(IsDotNetInstalled(TDotNetVersion::dNv4));
  // One installed version satisfies dNAll, even though version 4 is still absent.
  EXPECT_TRUE(IsDotNetInstalled(TDotNetVersion::dNAll));
  ASSERT_TRUE(
      hive.WriteDword("SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full", "Install", 1));
  EXPECT_TRUE(IsDotNetInstalled(TDotNetVersion::dNv4));
  // At this point versions 2 and 4 are present and 3 is not. The flag chooses between any (false)
  // and all (true) of the versions in the mask, so this mask passes the first and fails the
  // second. An empty mask gives the opposite: all of nothing holds, any of nothing does not.
  const unsigned v2v3 = DotNetBit(TDotNetVersion::dNv2) | DotNetBit(TDotNetVersion::dNv3);
  EXPECT_TRUE(DotNetVersionsPresent(v2v3, false));
  EXPECT_FALSE(DotNetVersionsPresent(v2v3, true));
  EXPECT_TRUE(DotNetVersionsPresent(0, true));
  EXPECT_FALSE(DotNetVersionsPresent(0, false));
}

TEST_F(SetupRegistryTest, OnAFreshMachineNoDotNetIsInstalled) {
  for (auto v :
       {TDotNetVersion::dNv1, TDotNetVersion::dNv2, TDotNetVersion::dNv3, TDotNetVersion::dNv4}) {
    EXPECT_FALSE(IsDotNetInstalled(v));
  }
}

TEST_F(SetupRegistryTest, WriteAndDeleteOfAStringValue) {
  ASSERT_TRUE(RegWriteString(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir", "/opt/Vexil/"));
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir"), "/opt/Vexil/");
  EXPECT_TRUE(RegDeleteValue(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir"));
  EXPECT_EQ(RegReadString(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir"), "");
  // Deleting a value that is already gone, or one under a key that never existed, counts as
  // success, so a removal can be repeated.
  EXPECT_TRUE(RegDeleteValue(kHkeyLocalMachine, "Software\\Vexil", "Install_Dir"));
  EXPECT_TRUE(RegDeleteValue(kHkeyLocalMachine, "Software\\Nothing", "x"));
  // A number that is no known root makes the write fail; it does not fall back to some other hive.
  EXPECT_FALSE(RegWriteString(7, "Software\\Vexil", "x", "y"));
}

}  // namespace
}  // namespace vexil::setup::test
