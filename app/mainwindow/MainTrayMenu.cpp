// The main window's tray menu: the menu's state as the controller sets it,
// and the commands its items run.
#include <QAction>
#include <QSignalBlocker>

#include <utility>

#include "app/controller/MainController.h"
#include "app/controls/GaugeEx.h"
#include "app/mainwindow/Main.h"
#include "app/mainwindow/TrayMenu.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcWindows.h"

namespace vexil {
namespace {

using TCommand = void (TMainController::*)();

// The items whose click is a command of the main controller.
const std::pair<const char*, TCommand> kCommands[] = {
    {"miTVerifyAcc", &TMainController::OnVerifyAccountMenuClick},
    {"miTOpenFolder", &TMainController::OnOpenFolderMenuClick},
    {"miTLaunchCorvane", &TMainController::OnLaunchCorvaneMenuClick},
    {"miTViewHistory", &TMainController::OnHistoryClick},
    {"mitGet5GB", &TMainController::OnExpandFreeSpaceClick},
    {"miTPremiumFeatures", &TMainController::OnPremiumFeatureMenuClick},
    {"miTUploadStatus", &TMainController::OnUploadStatusClick},
    {"miTDownloadStatus", &TMainController::OnDownloadStatusClick},
    {"miTOtherStatus", &TMainController::OnOtherStatusClick},
    {"miTErrorStatus", &TMainController::OnErrorStatusClick},
    {"miPauseSync", &TMainController::OnPauseMenuClick},
    {"miTHelp", &TMainController::OnHelpMenuClick},
    {"miTExit", &TMainController::OnExitMenuClick},
};

// Runs a command of an item; a failure is logged under the item's name and
// never leaves the menu's signal.
template <class F>
void RunItemCommand(const char* name, F&& command) {
  try {
    std::forward<F>(command)();
  } catch (...) {
    // For the item miTHelp the log names "TfMain.miTHelpClick".
    LogCaught(std::string("TfMain.") + name + "Click");
  }
}

}  // namespace

// Needs the finished menu and is meant to run once: a second call would connect the items again,
// and each click would then run its command twice. The names in kCommands must match those
// TTrayMenu registers, since Item gives nil for others and nothing would be connected.
void TfMain::ConnectTrayMenu() {
  for (const auto& [name, command] : kCommands) {
    QAction* item = pmTray_->Item(name);
    connect(item, &QAction::triggered, this, [item, name, command] {
      // The controller flips a checked item itself: the menu's own toggle
      // is taken back first.
      if (item->isCheckable()) {
        // On a click Qt has already flipped the item: an unchecked miPauseSync arrives here
        // checked and is set back to unchecked, so the command finds the state from before the
        // click. The blocker keeps this step from emitting toggled.
        const QSignalBlocker blocker(item);
        item->setChecked(!item->isChecked());
      }
      RunItemCommand(name, [command] { (MainController().*command)(); });
    });
  }
  // Each tag has two commands: tag 3 gives miLastUpdateFileOpenFolder3 and miLastUpdateFileShare3.
  for (int tag = 1; tag <= TTrayMenu::kRecentFiles; ++tag) {
    for (const bool share : {false, true}) {
      QAction* item = pmTray_->Item(
          (share ? "miLastUpdateFileShare" : "miLastUpdateFileOpenFolder") + std::to_string(tag));
      // The item is handed on instead of its record, because the record is looked up at the click;
      // an entry may stand for another file by then.
      connect(item, &QAction::triggered, this,
              [this, item, share] { OnLastUpdateMenuClick(item, share); });
    }
  }
  // Kept out of kCommands because the command is a method of the window, not of the controller.
  connect(pmTray_->Item("miTPreferences"), &QAction::triggered, this,
          [this] { RunItemCommand("miTPreferences", [this] { ShowPreferences(); }); });
}

void TfMain::OnLastUpdateMenuClick(QObject* Sender, bool AShare) {
  const TSyncHistoryTask* record = nullptr;
  // False means that Sender is no action held by a menu. An entry without a record passes this
  // test, and the controller then gets null.
  if (!TTrayMenu::RecentFileRecord(Sender, record)) {
    Log().AddText("The sender is no menu item", AShare
                                                    ? "TMainController.OnLastUpdateShareMenuClick"
                                                    : "TMainController.OnLastUpdateOpenMenuClick");
    return;
  }
  if (AShare) {
    MainController().OnLastUpdateShareMenuClick(record);
  } else {
    MainController().OnLastUpdateOpenMenuClick(record);
  }
}

QMenu* TfMain::GetTrayPopupMenu() const {
  return pmTray_;
}

// Index counts from 0 and the menu's tags from 1: index 0 is miLastUpdateFile1, index 6 is
// miLastUpdateFile7. Outside 0 to 6 the result is nil.
QAction* TfMain::GetLastUpdatesItem(int Index) const {
  return pmTray_->RecentFile(Index + 1);
}

// For captions of changing length, such as the status lines: the text is fitted to
// kMenuCaptionWidth, measured with the window's canvas, before it reaches the item.
void TfMain::SetShortMenuCaption(const char* name, const std::string& Text) {
  pmTray_->SetCaption(name, TMyProc::SetLongMenuCaption(Text, kMenuCaptionWidth, GetCanvas()));
}

// The name must be one the menu has. Item's result is used directly here, whereas SetCaption and
// ShowWithSeparator pass over unknown names.
void TfMain::SetTrayItemVisible(const char* name, bool Value) {
  pmTray_->Item(name)->setVisible(Value);
}

// While the pause command runs this still gives the state from before the click, because the
// handler in ConnectTrayMenu took the toggle back.
bool TfMain::GetPauseMenuChecked() {
  return pmTray_->Item("miPauseSync")->isChecked();
}

// Tells the item's own visibility setting, also while the menu is closed.
bool TfMain::GetStatusMenuVisible() {
  return pmTray_->Item("miTStatus")->isVisible();
}

// The separator goes with the item, so that no stray line stays behind at the top of the menu.
void TfMain::ShowVerifyMenuItem(bool Value) {
  pmTray_->ShowWithSeparator("miTVerifyAcc", "miTVerifyDelim", Value);
}

void TfMain::SetStatusMenuVisible(bool Value) {
  SetTrayItemVisible("miTStatus", Value);
}

// The text is set in full, without the shortening the other status lines get.
void TfMain::SetStatusMenuCaption(const std::string& Text) {
  pmTray_->SetCaption("miTStatus", Text);
}

void TfMain::SetUploadStatusMenuVisible(bool Value) {
  SetTrayItemVisible("miTUploadStatus", Value);
}

void TfMain::SetUploadStatusMenuText(const std::string& Text) {
  SetShortMenuCaption("miTUploadStatus", Text);
}

void TfMain::SetDownloadStatusMenuVisible(bool Value) {
  SetTrayItemVisible("miTDownloadStatus", Value);
}

void TfMain::SetDownloadStatusMenuText(const std::string& Text) {
  SetShortMenuCaption("miTDownloadStatus", Text);
}

void TfMain::SetErrorStatusMenuVisible(bool Value) {
  SetTrayItemVisible("miTErrorStatus", Value);
}

void TfMain::SetErrorStatusMenuText(const std::string& Text) {
  SetShortMenuCaption("miTErrorStatus", Text);
}

void TfMain::SetOtherStatusMenuVisible(bool Value) {
  SetTrayItemVisible("miTOtherStatus", Value);
}

void TfMain::SetOtherStatusMenuText(const std::string& Text) {
  SetShortMenuCaption("miTOtherStatus", Text);
}

void TfMain::SetOpenFolderMenuVisible(bool Value) {
  SetTrayItemVisible("miTOpenFolder", Value);
}

void TfMain::SetLaunchCorvaneMenuVisible(bool Value) {
  SetTrayItemVisible("miTLaunchCorvane", Value);
}

// This item is the submenu's own action, so hiding it takes the whole list of recent files away.
void TfMain::SetLastUpdatedFilesMenuVisible(bool Value) {
  SetTrayItemVisible("miLastUpdateFiles", Value);
}

void TfMain::SetLastUpdatedFilesMenuCaption(const std::string& Text) {
  pmTray_->SetCaption("miLastUpdateFiles", Text);
}

// The menu is built with miN2 hidden but the history item visible; the first call here brings the
// two into step.
void TfMain::ShowViewHistoryMenuItem(bool Value) {
  pmTray_->ShowWithSeparator("miTViewHistory", "miN2", Value);
}

// Here the item starts hidden and its separator visible, until the first call sets both alike.
void TfMain::ShowFreeSpaceMenuItem(bool Value) {
  pmTray_->ShowWithSeparator("miTFreeSpace", "miN4", Value);
}

void TfMain::SetFreeSpaceMenuEnabled(bool Value) {
  pmTray_->Item("miTFreeSpace")->setEnabled(Value);
}

// TTrayMenu::SetTranslation leaves this item alone, so after a change of language this has to run
// again. The gauge must exist by then.
void TfMain::UpdateFreeSpaceMenuCaption() {
  pmTray_->SetCaption("miTFreeSpace", gSpace->TextAdvLeft().toStdString());
}

void TfMain::SetPremiumFeaturesMenuVisible(bool Value) {
  SetTrayItemVisible("miTPremiumFeatures", Value);
}

// setChecked emits toggled but not triggered, so setting the state from the controller does not
// run the pause command again.
void TfMain::SetPauseMenuChecked(bool Value) {
  pmTray_->Item("miPauseSync")->setChecked(Value);
}

void TfMain::ShowPauseMenuItem(bool Value) {
  pmTray_->ShowWithSeparator("miPauseSync", "miN5", Value);
}

void TfMain::SetPauseMenuEnabled(bool Value) {
  pmTray_->Item("miPauseSync")->setEnabled(Value);
}

}  // namespace vexil
