// The account's folder list at sign-in, over the stand-in service and the
// program's own folder lookup: what a file's location shows after a start
// that signs in from the saved state, without the wizard's folder tree.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/AccountFolders.h"
#include "app/controller/ProgramReaders.h"
#include "foundation/MyProcPaths.h"
#include "foundation/SharedObject.h"
#include "serverapi/Account.h"
#include "serverapi/MyItemServer.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "tests/support/FakeClock.h"

namespace vexil::test {
namespace {

class AccountFoldersTest : public ServiceSyncTest {
 protected:
  AccountFoldersTest() {
    TMyProc::SetFolderLookup(AccountFolder);
    docs = Service().CreateFolder(login, serverRoot, "Docs");
    inner = Service().CreateFolder(login, docs, "Inner");
    Service().CreateFolder(login, serverRoot, "a\\b");
    Service().Admin("/admin/requests/clear");
  }
  ~AccountFoldersTest() override { TMyProc::SetFolderLookup(nullptr); }

  int ListingRequests() {
    int count = 0;
    for (const std::string& r : Service().Requests()) {
      count += r.find("\tgetAllFolders\t") != std::string::npos;
    }
    return count;
  }

  // The listing's retries wait on it.
  FakeClock clock{FakeClock::Mode::Auto};
  std::int64_t docs = 0, inner = 0;
};

// The sign-in fills an empty list from the service's listing once; a list
// that a folder tree filled stays with its nodes; a refused listing leaves
// the list empty and the sign-in going on.
TEST_F(AccountFoldersTest, TheSignInFillsAnEmptyListOnceAndKeepsOneAlreadyFilled) {
  struct Case {
    const char* name;
    bool filledBefore;
    bool refused;           // every attempt of the listing fails
    bool asks;              // the service is asked for the listing
    int folders;            // nodes of the list afterwards
    std::string innerPath;  // the location of a file in Inner
  };
  const std::vector<Case> cases = {
      {"an empty list", false, false, true, 3, "My Files\\Docs\\Inner"},
      {"a list a folder tree filled", true, false, false, 1, ""},
      {"a refused listing", false, true, true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    account->List.Dirs.ClearItems();
    Service().Admin("/admin/requests/clear");
    if (c.filledBefore) {
      TOwnedRef<TMyItem> mine(new TMyItem());
      mine->id = docs;
      mine->name = "Mine";
      mine->isFile = false;
      ASSERT_TRUE(AddToMyItems(*mine, false, false));
    }
    if (c.refused) Service().ScriptFault("getAllFolders", "fault", 100, "Internal error");
    LoadAccountFolders();
    Service().ClearFaults();
    EXPECT_EQ(ListingRequests() > 0, c.asks);
    if (!c.refused) {
      EXPECT_LE(ListingRequests(), 1);
    }
    EXPECT_EQ(account->List.Dirs.Count(), c.folders) << "the root, Docs and Inner; not a\\b";
    EXPECT_EQ(TMyProc::GetCorvanePath(inner), c.innerPath);
  }
  EXPECT_EQ(TMyProc::GetCorvanePath(serverRoot), "") << "the last case left the list empty";
}

}  // namespace
}  // namespace vexil::test
