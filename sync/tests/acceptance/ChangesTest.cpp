// What a user changes on the web site reaches both computers: a table of
// steps, each run on the trees the steps before it left, each ending when
// both computers and the service agree again.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/MessageDialog.h"
#include "sync/tests/acceptance/AcceptanceTest.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// One web-site change, the dialogs it asks on each computer, and the item
// the service must hold (or not) at the end.
struct WebStep {
  const char* name;
  std::function<void(AcceptanceTest&)> change;
  int answer;  // of the delete questions on both computers; mrNone: none asked
  const char* present;
  const char* absent;
};

const std::vector<WebStep>& WebSteps() {
  static const std::vector<WebStep> steps = {
      {"create folders and files",
       [](AcceptanceTest& t) {
         t.WebFolder("", "web");
         t.WebFolder("web", "inner");
         t.WebFile("web", "made.txt", "made on the web");
         t.WebFile("web/inner", "deep.bin", ContentOf("deep", 6000));
       },
       mrNone, "web/inner/deep.bin", ""},
      {"rename",
       [](AcceptanceTest& t) {
         t.WebChange("rename", "web/made.txt", {{"name", "named.txt"}});
       },
       mrNone, "web/named.txt", "web/made.txt"},
      {"move",
       [](AcceptanceTest& t) {
         t.WebChange("move", "web/named.txt", {{"to", std::to_string(t.Id("web/inner"))}});
       },
       mrNone, "web/inner/named.txt", "web/named.txt"},
      {"copy",
       [](AcceptanceTest& t) {
         t.WebChange("copy", "web/inner/deep.bin", {{"to", std::to_string(t.Id("web"))}});
       },
       mrNone, "web/deep.bin", ""},
      {"update",
       [](AcceptanceTest& t) {
         t.WebChange("update", "web/deep.bin", {{"content", ContentOf("newer", 5000)}});
       },
       mrNone, "web/deep.bin", ""},
      {"delete, answered Delete",
       [](AcceptanceTest& t) { t.WebChange("delete", "web/inner/named.txt"); }, mrYes, "",
       "web/inner/named.txt"},
      {"delete, the question closed",
       [](AcceptanceTest& t) { t.WebChange("delete", "web/deep.bin"); }, mrClose, "web/deep.bin",
       ""},
  };
  return steps;
}

TEST_F(AcceptanceTest, WebSiteChangesReachBothComputersAndDeletionsAskFirst) {
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged());
  for (const WebStep& step : WebSteps()) {
    SCOPED_TRACE(step.name);
    const std::size_t askedBefore = alpha.Dialogs().size() + beta.Dialogs().size();
    if (step.answer != mrNone) {
      alpha.Answer(step.answer);
      beta.Answer(step.answer);
    }
    step.change(*this);
    ASSERT_TRUE(Converged());
    ExpectOnService(step.present, step.absent);
    const std::size_t asked = alpha.Dialogs().size() + beta.Dialogs().size() - askedBefore;
    if (step.answer == mrClose) {
      // The first computer to close the question restores the file; the
      // other may then learn of the deletion and the restore at once, and
      // has nothing to ask.
      EXPECT_GE(asked, 1u);
      EXPECT_LE(asked, 2u) << "each computer asks at most once";
    } else {
      EXPECT_EQ(asked, step.answer == mrNone ? 0u : 2u) << "each computer asks once";
    }
    alpha.DropUnusedAnswers();
    beta.DropUnusedAnswers();
  }
  EXPECT_EQ(ServiceNow()["web/deep.bin"].md5, alpha.Local()["web/deep.bin"].md5);
}

}  // namespace
}  // namespace vexil::test
