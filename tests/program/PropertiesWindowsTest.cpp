// The file manager's sharing and properties commands on the running
// program: each command text sent to its main window opens its window,
// whose loads reach the service.
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PropertiesWindowsTest : public ProgramScenario {
 protected:
  // The requests of a SOAP operation the service received.
  std::size_t Calls(const std::string& operation) {
    std::size_t count = 0;
    for (const std::string& request : service.Requests()) {
      count += request.find("\t" + operation + "\t") != std::string::npos;
    }
    return count;
  }
  ::testing::AssertionResult Asked(const std::string& operation) {
    return Eventually([&] { return Calls(operation) > 0; }, 60s, 100ms);
  }
};

TEST_F(PropertiesWindowsTest, TheCommandsOpenTheWindowsOfTheRunningProgram) {
  fs::create_directories(alpha.Root() / "Photos");
  fs::create_directories(alpha.Root() / "Other");
  WriteFile(alpha.Root(), "notes.txt", "some words");
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  ASSERT_TRUE(Converged());

  // Folder sharing: its properties, then its members.
  service.Admin("/admin/requests/clear");
  ASSERT_TRUE(alpha.SendToMainWindow((alpha.Root() / "Photos").string() + "|7"));
  EXPECT_TRUE(Asked("getFolderPermissions")) << alpha.LogTail();
  EXPECT_TRUE(Asked("findInvitedMembersForDirectory")) << alpha.LogTail();

  // Folder properties: the description.
  ASSERT_TRUE(alpha.SendToMainWindow((alpha.Root() / "Photos").string() + "|."));
  EXPECT_TRUE(Asked("getDirDescription")) << alpha.LogTail();

  // File properties: the file's properties.
  ASSERT_TRUE(alpha.SendToMainWindow((alpha.Root() / "notes.txt").string() + "|3"));
  EXPECT_TRUE(Asked("getFilePropertiesInfo")) << alpha.LogTail();

  // The links window: the folder's sharing is read; nobody can answer the
  // question whether to share it, so it stays private.
  service.Admin("/admin/requests/clear");
  ASSERT_TRUE(alpha.SendToMainWindow((alpha.Root() / "Other").string() + "|5"));
  EXPECT_TRUE(Asked("getFolderPermissions")) << alpha.LogTail();
  EXPECT_EQ(Calls("setFolderPermissions"), 0u);

  EXPECT_TRUE(Converged());
  EXPECT_EQ(alpha.Stop(), 0) << "the program ends cleanly with its windows open";
}

}  // namespace
}  // namespace vexil::test
