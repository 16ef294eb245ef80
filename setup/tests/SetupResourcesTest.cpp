/*
 * Checks that documents carried inside the setup can be looked up by name, read into memory and
 * written to disk. The language file in the source folder serves as the reference for the bytes.
 */
#include "setup/SetupResources.h"

#include <sys/stat.h>

#include <filesystem>

#include "setup/tests/SetupTestSupport.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;
using vexil::test::Sandbox;

using SetupResourcesTest = SetupTest;

TEST_F(SetupResourcesTest, TheCarriedDocumentsAreFoundWithoutRegardToCase) {
  std::string bytes;
  ASSERT_TRUE(ResourceToStream("lng_english", bytes));
  EXPECT_EQ(bytes, Sandbox::ReadFile(fs::path(VEXIL_SETUP_SOURCE_DIR) / "languages/English.xml"));
  EXPECT_TRUE(ResourceExists("LNG_VIETNAMESE"));
  EXPECT_FALSE(ResourceExists("LNG_Klingon"));
  EXPECT_FALSE(ResourceExists(""));
  // A failed lookup must leave the caller's buffer as it was.
  std::string untouched = "kept";
  EXPECT_FALSE(ResourceToStream("NO_SUCH_RESOURCE", untouched));
  EXPECT_EQ(untouched, "kept");
}

TEST_F(SetupResourcesTest, AResourceIsWrittenAsANewFileNeverThroughALink) {
  const fs::path elsewhere = sandbox.WriteFile("elsewhere/target.txt", "someone else's");
  const fs::path file = sandbox.Dir("work") / "German.xml";
  // A link already stands where the file is to go. Writing through it would overwrite the target,
  // so the link itself has to be replaced.
  fs::create_symlink(elsewhere, file);
  ASSERT_TRUE(ResourceToFile("LNG_German", file.string()));
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(Sandbox::ReadFile(elsewhere), "someone else's");
  std::string bytes;
  ASSERT_TRUE(ResourceToStream("LNG_German", bytes));
  EXPECT_EQ(Sandbox::ReadFile(file), bytes);
  EXPECT_FALSE(ResourceToFile("LNG_Klingon", (sandbox.Root() / "k.xml").string()));
  // An unknown name must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(sandbox.Root() / "k.xml"));
  EXPECT_FALSE(ResourceToFile("LNG_German", (sandbox.Root() / "no/folder/x.xml").string()));
}

}  // namespace
}  // namespace vexil::setup::test
