// Names as users give them reach the other computer unchanged: a change of
// letter case only, letters beyond ASCII, blanks. The service holds one item
// per name without regard to case, while this system's folders hold both
// "notes.txt" and "Notes.txt": neither may be lost or written over.
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProgramNamesTest : public ProgramScenario {
 protected:
  std::pair<TProgramComputer*, TProgramComputer*> Ways[2] = {{&alpha, &beta}, {&beta, &alpha}};
};

// Each way, both running: a file and a folder renamed in letter case only
// reach the other under the new case (the old one gone, the content kept),
// and new items named with accents, CJK, an emoji and blanks arrive as named.
TEST_F(ProgramNamesTest, CaseOnlyRenamesAndUnusualNamesReachTheOtherComputerEachWay) {
  for (const char* owner : {"alpha", "beta"}) {
    const std::string top = std::string("of ") + owner;
    WriteFile(alpha.Root(), top + "/report.txt", ContentOf(top + "report", 1300));
    WriteFile(alpha.Root(), top + "/photos/beach.jpg", ContentOf(top + "beach", 2100));
  }
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  const char* const unusual[] = {"café déjà vu.txt", "日本語のファイル.txt", "party 🎉.txt",
                                 "two  blanks and more .txt", "Ünïcödé folder/ñandú.txt"};
  for (auto [from, to] : Ways) {
    SCOPED_TRACE(from->Name() + " to " + to->Name());
    const std::string prefix = "of " + from->Name() + "/";
    const fs::path top = from->Root() / ("of " + from->Name());
    fs::rename(top / "report.txt", top / "Report.txt");
    fs::rename(top / "photos", top / "Photos");
    for (const std::string name : unusual) WriteFile(top, name, ContentOf(name, 900));
    ASSERT_TRUE(Converged());
    const Tree there = to->Local();
    for (const char* gone : {"report.txt", "photos"}) {
      EXPECT_FALSE(there.contains(prefix + gone)) << gone;
    }
    EXPECT_EQ(there.at(prefix + "Report.txt").md5, from->Local().at(prefix + "Report.txt").md5);
    EXPECT_TRUE(there.contains(prefix + "Photos/beach.jpg"));
    for (const std::string name : unusual) EXPECT_TRUE(there.contains(prefix + name)) << name;
  }
}

// Two files whose names differ only in case, made before the start (met by
// the first analysis) and while the program runs (met by the folder
// monitor): the service keeps both contents, once each, and so does the
// other computer.
TEST_F(ProgramNamesTest, TwoLocalNamesThatDifferOnlyInCaseKeepBothFiles) {
  WriteFile(alpha.Root(), "before/notes.txt", ContentOf("lower before", 1400));
  WriteFile(alpha.Root(), "before/NOTES.txt", ContentOf("upper before", 1500));
  WriteFile(alpha.Root(), "running/plan.txt", ContentOf("lower running", 1600));
  // What the user made, read before the program could rename any of it.
  Tree made = alpha.Local();
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());
  WriteFile(alpha.Root(), "running/Plan.txt", ContentOf("upper running", 1700));
  made["running/Plan.txt"] = alpha.Local().at("running/Plan.txt");
  ASSERT_TRUE(Converged());

  const Tree onService = ServiceNow();
  const Tree onBeta = beta.Local();
  for (const char* path :
       {"before/notes.txt", "before/NOTES.txt", "running/plan.txt", "running/Plan.txt"}) {
    SCOPED_TRACE(path);
    const std::string md5 = made.at(path).md5;
    EXPECT_EQ(PathsWithMd5(alpha.Local(), md5).size(), 1u);
    EXPECT_EQ(PathsWithMd5(onService, md5).size(), 1u);
    EXPECT_EQ(PathsWithMd5(onBeta, md5).size(), 1u);
  }
}

// Names this system's folders allow and the service refuses (a backslash, a
// control character), for files made before the start and while the
// program runs, and for a folder with a file inside: they stay local and
// untouched, the other computer gets none of them, and everything else
// still reaches it.
TEST_F(ProgramNamesTest, NamesTheServiceRefusesStayLocalAndTheRestArrives) {
  const std::string refused[] = {"back\\slash.txt", "tab\there.txt", "Folder\x01-ctl/inside.txt"};
  const auto isRefused = [&](const std::string& path) {
    return path.find_first_of("\\\t\x01") != std::string::npos;
  };
  for (const std::string& name : refused) WriteFile(alpha.Root(), "before/" + name, name);
  WriteFile(alpha.Root(), "before/plain.txt", "synced as ever");
  // Not StartBoth: alpha's folder never agrees with the service.
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  ASSERT_TRUE(beta.StartAndWaitForSync());
  for (const std::string& name : refused) WriteFile(alpha.Root(), "running/" + name, name);
  WriteFile(alpha.Root(), "running/after them.txt", "made last");
  const Tree made = alpha.Local();

  Tree allowed;
  for (const auto& [path, entry] : made) {
    if (!isRefused(path)) allowed.emplace(path, entry);
  }
  ASSERT_TRUE(Eventually([&] { return SameTrees(allowed, ServiceNow()); }, 120s, 500ms))
      << alpha.LogTail();
  ASSERT_TRUE(Eventually([&] { return SameTrees(allowed, beta.Local()); }, 120s, 500ms))
      << beta.LogTail();
  EXPECT_TRUE(SameTrees(made, alpha.Local())) << "alpha's own items are left as they were";
  EXPECT_TRUE(alpha.Running() && beta.Running());
  // Each pass tries the refused folder again, a few times, not without end.
  EXPECT_LT(Occurrences(alpha.Log(), "createNewFolder"), 50u) << alpha.LogTail();
}

// Names the account's other systems cannot hold get a name they can on
// both computers and the service: characters replaced, and a number only
// where the new name is taken already. A folder named "shared with me" in
// the sync folder is another folder than the one for shared items, whose
// name differs in case, and keeps its name.
TEST_F(ProgramNamesTest, ChangedNamesGetANumberOnlyWhereTheNewNameIsTaken) {
  WriteFile(alpha.Root(), "colon:name.txt", "a colon");
  WriteFile(alpha.Root(), "taken_name.txt", "there first");
  WriteFile(alpha.Root(), "taken?name.txt", "a question mark");
  WriteFile(alpha.Root(), "shared with me/inside.txt", "mine, not shared");
  ASSERT_TRUE(StartBoth());
  ASSERT_TRUE(Converged());

  for (const char* path : {"colon_name.txt", "taken_name.txt", "taken_name (2).txt",
                           "shared with me", "shared with me/inside.txt"}) {
    ASSERT_TRUE(ServiceNow().contains(path)) << path << "\n" << alpha.LogTail();
  }
  const Tree onService = ServiceNow();
  for (const auto& [path, entry] : onService) {
    EXPECT_TRUE(path.find(" (") == std::string::npos || path == "taken_name (2).txt") << path;
  }
  EXPECT_EQ(PathsWithMd5(onService, alpha.Local().at("colon_name.txt").md5),
            std::vector<std::string>{"colon_name.txt"});
}

}  // namespace
}  // namespace vexil::test
