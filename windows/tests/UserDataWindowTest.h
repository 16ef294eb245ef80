#pragma once

#include <mutex>
#include <string>

#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/Globals.h"
#include "model/SyncController.h"
#include "windows/tests/ServiceWindowTest.h"

namespace vexil::test {

// The windows of a signed-in program over the user's real sync.db (in the
// sandbox) with the sync controller, against the suite's service.
class UserDataWindowTest : public ServiceWindowTest {
 protected:
  UserDataWindowTest() {
    desktop->FLoggedIn = true;
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/" + login).string();
    CreateGlobalDB(desktop->Path.myUserDir + "/sync.db");
    GlobalDB()->CreateDB();
    gSync.Set(std::make_unique<TSync>());
  }
  ~UserDataWindowTest() override {
    // The windows' workers end before the data goes.
    EXPECT_TRUE(PumpUntil(WorkersGone));
    // The history pass's thread waits for its next turn until the program
    // stops, and it reads the application state the fixture frees after the
    // controller (whose stop the fake clock lets pass at once).
    desktop->stopProcess = true;
    EXPECT_TRUE(Eventually([] { return !HistoryThreadLives(); }));
    gSync.Free();
    FreeGlobalDB();
    DBResetAll(true);
  }

  static bool HistoryThreadLives() {
    const auto slot = Sync().CheckSiteHistoryThread;
    const std::lock_guard guard(slot->lock);
    return slot->exists;
  }

  // The database file that holds a table.
  static std::string FileOf(TTableList table) { return GlobalDB()->GetTableFileName(table); }
};

}  // namespace vexil::test
