// The sync folder's status as the main controller shows it: the status rule
// over real sync folders and root items, the refresh of the account page,
// the deferred refresh of the 500 ms tick, and the analysis and move
// progress.
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/StatusTestSupport.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncList.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using F = TSyncFolderStatus;
using S = TSyncTaskStatus;

class FolderStatusTest : public StatusTest {
 protected:
  // The rule's answer for the folder, starting from `text`.
  TLabelData StatusOf(TSyncFolder* of, const std::string& text = "before") {
    // The line starts with recognisable values. A text still reading "before" shows that the rule
    // did not decide one, while the hint "stale" must be gone in every case.
    TLabelData line{text, 0, "stale"};
    controller.GetSFolderStatus(of, line.color, line.text, line.hint);
    return line;
  }
};

TEST_F(FolderStatusTest, TheFirstCaseThatHoldsDecidesTheLineTheAnimationAndTheTrayIcon) {
  const std::string analyzing = Text("TaskHint", "folderAnalyzing");
  const std::string error = "The server refused the folder";
  // One row of the rule: a setup that returns the folder to ask about, the expected text, colour
  // and hint, and the tray calls in order. An empty tray list means that the rule must leave the
  // tray alone.
  struct Case {
    const char* name;
    std::function<TSyncFolder*()> setup;  // the folder the rule looks at
    TLabelData line;
    std::vector<std::string> tray;
  };
  // Linked folders added by one row stay for the next ones, hence the different ids. Names are cut
  // after seven characters, not bytes: "Documents" becomes 'Documen... and "Фотографии" becomes
  // 'Фотогра..., both with the full name in the hint. "Überall" has exactly seven and stays whole
  // with an empty hint.
  const Case cases[] = {
      {"application paused",
       [&] {
         desktop->SetAppStatus(TApplicationStatus::asPaused);
         folder->SetStatus(F::sfsNew);  // the pause wins over what the folder says
         return folder;
       },
       {Text("TaskHint", "syncPaused"), kStatusGrey, ""},
       {}},
      {"folder paused",
       [&] {
         TSyncFolder* paused = AddLinkedFolder(201, "Paused", F::sfsAnalyzing);
         // The folder is analysing when it is paused, so the row also shows that a folder's pause
         // comes before its own status. The colour is green here, while the pause of the
         // application is grey.
         Pause(*paused);
         return paused;
       },
       {Text("TaskHint", "syncPaused"), kStatusGreen, ""},
       {}},
      {"not analysed",
       [&] {
         folder->SetStatus(F::sfsNew);
         return folder;
       },
       {Text("TaskHint", "folderNotAnalyzed"), kStatusGrey, ""},
       {"animate off"}},
      {"sync root analysing",
       [&] {
         folder->SetStatus(F::sfsAnalyzing);
         return folder;
       },
       {analyzing + "...", kStatusGreen, ""},
       {"animate on"}},
      {"short linked folder analysing",
       [&] { return AddLinkedFolder(202, "Music", F::sfsAnalyzing); },
       {analyzing + " 'Music'...", kStatusGreen, ""},
       {"animate on"}},
      {"long linked folder analysing",
       [&] { return AddLinkedFolder(203, "Documents", F::sfsAnalyzing); },
       {analyzing + " 'Documen...", kStatusGreen, analyzing + " 'Documents'"},
       {"animate on"}},
      {"seven characters of two bytes each stay whole",
       [&] { return AddLinkedFolder(204, "Überall", F::sfsAnalyzing); },
       {analyzing + " 'Überall'...", kStatusGreen, ""},
       {"animate on"}},
      {"a long name is cut between characters",
       [&] { return AddLinkedFolder(205, "Фотографии", F::sfsAnalyzing); },
       {analyzing + " 'Фотогра...", kStatusGreen, analyzing + " 'Фотографии'"},
       {"animate on"}},
      {"cancelled",
       [&] {
         // A deleted folder is no longer listed, but the rule still answers for it.
         folder->SetStatus(F::sfsDeleted);
         return folder;
       },
       {Text("SyncTranslation", "syncCanceled"), kStatusRed, ""},
       {"animate off"}},
      {"errors and no transfer running, whatever the root says",
       [&] {
         AddError(5);
         // The root is given an error as well, to show that the warning about failed items is
         // chosen before the root is looked at.
         SetRoot(S::stsError, TSyncStopType::sstNone, error);
         return folder;
       },
       {Text("SyncTranslation", "syncWarn"), kStatusDarkYellow, ""},
       {"animate off", "icon 106"}},
      {"transfers running",
       [&] {
         AddError(5);
         // The same failed item is present as in the row before. A running transfer is the one
         // difference, and it replaces the warning with the normal sync line.
         sync->Process->SetActive(true);
         return folder;
       },
       {Text("SyncTranslation", "SyncFolder"), kStatusGreen, ""},
       {"animate on"}},
      {"root stopped with an error",
       [&] {
         // The root's status says synced, yet the stop type is looked at first and the line
         // reports the stop together with its error text.
         SetRoot(S::stsSynced, TSyncStopType::sstError, error);
         return folder;
       },
       {Text("TaskHint", "folderSyncStopped") + ": " + error, kStatusRed, ""},
       {"animate on"}},
      {"root stopped without an error text",
       [&] {
         // Without an error text the line has no suffix, turns green instead of red, and the tray
         // receives no call.
         SetRoot(S::stsSynced, TSyncStopType::sstError);
         return folder;
       },
       {Text("TaskHint", "folderSyncStopped"), kStatusGreen, ""},
       {}},
      {"root failed for the third time",
       [&] {
         // At the third failure the error text is shown alone, with no prefix, and the root's
         // status no longer matters. The next row has two failures and falls through to the
         // status.
         SetRoot(S::stsUpdated, TSyncStopType::sstNone, error, 3);
         return folder;
       },
       {error, kStatusRed, ""},
       {"animate off", "icon 103"}},
      {"root failed twice only: its status decides",
       [&] {
         SetRoot(S::stsUpdated, TSyncStopType::sstNone, error, 2);
         return folder;
       },
       {Text("TaskHint", "folderUpdated") + "...", kStatusGreen, ""},
       {"animate on"}},
      {"root new",
       [&] {
         SetRoot(S::stsNew);
         return folder;
       },
       {Text("TaskHint", "folderAdded"), kStatusGreen, ""},
       {"animate on"}},
      {"root synced",
       [&] {
         SetRoot(S::stsSynced);
         return folder;
       },
       {Text("TaskHint", "folderSynced"), kStatusGreen, ""},
       {"animate off"}},
      {"root conflicted",
       [&] {
         // A conflict has no line of its own and is shown like an updated root.
         SetRoot(S::stsConflicted);
         return folder;
       },
       {Text("TaskHint", "folderUpdated") + "...", kStatusGreen, ""},
       {"animate on"}},
      {"root in error",
       [&] {
         SetRoot(S::stsError, TSyncStopType::sstNone, error);
         return folder;
       },
       {Text("TaskHint", "Error") + ": " + error, kStatusRed, ""},
       {"animate off", "icon 103"}},
      {"root analysing",
       [&] {
         // An analysing root decides nothing: the text passed in stays, and so does the tray.
         SetRoot(S::stsAnalyzing);
         return folder;
       },
       {"before", kStatusGreen, ""},
       {}},
      {"no root item",
       [&] {
         // This row stands last because it deletes the root item that the other rows set up. The
         // folder then has to look up its root again to notice that it is gone.
         EXPECT_TRUE(DeleteSTask(Read(kRootId).get()));
         folder->UpdateRootSTask();
         return folder;
       },
       {"before", kStatusGreen, ""},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop->SetAppStatus(TApplicationStatus::asNormal);
    folder->SetStatus(F::sfsAnalyzed);
    sync->Process->SetActive(false);
    sync->ActiveTasks.ClearLists();
    // An analysing root is the neutral start, since it changes neither the text nor the tray. What
    // a row then reports comes from its own setup.
    SetRoot(S::stsAnalyzing);
    // Taking the tray's calls here throws away those made by the reset, so the later comparison
    // covers the setup and the rule alone.
    tray->Take();
    TSyncFolder* of = c.setup();
    EXPECT_EQ(StatusOf(of), c.line);
    EXPECT_EQ(tray->Take(), c.tray);
  }
}

TEST_F(FolderStatusTest, ASyncedRootReloadsTheTaskWindowsAndHidesTheActivityLines) {
  form.upload.visible = form.download.visible = form.error.visible = form.other.visible = true;
  SetRoot(S::stsSynced);
  StatusOf(folder);
  EXPECT_EQ(taskListReloads, 1);
  EXPECT_FALSE(form.upload.visible || form.download.visible || form.error.visible ||
               form.other.visible);

  // The callback may be missing. The rule then writes a log line instead of calling through an
  // empty function.
  controller.UpdateTasksLists = nullptr;
  StatusOf(folder);
  EXPECT_EQ(CountOf(LogUpToNow(), "No task windows to reload"), 1) << "said once";
}

TEST_F(FolderStatusTest, NothingIsDecidedForNoFolderOrWhileTheProgramStops) {
  EXPECT_EQ(StatusOf(nullptr), (TLabelData{"before", kStatusGreen, ""}));
  // The folder is set to a status that would normally give a text and switch the animation off.
  // While the program stops, neither happens.
  desktop->stopProcess = true;
  folder->SetStatus(F::sfsNew);
  EXPECT_EQ(StatusOf(folder), (TLabelData{"before", kStatusGreen, ""}));
  EXPECT_THAT(tray->Take(), IsEmpty());
}

TEST_F(FolderStatusTest, WithoutALinkedAccountThePageShowsNotSet) {
  form.upload.visible = form.error.visible = true;
  form.accountPage = form.historyLink = true;
  // The tray starts on another icon, so 101 at the end shows that the refresh really replaced it.
  tray->iconId = 103;
  desktop->SetLinked(false);
  controller.UpdateSFolderStatus();
  EXPECT_FALSE(form.accountPage);
  EXPECT_FALSE(form.historyLink);
  EXPECT_FALSE(form.upload.visible || form.error.visible);
  EXPECT_EQ(tray->iconId, 101);
  const std::string notSet = Text("SyncTranslation", "statusNotSet");
  EXPECT_EQ(form.folderStatus, (TLabelData{notSet, kStatusGrey, ""}));
  EXPECT_EQ(controller.StatusesRec.TrayWinStatus.Text, notSet);
}

TEST_F(FolderStatusTest, TheActiveFolderIsShownOnThePageTheTooltipAndTheTrayWindow) {
  SetRoot(S::stsSynced);
  // The progress line is made visible beforehand, so the test can see the refresh hide it when no
  // analysis runs and leave it when one does.
  form.analyze.visible = true;
  controller.UpdateSFolderStatus();
  const std::string synced = Text("TaskHint", "folderSynced");
  EXPECT_TRUE(form.accountPage);
  EXPECT_TRUE(form.historyLink);
  EXPECT_EQ(form.folderPath, rootPath);
  EXPECT_EQ(form.folderStatus, (TLabelData{synced, kStatusGreen, ""}));
  EXPECT_EQ(tray->hint, synced);
  EXPECT_FALSE(form.analyze.visible) << "no analysis runs";
  EXPECT_EQ(controller.StatusesRec.TrayWinStatus.Text, synced);

  folder->SetStatus(F::sfsAnalyzing);
  form.analyze.visible = true;
  controller.UpdateSFolderStatus(kRootId);
  EXPECT_TRUE(form.analyze.visible) << "the analysis shows its progress";
}

TEST_F(FolderStatusTest, AnotherFolderIsShownOnlyWhileItIsAnalysed) {
  SetRoot(S::stsSynced);
  TSyncFolder* music = AddLinkedFolder(300, "Music", F::sfsAnalyzed);
  controller.UpdateSFolderStatus(300);
  // Folder 300 was asked for but is not analysing, so the page keeps showing the active folder.
  EXPECT_EQ(form.folderStatus.text, Text("TaskHint", "folderSynced")) << "the active one instead";

  music->SetStatus(F::sfsAnalyzing);
  controller.UpdateSFolderStatus(300);
  EXPECT_EQ(form.folderStatus.text, Text("TaskHint", "folderAnalyzing") + " 'Music'...");
  EXPECT_EQ(form.folderPath, rootPath) << "the location stays the active folder's";

  const int shown = form.folderStatusShown;
  controller.UpdateSFolderStatus(999);
  EXPECT_EQ(form.folderStatusShown, shown) << "a folder that is gone shows nothing";
  // With a sub-analysis counted on the active folder, the refresh ends without touching the status
  // line, so it does not overwrite what the linked folder reports.
  folder->SubAnalysis = 1;
  controller.UpdateSFolderStatus();
  EXPECT_EQ(form.folderStatusShown, shown) << "the linked folders' analyses report themselves";
  // An unknown id and a running sub-analysis are normal ways out and must not be logged as
  // failures of the controller.
  for (const auto& line : LogUpToNow())
    EXPECT_EQ(line.find("TMainController"), std::string::npos) << line;
}

TEST_F(FolderStatusTest, TheTooltipIsLeftAloneWhilePausedOrSignedOut) {
  SetRoot(S::stsSynced);
  desktop->SetAppStatus(TApplicationStatus::asPaused);
  form.analyze.visible = true;
  // The folder is analysing while the application is paused. The pause decides the text and also
  // hides the progress line.
  folder->SetStatus(F::sfsAnalyzing);
  controller.UpdateSFolderStatus();
  EXPECT_EQ(form.folderStatus.text, Text("TaskHint", "syncPaused"));
  EXPECT_FALSE(form.analyze.visible) << "no progress while paused";
  EXPECT_EQ(controller.StatusesRec.TrayWinStatus.Icon, TTrayWinStatusIcon::siPaused);

  desktop->SetAppStatus(TApplicationStatus::asNormal);
  desktop->FLoggedIn = false;
  controller.UpdateSFolderStatus();
  EXPECT_EQ(form.folderStatus.text, Text("TaskHint", "folderAnalyzing") + "...");
  // The page still follows the folder while signed out, but the tooltip is not set. The zero
  // covers the paused refresh above as well.
  EXPECT_EQ(tray->hintsSet, 0);
}

TEST_F(FolderStatusTest, TheFolderIsHeldWhileItsStatusIsShownAndAStopEndsQuietly) {
  int heldWhileShown = 0;
  // The reference count is read from inside the display callback, the moment at which the
  // controller must be holding the folder.
  form.OnFolderStatusShown = [&] { heldWhileShown = folder->RefCount(); };
  controller.UpdateSFolderStatus(kRootId);
  EXPECT_GE(heldWhileShown, 1);
  EXPECT_EQ(folder->RefCount(), 0) << "given back";

  // A folder that leaves the list and is freed meanwhile goes once it is shown.
  TSyncFolder* music = AddLinkedFolder(300, "Music", F::sfsAnalyzing);
  std::thread freeing;
  form.OnFolderStatusShown = [&] {
    // A second display would assign to a thread that is still joinable, which ends the program, so
    // the callback acts just once.
    if (freeing.joinable()) return;
    sync->List.Remove(music);
    // Deleting has to wait until the refresh gives the folder back. The callback runs inside that
    // refresh, so it would wait for itself if it deleted the folder here directly.
    freeing = std::thread([music] { delete music; });
  };
  controller.UpdateSFolderStatus(300);
  // The join returns once the delete has finished, so a hold that was not given back would show as
  // a hanging test.
  freeing.join();
  EXPECT_EQ(form.folderStatus.text, Text("TaskHint", "folderAnalyzing") + " 'Music'...");
  EXPECT_EQ(sync->List.GetSFolder(300), nullptr);

  // The callback still refers to the freed folder, so it matters that nothing is shown after the
  // stop.
  desktop->stopProcess = true;
  const int shown = form.folderStatusShown;
  controller.UpdateSFolderStatus();
  EXPECT_EQ(form.folderStatusShown, shown);
  EXPECT_FALSE(Contains(LogUpToNow(), "UpdateSFolderStatus")) << "a stop is no failure";
}

TEST_F(FolderStatusTest, RequestsWithinOneTickGiveOneRefreshAndTheTimerComesBackOn) {
  for (int i = 0; i < 10; ++i) controller.SetNeedUpdateSFolderStatus();
  EXPECT_EQ(form.folderStatusShown, 0) << "a request only sets the flag";
  controller.OnUpdateSFolderStatusTimer();
  EXPECT_EQ(form.folderStatusShown, 1);
  // The tick switches the timer off before the refresh and on again after it, so another tick
  // cannot arrive in the middle.
  EXPECT_THAT(record, ElementsAre("form:FolderStatusTimer(False)", "form:FolderStatusTimer(True)"));
  controller.OnUpdateSFolderStatusTimer();
  EXPECT_EQ(form.folderStatusShown, 1) << "nothing asked since";
  // A tick without a request leaves the timer alone too, which is why the record has not grown.
  EXPECT_EQ(record.size(), 2u);

  // With the sync object gone the refresh fails. The timer must still come back on, otherwise
  // later requests would wait for a tick that does not come.
  gSync.Free();  // the refresh fails
  record.clear();
  controller.SetNeedUpdateSFolderStatus();
  controller.OnUpdateSFolderStatusTimer();
  EXPECT_THAT(record, ElementsAre("form:FolderStatusTimer(False)", "form:FolderStatusTimer(True)"));
}

TEST_F(FolderStatusTest, TheAnalysisProgressNamesItsStepAndCountsUpTo100) {
  using A = TAnalyzeFolderStatus;
  // The closing bracket is left to each row because some steps put a percentage in front of it.
  const auto step = [](const char* key) { return "(" + Text("SyncTranslation", key); };
  struct Case {
    A status;
    int done;
    std::string caption;
  };
  // The two steps that fetch items show no percentage even though 40 is passed in. The others do,
  // and 250 is cut to 100%.
  const Case cases[] = {
      {A::afsGetSiteItems, 40, step("statusGetSiteItem") + ")"},
      {A::afsGetLocalItems, 40, step("statusGetLocalItems") + ")"},
      {A::afsIndexSiteItems, 40, step("statusIndexSiteItems") + ": 40%)"},
      {A::afsIndexLocalItems, 250, step("statusIndexLocalItems") + ": 100%)"},
      {A::afsProcessLocalQueue, 0, step("statusProcessLocalQueue") + ": 0%)"},
      {A::afsProcessSiteQueue, 100, step("statusProcessSiteQueue") + ": 100%)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The line is hidden before every row, so each call has to make it visible itself.
    form.analyze.visible = false;
    controller.SetAnalyzeProgress(c.status, c.done);
    EXPECT_EQ(form.analyze.text, c.caption);
    EXPECT_TRUE(form.analyze.visible);
  }
  controller.SetAnalyzeProgress(A::afsNone, 0);
  EXPECT_FALSE(form.analyze.visible);

  desktop->SetAppStatus(TApplicationStatus::asPaused);
  controller.SetAnalyzeProgress(A::afsIndexSiteItems, 10);
  // The text is still updated during a pause; it is the visibility that is held back.
  EXPECT_EQ(form.analyze.text, step("statusIndexSiteItems") + ": 10%)");
  EXPECT_FALSE(form.analyze.visible) << "not shown while paused";
}

TEST_F(FolderStatusTest, TheFoldersAnalysisReportsItsStepAndMovesShowTheirCount) {
  SetStatus(folder->analysis, TAnalyzeFolderStatus::afsIndexLocalItems);
  SetDone(folder->analysis, 30);
  controller.UpdateAnalysisStatus(kRootId);
  EXPECT_EQ(form.analyze.text, "(" + Text("SyncTranslation", "statusIndexLocalItems") + ": 30%)");
  // The text is emptied first, so that finding it still empty proves the unknown id wrote nothing.
  form.analyze.text.clear();
  controller.UpdateAnalysisStatus(999);
  EXPECT_THAT(form.analyze.text, IsEmpty()) << "no such folder";

  controller.SetMoveProgress(3, 10);
  EXPECT_EQ(form.move.text, "(3/10)");
  EXPECT_TRUE(form.move.visible);
  // A total of zero means that no move is running, and it hides the line instead of showing
  // "(0/0)".
  controller.SetMoveProgress(0, 0);
  EXPECT_FALSE(form.move.visible);
}

}  // namespace
}  // namespace vexil::test
