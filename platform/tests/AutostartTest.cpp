/*
 * Writes an autostart entry in a sandboxed home, checks its path and text, and removes it twice,
 * the second time with no file there.
 */
#include "platform/Autostart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

using AutostartTest = test::SandboxTest;

TEST_F(AutostartTest, EntryStartsTheProgramWithItsArgumentsQuoted) {
  ASSERT_TRUE(WriteAutostartEntry("Vexil", {"/opt/My Apps/vexil", "-startup", "50%\"$x\\"}));
  const auto path = AutostartEntryPath("Vexil");
  EXPECT_EQ(path, (sandbox.Root() / "home/.config/autostart/Vexil.desktop").string());
  const std::string entry = test::Sandbox::ReadFile(path);
  EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\nName=Vexil\n"), std::string::npos);
  // Two layers of escaping: quoting puts a backslash before the quote, the dollar and the
  // backslash, then each backslash is doubled, so one becomes four.
  EXPECT_NE(entry.find("Exec=\"/opt/My Apps/vexil\" -startup \"50%%\\\\\"\\\\$x\\\\\\\\\"\n"),
            std::string::npos)
      << entry;

  ASSERT_TRUE(RemoveAutostartEntry("Vexil"));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(RemoveAutostartEntry("Vexil"));  // nothing left to remove
}

}  // namespace
}  // namespace vexil
