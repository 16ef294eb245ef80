// What a user restores from the recycle bin comes back into the sync folder.
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/ProgramScenario.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProgramRecycleBinTest : public ProgramScenario {
 protected:
  // The identity the running program calls the service with (the recycle
  // bin window's calls carry it too).
  std::string ProgramIdentity() {
    std::string identity;
    for (const std::string& request : service.Requests()) {
      const std::string last = request.substr(request.rfind('\t') + 1);
      if (last.starts_with(login + "||")) identity = last;
    }
    return identity;
  }
  // The program's deletion requests the service has had so far.
  int DeletionRequests() {
    int count = 0;
    for (const std::string& request : service.Requests()) {
      const std::size_t tab = request.find('\t');
      count += tab != std::string::npos && request.compare(tab + 1, 6, "delete") == 0;
    }
    return count;
  }
};

// The recycle bin window restores through the program's own identity, so
// the service's history names this computer as the restorer; the restored
// file and folder (with its content) still come back within the history
// check's interval (ten seconds; the bound leaves room for a loaded
// machine), without a new sign-in.
TEST_F(ProgramRecycleBinTest, ItemsRestoredFromTheRecycleBinWindowComeBackIntoTheFolder) {
  ASSERT_TRUE(alpha.StartAndWaitForSync());
  WriteFile(alpha.Root(), "report.txt", ContentOf("report", 4000));
  WriteFile(alpha.Root(), "Kept/notes.txt", ContentOf("notes", 3000));
  WriteFile(alpha.Root(), "Kept/deeper/list.txt", "one\ntwo\n");
  const Tree made = alpha.Local();
  ASSERT_TRUE(Converged());
  // Each as the recycle bin lists it (the program deletes a folder's
  // content item by item), in the window's order.
  std::vector<std::pair<std::int64_t, bool>> binned;
  for (const char* path :
       {"report.txt", "Kept", "Kept/deeper", "Kept/notes.txt", "Kept/deeper/list.txt"}) {
    binned.emplace_back(web.Id(path), made.at(path).kind == 'f');
  }

  fs::remove(alpha.Root() / "report.txt");
  fs::remove_all(alpha.Root() / "Kept");
  ASSERT_TRUE(Converged());
  // The trees agree once the folder is gone on the service, while the
  // program may still be sending the deletions of what it held in it (one
  // request for the file, one for each folder, one for the folder's files):
  // a restore before those would be undone by them.
  ASSERT_TRUE(Eventually([&] { return DeletionRequests() >= 4; }, 60s));
  ASSERT_FALSE(ServiceNow().contains("report.txt")) << "in the recycle bin";

  const std::string identity = ProgramIdentity();
  ASSERT_FALSE(identity.empty());
  for (const auto& [id, isFile] : binned) {
    service.Admin("/admin/change", {{"op", "restore"},
                                    {"file", isFile ? "1" : "0"},
                                    {"id", std::to_string(id)},
                                    {"identity", identity}});
  }
  ASSERT_TRUE(Converged(60s));
  EXPECT_EQ(alpha.Local(), made);
  EXPECT_EQ(alpha.Stop(), 0);
}

}  // namespace
}  // namespace vexil::test
