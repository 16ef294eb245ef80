/*
 * Shortcut files are created, read back, retargeted and deleted through TLocalProc in a sandbox
 * folder. CreateLink derives a link's file name from its target, so the tests rebuild that name to
 * find the file, then check its content with ReadShellLink and with the text that LnkInfo returns.
 * The log is checked too: the failures in the last test must each leave a line there, while
 * retargeting a link that does not exist must leave none.
 */
#include "model/LocalProcLinks.h"

#include <array>
#include <cstdio>
#include <memory>

#include "foundation/tests/LocalProcTestSupport.h"
#include "platform/ShellLink.h"
#include "tests/support/LnkInfo.h"

namespace vexil {
namespace {
namespace fs = std::filesystem;

using LinksTest = test::LocalProcTest;

using test::LnkInfo;

void ExpectLnkinfoTarget(const std::string& link, const std::string& target) {
  const std::string info = LnkInfo(link);
  // The newline closes the match, so a longer path that merely begins with the target does not
  // pass.
  EXPECT_NE(info.find("Local path\t\t\t: " + target + "\n"), std::string::npos) << info;
  EXPECT_EQ(info.find("Error"), std::string::npos) << info;
}

TEST_F(LinksTest, LinkNamesFollowTheSourceAndTakeFreeNames) {
  const auto docs = sandbox.Dir("Vexil/Docs").string();
  const auto report = sandbox.WriteFile("Vexil/report.final.txt", "r").string();
  const auto links = sandbox.Dir("links").string();
  // With the last argument true the function looks for a free name, with false it gives the plain
  // one; the folder is still empty, so both end in Docs.lnk.
  EXPECT_EQ(TLocalProc::GetLinkFileName(docs, links, true), links + "/Docs.lnk");
  EXPECT_EQ(TLocalProc::GetLinkFileName(docs + "/", links + "/", false), links + "/Docs.lnk");
  // Just the last extension gives way: report.final.txt keeps report.final.
  EXPECT_EQ(TLocalProc::GetLinkFileName(report, links, true), links + "/report.final.lnk");
  EXPECT_EQ(TLocalProc::GetLinkFileName(docs + "/none", links, true), "");

  TLocalProc::CreateLink(docs, links, "", "Docs", "", 0, true, true);
  TLocalProc::CreateLink(docs, links, "", "Docs", "", 0, true, true);
  TLocalProc::CreateLink(docs, links, "", "Docs", "", 0, true, false);  // replaces Docs.lnk
  // A source that does not exist yields no link, which is why the folder holds two entries below
  // and not three.
  TLocalProc::CreateLink(docs + "/none", links, "", "x", "", 0, true, true);
  EXPECT_TRUE(fs::exists(links + "/Docs.lnk"));
  EXPECT_TRUE(fs::exists(links + "/Docs (2).lnk"));
  EXPECT_EQ(std::distance(fs::directory_iterator(links), fs::directory_iterator()), 2);
  EXPECT_EQ(TLocalProc::GetLinkFileName(docs, links, true), links + "/Docs (3).lnk");
}

TEST_F(LinksTest, CreatedLinksCarryTheirFieldsAndLnkinfoReadsThem) {
  const auto target = sandbox.Dir("Vexil/Фото").string();
  const auto icon = sandbox.WriteFile("opt/Sync.dll", "MZ").string();
  const auto links = sandbox.Dir("links").string();
  TLocalProc::CreateLink(target, links, sandbox.Dir("Vexil").string(), "Photos", icon, 7, true,
                         true);
  // The icon path does not exist, yet the link is still made; index 7 must be dropped with the
  // path, as it means nothing without the file.
  TLocalProc::CreateLink(target, links, "", "Photos", icon + ".gone", 7, true, true);
  std::string error;
  const auto first = ReadShellLink(links + "/Фото.lnk", error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->target, target);
  EXPECT_EQ(first->description, "Photos");
  EXPECT_EQ(first->workingDir, sandbox.Dir("Vexil").string());
  EXPECT_EQ(first->iconLocation, icon);
  EXPECT_EQ(first->iconIndex, 7);
  EXPECT_EQ(first->fileAttributes, kFileAttributeDirectory);
  const auto second = ReadShellLink(links + "/Фото (2).lnk", error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->iconLocation, "");  // the icon file is missing
  EXPECT_EQ(second->iconIndex, 0);
  for (const auto& entry : fs::directory_iterator(links)) {
    ExpectLnkinfoTarget(entry.path().string(), target);
  }
  EXPECT_EQ(TLocalProc::GetShortcutTarget(links + "/Фото.lnk", true), target);
}

TEST_F(LinksTest, RetargetingKeepsTheRestAndLeavesMissingLinksAlone) {
  const auto oldTarget = sandbox.Dir("Vexil/Old").string();
  const auto newTarget = sandbox.WriteFile("Vexil/New.txt", "new").string();
  const auto icon = sandbox.WriteFile("opt/Sync.dll", "MZ").string();
  const auto links = sandbox.Dir("links").string();
  TLocalProc::CreateLink(oldTarget, links, "/home", "Old one", icon, 2, true, false);
  const std::string link = links + "/Old.lnk";

  EXPECT_TRUE(TLocalProc::SetShortcutTarget(link, newTarget));
  EXPECT_EQ(TLocalProc::GetShortcutTarget(link, false), newTarget);
  std::string error;
  const auto back = ReadShellLink(link, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->description, "Old one");
  EXPECT_EQ(back->iconLocation, icon);
  EXPECT_EQ(back->iconIndex, 2);
  // The size comes from the new target, whose content "new" is 3 bytes, while description and icon
  // survive from the old link.
  EXPECT_EQ(back->fileSize, 3u);
  ExpectLnkinfoTarget(link, newTarget);

  const std::string missing = links + "/Missing.lnk";
  // Retargeting a missing link counts as success but must not create the file.
  EXPECT_TRUE(TLocalProc::SetShortcutTarget(missing, newTarget));
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(TLocalProc::GetShortcutTarget(missing, true), "");
  EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(LinksTest, BrokenLinksAndFailedDeletesAreLogged) {
  const auto links = sandbox.Dir("links").string();
  const auto broken = sandbox.WriteFile("links/Broken.lnk", "not a link").string();
  EXPECT_EQ(TLocalProc::GetShortcutTarget(broken, false), "");
  EXPECT_FALSE(TLocalProc::SetShortcutTarget(broken, links));
  // A file that cannot be parsed is left as it was and not overwritten with a fresh link.
  EXPECT_EQ(test::Sandbox::ReadFile(broken), "not a link");
  EXPECT_TRUE(TLocalProc::DeleteLink(broken));
  EXPECT_FALSE(fs::exists(broken));
  EXPECT_FALSE(TLocalProc::DeleteLink(broken));
  const auto lines = LoggedLines();
  EXPECT_EQ(CountContaining(lines, "TLocalProc.GetShortcutTarget"), 1);
  EXPECT_EQ(CountContaining(lines, "TLocalProc.SetShortcutTarget"), 1);
  // DeleteLink ran twice, but just the second call failed, because the file was already gone, so
  // one line is expected.
  EXPECT_EQ(CountContaining(lines, "TLocalProc.DeleteLink"), 1);
}

}  // namespace
}  // namespace vexil
