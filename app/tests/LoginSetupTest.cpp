// The set-up of the first sync folder in the wizard, against the stand-in
// service with the sandbox's real folders and sync.db: the warnings before
// the folder is made, its creation, its move when the user comes back and
// chooses another place, the restore without stored folders, the missing
// folder and the re-creation at a remembered place.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/DesktopDatabase.h"
#include "app/tests/LoginTestSupport.h"
#include "app/update/UpdateCheck.h"
#include "database/DB.h"
#include "foundation/IPathDialogForm.h"
#include "foundation/MyProcTexts.h"
#include "localization/Translation.h"
#include "model/SyncController.h"
#include "platform/System.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncList.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using P = TLoginFormPage;

// The system as the wizard's free-space check reads it, with the free space
// the test gives.
class TFreeSpaceSystem : public ISystemInfo {
 public:
  std::optional<OsVersionRecord> OsVersion() override { return kLinuxVersionRecord; }
  std::optional<std::string> HostName() override { return "desk"; }
  std::string Machine() override { return "x86_64"; }
  std::optional<std::string> MachineId() override { return "0123456789abcdef0123456789abcdef"; }
  std::optional<std::int64_t> FreeSpace(const std::string& path) override {
    asked.push_back(path);
    return free;
  }
  std::optional<std::int64_t> free;
  std::vector<std::string> asked;
};

// The folder picker: records where it opened and answers with `chosen`.
class TPicker : public IPathDialogForm {
 public:
  explicit TPicker(std::vector<std::string>& opened, std::string chosen)
      : opened_(opened), chosen_(std::move(chosen)) {}
  void SetCaption(const std::string&) override {}
  void SetButtonTexts(const std::string&, const std::string&, const std::string&) override {}
  void SetPath(const std::string& Path) override { opened_.push_back(Path); }
  bool ShowModal() override { return !chosen_.empty(); }
  std::string GetPath() const override { return chosen_; }

 private:
  std::vector<std::string>& opened_;
  std::string chosen_;
};

// A signed-in account whose files on the service take `kAccountSize`
// bytes, its wizard on the install-type page.
class LoginSetupTest : public LoginFixture {
 protected:
  static constexpr std::int64_t kAccountSize = 9000;

  LoginSetupTest() {
    rootId_ = Service().CreateAccount(user, "pw").root;
    SetSystemInfo(&system);
    gInterfaceController.Get()->Forms.Bind<IPathDialogForm>(
        kPathDialogForm, [this] { return std::make_shared<TPicker>(pickerOpened, pickerChoice); });
  }
  ~LoginSetupTest() override { SetSystemInfo(nullptr); }

  // Signs in through the wizard; its page is then the install type.
  TRecordingLoginForm& SignedIn() {
    TRecordingLoginForm& window = Opened();
    SignIn(window, user, "pw");
    EXPECT_TRUE(Until([&] { return window.state.page == int(P::lfpInstallType); }))
        << window.state.error;
    // What the main window does with the wizard's "signed in" message.
    desktop->FLoggedIn = true;
    return window;
  }
  void AddAccountFile(std::int64_t size) {
    Service().CreateFile(user, rootId_, "file" + std::to_string(++files_), size);
  }
  // The sync folder the wizard made, waited for.
  TSyncFolder* Made(TRecordingLoginForm& window) {
    EXPECT_TRUE(Until([&] {
      return Login().SFolder().get() != nullptr || !window.state.error.empty();
    })) << window.state.error;
    TSyncFolder* folder = Login().SFolder().get();
    EXPECT_NE(folder, nullptr) << window.state.error;
    return folder;
  }

  const std::string user = "setup-" + login;
  TFreeSpaceSystem system;
  std::vector<std::string> pickerOpened;
  std::string pickerChoice;

 private:
  std::int64_t rootId_ = 0;
  int files_ = 0;
};

TEST_F(LoginSetupTest, TheWarningsBeforeTheFolderIsMadeFollowTheFreeSpaceAndTheAccountsSize) {
  struct Case {
    const char* name;
    bool exists;
    std::optional<std::int64_t> free;
    std::string warning;  // key of the text, empty: none
  };
  const Case cases[] = {
      {"the folder is there", true, 1'000'000, "mes1_"},
      {"less room than the account", false, 8999, "notEnoughSpace"},
      {"no free space known", false, std::nullopt, "notEnoughSpace"},
      {"more than 90 % taken", false, 9999, "usedPercent"},
      {"exactly 90 % taken", false, 10000, ""},
      {"plenty of room", false, 1'000'000, ""},
  };
  AddAccountFile(kAccountSize);
  TRecordingLoginForm& window = SignedIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs dialogs;
    const fs::path location = sandbox.Dir(std::string("places/") + c.name);
    if (c.exists) fs::create_directories(location / "Vexil");
    system.free = c.free;
    Login().SetSFolder(nullptr);
    window.SetActivePage(P::lfpFolder);
    Login().SetToDefaultFolder(false);
    window.texts["folder"] = (location / "Vexil").string();
    if (!c.warning.empty()) dialogs.Answer(mrCancel);
    pickerOpened.clear();
    pickerChoice.clear();
    Login().OnNextMouseUp();
    if (c.warning.empty()) {
      EXPECT_EQ(dialogs.Count(), 0u);
      TSyncFolder* folder = Made(window);
      ASSERT_NE(folder, nullptr);
      EXPECT_EQ(folder->PCFolder, (location / "Vexil").string());
      EXPECT_TRUE(fs::is_directory(location / "Vexil"));
      continue;
    }
    ASSERT_EQ(dialogs.Count(), 1u);
    const std::string drive = MountPoint(location.string());
    const std::string expected =
        c.warning == "mes1_"
            ? TTranslation::ReplaceNewLine(TMyProc::Format2(
                  Text("LoginForm", "mes1_"), {"Vexil", location.string(), "Vexil", "Vexil"}))
        : c.warning == "notEnoughSpace"
            ? TMyProc::Format2(Text("LoginForm", "notEnoughSpace"), {drive, "Vexil", "Vexil"})
            : TMyProc::Format2(Text("LoginForm", "usedPercent"), {"90%", drive, "Vexil", "Vexil"});
    EXPECT_EQ(dialogs.Last().text, expected);
    EXPECT_EQ(dialogs.Last().type, mtConfirmation);
    // Cancel: the place in the field, the other choice, the picker, the
    // folder page, no longer busy, nothing made.
    EXPECT_EQ(window.texts["folder"], (location / "Vexil").string());
    EXPECT_FALSE(Login().ToDefaultFolder());
    EXPECT_EQ(pickerOpened, std::vector<std::string>{location.string()});
    EXPECT_EQ(window.state.page, int(P::lfpFolder));
    EXPECT_TRUE(window.state.pageEnabled);
    EXPECT_EQ(Login().SFolder().get(), nullptr);
    if (!c.exists) {
      EXPECT_FALSE(fs::exists(location / "Vexil"));
    }
  }
}

TEST_F(LoginSetupTest, OKGoesOnDespiteTheWarningAndTheTestModeNeverWarns) {
  AddAccountFile(kAccountSize);
  system.free = 100;
  TRecordingLoginForm& window = SignedIn();
  {
    ScriptedDialogs dialogs;
    dialogs.Answer(mrOk);
    Login().SetToStandard(false);
    window.SetActivePage(P::lfpFolder);
    Login().SetToDefaultFolder(false);
    window.texts["folder"] = sandbox.Dir("first").string() + "/Vexil";
    Login().OnNextMouseUp();
    EXPECT_EQ(dialogs.Count(), 1u);
    ASSERT_NE(Made(window), nullptr);
    EXPECT_TRUE(Until([&] { return window.state.page == int(P::lfpSelectFolders); }));
  }
  desktop->Params.testMode = true;
  ScriptedDialogs none;
  Login().SetSFolder(nullptr);
  window.SetActivePage(P::lfpFolder);
  window.texts["folder"] = sandbox.Dir("second").string() + "/Vexil";
  Login().OnNextMouseUp();
  ASSERT_TRUE(Until([&] {
    const TSyncFolderRef folder = Login().SFolder();
    return folder.get() != nullptr && folder.get()->PCFolder == window.texts["folder"];
  }));
  EXPECT_EQ(none.Count(), 0u);
}

TEST_F(LoginSetupTest, ComingBackAndChoosingAnotherPlaceMovesTheFolderItMade) {
  system.free = 1'000'000;
  TRecordingLoginForm& window = SignedIn();
  Login().SetToStandard(false);
  window.SetActivePage(P::lfpFolder);
  Login().SetToDefaultFolder(false);
  const fs::path first = sandbox.Dir("first") / "Vexil";
  window.texts["folder"] = first.string();
  Login().OnNextMouseUp();
  TSyncFolder* folder = Made(window);
  ASSERT_NE(folder, nullptr);
  ASSERT_TRUE(Until([&] { return window.state.page == int(P::lfpSelectFolders); }));
  EXPECT_TRUE(window.state.pageEnabled) << "the user chooses there";
  EXPECT_FALSE(window.state.animating);
  EXPECT_TRUE(fs::is_directory(first));
  const std::int64_t id = folder->ID;
  // Back, another place, Next: the same folder, moved.
  Login().OnBackMouseUp();
  EXPECT_EQ(window.state.page, int(P::lfpFolder));
  const fs::path second = sandbox.Dir("second/deeper") / "Vexil";
  window.texts["folder"] = second.string();
  // A folder of that name is there, with a sub-folder: the user merges
  // into it, and the selection page follows.
  fs::create_directories(second / "Photos");
  ScriptedDialogs dialogs;
  dialogs.Answer(mrOk);
  Login().OnNextMouseUp();
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(window.state.page, int(P::lfpSelectFolders)) << window.state.error;
  EXPECT_TRUE(window.state.pageEnabled);
  EXPECT_FALSE(fs::exists(first)) << "the empty folder the wizard made is gone";
  const TSyncFolderRef moved = Login().SFolder();
  ASSERT_NE(moved.get(), nullptr);
  EXPECT_EQ(moved.get()->ID, id);
  EXPECT_EQ(moved.get()->PCFolder, second.string());
  EXPECT_EQ(moved.get()->Name, "Vexil");
  // Stored with its root item.
  TSyncList stored;
  ASSERT_TRUE(Load(stored));
  ASSERT_EQ(stored.Count(), 1);
  EXPECT_EQ(stored.GetItems(0)->PCFolder, second.string());
  const TOwnedRef<TSyncTask> root = GetRoot(*stored.GetItems(0));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->directory, second.parent_path().string());
  // A place it did not make stays when the folder moves on.
  Login().OnBackMouseUp();
  const fs::path third = sandbox.Dir("third") / "Vexil";
  window.texts["folder"] = third.string();
  Login().SetToStandard(true);
  Login().OnNextMouseUp();
  EXPECT_TRUE(fs::is_directory(second / "Photos"));
  EXPECT_EQ(Login().SFolder().get()->PCFolder, third.string());
  EXPECT_EQ(window.state.page, int(P::lfpWizardPage1)) << "standard: synchronized at once";
}

// A press of Next that comes again while the folder is being made (a
// double click; the window lets a press through only while Next is enabled)
// makes no second folder: the wizard stays busy through the workers'
// messages until the one folder is made, and that folder is synchronized.
// The folder's creation hands its folder over only when the test's loop
// runs, so each press below comes before that.
TEST_F(LoginSetupTest, NextPressedAgainWhileTheFolderIsMadeMakesOneFolderThatSynchronizes) {
  system.free = 1'000'000;
  TRecordingLoginForm& window = SignedIn();
  Login().SetToStandard(false);
  window.SetActivePage(P::lfpFolder);
  Login().SetToDefaultFolder(false);
  const fs::path place = sandbox.Dir("place") / "Vexil";
  window.texts["folder"] = place.string();
  Login().OnNextMouseUp();
  EXPECT_EQ(window.state.page, int(P::lfpFolder));
  EXPECT_FALSE(window.state.nextEnabled) << "Next waits for the folder";
  EXPECT_FALSE(window.state.backEnabled);
  EXPECT_TRUE(window.state.animating);
  Login().OnNextMouseUp();
  Login().OnBackMouseUp();
  EXPECT_EQ(window.state.page, int(P::lfpFolder));
  TSyncFolder* folder = Made(window);
  ASSERT_NE(folder, nullptr);
  ASSERT_TRUE(Until([&] { return window.state.page == int(P::lfpSelectFolders); }));
  EXPECT_EQ(window.state.error, "");
  EXPECT_TRUE(window.state.nextEnabled) << "the selection page takes the user's choice";
  // No second creation comes later either.
  ASSERT_TRUE(Until([&] { return gThreadCount.CreateSFolder.load() == 0; }));
  sync.Pump();
  EXPECT_EQ(window.state.error, "");
  EXPECT_EQ(Login().SFolder().get(), folder);
  ASSERT_EQ(Sync().List.Count(), 1);
  TSyncList stored;
  ASSERT_TRUE(Load(stored));
  ASSERT_EQ(stored.Count(), 1);
  EXPECT_EQ(stored.GetItems(0)->PCFolder, place.string());
  EXPECT_EQ(stored.GetItems(0)->ID, folder->ID);
  Login().OnNextMouseUp();
  EXPECT_EQ(window.state.page, int(P::lfpWizardPage1)) << window.state.error;
  EXPECT_EQ(Sync().GetActiveSFolderRef().get(), folder) << "the folder synchronizes";
}

// The sign-in starts the 24-hour update check; the folder is made while it
// waits for its day, and when the day has passed it asks the service.
TEST_F(LoginSetupTest, TheDailyUpdateCheckRunsFromTheSignInWhileTheFolderIsMade) {
  desktop->FAPISettingsLoaded = true;  // as at the program's start: the service's address stays
  system.free = 1'000'000;
  // The main window has taken the signed-in message before the account's
  // data comes, as in the program.
  desktop->FLoggedIn = true;
  TRecordingLoginForm& window = SignedIn();
  ASSERT_TRUE(clock.WaitForSleepers(1)) << "the daily check waits";
  EXPECT_EQ(gThreadCount.UpdateRegular.load(), 1);
  EXPECT_NE(desktop->Update.UpdateRegularThread, nullptr);
  const std::size_t asked = Calls("getToolVersion");
  Login().SetToStandard(false);
  window.SetActivePage(P::lfpFolder);
  Login().SetToDefaultFolder(false);
  const fs::path place = sandbox.Dir("daily") / "Vexil";
  window.texts["folder"] = place.string();
  Login().OnNextMouseUp();
  TSyncFolder* folder = Made(window);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->PCFolder, place.string());
  EXPECT_TRUE(fs::is_directory(place));
  EXPECT_TRUE(Until([&] { return window.state.page == int(P::lfpSelectFolders); }))
      << window.state.error;
  EXPECT_EQ(gThreadCount.UpdateRegular.load(), 1) << "still waiting for its day";
  EXPECT_EQ(Calls("getToolVersion"), asked);
  clock.Advance(std::chrono::milliseconds(kRegularCheckMs));
  EXPECT_TRUE(Until([&] { return Calls("getToolVersion") > asked; }));
  EXPECT_TRUE(clock.WaitForSleepers(1)) << "and waits for the next day";
  EXPECT_EQ(gThreadCount.UpdateRegular.load(), 1);
}

TEST_F(LoginSetupTest, ARestoreWithoutStoredFoldersAsksForTheFolder) {
  TRecordingLoginForm& window = SignedIn();
  window.SetActivePage(P::lfpPreviousInstall);
  Login().SetToRestore(true);
  Login().OnNextMouseUp();
  ASSERT_TRUE(Until([&] { return window.state.page == int(P::lfpFolder); }));
  EXPECT_EQ(window.state.error, Text("SyncTranslation", "statusNotSet"));
  EXPECT_FALSE(window.state.back);
}

TEST_F(LoginSetupTest, TheMissingFolderIsMadeAgainWhereTheUserSaysAfterTheQuestion) {
  TRecordingLoginForm& window = SignedIn();
  const fs::path place = sandbox.Dir("moved") / "Vexil";
  Login().OnOpenLoginFormMessage(P::lfpMissing, place.string());
  EXPECT_EQ(window.state.page, int(P::lfpMissing));
  EXPECT_TRUE(window.state.back);
  EXPECT_EQ(window.texts["missing"], place.string());
  ScriptedDialogs dialogs;
  dialogs.Answer(mrCancel);
  Login().OnNextMouseUp();
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().text,
            TMyProc::Format2(Text("LoginForm", "mes2_"),
                             {"Vexil", place.parent_path().string(), "Vexil", "Vexil"}));
  EXPECT_TRUE(window.state.error.empty()) << "Cancel says nothing";
  EXPECT_TRUE(window.state.pageEnabled);
  EXPECT_FALSE(fs::exists(place));
  // "Change..." takes a folder named as the sync folder as it is.
  for (const auto& [chosen, shown] : std::vector<std::pair<std::string, std::string>>{
           {sandbox.Dir("picked/Vexil").string(), sandbox.Dir("picked/Vexil").string()},
           {sandbox.Dir("picked/other").string(),
            sandbox.Dir("picked/other").string() + "/Vexil"}}) {
    pickerChoice = chosen;
    Login().OnMissingChangeMouseUp();
    EXPECT_EQ(window.texts["missing"], shown);
  }
  window.texts["missing"] = place.string();
  dialogs.Answer(mrOk);
  Login().OnNextMouseUp();
  TSyncFolder* folder = Made(window);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->PCFolder, place.string());
  EXPECT_TRUE(fs::is_directory(place));
}

TEST_F(LoginSetupTest, ARememberedPlaceIsUsedWithoutTheWizardAndAFailureOpensTheFolderPage) {
  TRecordingLoginForm& window = SignedIn();
  desktop->openMain = true;
  window.Close();
  made.reset();
  userOptions->NewSyncOnStartup = false;
  // A place the folder cannot be made in: a file.
  const fs::path file = sandbox.WriteFile("blocked", "a file");
  desktop->FOldFolderPath.Set((file / "Vexil").string());
  Login().Open(P::lfpFolder);
  ASSERT_TRUE(Until([&] { return made && made->state.visible; }));
  EXPECT_EQ(made->state.page, int(P::lfpFolder));
  EXPECT_EQ(made->texts["folder"], (file / "Vexil").string());
  EXPECT_FALSE(OldFolderPathExists()) << "forgotten";
  EXPECT_FALSE(made->state.error.empty());
}

}  // namespace
}  // namespace vexil::test
