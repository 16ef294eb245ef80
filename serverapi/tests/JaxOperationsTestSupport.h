#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "serverapi/MyWebJax.h"
#include "serverapi/tests/ServiceApiTestSupport.h"

namespace vexil::test {

// The wrapper of a signed-in account bound to the suite's stand-in
// service, with the account's root folder and the user's database.
class JaxOperationsTest : public ServiceApiTest {
 protected:
  JaxOperationsTest() {
    jax.GetDesktopApp(Service().ApiUrl(), true, nullptr);
    const TOwnedRef<TMyItem> rootItem = jax.getRoot();
    root = rootItem ? rootItem->id : 0;
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/" + login).string();
    CreateGlobalDB(desktop->Path.myUserDir + "/sync.db");
    GlobalDB()->CreateDB();
    Service().Admin("/admin/requests/clear");
  }
  ~JaxOperationsTest() override {
    FreeGlobalDB();
    DBResetAll(true);
  }

  // The names of a listing, in order (empty for none).
  static std::vector<std::string> Names(const TMyWebJax::TItemList& items) {
    std::vector<std::string> names;
    if (!items) return names;
    for (int i = 0; i < items->Count(); ++i) names.push_back(items->GetItems(i)->name);
    return names;
  }
  std::vector<std::string> Listing(std::int64_t folder) {
    int errorCode = 0;
    return Names(jax.getItems(folder, errorCode));
  }
  // A folder of another account, which this one may not use.
  std::int64_t ForeignFolder() {
    const std::string other = "other-" + login;
    const auto account = Service().CreateAccount(other, kPassword);
    return Service().CreateFolder(other, account.root, "theirs");
  }

  TMyWebJax jax;
  std::int64_t root = 0;
};

}  // namespace vexil::test
