// The folder choice controller over a real sync.db, real folders and the
// stand-in service, with the recording window: the tree it fills in both
// modes, the selection rules, the question before OK and what OK writes.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/FormEvents.h"
#include "app/selectfolders/SelectFoldersController.h"
#include "app/tests/MainThreadLoop.h"
#include "app/tests/RecordingSelectFoldersForm.h"
#include "database/DB.h"
#include "localization/Translation.h"
#include "serverapi/AccountServices.h"
#include "serverapi/ApiDataClasses.h"
#include "sync/SyncTaskStops.h"
#include "sync/tests/LocalChangeTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

using ST = TSyncStopType;

// Runs the controller with its recording window over a service and a database. Window and usage
// reports go into one list, events, so the tests can check their order as well as their number.
class SelectFoldersTest : public ServiceSyncTest {
 protected:
  SelectFoldersTest() {
    // Both handlers are reached through global accessors and capture this, which is why the
    // destructor has to take them out again.
    FormOpenedEvent().Set([this](const std::string& label) { events.push_back("form " + label); });
    AccountServices().SendUsageEvent.Set(
        [this](const std::string& label) { events.push_back("feature " + label); });
  }
  ~SelectFoldersTest() override {
    // A test that never opened a window has no controller to tell.
    if (controller) controller->OnFormDestroy();
    // Besides the controller's own workers, the analysis that an accepted choice may start has to
    // finish, since both work on the fixture's folder and database.
    EXPECT_TRUE(Until([] {
      return TSelectFoldersController::Running() == 0 && gThreadCount.AnalyzeSTask.load() == 0;
    })) << "workers still run";
    // The form was built on a reference to the controller, so it has to go first.
    form.reset();
    controller.reset();
    AccountServices().SendUsageEvent.Set(nullptr);
    FormOpenedEvent().Set(nullptr);
  }

  // Opens the window over the sync folder and waits for its tree.
  void Open(bool fromLogin = false) {
    controller = std::make_shared<TSelectFoldersController>();
    form = std::make_unique<TRecordingSelectFoldersForm>(*controller);
    // The folder and the login flag are set before the form is created and shown, because showing
    // it starts the worker that fills the tree from them.
    controller->SetSFolder(TSyncFolderRef(folder));
    controller->SetFromLogin(fromLogin);
    controller->OnFormCreate(form.get());
    controller->OnFormShow();
    // The filling worker counts itself off after its end handler has run.
    ASSERT_TRUE(Until([&] { return !form->busy && TSelectFoldersController::Running() == 0; }))
        << "the tree is filled";
  }
  // OK, the question answered OK, and the window's end.
  void Accept() {
    // The answer must be waiting before the click, as the question comes up within it.
    dialogs.Answer(mrOk);
    form->ClickOk();
    // Waits only for the work to end and does not expect the window to be closed, so a test of a
    // failing OK can use this too.
    ASSERT_TRUE(Until([&] { return !form->busy && TSelectFoldersController::Running() == 0; }));
  }
  // The user's steps, one a line: "box NAME", "select NAME", "sync" or
  // "skip" (the radio buttons).
  void Do(const std::string& steps) {
    std::istringstream lines(steps);
    for (std::string line; std::getline(lines, line);) {
      // "select Old" has its space at 6, so the name starts at 7: "Old". For "sync" find returns
      // npos, adding 1 wraps to 0 and the name is the whole line, which the radio steps do not
      // use.
      const std::string name = line.substr(line.find(' ') + 1);
      if (line.starts_with("box ")) form->ClickBox(form->IndexOf(name));
      if (line.starts_with("select ")) form->Select(form->IndexOf(name));
      // The radio buttons act on the node selected or clicked before, so a "sync" or "skip" line
      // needs such a line ahead of it.
      if (line == "sync") form->ClickRadio(true);
      if (line == "skip") form->ClickRadio(false);
    }
  }
  bool Until(const std::function<bool()>& done) {
    return Eventually([&] {
      // Pumped on every poll, since the workers' end handlers run on this thread; waiting without
      // it would leave the form busy.
      loop.Pump();
      return done();
    });
  }
  ST StopOf(std::int64_t id) {
    // A missing row also reads as sstNone. Where that difference matters, check the row itself.
    const auto row = Read(id);
    return row ? row->stopType : ST::sstNone;
  }
  // A folder of the service below the account's root, without a local row.
  std::int64_t AccountFolder(std::int64_t parent, const std::string& name) {
    // kRootId is the local id of the root and means nothing to the service, so it is replaced by
    // the account's real root; other ids are passed on unchanged.
    return Service().CreateFolder(login, parent == kRootId ? serverRoot : parent, name);
  }
  // The sync folder as the first-run wizard hands it over.
  void MakeNew() { folder->SetStatus(TSyncFolderStatus::sfsNew); }

  // Declared first and so destroyed last, after the form and controller that depend on it.
  MainThreadLoop loop;
  ScriptedDialogs dialogs;
  std::vector<std::string> events;
  std::shared_ptr<TSelectFoldersController> controller;
  std::unique_ptr<TRecordingSelectFoldersForm> form;
};

// ---- A sync folder in use ----

class ExistingFolderTest : public SelectFoldersTest {
 protected:
  // Vexil: Docs (Old, stopped by hand, with Deep and Deeper), Music (no
  // write permission), Photos with a file, a folder shortcut and a row whose
  // name cannot be a folder.
  ExistingFolderTest() {
    docs = ServerFolder(kRootId, "Docs");
    old = ServerFolder(docs, "Old");
    deep = ServerFolder(old, "Deep");
    deeper = ServerFolder(old, "Deeper");
    music = ServerFolder(kRootId, "Music");
    photos = ServerFolder(kRootId, "Photos");
    photoFile = ServerFile(photos, "a.jpg", "picture")->id;
    auto shortcut = Folder(9001, kRootId, "Link.lnk");
    shortcut->shortcutTarget = "/elsewhere";
    shortcut->Save({TSyncTaskParam::stpShortcutTarget});
    // The C++ literal is the name a\b with one backslash, for which the tree must show no node.
    Folder(9002, kRootId, "a\\b");
    // Comes after Deep and Deeper exist, so that they are stopped together with Old; all three
    // then show as unticked.
    SetDoNotSync(*Read(old), ST::sstManually, false, false);
    auto permission = Read(music);
    // A stop for lack of permission is not the user's choice, so Music still appears ticked. Only
    // this one column is saved.
    permission->stopType = ST::sstPermission;
    permission->Save({TSyncTaskParam::stpStopType});
  }
  std::int64_t docs = 0, old = 0, deep = 0, deeper = 0, music = 0, photos = 0, photoFile = 0;
};

TEST_F(ExistingFolderTest, TheTreeIsTheSyncedFoldersWithTheStoppedOnesUnticked) {
  Open();
  EXPECT_EQ(form->Dump(),
            "(root) Vexil\n"
            "  [x] Docs\n"
            "    [ ] Old\n"
            "      [ ] Deep\n"
            "      [ ] Deeper\n"
            "  [x] Link\n"
            "  [x] Music\n"
            "  [x] Photos\n")
      << "sorted, a shortcut without its extension, no node for a name that is no folder";
  EXPECT_TRUE(form->At(0)->expanded);
  // OK stays disabled until something changes, and the radio buttons until a node is selected.
  EXPECT_FALSE(form->okEnabled);
  EXPECT_FALSE(form->radioEnabled);
  EXPECT_FALSE(controller->Modified());
  EXPECT_EQ(form->statuses,
            (std::vector<TProcessingFormStatus>{TProcessingFormStatus::pfsFillFolderTree,
                                                TProcessingFormStatus::pfsNone}));
  EXPECT_EQ(events, std::vector<std::string>{"form Custom sync"});
  // The node data is untyped. For a folder in use it is a TSyncTask, for a new one a
  // TAccountFolderChoice, so the cast has to match the mode.
  EXPECT_EQ(static_cast<TSyncTask*>(form->GetNodeDataByIndex(form->IndexOf("Photos")))->id, photos);
}

// One row of the table: the steps to take and the window they must lead to. radioSynchronize is
// compared only if radioEnabled is true, as a disabled button's state has no meaning.
struct SelectionCase {
  const char* name;
  const char* steps;
  const char* tree;  // Docs and below, then Photos
  bool modified;
  bool radioEnabled;  // for the node last clicked or selected
  bool radioSynchronize;
};

class SelectionTest : public ExistingFolderTest,
                      public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, ClicksFollowTheTreesRulesAndTheFirstChangeEnablesOK) {
  const SelectionCase& c = GetParam();
  Open();
  Do(c.steps);
  std::string tree = c.tree;
  // Link and Music look the same in every case, so the table leaves them out. The last "  [" in
  // the text starts the Photos line, and inserting there restores the sorted order.
  tree.insert(tree.rfind("  ["), "  [x] Link\n  [x] Music\n");
  EXPECT_EQ(form->Dump(), "(root) Vexil\n" + tree);
  EXPECT_EQ(controller->Modified(), c.modified);
  // OK is enabled exactly when the controller counts the choice as modified.
  EXPECT_EQ(form->okEnabled, c.modified);
  EXPECT_EQ(form->radioEnabled, c.radioEnabled);
  if (c.radioEnabled) {
    EXPECT_EQ(form->radioSynchronize, c.radioSynchronize);
  }
}

// The expected radio state follows the node last acted on. Selecting the root is refused, so the
// buttons still describe Photos. "box Docs" clears all four nodes; "box Deep" then ticks Deep
// alone, leaving Deeper empty while Old and Docs show [-]. A radio click that matches the node's
// state leaves modified false. The names become part of the test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rules, SelectionTest,
    ::testing::Values(
        SelectionCase{"SelectingChangesNothing", "select Old",
                      "  [x] Docs\n    [ ] Old\n      [ ] Deep\n      [ ] Deeper\n  [x] Photos\n",
                      false, true, false},
        SelectionCase{"TheRootCannotBeSelected", "select Photos\nselect Vexil",
                      "  [x] Docs\n    [ ] Old\n      [ ] Deep\n      [ ] Deeper\n  [x] Photos\n",
                      false, true, true},
        SelectionCase{"ABoxTicksTheSubtree", "box Old",
                      "  [x] Docs\n    [x] Old\n      [x] Deep\n      [x] Deeper\n  [x] Photos\n",
                      true, true, true},
        SelectionCase{"UntickingTakesTheSubtree", "box Docs",
                      "  [ ] Docs\n    [ ] Old\n      [ ] Deep\n      [ ] Deeper\n  [x] Photos\n",
                      true, true, false},
        SelectionCase{"ATickedNodeTicksOnlyItsDirectParent", "box Docs\nbox Deep",
                      "  [-] Docs\n    [-] Old\n      [x] Deep\n      [ ] Deeper\n  [x] Photos\n",
                      true, true, true},
        SelectionCase{"TheRadioButtonsSetTheSelectedNode", "select Photos\nskip",
                      "  [x] Docs\n    [ ] Old\n      [ ] Deep\n      [ ] Deeper\n  [ ] Photos\n",
                      true, true, false},
        SelectionCase{"ARadioButtonOfTheSameStateIsNoChange", "select Photos\nsync",
                      "  [x] Docs\n    [ ] Old\n      [ ] Deep\n      [ ] Deeper\n  [x] Photos\n",
                      false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExistingFolderTest, OKAsksFirstAndCancelLeavesEverythingWithTheWindowOpen) {
  Open();
  form->ClickOk();
  // Calls the handler directly as well, so the rule holds even when the disabled button is
  // bypassed.
  controller->OnbOKClick();
  EXPECT_EQ(dialogs.Count(), 0u) << "nothing to accept without a change";
  Do("box Photos");
  dialogs.Answer(mrCancel);
  form->ClickOk();
  ASSERT_EQ(dialogs.Count(), 1u);
  EXPECT_EQ(dialogs.Last().text, TranslatedText("SelectFolderForm", "mess1"));
  EXPECT_EQ(dialogs.Last().caption, "Vexil");
  EXPECT_FALSE(form->closed);
  EXPECT_TRUE(form->okEnabled);
  EXPECT_EQ(StopOf(photos), ST::sstNone);
  // No worker was started: the question comes before any work, and Cancel ends the matter there.
  EXPECT_EQ(TSelectFoldersController::Running(), 0);
  Accept();
  EXPECT_TRUE(form->closed);
  // Entries 0 and 1 come from filling the tree. That the update is entry 2 also shows that the
  // cancelled OK added no status.
  EXPECT_EQ(form->statuses.at(2), TProcessingFormStatus::pfsUpdateFolderSyncRules);
}

TEST_F(ExistingFolderTest, UntickingStopsAFolderByHandAndItStaysInTheAccount) {
  Open();
  Do("box Photos\nbox Music");
  Accept();
  EXPECT_EQ(StopOf(photos), ST::sstManually);
  // The file is marked as stopped through its parent, not by hand, which keeps it apart from what
  // the user unticked himself.
  EXPECT_EQ(Read(photoFile, true)->stopType, ST::sstParent);
  EXPECT_TRUE(Read(photoFile, true)->NewOnSite()) << "downloaded again once re-ticked";
  // Music was unticked too, but its earlier reason is not overwritten by sstManually.
  EXPECT_EQ(StopOf(music), ST::sstPermission) << "a folder stopped for another reason stays";
  EXPECT_EQ(StopOf(docs), ST::sstNone);
  EXPECT_EQ(StopOf(old), ST::sstManually);
  const auto names = Listing(kRootId);
  EXPECT_NE(std::find(names.begin(), names.end(), "Photos"), names.end()) << "kept online";
  // Compares the whole list, so the usage event must come once and after the window's own.
  EXPECT_EQ(events, (std::vector<std::string>{"form Custom sync", "feature Custom sync"}));
}

TEST_F(ExistingFolderTest, ReTickingAFolderStoppedByHandStartsItAgainButNotItsUntickedChildren) {
  Open();
  // The first click ticks Old, Deep and Deeper; the second takes Deep out again, which turns Old's
  // mark into [-].
  Do("box Old\nbox Deep");
  ASSERT_EQ(
      form->Dump().find("    [-] Old\n      [ ] Deep\n      [x] Deeper\n") != std::string::npos,
      true)
      << form->Dump();
  Accept();
  // Polled instead of read once, because the folders are started again by an analysis that may go
  // on after OK's worker has ended.
  EXPECT_TRUE(Until([&] { return StopOf(old) == ST::sstNone; })) << "analysed again";
  EXPECT_TRUE(Until([&] { return StopOf(deeper) == ST::sstNone; }));
  EXPECT_EQ(StopOf(deep), ST::sstManually);
  EXPECT_EQ(events.back(), "feature Custom sync");
}

TEST_F(ExistingFolderTest, ClosingIsRefusedWhileBusyAndAClosedWindowsWorkerStops) {
  // Repeats the steps of Open without its wait, since the test needs the window while the tree is
  // still being filled.
  controller = std::make_shared<TSelectFoldersController>();
  form = std::make_unique<TRecordingSelectFoldersForm>(*controller);
  controller->SetSFolder(TSyncFolderRef(folder));
  controller->OnFormCreate(form.get());
  controller->OnFormShow();
  // The loop has not been pumped yet, so the end handler cannot have cleared the flag.
  ASSERT_TRUE(form->busy);
  form->Close();
  EXPECT_EQ(form->refusedCloses, 1);
  EXPECT_FALSE(form->closed);
  // Called directly, past the refusal that Close just met.
  controller->OnFormClose();  // the program ends
  ASSERT_TRUE(Until([] { return TSelectFoldersController::Running() == 0; }));
  EXPECT_TRUE(form->busy) << "the end handler did nothing";
  // The full tree has 8 nodes: the root, Docs, Old, Deep, Deeper, Link, Music and Photos. Fewer
  // means that the worker gave up on the way.
  EXPECT_LT(form->GetNodeCount(), 8) << "the walk stopped";
}

// ---- A new sync folder (the first-run wizard) ----

class NewFolderTest : public SelectFoldersTest {
 protected:
  NewFolderTest() {
    docs = AccountFolder(kRootId, "Docs");
    inner = AccountFolder(docs, "Inner");
    music = AccountFolder(kRootId, "Music");
    photos = AccountFolder(kRootId, "Photos");
    // With this status the window lists the account's folders instead of the local rows, of which
    // there are none yet.
    MakeNew();
  }
  // The folder's row: its stop, directory and text; "none" without a row.
  std::string RowOf(std::int64_t id) {
    const auto row = Read(id);
    if (!row) return "none";
    // Type, directory and text in one string, laid out just as Stopped builds it, so that one
    // comparison covers all three.
    return std::to_string(static_cast<int>(row->stopType)) + " " + row->directory + " " +
           row->GetErrorText();
  }
  std::string Stopped(const std::string& directory) {
    return std::to_string(static_cast<int>(ST::sstManually)) + " " + directory + " " +
           TranslatedText("Infos", "manuallyByUser");
  }
  std::int64_t docs = 0, inner = 0, music = 0, photos = 0;
};

TEST_F(NewFolderTest, TheTreeIsTheAccountsFoldersAllTicked) {
  // A name that would lead out of the sync folder; it must be missing from the tree below.
  AccountFolder(kRootId, "..");
  Open();
  EXPECT_EQ(form->Dump(),
            "(root) My Files\n"
            "  [x] Docs\n"
            "    [x] Inner\n"
            "  [x] Music\n"
            "  [x] Photos\n");
  EXPECT_TRUE(form->At(0)->expanded);
  EXPECT_EQ(Account().List.Dirs.Count(), 5) << "the account's list, refilled";
  EXPECT_FALSE(form->okEnabled);
  const auto* choice =
      static_cast<TAccountFolderChoice*>(form->GetNodeDataByIndex(form->IndexOf("Inner")));
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->Folder.id, inner);
  // The path starts below the root, so "My Files" is no part of it.
  EXPECT_EQ(choice->RelativePath, "Docs/Inner");
  EXPECT_FALSE(choice->Synced);
}

// What the service answers may be unfit for local folders: the tree keeps
// only what can be a folder below the account's root, and stays finite.
TEST_F(NewFolderTest, AnAnswerWithAnUnnamedRootBadNamesAndBrokenParentsMakesAFiniteTree) {
  const auto folder = [](std::int64_t id, std::int64_t parent, const std::string& name) {
    accountItem item;
    item.id = id;
    item.parentId = parent;
    item.name = name;
    item.directory = true;
    return item;
  };
  // Folder 1 is the root: its parent 77 is not in the answer. 3, 4 and 5 have names that cannot be
  // folders, 7 and 8 are each other's parent, and 9 names a parent, 404, that is absent. Walking
  // down from 1 reaches only 2 and then 10, so the loop is never entered.
  const accountItemArray answer{
      folder(1, 77, ""),        folder(2, 1, "Kept"),        folder(3, 1, "a/b"),
      folder(4, 1, ".."),       folder(5, 1, "back\\slash"), folder(7, 8, "Loop one"),
      folder(8, 7, "Loop two"), folder(9, 404, "Orphan"),    folder(10, 2, "Deeper")};
  Service().ScriptFault("getAllFolders", "reply", 1, SoapReply("getAllFolders", answer));
  Open();
  // The root came without a name, so "Vexil" is shown in its place.
  EXPECT_EQ(form->Dump(),
            "(root) Vexil\n"
            "  [x] Kept\n"
            "    [x] Deeper\n");
  const auto* deeper =
      static_cast<TAccountFolderChoice*>(form->GetNodeDataByIndex(form->IndexOf("Deeper")));
  ASSERT_NE(deeper, nullptr);
  EXPECT_EQ(deeper->RelativePath, "Kept/Deeper");
}

TEST_F(NewFolderTest, FromTheWizardEachUntickedFolderGetsAStoppedRecordAndNothingOnDisk) {
  Folder(photos, kRootId, "Photos");  // a record of an earlier choice
  Folder(music, kRootId, "Music");
  Open(/*fromLogin=*/true);
  // Unticking Docs takes Inner along, so both need a record, though only Docs was clicked.
  Do("box Docs\nbox Music");
  Accept();
  EXPECT_TRUE(form->closed);
  EXPECT_EQ(RowOf(docs), Stopped(folder->PCFolder));
  // The directory is the path the parent would have, although Docs itself is not made on disk.
  EXPECT_EQ(RowOf(inner), Stopped(folder->PCFolder + "/Docs"));
  EXPECT_EQ(RowOf(music), Stopped(folder->PCFolder)) << "whether or not one existed";
  EXPECT_EQ(RowOf(photos), "none") << "a ticked folder loses its record";
  EXPECT_FALSE(fs::exists(folder->PCFolder + "/Docs"));
  EXPECT_EQ(events.back(), "feature Custom sync");
}

TEST_F(NewFolderTest, OutsideTheWizardAFolderWithARecordKeepsIt) {
  Folder(music, kRootId, "Music");
  Open(/*fromLogin=*/false);
  Do("box Music\nbox Photos");
  Accept();
  // Music was unticked and still has no stop: outside the wizard an existing record is left alone.
  // From the wizard the same click gives a stopped one.
  EXPECT_EQ(StopOf(music), ST::sstNone) << "the record there was stays as it was";
  EXPECT_EQ(RowOf(photos), Stopped(folder->PCFolder)) << "a folder without one gets it";
}

TEST_F(NewFolderTest, AFailedStepUndoesTheWholeChoiceAndOKMayBePressedAgain) {
  // Photos stays ticked, so accepting has to delete this record, and that deletion is the step
  // made to fail.
  Folder(photos, kRootId, "Photos");
  sqlite3* handle = GlobalDB()->GetConnection(TTableList::tlSTask)->Handle();
  const std::string table = GlobalDB()->STaskTable().GetTableName();
  // A TEMP trigger exists only on the connection that created it, so it is made on the handle used
  // for this table. RAISE(ABORT) makes the DELETE of the Photos row fail and leaves other rows
  // alone.
  const std::string trigger = "CREATE TEMP TRIGGER refuse BEFORE DELETE ON " + table +
                              " WHEN old." + GlobalDB()->STaskTable().Id + " = " +
                              std::to_string(photos) + " BEGIN SELECT RAISE(ABORT, 'no'); END";
  ASSERT_EQ(sqlite3_exec(handle, trigger.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  Open(/*fromLogin=*/true);
  Do("box Docs");
  // Two dialogs will come up, the question and then the error, and Accept supplies only one
  // answer.
  dialogs.Answer(mrOk);  // the error
  Accept();
  EXPECT_FALSE(form->closed);
  EXPECT_EQ(dialogs.Last().text, TranslatedText("Errors", "saveToDB"));
  EXPECT_EQ(RowOf(docs), "none") << "the records made before the failure are undone";
  EXPECT_EQ(RowOf(inner), "none");
  EXPECT_NE(RowOf(photos), "none");
  EXPECT_TRUE(form->okEnabled);
  // A failed choice is not reported as use of the feature.
  EXPECT_EQ(events, std::vector<std::string>{"form Custom sync"});

  ASSERT_EQ(sqlite3_exec(handle, "DROP TRIGGER refuse", nullptr, nullptr, nullptr), SQLITE_OK);
  // The window is not reopened: the selection from before the failure is still there and is now
  // written in full.
  Accept();
  EXPECT_TRUE(form->closed);
  EXPECT_EQ(RowOf(docs), Stopped(folder->PCFolder));
  EXPECT_EQ(RowOf(photos), "none");
}

}  // namespace
}  // namespace vexil::test
