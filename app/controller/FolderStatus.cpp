// The status of the sync folders as the main window, the tray icon and the
// tray window show it: the folder-status rule, the deferred refresh, the
// analysis and move progress.
#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "app/controller/MainController.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/Utf8.h"
#include "sync/SyncFolderItems.h"
#include "sync/TrayIcon.h"
#include "transfer/SyncProcess.h"

namespace vexil {
namespace {

// A sub-folder's name is cut to this many characters while it is analysed.
constexpr std::size_t kShownNameChars = 7;
// The default icon goes with an account that is not linked, the error icon with a failed root
// item, and the warning icon with failed tasks while no transfer is active.
constexpr std::uint8_t kTrayIconDefault = 101;
constexpr std::uint8_t kTrayIconError = 103;
constexpr std::uint8_t kTrayIconWarning = 106;

// What the rule decided for a folder: the line's look and what happens to
// the busy animation and the tray icon.
struct TFolderLook {
  // anKeep must stay first: Look's default argument `{}` gives the zero value, which has to mean
  // that the animation is left alone.
  enum TAnimation { anKeep, anOn, anOff };
  int color = kStatusGreen;
  std::optional<std::string> text;  // none: the caller's text stays
  std::string hint;
  TAnimation animation = anKeep;
  // A number here outranks `animation`, because showing a fixed icon ends the animation anyway.
  std::uint8_t trayIcon = 0;  // 0: the icon stays
  bool synced = false;        // the task windows reload, the activity lines go
};

TFolderLook Look(int color, std::string text, TFolderLook::TAnimation animation = {},
                 std::uint8_t trayIcon = 0) {
  TFolderLook look;
  look.color = color;
  look.text = std::move(text);
  look.animation = animation;
  look.trayIcon = trayIcon;
  return look;
}

// A sync root shows no name; a linked folder's name is cut when it is long,
// and then the hint gives it whole.
TFolderLook AnalyzingLook(const TSyncFolder& folder) {
  const std::string analyzing = TranslatedText("TaskHint", "folderAnalyzing");
  TFolderLook look = Look(kStatusGreen, analyzing + "...", TFolderLook::anOn);
  if (folder.ParentID == 0) return look;
  const std::string_view shown = Utf8FirstChars(folder.Name, kShownNameChars);
  // The cut name is a prefix, so equal byte sizes mean nothing was cut. "Reports" has 7 characters
  // and is shown whole in quotes; "Pictures" has 8, so the line ends in 'Picture... without a
  // closing quote and the hint carries 'Pictures'.
  if (shown.size() == folder.Name.size()) {
    look.text = analyzing + " '" + folder.Name + "'...";
  } else {
    look.text = analyzing + " '" + std::string(shown) + "...";
    look.hint = analyzing + " '" + folder.Name + "'";
  }
  return look;
}

// Gives the look for the root item's own status. `error` is used only for stsError; stsAnalyzing
// decides nothing and yields the empty look, which keeps the caller's text, the animation and the
// icon.
TFolderLook RootStatusLook(const TSyncTask& root, const std::string& error) {
  using S = TSyncTaskStatus;
  switch (root.Status) {
    case S::stsNew:
      return Look(kStatusGreen, TranslatedText("TaskHint", "folderAdded"), TFolderLook::anOn);
    case S::stsSynced: {
      TFolderLook look =
          Look(kStatusGreen, TranslatedText("TaskHint", "folderSynced"), TFolderLook::anOff);
      look.synced = true;
      return look;
    }
    case S::stsUpdated:
    case S::stsConflicted:
      return Look(kStatusGreen, TranslatedText("TaskHint", "folderUpdated") + "...",
                  TFolderLook::anOn);
    case S::stsDeleted:
      return Look(kStatusGreen, TranslatedText("TaskHint", "folderDeleted"), TFolderLook::anOn);
    case S::stsError:
      return Look(kStatusRed, TranslatedText("TaskHint", "Error") + ": " + error,
                  TFolderLook::anOff, kTrayIconError);
    case S::stsAnalyzing:
      break;
  }
  return {};
}

// The folder's root item decides when nothing else did.
TFolderLook RootLook(TSyncFolder& folder) {
  const TOwnedRef<TSyncTask> root = GetRoot(folder);
  // Without a root item, or when the program is ending, nothing is decided and the line keeps its
  // text.
  if (!root || CheckExit(false, false)) return {};
  const std::string error = root->GetErrorText();
  // A stop is looked at before errors and status, so a stopped root says so even if its status is
  // stsSynced. Without an error the animation is left as it is.
  if (root->stopType != TSyncStopType::sstNone) {
    if (error.empty()) return Look(kStatusGreen, TranslatedText("TaskHint", "folderSyncStopped"));
    return Look(kStatusRed, TranslatedText("TaskHint", "folderSyncStopped") + ": " + error,
                TFolderLook::anOn);
  }
  // An error is shown by itself only at a retry count of exactly 3. At retry 2 with stsUpdated the
  // line still reads as updated, and the error text is not shown.
  if (!error.empty() && root->retry == 3) {
    return Look(kStatusRed, error, TFolderLook::anOff, kTrayIconError);
  }
  return RootStatusLook(*root, error);
}

// The first case that holds decides.
TFolderLook FolderLook(TSyncFolder& folder) {
  using S = TSyncFolderStatus;
  // Both pauses come before the folder's status, so a folder paused during its analysis reads as
  // paused. Grey marks the pause of the whole program, green that of this folder alone; neither
  // touches the animation or the icon.
  if (Desktop().GetPaused()) return Look(kStatusGrey, TranslatedText("TaskHint", "syncPaused"));
  if (folder.Paused()) return Look(kStatusGreen, TranslatedText("TaskHint", "syncPaused"));
  switch (folder.Status()) {
    case S::sfsNew:
      return Look(kStatusGrey, TranslatedText("TaskHint", "folderNotAnalyzed"), TFolderLook::anOff);
    case S::sfsAnalyzing:
      return AnalyzingLook(folder);
    case S::sfsDeleted:
      return Look(kStatusRed, TranslatedText("SyncTranslation", "syncCanceled"),
                  TFolderLook::anOff);
    default:
      break;
  }
  TSync& sync = Sync();
  // A missing transfer process counts as no active transfers.
  const bool transfersActive = sync.Process && sync.Process->Active();
  // Failed tasks are held back while transfers run. With two entries in Error and an active
  // process the line is green and says it is syncing; it turns dark yellow once the process is
  // idle.
  if (!transfersActive && sync.ActiveTasks.Error.Count() > 0) {
    return Look(kStatusDarkYellow, TranslatedText("SyncTranslation", "syncWarn"),
                TFolderLook::anOff, kTrayIconWarning);
  }
  if (transfersActive)
    return Look(kStatusGreen, TranslatedText("SyncTranslation", "SyncFolder"), TFolderLook::anOn);
  return RootLook(folder);
}

void LogAt(const char* method) {
  if (gLog.Get()) LogCaught(method);
}

}  // namespace

void TMainController::GetSFolderStatus(TSyncFolder* SFolder, int& color, std::string& text,
                                       std::string& hint) {
  // Colour and hint get defined values before any return or failure. `text` is both input and
  // output and changes only when the look carries one.
  color = kStatusGreen;
  hint.clear();
  try {
    if (SFolder == nullptr || CheckExit(false, false)) return;
    const TFolderLook look = FolderLook(*SFolder);
    color = look.color;
    if (look.text) text = *look.text;
    hint = look.hint;
    if (look.synced) {
      // UpdateTasksLists may be unset. The exchange returns the old flag, so its absence is logged
      // once and later synced looks stay silent.
      if (UpdateTasksLists) {
        UpdateTasksLists();
      } else if (!std::exchange(reportedNoTasksLists_, true)) {
        Log().AddText("No task windows to reload", "TMainController.GetSFolderStatus");
      }
      HideStatuses();
    }
    if (look.trayIcon != 0) {
      ShowTrayIcon(look.trayIcon);
    } else if (look.animation != TFolderLook::anKeep) {
      StartAnimate(look.animation == TFolderLook::anOn);
    }
  } catch (...) {
    LogAt("TMainController.GetSFolderStatus");
  }
}

void TMainController::UpdateSFolderStatus(std::int64_t id) {
  try {
    CheckExit(true, false);
    if (!Desktop().Linked()) {
      ShowNotLinked();
      return;
    }
    TSync& sync = Sync();
    // Id 0 stands for the active folder; any other id is looked up in the list.
    const TSyncFolderRef folder =
        id == 0 ? sync.GetActiveSFolderRef() : sync.List.GetSFolderRef(id);
    if (folder.get() == nullptr) return;
    const TSyncFolderRef active = sync.GetActiveSFolderRef();
    const bool isActive = active.get() != nullptr && active.get()->ID == folder.get()->ID;
    const TSyncFolderStatus status = folder.get()->Status();
    // A folder that is not active is shown only while it is analysed. With 5 active, a call for 8
    // shows 8 during its analysis and otherwise refreshes 5. Id 0 picks the active folder, which
    // is what ends the recursion.
    if (!isActive && status != TSyncFolderStatus::sfsAnalyzing) {
      UpdateSFolderStatus(0);
      return;
    }
    // The sub-folders' analyses report for their own folders meanwhile.
    if (isActive && status == TSyncFolderStatus::sfsAnalyzed && folder.get()->SubAnalysis > 0) {
      return;
    }
    // The path shown is the active folder's, even when the status line speaks of another one, and
    // it is empty when none is active.
    ShowFolderStatus(*folder.get(), active.get() ? active.get()->PCFolder : "");
  } catch (...) {
    LogAt("TMainController.UpdateSFolderStatus");
  }
}

void TMainController::ShowNotLinked() {
  IMainForm& form = Form();
  form.EnableAccountPage(false);
  form.ShowHistoryLink(false);
  HideStatuses();
  if (const auto tray = GetTrayIcon()) tray->ChangeTrayIcon(kTrayIconDefault);
  form.SetFolderStatusRecord({TranslatedText("SyncTranslation", "statusNotSet"), kStatusGrey, ""});
  SetTrayStatusText();
}

void TMainController::ShowFolderStatus(TSyncFolder& folder, const std::string& activePath) {
  IMainForm& form = Form();
  form.EnableAccountPage(true);
  form.ShowHistoryLink(true);
  form.SetFolderPathText(activePath);
  TLabelData line;
  // The present text is read first because a look without a text keeps it. Starting from an empty
  // line would blank the status whenever no case decides.
  line.text = form.GetFolderStatusRecord();
  GetSFolderStatus(&folder, line.color, line.text, line.hint);
  form.SetFolderStatusRecord(line);
  const bool paused = Desktop().GetPaused();
  // During a pause or at program end the tray hint keeps its earlier text, though the window's
  // line is already updated.
  if (!CheckExit(false, true) && !paused) {
    if (const auto tray = GetTrayIcon()) tray->SetHint(line.text);
  }
  // The progress is only hidden here. SetAnalyzeProgress shows it again with the next step it
  // reports, unless the program is paused.
  if (folder.Status() != TSyncFolderStatus::sfsAnalyzing || paused) {
    form.SetAnalyzeProgressVisible(false);
  }
  SetTrayStatusText();
}

void TMainController::ShowTrayIcon(std::uint8_t IconId) {
  // The animation is ended first, so that the fixed icon is the last one set.
  StartAnimate(false);
  if (const auto tray = GetTrayIcon()) tray->ChangeTrayIcon(IconId);
}

void TMainController::OnUpdateSFolderStatusTimer() {
  // Takes the request and clears it in one step. Several requests between two ticks become one
  // refresh, and one made during the refresh stays set for the next tick.
  if (!needUpdateSFolderStatus.exchange(false)) return;
  try {
    // The timer is off while the refresh runs, so a tick cannot start a second one inside it.
    Form().SetFolderStatusTimerEnabled(false);
    if (Sync().GetActiveSFolder() != nullptr) UpdateSFolderStatus(0);
  } catch (...) {
    LogAt("TMainController.OnUpdateSFolderStatusTimer");
  }
  // A separate block, so the timer is switched on again even when the refresh threw. Otherwise one
  // failure would end the deferred refreshes.
  try {
    Form().SetFolderStatusTimerEnabled(true);
  } catch (...) {
    LogAt("TMainController.OnUpdateSFolderStatusTimer");
  }
}

void TMainController::ShowSFolderStatus(bool ALinked) {
  try {
    Form().ShowSFolderStatus(ALinked);
  } catch (...) {
    LogAt("TMainController.ShowSFolderStatus");
  }
}

void TMainController::UpdateAnalysisStatus(std::int64_t id) {
  try {
    // The reference stays in a local while `analysis`, a member of the folder, is read.
    const TSyncFolderRef folder = Sync().List.GetSFolderRef(id);
    if (folder.get() == nullptr) return;
    const TSyncFolderAnalysis& analysis = folder.get()->analysis;
    SetAnalyzeProgress(analysis.Status(), analysis.Done());
  } catch (...) {
    LogAt("TMainController.UpdateAnalysisStatus");
  }
}

void TMainController::SetAnalyzeProgress(TAnalyzeFolderStatus Status, int Done) {
  // By status: the step's text, and whether it counts its progress.
  struct TStep {
    const char* key;
    bool counted;
  };
  // The row number is the numeric value of the status, so the rows must keep the order of
  // TAnalyzeFolderStatus, and a new status needs its row at the same place.
  static const TStep kSteps[] = {
      {nullptr, false},
      {"statusGetSiteItem", false},
      {"statusGetLocalItems", false},
      {"statusIndexSiteItems", true},
      {"statusIndexLocalItems", true},
      {"statusProcessLocalQueue", true},
      {"statusProcessSiteQueue", true},
  };
  try {
    IMainForm& form = Form();
    const auto index = static_cast<std::size_t>(Status);
    // Row 0 has no key and must not reach the translation. A status beyond the table hides the
    // progress in the same way.
    if (index == 0 || index >= std::size(kSteps)) {
      form.SetAnalyzeProgressVisible(false);
      return;
    }
    const TStep& step = kSteps[index];
    // Only the upper end is limited: a Done of 130 on a counted step gives ": 100%", and 42 gives
    // ": 42%". Uncounted steps show their text alone.
    const std::string percent =
        step.counted ? ": " + std::to_string(std::min(Done, 100)) + "%" : std::string();
    form.SetAnalyzeProgressText("(" + TranslatedText("SyncTranslation", step.key) + percent + ")");
    // While paused the text is still brought up to date, but the progress is not made visible.
    if (!Desktop().GetPaused()) form.SetAnalyzeProgressVisible(true);
  } catch (...) {
    LogAt("TMainController.SetAnalyzeProgress");
  }
}

void TMainController::SetMoveProgress(int done, int total) {
  try {
    IMainForm& form = Form();
    // A total of 0 means there is no move to show. Otherwise 3 of 12 reads "(3/12)", and the
    // caption is set before the label appears so that old numbers do not show.
    if (total == 0) {
      form.SetMoveProgressVisible(false);
      return;
    }
    form.SetMoveProgressCaption("(" + std::to_string(done) + "/" + std::to_string(total) + ")");
    form.SetMoveProgressVisible(true);
  } catch (...) {
    LogAt("TMainController.SetMoveProgress");
  }
}

}  // namespace vexil
