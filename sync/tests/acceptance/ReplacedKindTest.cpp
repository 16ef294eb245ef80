// An item replaced by one of the other kind under its name (a file by a
// folder, a folder by a file) is two changes, not an update: the old one
// goes to the service's recycle bin, then the new one is added, without a
// storm of retries.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "sync/tests/acceptance/AcceptanceTest.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

struct Replacement {
  const char* name;
  std::function<void(const fs::path&root)> before, replace;
  const char* deletion;  // the service's call that deletes the old item
};

const Replacement kReplacements[] = {
    {"a file by a folder", [](const fs::path& root) { WriteFile(root, "thing", "a file"); },
     [](const fs::path& root) {
       fs::remove(root / "thing");
       WriteFile(root, "thing/inside.txt", "in the folder that took the file's name");
     },
     "deleteFile"},
    {"a folder by a file",
     [](const fs::path& root) { WriteFile(root, "thing/inside.txt", "in the folder"); },
     [](const fs::path& root) {
       fs::remove_all(root / "thing");
       WriteFile(root, "thing", "a file that took the folder's name");
     },
     "deleteFolder"},
};

void PrintTo(const Replacement& c, std::ostream* out) {
  *out << c.name;
}

class ReplacedKindTest : public AcceptanceTest,
                         public ::testing::WithParamInterface<Replacement> {};

TEST_P(ReplacedKindTest, TheOldItemGoesToTheRecycleBinAndTheNewOneIsAdded) {
  const Replacement& c = GetParam();
  c.before(alpha.Root());
  alpha.Start();
  ASSERT_TRUE(Converged());
  const char oldKind = ServiceNow().at("thing").kind;
  Service().Admin("/admin/requests/clear");
  c.replace(alpha.Root());
  ASSERT_TRUE(Converged());
  const Tree service = ServiceNow();
  EXPECT_NE(service.at("thing").kind, oldKind);
  const auto requests = Service().Requests();
  EXPECT_GE(Calls(requests, c.deletion) + Calls(requests, std::string(c.deletion) + "s"), 1u)
      << "the old item went to the recycle bin";
  EXPECT_LE(Calls(requests, "createNewFolder") + Calls(requests, "uploadFinishFile"), 3u)
      << "no storm of retries";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplacedKindTest, ::testing::ValuesIn(kReplacements),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace vexil::test
