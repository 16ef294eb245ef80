// A run that fails at any step of the action list leaves the machine as it
// found it: a fault is injected after each action in turn (the action has
// done its work, then the run counts as failed, as when the disk fills
// after a write), once on a machine without the product and once in an
// update over an installed one. The machine's files, modes and hives are
// compared whole before and after each run.
#include <filesystem>
#include <memory>

#include "setup/InstallActions.h"
#include "setup/InstallJournal.h"
#include "setup/InstallScript.h"
#include "setup/InstallThreads.h"
#include "setup/SetupRegistry.h"
#include "setup/tests/MachineState.h"
#include "setup/tests/SetupTestSupport.h"

namespace vexil::setup::test {
namespace {

namespace fs = std::filesystem;

constexpr int kShards = 16;

// An action that does its work and then fails.
class TFailingAfterWork : public TCommonAction {
 public:
  TFailingAfterWork(std::unique_ptr<TCommonAction> inner, int index)
      : TCommonAction(inner->ActionType()), inner_(std::move(inner)), index_(index) {}
  bool Execute() override {
    inner_->AddToDetails = AddToDetails;
    inner_->Execute();
    NeedRestartExplorer = inner_->NeedRestartExplorer;
    Report("Step", std::to_string(index_), false);
    return false;
  }
  void Rollback() override { inner_->Rollback(); }

 private:
  std::unique_ptr<TCommonAction> inner_;
  int index_;
};

int ActionCount() {
  BuildInstallScript();
  const int count = InstallActionList().Count();
  InstallActionList().Clear();
  UninstallList().clear();
  return count;
}

class InstallRollbackTest : public SetupTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    InstallSetupSynchronizer();
    count = ActionCount();
  }
  void TearDown() override {
    InstallActionList().Clear();
    UninstallList().clear();
    SetInstallFailure({});
  }
  // The machine as the next run finds it, without the run's own working
  // folder (made at the program's start, removed at the run's end).
  TMachineState Machine() const {
    const std::string work = fs::relative(GetTempInstDir(), sandbox.Root()).string();
    return MachineState(sandbox.Root(), [&](const std::string& path) { return path == work; });
  }
  // A new start of the setup program: paths and script anew.
  void StartAgain() {
    ASSERT_TRUE(InitPaths(TPathsMode::Own));
    BuildInstallScript();
  }
  bool Run() {
    bool noRestart = false;
    return RunInstallThread(false, nullptr, 0, noRestart, nullptr, false, true);
  }
  // Runs the installation with a fault after action `index`: it fails,
  // names the step, and leaves `before` as it was.
  void RunFailingAt(int index, const TMachineState& before) {
    SCOPED_TRACE("fault after action " + std::to_string(index));
    StartAgain();
    std::unique_ptr<TCommonAction> action = InstallActionList().Replace(index, nullptr);
    InstallActionList().Replace(index,
                                std::make_unique<TFailingAfterWork>(std::move(action), index));
    EXPECT_FALSE(Run());
    EXPECT_EQ(InstallFailure(), "Step: " + std::to_string(index) + " - failed");
    const TMachineState after = Machine();
    EXPECT_TRUE(after == before) << StateDifference(before, after);
    EXPECT_EQ(ActiveJournal(), nullptr);
  }
  std::vector<int> Shard() const {
    std::vector<int> indexes;
    for (int i = GetParam(); i < count; i += kShards) indexes.push_back(i);
    return indexes;
  }

  int count = 0;
};

TEST_P(InstallRollbackTest, AFirstInstallationThatFailsAtAnyStepLeavesNothing) {
  const TMachineState before = Machine();
  for (int index : Shard()) RunFailingAt(index, before);
  // The same run without the fault installs.
  StartAgain();
  EXPECT_TRUE(Run());
  EXPECT_EQ(InstallFailure(), "");
  EXPECT_TRUE(fs::is_regular_file(Folders().installDir + "Vexil"));
}

TEST_P(InstallRollbackTest, AnUpdateThatFailsAtAnyStepLeavesThePreviousProductInstalled) {
  StartAgain();
  ASSERT_TRUE(Run());
  const std::string installed = Folders().installDir;
  StartAgain();
  ASSERT_EQ(Folders().prevInstallDir, installed);
  const TMachineState before = Machine();
  ASSERT_TRUE(before.files.count(fs::relative(installed + "Vexil", sandbox.Root()).string()));
  for (int index : Shard()) {
    // An update runs no action that only a first installation runs.
    const int type = InstallActionList().GetAction(index)->ActionType();
    if (type < 16 || type > 20) RunFailingAt(index, before);
  }
  // Its modules are registered again.
  EXPECT_TRUE(Registry(RegRoot::ClassesRoot, RegAccess::ReadOnly)
                  .KeyExists("CLSID\\{96E9E464-3105-4721-8ACC-86E38D9B3D8B}"));
}

INSTANTIATE_TEST_SUITE_P(Shards, InstallRollbackTest, ::testing::Range(0, kShards));

// The journal on its own: each kind of change, undone in reverse.
class InstallJournalTest : public SetupTest {};

TEST_F(InstallJournalTest, UndoPutsBackEveryKindOfChange) {
  const fs::path top = sandbox.Dir("top");
  vexil::test::WriteFile(top, "old.txt", "old");
  vexil::test::WriteFile(top, "replaced.txt", "before");
  RegWriteString(kHkeyLocalMachine, "Software\\Kept", "Value", "before");
  RegWriteString(kHkeyLocalMachine, "Software\\Gone\\Sub", "Deep", "deep");
  const TMachineState before = MachineState(sandbox.Root());

  TInstallJournal journal(sandbox.Dir("keep").string());
  SetActiveJournal(&journal);
  EXPECT_TRUE(JournalRemove((top / "old.txt").string()));
  EXPECT_TRUE(JournalRemove((top / "replaced.txt").string()));
  vexil::test::WriteFile(top, "replaced.txt", "after");
  JournalCreated((top / "replaced.txt").string());
  EXPECT_TRUE(JournalCreateDirs((top / "a/b/c").string()));
  vexil::test::WriteFile(top / "a/b/c", "new.txt", "new");
  JournalCreated((top / "a/b/c/new.txt").string());
  {
    Registry hive(RegRoot::LocalMachine);
    JournalKeyCreating(hive, kHkeyLocalMachine, "Software\\New\\Deeper");
    hive.CreateKey("Software\\New\\Deeper");
    JournalValueChanging(hive, kHkeyLocalMachine, "Software\\New\\Deeper", "Name");
    hive.WriteString("Software\\New\\Deeper", "Name", "x");
    JournalValueChanging(hive, kHkeyLocalMachine, "Software\\Kept", "Value");
    hive.WriteString("Software\\Kept", "Value", "after");
    JournalKeyDeleting(hive, kHkeyLocalMachine, "Software\\Gone");
    hive.DeleteKey("Software\\Gone");
  }
  SetActiveJournal(nullptr);
  EXPECT_NE(MachineState(sandbox.Root()), before);
  EXPECT_EQ(journal.Undo(), 0);
  const TMachineState after = MachineState(sandbox.Root());
  EXPECT_TRUE(after == before) << StateDifference(before, after);
  EXPECT_EQ(journal.Size(), 0u);
}

}  // namespace
}  // namespace vexil::setup::test
