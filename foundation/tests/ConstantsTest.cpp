/*
 * Checks the special folder names, the tool links and the registered screenshot message. The
 * folder names are fixed tables indexed by the ad constants, while the links can be written at run
 * time and exist only between InitConstants and FreeConstants.
 */
#include "foundation/Constants.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/BuildSettings.h"
#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"

namespace vexil {
namespace {

// Each test runs between one init and one free. A test that frees the constants itself has to init
// them again before it relies on them.
class ConstantsTest : public ::testing::Test {
 protected:
  ConstantsTest() { InitConstants(); }
  ~ConstantsTest() override { FreeConstants(); }
};

TEST_F(ConstantsTest, SpecialFolderNamesInOrderAndUpperCase) {
  const auto& upper = AdvDirectoryNamesUpper();
  ASSERT_EQ(upper.size(), 12u);
  EXPECT_EQ(upper[adOthers], "MY MEDIA");
  EXPECT_EQ(upper[adDocs], "MY DOCUMENTS");
  EXPECT_EQ(upper[adDropbox], "DROPBOX FILES");
  EXPECT_EQ(upper.back(), "MY SCREENSHOTS");
  EXPECT_EQ(adScreenshots, 11);
  for (int i = 0; i < kAdvDirectoryCount; ++i) {
    EXPECT_EQ(upper[i].size(), std::string(kAdvDirectoryNames[i]).size()) << i;
  }
  const std::array<std::string, 12> expected = {
      "MY MEDIA",    "MY MUSIC",     "MY VIDEO",      "MY PHOTO",
      "MY BOOKS",    "MY DOCUMENTS", "GMAIL FILES",   "GOOGLE DOCS",
      "ORCUT FILES", "PICASA FILES", "DROPBOX FILES", "MY SCREENSHOTS",
  };
  EXPECT_EQ(upper, expected);
  EXPECT_STREQ(kAdvDirectoryNames[adGoogle], "Google docs");
}

TEST_F(ConstantsTest, ToolLinksStartAsGivenAndAreWritable) {
  EXPECT_EQ(GetToolLink(0), "");
  EXPECT_EQ(GetToolLink(1), "");
  EXPECT_EQ(GetToolLink(2), std::string(build::kWebSite) + "/download/q7Lm2Rbt/vexilD.sisx");
  EXPECT_EQ(GetToolLink(3),
            std::string(build::kWebSite) + "/download/Zk4wNd9E/Vexil_blackberry_desktop.rar");
  EXPECT_STREQ(kToolNames[1], "ANDROID");

  // The main controller marks an entry while it asks, then stores the answer;
  // threads may do that at once.
  std::vector<std::thread> writers;
  // Each thread keeps to its own entry and writes the mark before the address, so once both are
  // joined the addresses must stand and no mark may be left.
  for (int i = 0; i < 2; ++i) {
    writers.emplace_back([i] {
      SetToolLink(i, kGetLinkMark);
      SetToolLink(i, "http://apps.example/" + std::to_string(i));
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(GetToolLink(0), "http://apps.example/0");
  EXPECT_EQ(GetToolLink(1), "http://apps.example/1");
  EXPECT_THROW(GetToolLink(4), std::out_of_range);
  EXPECT_THROW(SetToolLink(-1, "x"), std::out_of_range);

  // Freed links read as empty instead of raising. A new init brings back the starting values, so
  // the address written to entry 0 is gone.
  FreeConstants();
  EXPECT_EQ(GetToolLink(2), "");
  InitConstants();
  EXPECT_EQ(GetToolLink(0), "");
  EXPECT_NE(GetToolLink(2), "");
}

TEST_F(ConstantsTest, ScreenshotMessageIsRegisteredByName) {
  // Registering the same name again yields the same number, which is how separate callers agree on
  // the message.
  EXPECT_GE(WM_HANDLE_SCREENSHOT(), kFirstRegisteredMessage);
  EXPECT_EQ(WM_HANDLE_SCREENSHOT(), Bus().RegisterWindowMessage("VEXIL_WM_HANDLE_SCREENSHOT"));
}

}  // namespace
}  // namespace vexil
