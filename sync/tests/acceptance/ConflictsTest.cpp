// Changes that meet: a file changed on both computers before either saw
// the other's change, and a file changed on one while the web site deletes
// it. Nothing the user wrote is lost.
#include <regex>
#include <string>

#include "foundation/MessageDialog.h"
#include "sync/tests/acceptance/AcceptanceTest.h"

namespace vexil::test {
namespace {

TEST_F(AcceptanceTest, AFileChangedOnBothComputersKeepsBothVersionsBesideEachOther) {
  WriteFile(alpha.Root(), "notes/shared.txt", "as both computers had it");
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged());
  // Neither sees the other's change before making its own.
  alpha.Kill();
  beta.Kill();
  WriteFile(alpha.Root(), "notes/shared.txt", "alpha's version");
  WriteFile(beta.Root(), "notes/shared.txt", "beta's somewhat longer version");
  const std::string alphaMd5 = alpha.Local()["notes/shared.txt"].md5;
  const std::string betaMd5 = beta.Local()["notes/shared.txt"].md5;
  alpha.Start();
  ASSERT_TRUE(Converged());
  beta.Start();
  ASSERT_TRUE(Converged());

  const Tree service = ServiceNow();
  EXPECT_EQ(PathsWithMd5(service, alphaMd5).size(), 1u) << "alpha's version is kept";
  EXPECT_EQ(PathsWithMd5(service, betaMd5).size(), 1u) << "beta's version is kept";
  int notes = 0;
  for (const auto& [path, entry] : service) notes += path.starts_with("notes/") ? 1 : 0;
  EXPECT_EQ(notes, 2) << "the file and its conflicted copy";
  const std::regex conflicted(R"(notes/shared \(conflicted by (alpha|beta) [^)]+\)\.txt)");
  int copies = 0;
  for (const auto& [path, entry] : service) copies += std::regex_match(path, conflicted) ? 1 : 0;
  EXPECT_EQ(copies, 1) << "one conflicted copy beside the file";
  EXPECT_TRUE(service.contains("notes/shared.txt"));
}

// The user's answer to the delete question of a file changed meanwhile.
class ChangedWhileDeletedTest : public AcceptanceTest, public ::testing::WithParamInterface<int> {};

TEST_P(ChangedWhileDeletedTest, TheAnswerDecidesWhereTheChangeEndsUp) {
  WriteFile(alpha.Root(), "kept.txt", "before");
  alpha.Start();
  ASSERT_TRUE(Converged());
  alpha.Kill();
  WriteFile(alpha.Root(), "kept.txt", "alpha's change, made while the web site deleted it");
  const std::string changed = alpha.Local()["kept.txt"].md5;
  WebChange("delete", "kept.txt");
  alpha.Answer(GetParam());
  alpha.Start();
  ASSERT_TRUE(Converged());

  EXPECT_EQ(alpha.Dialogs().size(), 1u) << "the deletion is asked first";
  const Tree service = ServiceNow();
  if (GetParam() == mrYes) {
    EXPECT_FALSE(service.contains("kept.txt"));
    EXPECT_EQ(PathsWithMd5(LocalTree(alpha.TrashFiles()), changed).size(), 1u)
        << "alpha's version lies in its Trash";
  } else {
    ASSERT_TRUE(service.contains("kept.txt"));
    EXPECT_EQ(service.at("kept.txt").md5, changed) << "alpha's version is on the service again";
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, ChangedWhileDeletedTest, ::testing::Values(mrOk, mrYes),
                         [](const auto& info) {
                           return info.param == mrYes ? "Delete" : "Restore";
                         });

}  // namespace
}  // namespace vexil::test
