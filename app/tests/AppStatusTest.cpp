// The application's status as the main controller shows it: long
// operations on the processing line, the tray window's status, the busy
// animation, the summary of the activity lines and the connection state.
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/StatusTestSupport.h"
#include "foundation/Format.h"
#include "foundation/MyProcTexts.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "serverapi/InetStatus.h"

namespace vexil::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using P = TProcessingFormStatus;
using I = TTrayWinStatusIcon;

// Adds a tray window with a message loop of its own to the status fixture, so that what the
// controller sends to it can be read apart from the main window's messages.
class AppStatusTest : public StatusTest {
 protected:
  AppStatusTest() {
    trayWindow = Bus().CreateWindow(trayLoop, [this](Message& m) {
      trayMessages.push_back(m.msg);
      return LResult{0};
    });
    // A synced root makes "folderSynced" the text that the tests expect whenever nothing more
    // important is going on.
    SetRoot(TSyncTaskStatus::stsSynced);
  }
  // The window's handler captures this fixture, so the window has to go before the members do.
  ~AppStatusTest() override { Bus().DestroyWindow(trayWindow); }

  // The messages the tray window got since the last call.
  std::vector<std::uint32_t> TrayMessages() {
    // Messages wait in the loop until it is run, so the handler must get its turn before the
    // record is read. The exchange then empties the record for the next call.
    trayLoop.ProcessPending();
    return std::exchange(trayMessages, {});
  }

  MessageLoop trayLoop;
  WindowHandle trayWindow = 0;
  std::vector<std::uint32_t> trayMessages;
};

TEST_F(AppStatusTest, ALongOperationShowsItsStepAndItsEndTheFolderStatus) {
  struct Case {
    P status;
    std::vector<std::string> record;  // the window's busy animations
    bool unlink, changeButton, linesVisible;
  };
  // Each operation switches off what would collide with it: unlinking hides the unlink control,
  // moving the folder hides the change button, and finishing hides the activity lines. Only the
  // first two have an animation of their own.
  const Case cases[] = {
      {P::pfsLogin, {}, true, true, true},
      {P::pfsUnlinkAccount, {"form:AnimateUnlink"}, false, true, true},
      {P::pfsMoveSFolder, {"form:AnimateMoveSFolder"}, true, false, true},
      {P::pfsFinishProcess, {}, true, true, false},
  };
  for (const Case& c : cases) {
    const std::string text = TMyProc::GetStatusText(c.status);
    SCOPED_TRACE(text);
    // Everything an operation may switch off is switched on again first, otherwise a value left by
    // the previous case could pass for a result of this one.
    form.unlink = form.changeButton = true;
    form.upload.visible = form.other.visible = true;
    form.analyze.visible = true;
    record.clear();
    // Drops what the tray recorded earlier, so that the later check can demand "animate on" as the
    // sole entry.
    tray->Take();
    controller.Processing(true, c.status);
    EXPECT_TRUE(desktop->InProcess);
    EXPECT_EQ(desktop->ProcessingFormStatus, c.status);
    EXPECT_EQ(form.processing.text, text);
    EXPECT_TRUE(form.processing.visible);
    EXPECT_EQ(tray->hint, text);
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(form.unlink, c.unlink);
    EXPECT_EQ(form.changeButton, c.changeButton);
    EXPECT_EQ(form.upload.visible && form.other.visible, c.linesVisible);
    EXPECT_THAT(tray->Take(), ElementsAre("animate on"));
    EXPECT_TRUE(form.animated);
    EXPECT_FALSE(form.unlinkEnabled);
    EXPECT_FALSE(form.folderStatusPanel);
    EXPECT_FALSE(form.analyze.visible);
    EXPECT_EQ(controller.StatusesRec.TrayWinStatus.Text, text);

    const int shown = form.folderStatusShown;
    controller.Processing(false, P::pfsNone);
    EXPECT_FALSE(desktop->InProcess);
    EXPECT_EQ(form.processing.text, "");
    EXPECT_FALSE(form.processing.visible);
    EXPECT_EQ(form.folderStatusShown, shown + 1) << "the folder's status is shown again";
    // Only the last entry is compared, because showing the folder's status again may also leave
    // entries in the tray's record.
    EXPECT_EQ(tray->Take().back(), "animate off");
    EXPECT_TRUE(form.unlinkEnabled);
    EXPECT_TRUE(form.folderStatusPanel);
    EXPECT_EQ(controller.StatusesRec.TrayWinStatus.Text, Text("TaskHint", "folderSynced"));
  }
}

TEST_F(AppStatusTest, AnApplicationStateOtherThanNormalShowsThatStateInstead) {
  desktop->SetAppStatus(TApplicationStatus::asNotConnected);
  // Starts from an icon other than the expected 101, so that the switch to it is a real change.
  tray->iconId = 102;
  form.unlinkEnabled = false;
  controller.Processing(true, P::pfsLogin);
  const std::string connecting = TMyProc::GetStatusText(TApplicationStatus::asNotConnected);
  EXPECT_EQ(form.processing.text, connecting);
  EXPECT_TRUE(form.processing.visible);
  EXPECT_THAT(tray->Take(), ElementsAre("animate off", "icon 101"));
  EXPECT_EQ(tray->hint, connecting);
  EXPECT_FALSE(form.unlinkEnabled) << "nothing else changes";
  EXPECT_TRUE(desktop->InProcess) << "the operation is still stored";
  EXPECT_THAT(hints->hints, IsEmpty());

  // The message has to be in place before the state is shown: downtime puts it up as an error
  // hint, whereas the missing connection above gave no hint at all.
  desktop->DowntimeMessage = "Back at noon";
  desktop->SetAppStatus(TApplicationStatus::asDowntime);
  controller.Processing(false, P::pfsNone);
  EXPECT_EQ(form.processing.text, TMyProc::GetStatusText(TApplicationStatus::asDowntime));
  EXPECT_THAT(hints->hints,
              ElementsAre(std::pair<std::string, THintTypeEx>("Back at noon", htError)));
}

TEST_F(AppStatusTest, TheTrayWindowsStatusFollowsPauseTransfersAndErrors) {
  const auto time = [](std::int64_t ms) { return ", " + TMyProc::MilliSecondsToText(ms); };
  struct Case {
    const char* name;
    bool paused;
    int uploads, downloads;
    std::int64_t uploadLeft, downloadLeft;
    std::string errorLine;
    TTrayWinStatus expected;
  };
  const std::string synced = Text("TaskHint", "folderSynced");
  // The rows go from the strongest rule to the weakest. Pause wins over running transfers. With
  // both directions the files are added, 2 + 1 = 3, but the times are not: the longer one counts,
  // 120000 ms or 0:02:00, and the error line is passed over. An upload with no time left gives way
  // to the errors, and with none of these the folder's status remains.
  const Case cases[] = {
      {"paused", true, 2, 1, 90000, 120000, "", {Text("TaskHint", "syncPaused"), I::siPaused}},
      {"both directions",
       false,
       2,
       1,
       90000,
       120000,
       "failed",
       {Format(Text("ProcessingStatus", "FilesSyncing"), {3}) + ", 0:02:00", I::siProcess}},
      {"downloads only",
       false,
       0,
       2,
       0,
       5000,
       "",
       {Format(Text("SyncTranslation", "downloadingCount_"), {2}) + time(5000), I::siProcess}},
      {"uploads only",
       false,
       4,
       0,
       61000,
       0,
       "",
       {Format(Text("SyncTranslation", "uploadingCount_"), {4}) + time(61000), I::siProcess}},
      {"no time left but errors", false, 1, 0, 0, 0, "3 errors", {"3 errors", I::siError}},
      {"nothing to tell", false, 0, 0, 0, 0, "", {synced, I::siOK}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desktop->SetAppStatus(c.paused ? TApplicationStatus::asPaused : TApplicationStatus::asNormal);
    // Refreshes the folder's status under the new application state before the transfer values are
    // filled in, so SetTrayStatusText works from exactly the values of this case.
    controller.UpdateSFolderStatus();
    sync->ActiveTasks.UCount = c.uploads;
    sync->ActiveTasks.DCount = c.downloads;
    // A reference, so the checks after SetTrayStatusText see the status it has just stored.
    TStatuses& rec = controller.StatusesRec;
    rec.uploadLeftTime = c.uploadLeft;
    rec.downloadLeftTime = c.downloadLeft;
    rec.uploadStatusText = c.uploads > 0 ? "Uploading" : "";
    rec.downloadStatusText = c.downloads > 0 ? "Downloading" : "";
    rec.errorStatusTExt = c.errorLine;
    controller.SetTrayStatusText();
    EXPECT_EQ(rec.TrayWinStatus.Text, c.expected.Text);
    EXPECT_EQ(rec.TrayWinStatus.Icon, c.expected.Icon);
  }
}

TEST_F(AppStatusTest, OnlyAChangeIsStoredAndAnnouncedToAnOpenTrayWindow) {
  controller.UpdateSFolderStatus();
  EXPECT_THAT(TrayMessages(), IsEmpty()) << "no tray window yet";
  tray->trayWindow = trayWindow;
  // The text alone is enough here; the test does not make the processing line visible.
  form.processing.text = "Signing in...";
  controller.SetTrayStatusText();
  EXPECT_EQ(controller.StatusesRec.TrayWinStatus.Text, "Signing in...")
      << "the processing line comes first";
  EXPECT_THAT(TrayMessages(), ElementsAre(WM_UPDATE_SFOLDER_STATUS));
  controller.SetTrayStatusText();
  EXPECT_THAT(TrayMessages(), IsEmpty()) << "unchanged";
  // The processing line still holds its text, yet a new error line is enough for the status to
  // count as changed and be announced once more.
  controller.StatusesRec.errorStatusTExt = "1 error";
  controller.SetTrayStatusText();
  EXPECT_THAT(TrayMessages(), ElementsAre(WM_UPDATE_SFOLDER_STATUS));
}

TEST_F(AppStatusTest, TheTrayAnimatesWithTheWindowButNotWhileTheConnectionIsChecked) {
  controller.StartAnimate(true);
  EXPECT_TRUE(tray->animated);
  EXPECT_TRUE(form.animated);
  // The tray is still animated from the first call, so this shows that the check of the connection
  // turns it off rather than merely not starting it.
  desktop->ProcessingFormStatus = P::pfsCheckConnect;
  controller.StartAnimate(true);
  EXPECT_FALSE(tray->animated);
  EXPECT_TRUE(form.animated);
  controller.StartAnimate(false);
  EXPECT_FALSE(form.animated);
}

TEST_F(AppStatusTest, TheSummaryCountsTheActivityLinesAndTheLastOneGivesItsText) {
  form.folderStatus.text = "Folder is synchronized";
  // A hidden line keeps its text. Upload and error start hidden, so their texts must not reach the
  // summary unless something else makes them count.
  form.upload = {"Uploading a.txt", false};
  form.download = {"Downloading 3 files", true};
  form.error = {"2 errors", false};
  form.other = {"Renaming b.txt", true};
  struct Case {
    const char* name;
    std::function<void()> setup;
    int count;
    std::string text;
    bool visible, toShow;
  };
  // The setups build on each other, so the order of the rows matters. In the second row the
  // download line and the error list make 2, although the error line itself is hidden. In the
  // fourth the upload line is visible but a long operation sets the count to 0, and in the last it
  // is still visible but counts for nothing without a sync folder.
  const Case cases[] = {
      {"download and other lines", [] {}, 2, "Renaming b.txt", false, true},
      {"errors count by the error list",
       [&] {
         form.other.visible = false;
         AddError(4);
       },
       2, "2 errors", false, true},
      {"nothing counts",
       [&] {
         form.download.visible = false;
         sync->ActiveTasks.ClearLists();
       },
       0, "Folder is synchronized", true, true},
      {"a long operation shows its line",
       [&] {
         form.upload.visible = true;
         form.processing = {"Unlinking...", true};
         desktop->InProcess = true;
       },
       0, "Unlinking...", true, false},
      {"without a sync folder the folder's line",
       [&] {
         desktop->InProcess = false;
         sync->List.ClearItems();
       },
       0, "Folder is synchronized", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    // The count, the text and toShow start with values that the case does not expect, so an output
    // left unwritten is noticed.
    int count = -1;
    std::string text = "stale";
    bool visible = false, toShow = !c.toShow;
    controller.CalcProcessingStatus(count, text, visible, toShow);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(visible, c.visible);
    EXPECT_EQ(toShow, c.toShow);
  }
}

TEST_F(AppStatusTest, ConnectionChangesAskForTheirStateAndErrorsAreAlwaysShown) {
  controller.OnInetStateChangedMessage(false);
  EXPECT_EQ(desktop->AppStatus(), TApplicationStatus::asNotConnected);
  controller.OnInetStateChangedMessage(true);
  EXPECT_EQ(desktop->AppStatus(), TApplicationStatus::asNormal);

  auto options = std::make_unique<TUserOptions>();
  // With balloon hints off the sign-in error must still appear, while the empty text before it
  // must not produce a hint.
  options->General.ShowBalloonHint = false;
  gUserOptions.Set(std::move(options));
  controller.SetError("", htWarning);
  controller.SetError("Sign-in failed", htWarning);
  EXPECT_THAT(hints->hints,
              ElementsAre(std::pair<std::string, THintTypeEx>("Sign-in failed", htWarning)));
  controller.ShowSFolderStatus(true);
  EXPECT_THAT(record, ElementsAre("form:ShowSFolderStatus(True)"));
  // The options are global and would otherwise carry over into the tests that run after this one.
  gUserOptions.Free();
}

// The connection's sender and the main window read one layout; the tray
// animates for 0 and stops for 1 of its message, other values change nothing.
TEST_F(AppStatusTest, TheWindowsMessagesReachTheStatusAsTheirSendersMeantThem) {
  // Plays the main window's part: pumps its queue and hands each message to the controller. The
  // exchange empties the list first, so a second call does not deliver old messages again.
  const auto deliver = [&] {
    mainWindow->Pump();
    for (Message& m : std::exchange(mainWindow->messages, {})) controller.WindowProc(m);
  };
  TServerInfo& api = InetStatus().ApiServerInfo();
  // The server's state is shared by the whole process, so it is remembered here and put back at
  // the end.
  const TServerState before = api.State();
  InetStatus().SetOnChangeState(OnChangeInetState);
  api.SetState(TServerState::ssNoConnect);
  deliver();
  EXPECT_EQ(desktop->AppStatus(), TApplicationStatus::asNotConnected);
  api.SetState(TServerState::ssOk);
  deliver();
  EXPECT_EQ(desktop->AppStatus(), TApplicationStatus::asNormal);
  // The handler is removed before the old state is restored, so the restoring itself does not send
  // another message.
  InetStatus().SetOnChangeState(nullptr);
  api.SetState(before);

  struct Case {
    WParam value;
    bool animated;
  };
  // Only the low byte decides: 0x101 ends in 1 and stops, 0x100 ends in 0 and starts. 2 and 0xFF
  // keep what the row before them left, so the order of the rows is part of the test.
  const Case cases[] = {{0, true}, {2, true}, {0x101, false}, {0xFF, false}, {0x100, true}};
  for (const Case& c : cases) {
    Message message{WM_ANIMATE_TRAY_ICON, c.value, 0, {}};
    controller.WindowProc(message);
    EXPECT_EQ(tray->animated, c.animated) << c.value;
  }
}

}  // namespace
}  // namespace vexil::test
