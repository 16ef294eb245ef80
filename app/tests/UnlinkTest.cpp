// Unlinking the account from this computer, over a real per-user folder,
// sync.db and registry in a sandbox: what stays, what goes, and what the user
// is told when a step fails.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/tests/FakeSystem.h"
#include "foundation/tests/OptionsTestSupport.h"
#include "model/SyncController.h"
#include "serverapi/Account.h"
#include "sync/SizeManager.h"
#include "tests/support/Eventually.h"
#include "tests/support/FakeClock.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFlag = "1D61855D-DA22-41A2-BB3D-AC5851E5C64D";

class TRecordedHints : public IHintManager {
 public:
  using IHintManager::AddHint;
  void AddHint(const std::shared_ptr<TBaseHintItem>& item) override { texts.push_back(item->Msg); }
  std::vector<std::string> texts;
};

// A signed-in account with its per-user folder, sync.db, options, a flag
// under its registry key and one sync folder with a file in it.
class UnlinkTest : public OptionsTest {
 protected:
  UnlinkTest() {
    CreateInterfaceController();
    gUserOptions.Set(std::make_unique<TUserOptions>());
    userOptions = &UserOptions();
    gSync.Set(std::make_unique<TSync>());
    auto account = std::make_unique<TAccount>();
    account->FLogin = "anna@example.com";
    account->Space = 1000;
    gAccount.Set(std::move(account));
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/anna@example.com").string();
    CreateGlobalDB(desktop->Path.myUserDir + "/sync.db");
    GlobalDB()->CreateDB();
    desktop->FLoggedIn = true;
    userOptions->Login = "anna@example.com";
    userOptions->Password = "md5:0123456789abcdef0123456789abcdef";
    userOptions->SyncFolder = root.string();
    userOptions->NewSyncOnStartup = false;
    registry->SetUserFlag(kFlag, true);
    sandbox.WriteFile("home/Vexil/notes.txt", "kept");
    auto* folder = new TSyncFolder;
    folder->ID = 7;
    folder->Name = "Vexil";
    folder->PCFolder = root.string();
    Sync().List.Add(folder);
    SetHintManager(hints);
  }
  ~UnlinkTest() override {
    gSizeManager.Free();
    SetHintManager(nullptr);
    LocalDisk::SetDiskFault(nullptr);
    FreeMainController();
    gSync.Free();
    FreeGlobalDB();
    DBResetAll(true);
    gAccount.Free();
    gUserOptions.Free();
    FreeInterfaceController();
  }

  void UnlinkAndWait(bool saveUserKeys) {
    MainController().DoUnlink(saveUserKeys);
    ASSERT_TRUE(
        Eventually([&] { return gThreadCount.UnlinkAccount.load() == 0 && !desktop->FLoggedIn; }));
  }

  // The program's free-space guard, which a full disk reaches.
  void StartSizeManager() { gSizeManager.Set(std::make_unique<TSizeManager>()); }

  // The account stays, syncing paused once with the notice and going on
  // once the disk has room.
  void ExpectPausedForRoom() {
    EXPECT_TRUE(desktop->FLoggedIn);
    EXPECT_EQ(gThreadCount.UnlinkAccount.load(), 0);
    const std::string notice = TranslatedText("Errors", "spaceNotEnough");
    EXPECT_NE(std::find(hints->texts.begin(), hints->texts.end(), notice), hints->texts.end());
    EXPECT_EQ(std::count(hints->texts.begin(), hints->texts.end(), notice), 1);
    EXPECT_TRUE(Eventually([&] {
      return !gSizeManager.Get()->DataDiskPaused() &&
             desktop->AppStatus() != TApplicationStatus::asLowFreeSpace;
    }));
    EXPECT_TRUE(fs::exists(desktop->Path.myUserDir));
  }

  TUserOptions* userOptions = nullptr;
  fs::path root = sandbox.Dir("home/Vexil");
  std::shared_ptr<TRecordedHints> hints = std::make_shared<TRecordedHints>();
};

TEST_F(UnlinkTest, TheAccountLeavesThisComputerAndTheSyncedFilesStay) {
  for (const bool saveUserKeys : {false, true}) {
    SCOPED_TRACE(saveUserKeys ? "keys kept" : "keys removed");
    if (saveUserKeys) {
      desktop->FLoggedIn = true;
      registry->SetUserFlag(kFlag, true);
      fs::create_directories(desktop->Path.myUserDir);
    }
    UnlinkAndWait(saveUserKeys);
    EXPECT_FALSE(fs::exists(desktop->Path.myUserDir));
    EXPECT_TRUE(fs::exists(desktop->Path.userDir));
    EXPECT_EQ(Sandbox::ReadFile(root / "notes.txt"), "kept");
    EXPECT_EQ(Sync().List.Count(), 0);
    EXPECT_EQ(Sync().activeRootName.Get(), "Vexil");
    EXPECT_EQ(Account().Space.load(), 0);
    EXPECT_EQ(registry->GetUserFlag(kFlag), saveUserKeys);
    EXPECT_TRUE(userOptions->Login.empty());
    EXPECT_TRUE(userOptions->Password.empty());
    EXPECT_TRUE(userOptions->SyncFolder.empty());
    EXPECT_TRUE(userOptions->NewSyncOnStartup);
    EXPECT_FALSE(desktop->stopProcess.load());
  }
}

// An exit chosen while the unlink ran keeps the exit's stop and brings up
// no sign-in wizard, which would ask whether to leave and hold the
// program's end; without an exit the unlink ends on the wizard.
TEST_F(UnlinkTest, AnExitChosenWhileTheUnlinkRanKeepsItsStopAndOpensNoSignInWizard) {
  desktop->exitProgram = true;
  UnlinkAndWait(false);
  EXPECT_TRUE(userOptions->Login.empty());
  EXPECT_TRUE(desktop->stopProcess.load());

  desktop->exitProgram = false;
  desktop->FLoggedIn = true;
  UnlinkAndWait(false);
  EXPECT_FALSE(desktop->stopProcess.load());
  EXPECT_TRUE(Eventually([&] { return CountContaining(ReadLines(logFile), "Open page=0") > 0; }));
  EXPECT_EQ(CountContaining(LoggedLines(), "Open page=0"), 1) << "only the unlink without an exit";
}

TEST_F(UnlinkTest, AUserFolderThatCannotBeRemovedIsReportedAndTheUserStillSignedOut) {
  const std::string userFolder = desktop->Path.myUserDir;
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string& path) {
    return step == "delete" && path == userFolder ? EACCES : 0;
  });
  UnlinkAndWait(false);
  EXPECT_TRUE(fs::exists(userFolder));
  const std::string expected = TranslatedText("Errors", "DeleteFolder") + ": " + userFolder;
  EXPECT_NE(std::find(hints->texts.begin(), hints->texts.end(), expected), hints->texts.end());
  EXPECT_TRUE(userOptions->Login.empty());
  EXPECT_EQ(Sync().List.Count(), 0);
  EXPECT_FALSE(desktop->stopProcess.load());
}

TEST_F(UnlinkTest, ABrokenDatabaseUnlinksKeepingTheAccountsKeysAndOtherErrorsDoNot) {
  MainController().OnDBError(19, "constraint failed", "INSERT");
  EXPECT_TRUE(desktop->FLoggedIn);
  EXPECT_EQ(gThreadCount.UnlinkAccount.load(), 0);
  MainController().OnDBError(11, "database disk image is malformed", "SELECT");
  ASSERT_TRUE(
      Eventually([&] { return gThreadCount.UnlinkAccount.load() == 0 && !desktop->FLoggedIn; }));
  EXPECT_FALSE(fs::exists(desktop->Path.myUserDir));
  EXPECT_TRUE(registry->GetUserFlag(kFlag));
  const std::string balloon = TranslatedText("Errors", "ReloginAfterCrash");
  EXPECT_NE(std::find(hints->texts.begin(), hints->texts.end(), balloon), hints->texts.end());
}

// A full disk is no broken database: the account stays, syncing pauses with
// the notice, and goes on once the disk has room (here it has at once).
TEST_F(UnlinkTest, AFullDiskPausesWithItsNoticeInsteadOfUnlinking) {
  StartSizeManager();
  MainController().OnDBError(13, "database or disk is full", "INSERT");
  ExpectPausedForRoom();
}

// SQLite reports a journal it could not write on a full disk as an I/O
// error: with no room on the data disk that is the full disk too, not a
// broken database to sign out of.
TEST_F(UnlinkTest, AnIOErrorOnADataDiskWithoutRoomPausesInsteadOfUnlinking) {
  FakeSystem system;
  system.freeSpace = 4096;
  StartSizeManager();
  MainController().OnDBError(10, "disk I/O error", "BEGIN IMMEDIATE TRANSACTION;");
  EXPECT_EQ(gThreadCount.UnlinkAccount.load(), 0);
  system.freeSpace = FakeSystem::kMeasured;
  ExpectPausedForRoom();
}

// The user frees space while writes still fail on the full disk: an I/O
// error that comes after the room, before the watcher's next look, is the
// full disk's too.
TEST_F(UnlinkTest, AnIOErrorAfterRoomCameBeforeTheWatcherSawItStillPausesInsteadOfUnlinking) {
  FakeClock clock(FakeClock::Mode::Manual);
  FakeSystem system;
  system.freeSpace = 4096;
  StartSizeManager();
  MainController().OnDBError(13, "database or disk is full", "END TRANSACTION;");
  system.freeSpace = FakeSystem::kMeasured;
  MainController().OnDBError(10, "disk I/O error", "BEGIN IMMEDIATE TRANSACTION;");
  clock.SetMode(FakeClock::Mode::Auto);
  EXPECT_EQ(CountOf(LogUpToNow(), "Critical DB exception"), 0);
  ExpectPausedForRoom();
}

}  // namespace
}  // namespace vexil::test
