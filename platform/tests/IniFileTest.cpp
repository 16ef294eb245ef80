/*
 * Runs TIniFile against real files in a sandbox folder. One test looks up values in a handwritten
 * file with mixed line ends and two sections; the other writes through the object and compares the
 * bytes on disk. Writes gather in memory until UpdateFile.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include "platform/PrivateFile.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

class IniFileTest : public test::SandboxTest {};

TEST_F(IniFileTest, ReadsValuesWithoutRegardToCaseAndFallsBackOnBadForms) {
  const auto file = sandbox.WriteFile("sync.ini",
                                      "; comment\n[Update]\r\nStatus = 3\nname=setup.exe\n"
                                      "id=12x\nshowMessage=0\nbig=9000000000\n[Other]\nstatus=9\n");
  const TIniFile ini(file);
  struct Case {
    const char* key;
    int64_t expected;
  } const cases[] = {
      {"status", 3}, {"STATUS", 3}, {"id", -1}, {"missing", -1}, {"big", 9000000000}};
  // The value 12x is refused as a whole, giving -1 and not 12, while 9000000000 needs the 64-bit
  // result. Status 3 rather than 9 shows that a lookup stays within its section.
  for (const Case& c : cases) {
    EXPECT_EQ(ini.ReadInteger("update", c.key, -1), c.expected) << c.key;
  }
  EXPECT_EQ(ini.ReadString("Update", "Name", "?"), "setup.exe");
  EXPECT_FALSE(ini.ReadBool("Update", "showMessage", true));
  EXPECT_TRUE(ini.ReadBool("Update", "name", true)) << "not a number: the default";
  EXPECT_EQ(ini.ReadInteger("Other", "status", 0), 9);
  EXPECT_EQ(TIniFile(sandbox.Root() / "missing.ini").ReadString("Update", "name", "d"), "d");
}

TEST_F(IniFileTest, WritesKeepOrderReplaceValuesInPlaceAndReachDiskTogether) {
  const auto file = sandbox.Root() / "sync.ini";
  {
    TIniFile ini(file);
    ini.WriteInteger("Update", "status", 1);
    ini.WriteBool("Update", "UpdateOnStart", true);
    ini.WriteString("Form", "width", "10");
    // Meets the first write despite the other case: 1 becomes 2, and the line keeps its place and
    // its first spelling.
    ini.WriteInteger("update", "STATUS", 2);
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing reaches the disk before UpdateFile";
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadWholeFile(file), "[Update]\nstatus=2\nUpdateOnStart=1\n\n[Form]\nwidth=10\n\n");
  EXPECT_TRUE(TIniFile(file).ReadBool("Update", "UpdateOnStart", false));
}

}  // namespace
}  // namespace vexil
