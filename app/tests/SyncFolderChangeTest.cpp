// The account page's commands on the sync folder through the main
// controller: the move of the real sync folder of a sandbox (on its own file
// system and onto a small disk of its own), the folder-selection and the
// change-password windows.
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/MainController.h"
#include "app/controller/SecondaryWindows.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/RecordingMainForm.h"
#include "app/tests/RecordingTrayIcon.h"
#include "foundation/Format.h"
#include "foundation/IPathDialogForm.h"
#include "foundation/MyProcTexts.h"
#include "foundation/TextTable.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/tests/PlacementTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SyncTrees.h"
#include "transfer/SyncProcess.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The folder picker: where it opened and under which title, answering with
// the next scripted folder ("" cancels); `chosen` runs when it closes.
class ScriptedPicker : public IPathDialogForm {
 public:
  void SetCaption(const std::string& Caption) override { caption = Caption; }
  void SetButtonTexts(const std::string&, const std::string&, const std::string&) override {}
  void SetPath(const std::string& Path) override { openedOn.push_back(Path); }
  bool ShowModal() override {
    // An opening without a scripted answer fails the test but still returns as a cancel, so
    // front() is not called on an empty vector.
    if (answers.empty()) {
      ADD_FAILURE() << "the picker was not expected";
      return false;
    }
    // The answer is taken off the script and kept in a member, because GetPath is const and has to
    // give the same folder after the picker has closed.
    answer = answers.front();
    answers.erase(answers.begin());
    return !answer.empty();
  }
  std::string GetPath() const override { return answer; }

  std::vector<std::string> answers;
  std::vector<std::string> openedOn;
  std::string caption;
  std::string answer;
};

// A message box service that runs the test's action before it answers, as
// the user may do something else while a question waits.
class ActingDialogs : public IDialogService {
 public:
  TDialogAnswer RunDialog(const TMessageDialogRequest& request) override {
    shown.push_back(request);
    // The request is recorded first and the action runs before the return, so the caller finds the
    // changed world as soon as it has its answer.
    if (act) act();
    return {answer, false};
  }
  std::function<void()> act;
  // A test that sets just `act` confirms the question.
  int answer = mrOk;
  std::vector<TMessageDialogRequest> shown;
};

// A window of the account page: what it was handed and how often shown.
class RecordingSelectFolders : public ISelectFoldersForm {
 public:
  // The raw pointer serves to compare with the fixture's folder; it does not keep the folder
  // alive.
  void SetSFolder(TSyncFolderRef ASFolder) override { folder = ASFolder.get(); }
  void SetFromLogin(bool AFromLogin) override { fromLogin = AFromLogin; }
  // The modal result is the running count, 1 for the first showing; the tests check the count, not
  // the result.
  int ShowModal() override { return ++shown; }
  TSyncFolder* folder = nullptr;
  bool fromLogin = false;
  int shown = 0;
};

class RecordingModal : public IModalWindow {
 public:
  int ShowModal() override { return ++shown; }
  int shown = 0;
};

// The main controller over the signed-in user's real sync folder "Vexil"
// (synced, with files), a recording main window and tray icon, a scripted
// picker and message boxes, and the test's thread as the main thread.
class SyncFolderChangeTest : public PlacementTest {
 protected:
  SyncFolderChangeTest() {
    folder->SetStatus(TSyncFolderStatus::sfsSynced);
    sandbox.WriteFile("Vexil/Docs/a.txt", "alpha");
    sandbox.WriteFile("Vexil/b.txt", std::string(3000, 'b'));
    Embed(*folder, false, false);
    // The snapshot comes after both files are written and after Embed, so that a later difference
    // can come from nothing but the command under test.
    before = LocalTree(rootPath);
    sync->SetActiveSFolder(folder);
    sync->activeRootName = "Vexil";
    sync->Process = std::make_shared<TSyncProcess>();
    auto& forms = gInterfaceController.Get()->Forms;
    // The factories hand out the fixture's own objects, which lets a test script the picker before
    // a click and read afterwards what the controller did with it.
    forms.Bind<ICorvaneTrayIcon>(kTrayIconForm,
                                 [this]() -> std::shared_ptr<ICorvaneTrayIcon> { return tray; });
    forms.Bind<IPathDialogForm>(kPathDialogForm, [this] { return picker; });
    controller.AttachForm(&form);
    form.Messages();
  }
  // This body runs before the members are destroyed, so the move's thread has ended and its last
  // work for the main thread is done while the form and the controller still exist.
  ~SyncFolderChangeTest() override {
    EXPECT_TRUE(Eventually([] { return gThreadCount.MoveSFolder.load() == 0; }));
    loop.Pump();
    controller.DetachForm(&form);
  }

  // Clicks the change button; a move that starts is waited for.
  void ClickChange() {
    controller.OnChangeClick();
    // The click returns while a move still runs on its thread, and the loop has to turn meanwhile
    // for work that thread hands to the main thread. If no move started, the counter is already
    // zero and the first round ends the wait.
    EXPECT_TRUE(Eventually([this] {
      loop.Pump();
      return gThreadCount.MoveSFolder.load() == 0;
    }));
    // The counter may drop to zero just after that round's pump, so one more pump takes in what
    // the thread queued last.
    loop.Pump();
  }
  void ExpectNotBusy() {
    EXPECT_FALSE(form.processing.visible);
    EXPECT_TRUE(form.changeButton);
    EXPECT_FALSE(desktop->InProcess);
  }
  // Checks both the place the folder records and the files on disk, since either could change
  // without the other.
  void ExpectInPlace() {
    EXPECT_EQ(folder->PCFolder, rootPath);
    EXPECT_EQ(LocalTree(rootPath), before);
  }
  // The picked directory becomes the parent: picking "/x" has to give "/x/Vexil" with the same
  // tree as before, and nothing may be left at the old path.
  void ExpectMovedInto(const std::string& newDir) {
    const std::string moved = newDir + "/Vexil";
    EXPECT_EQ(folder->PCFolder, moved);
    EXPECT_FALSE(fs::exists(rootPath));
    EXPECT_EQ(LocalTree(moved), before);
    EXPECT_EQ(form.folderPath, moved) << "the account page shows the new place";
    // The fixture starts from this status, so a move has to put it back when it ends.
    EXPECT_EQ(folder->Status(), TSyncFolderStatus::sfsSynced);
    EXPECT_THAT(ErrorHints(), IsEmpty());
    ExpectNotBusy();
  }
  std::vector<std::string> ErrorHints() const {
    std::vector<std::string> hints;
    // The form records its calls as text, such as "ShowErrorHint(some text, bChange)", so the
    // hints are picked out by their prefix.
    for (const std::string& call : form.Calls())
      if (call.starts_with("ShowErrorHint(")) hints.push_back(call);
    return hints;
  }
  static std::string Text(const char* group, const char* key) { return TranslatedText(group, key); }
  std::string Question() const {
    return Format(Text("SyncTranslation", "mes4_"), {std::string("Vexil")});
  }

  // The order of the members matters: the form holds a reference to `record` and must follow it,
  // and the controller comes after the form, tray and picker so that it is destroyed before them.
  MainThreadLoop loop;
  std::vector<std::string> record;
  TRecordingMainForm form{record};
  std::shared_ptr<TRecordingTrayIcon> tray = std::make_shared<TRecordingTrayIcon>();
  std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
  ScriptedDialogs dialogs;
  TMainController controller{{}};
  Tree before;
};

TEST_F(SyncFolderChangeTest, TheUnlinkQuestionNamesTheFolderOnLinesOfTheirOwnAndCancelKeepsAll) {
  dialogs.Answer(mrCancel);
  controller.OnUnlinkClick();
  // Work the click may have queued runs before the checks that nothing changed.
  loop.Pump();
  const TMessageDialogRequest box = dialogs.Last();
  EXPECT_EQ(box.text, Text("Confirms", "breakSync") +
                          "\r\nThis will stop syncing your files with Vexil, but won't delete the "
                          "files in the Vexil folder on this computer.");
  EXPECT_EQ(box.caption, "Vexil");
  EXPECT_EQ(box.buttons, TMsgDlgButtons({mbOK, mbCancel}));
  EXPECT_FALSE(desktop->stopProcess.load()) << "nothing is unlinked";
  ExpectInPlace();
}

TEST_F(SyncFolderChangeTest, AFolderNotAnalysedOrNotInSyncIsNotMoved) {
  // Each row breaks one condition: the first three pair a synced root with an unsuitable folder
  // status, the last two pair a suitable folder status with a root that is not synced.
  const struct {
    TSyncFolderStatus folder;
    TSyncTaskStatus root;
  } cases[] = {{TSyncFolderStatus::sfsNew, TSyncTaskStatus::stsSynced},
               {TSyncFolderStatus::sfsAnalyzing, TSyncTaskStatus::stsSynced},
               {TSyncFolderStatus::sfsMoving, TSyncTaskStatus::stsSynced},
               {TSyncFolderStatus::sfsAnalyzed, TSyncTaskStatus::stsNew},
               {TSyncFolderStatus::sfsSynced, TSyncTaskStatus::stsUpdated}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.folder)) + "/" +
                 std::to_string(static_cast<int>(c.root)));
    folder->SetStatus(c.folder);
    auto root = Read(kRootId);
    root->Status = c.root;
    ASSERT_TRUE(root->Save({TSyncTaskParam::stpStatus}));
    // The folder has to read its root item again, as saving the row alone does not change what the
    // folder already holds.
    folder->UpdateRootSTask();
    dialogs.Answer(mrOk);
    ClickChange();
    const TMessageDialogRequest box = dialogs.Last();
    EXPECT_EQ(box.text, Text("SyncTranslation", "mesBox1"));
    EXPECT_EQ(box.caption, "Vexil");
    EXPECT_EQ(box.type, mtConfirmation);
    EXPECT_EQ(box.buttons, TMsgDlgButtons({mbOK}));
    ExpectNotBusy();
  }
  // Five cases give five boxes, one for each click, and the picker never opens.
  EXPECT_EQ(dialogs.Count(), std::size(cases));
  EXPECT_THAT(picker->openedOn, IsEmpty());
  ExpectInPlace();
}

TEST_F(SyncFolderChangeTest, ThePickerOpensOnTheParentAndOnlyAConfirmedNewPlaceMoves) {
  const std::string parent = fs::path(rootPath).parent_path().string();
  const std::string elsewhere = sandbox.Dir("elsewhere").string();
  const std::string inside = sandbox.Dir("Vexil/Docs").string();
  // The four clicks in turn: a cancelled picker, the parent where the folder already lies, a place
  // inside the folder, and a new place whose question is then cancelled. One scripted dialog
  // answer is therefore enough.
  picker->answers = {"", parent, inside, elsewhere};
  dialogs.Answer(mrCancel);
  for (int i = 0; i < 4; ++i) ClickChange();

  EXPECT_THAT(picker->openedOn, ElementsAre(parent, parent, parent, parent));
  EXPECT_EQ(picker->caption, Text("Common", "selectFolder"));
  ASSERT_EQ(dialogs.Count(), 1u) << "asked only for a new place that is not inside";
  EXPECT_EQ(dialogs.Last().text, Question());
  EXPECT_EQ(dialogs.Last().buttons, TMsgDlgButtons({mbOK, mbCancel}));
  EXPECT_EQ(dialogs.Last().type, mtConfirmation);
  // Exactly one hint for four clicks also shows that picking the present parent again ends
  // silently.
  EXPECT_THAT(ErrorHints(), ElementsAre("ShowErrorHint(" + Text("Errors", "moveFolderToSubfolder") +
                                        ", bChange)"))
      << "a place inside the folder is refused before anything moves";
  ExpectInPlace();
  ExpectNotBusy();
  // The picked directory itself exists from the start, so the subfolder is what would betray a
  // move that had begun.
  EXPECT_FALSE(fs::exists(elsewhere + "/Vexil"));
}

TEST_F(SyncFolderChangeTest, TheMoveShowsItsBusyStateAndThenTheNewPlace) {
  const std::string newDir = sandbox.Dir("new place").string();
  picker->answers = {newDir};
  dialogs.Answer(mrOk);
  // Paused by the move's thread: it waits for the queue pass the test holds.
  folder->QueueInProcess = true;
  // ClickChange would not do here: it waits for the move to end, which cannot happen while the
  // test holds the queue flag.
  controller.OnChangeClick();
  // Nothing is pumped between the click and these checks, so the busy state has to be set by the
  // click itself.
  EXPECT_FALSE(form.changeButton);
  EXPECT_THAT(record, ::testing::Contains("form:AnimateMoveSFolder"));
  EXPECT_EQ(form.processing.text, TMyProc::GetStatusText(TProcessingFormStatus::pfsMoveSFolder));
  EXPECT_TRUE(form.processing.visible);
  EXPECT_TRUE(desktop->InProcess);
  folder->QueueInProcess = false;
  EXPECT_TRUE(Eventually([this] {
    loop.Pump();
    return gThreadCount.MoveSFolder.load() == 0;
  }));
  loop.Pump();
  ExpectMovedInto(newDir);
}

TEST_F(SyncFolderChangeTest, AMoveToAnotherFileSystemCopiesAndDeletesTheOldFolder) {
  // 8 << 20 is 8388608, far more than the 3005 bytes of the fixture's two files.
  SmallDisk disk(sandbox.Dir("other disk"), 8 << 20);
  // Where the disk cannot be mounted, the test is skipped with the reason instead of failing.
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const std::string newDir = disk.Path().string();
  picker->answers = {newDir};
  dialogs.Answer(mrOk);
  ClickChange();
  ExpectMovedInto(newDir);
  // Back again, so the disk can go.
  picker->answers = {fs::path(rootPath).parent_path().string()};
  dialogs.Answer(mrOk);
  ClickChange();
  // Picking the old parent leads back to the original path, so the first snapshot still applies.
  // The disk is a local and goes before the fixture does, so the folder has to be off it by the
  // end of the test.
  EXPECT_EQ(folder->PCFolder, rootPath);
  EXPECT_EQ(LocalTree(rootPath), before);
}

TEST_F(SyncFolderChangeTest, APlaceThatVanishesBeforeTheMoveShowsTheErrorAndLosesNothing) {
  const std::string newDir = sandbox.Dir("vanishing").string();
  picker->answers = {newDir};
  auto acting = std::make_shared<ActingDialogs>();
  // The directory exists when it is picked and is gone by the time the question is answered with
  // OK, so the move starts towards a missing place.
  acting->act = [&] { fs::remove_all(newDir); };
  SetDialogService(acting);
  ClickChange();
  ASSERT_EQ(acting->shown.size(), 1u);
  const std::vector<std::string> hints = ErrorHints();
  ASSERT_EQ(hints.size(), 1u);
  // The wording of the error is left open; the checks ask for a hint at the change button with
  // some text in it.
  EXPECT_TRUE(hints[0].ends_with(", bChange)")) << hints[0];
  EXPECT_NE(hints[0], "ShowErrorHint(, bChange)");
  ExpectInPlace();
  ExpectNotBusy();
  EXPECT_EQ(form.folderPath, rootPath) << "the account page keeps its place";
}

TEST_F(SyncFolderChangeTest, TheAccountPageWindowsOpenThroughTheirFactories) {
  // Nothing bound: no window, a line in the log each.
  controller.OnSelectFoldersClick();
  controller.OnChangePasswordClick();
  const auto lines = LogUpToNow();
  const auto mentions = [&](const char* name) {
    int count = 0;
    // Each matching line adds one, however often the name occurs in it, so the counts below are
    // counts of log lines.
    for (const std::string& line : lines) count += line.find(name) != std::string::npos;
    return count;
  };
  EXPECT_EQ(mentions(kSelectFoldersForm), 1);
  EXPECT_EQ(mentions(kChangePasswordForm), 1);

  auto select = std::make_shared<RecordingSelectFolders>();
  auto password = std::make_shared<RecordingModal>();
  auto& forms = gInterfaceController.Get()->Forms;
  // Bound after the failed clicks: the next click has to look the factory up again rather than
  // remember that there was none.
  forms.Bind<ISelectFoldersForm>(kSelectFoldersForm, [&] { return select; });
  forms.Bind<IModalWindow>(kChangePasswordForm, [&] { return password; });
  controller.OnSelectFoldersClick();
  EXPECT_EQ(select->folder, folder);
  EXPECT_EQ(select->shown, 1);
  controller.OnChangePasswordClick();
  EXPECT_EQ(password->shown, 1);

  folder->SetStatus(TSyncFolderStatus::sfsAnalyzing);
  dialogs.Answer(mrOk);
  controller.OnSelectFoldersClick();
  // The count stays at 1 from the earlier click, as the analysis brings up an information box
  // instead of the window.
  EXPECT_EQ(select->shown, 1) << "not while the folder is analysed";
  EXPECT_EQ(dialogs.Last().text, Text("SyncTranslation", "mesBox3"));
  EXPECT_EQ(dialogs.Last().type, mtInformation);
}

}  // namespace
}  // namespace vexil::test
