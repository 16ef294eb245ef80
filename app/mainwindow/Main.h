#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/SyncForm.h"
#include "app/mainwindow/MainFormControls.h"

class QMenu;

namespace vexil {

class LogindWatch;
class TScreenForms;
class TTrayMenu;
class TWinSevenConnect;
class WindowEndpoint;
class WindowTimer;

// The hidden main window (class "TfMain", caption "Vexil"): the mailbox of
// the user interface. Its create handler makes the application state and runs
// the controller's start-up; as the first instance it then owns its window
// on the message bus, the endpoint through which other processes find and
// address it, and the system's sources of its messages (the application's
// activation, the login manager's sleep and shutdown). Its four timers
// (folder status, active status, speed, server history) are made with its
// window and end when it is destroyed; their ticks go to the controller's
// timer handlers, every other message to the controller through the message
// map. Main thread.
class TfMain : public TSyncForm, public TMainFormControls {
 public:
  explicit TfMain(ISyncFormController* Controller);
  ~TfMain() override;

  void OnCreate() override;
  void OnDestroy() override;
  void OnShow() override;

  void SetTranslation() override;
  // The window's font measures the menu captions.
  TTextMeasure GetCanvas() override;
  void SetFolderStatusTimerEnabled(bool Value) override;
  void SetActiveStatusTimerEnabled(bool Value) override;
  void SetAvgSpeedTimerEnabled(bool Value) override;
  void SetSiteHistoryTimerInterval(int Ms) override;
  void SetSiteHistoryTimerEnabled(bool Value) override;
  void SetExpandFreeSpaceVisible(bool Value) override;
  void ShowAccountStatus(bool AJoined) override;
  void FillSpaceBar(bool AToShow) override;
  void SetUploadStatusCaption(const std::string& text, const std::string& text2) override;
  void SetDownloadStatusCaption(const std::string& text, const std::string& text2) override;
  void SetOtherStatusCaption(const std::string& text, const std::string& text2) override;
  void SetErrorStatusCaption(const std::string& text, const std::string& text2) override;
  std::string ValignStatuses() override;

  // Account page and status lines.
  void ShowHistoryLink(bool Value) override { page_.historyLink = Value; }
  void EnableAccountPage(bool Value) override { page_.enabled = Value; }
  void SetFolderPathText(const std::string& Text) override { page_.folderPath = Text; }
  void SetChangeButtonVisible(bool Value) override { page_.changeButton = Value; }
  void SetUnlinkVisible(bool Value) override { page_.unlink = Value; }
  void EnableUnlink(bool Value) override { page_.unlinkEnabled = Value; }
  void ShowSFolderStatus(bool ALinked) override { page_.linked = ALinked; }
  void AnimateUnlink() override { Record("AnimateUnlink()"); }
  void AnimateMoveSFolder() override { Record("AnimateMoveSFolder()"); }
  bool GetUploadStatusVisible() override { return upload_.visible; }
  std::string GetUploadStatusText() override { return upload_.text; }
  bool GetDownloadStatusVisible() override { return download_.visible; }
  std::string GetDownloadStatusText() override { return download_.text; }
  bool GetErrorStatusVisible() override { return error_.visible; }
  std::string GetErrorStatusText() override { return error_.text; }
  bool GetOtherStatusVisible() override { return other_.visible; }
  std::string GetOtherStatusText() override { return other_.text; }
  bool GetProcessingStatusVisible() override { return processing_.visible; }
  std::string GetProcessingStatusText() override { return processing_.text; }
  std::string GetFolderStatusRecord() override { return folderStatus_.text; }
  void SetUploadStatusVisible(bool Value) override { upload_.visible = Value; }
  void SetDownloadStatusVisible(bool Value) override { download_.visible = Value; }
  void SetErrorStatusVisible(bool Value) override { error_.visible = Value; }
  void SetOtherStatusVisible(bool Value) override { other_.visible = Value; }
  void SetFolderStatusRecord(const TLabelData& Value) override { folderStatus_ = Value; }
  void SetAnalyzeProgressVisible(bool Value) override { analyze_.visible = Value; }
  void SetAnalyzeProgressText(const std::string& Text) override { analyze_.text = Text; }
  void SetMoveProgressVisible(bool Value) override { move_.visible = Value; }
  void SetMoveProgressCaption(const std::string& Text) override { move_.text = Text; }
  void ShowFolderStatusPanel(bool Value) override { page_.statusPanel = Value; }
  void SetProcessingStatusCaption(const std::string& Text) override { processing_.text = Text; }
  void SetProcessingStatusVisible(bool Value) override { processing_.visible = Value; }

  // The tray menu (pmTray); the tray window pops it up.
  QMenu* GetTrayPopupMenu() const;
  // The open-folder (AShare false) or share command of a recent-file entry;
  // any other sender is logged and does nothing.
  void OnLastUpdateMenuClick(QObject* Sender, bool AShare);
  bool GetPauseMenuChecked() override;
  bool GetStatusMenuVisible() override;
  void ShowVerifyMenuItem(bool Value) override;
  void SetStatusMenuVisible(bool Value) override;
  void SetStatusMenuCaption(const std::string& Text) override;
  void SetUploadStatusMenuVisible(bool Value) override;
  void SetUploadStatusMenuText(const std::string& Text) override;
  void SetDownloadStatusMenuVisible(bool Value) override;
  void SetDownloadStatusMenuText(const std::string& Text) override;
  void SetErrorStatusMenuVisible(bool Value) override;
  void SetErrorStatusMenuText(const std::string& Text) override;
  void SetOtherStatusMenuVisible(bool Value) override;
  void SetOtherStatusMenuText(const std::string& Text) override;
  void SetOpenFolderMenuVisible(bool Value) override;
  void SetLaunchCorvaneMenuVisible(bool Value) override;
  void SetLastUpdatedFilesMenuVisible(bool Value) override;
  void SetLastUpdatedFilesMenuCaption(const std::string& Text) override;
  void ShowViewHistoryMenuItem(bool Value) override;
  void ShowFreeSpaceMenuItem(bool Value) override;
  void SetFreeSpaceMenuEnabled(bool Value) override;
  void UpdateFreeSpaceMenuCaption() override;
  void SetPremiumFeaturesMenuVisible(bool Value) override;
  void SetPauseMenuChecked(bool Value) override;
  void ShowPauseMenuItem(bool Value) override;
  void SetPauseMenuEnabled(bool Value) override;

  // What the account page shows until it has its controls.
  struct TAccountPageState {
    bool historyLink = false, enabled = false, changeButton = true, unlink = true;
    bool unlinkEnabled = true, linked = false, statusPanel = true;
    std::string folderPath;
  };
  const TAccountPageState& AccountPage() const { return page_; }

 private:
  // What a label shows until the window has its controls.
  struct TLine {
    std::string text;
    bool visible = false;
  };
  enum TTimerId : WParam { kFolderStatus = 1, kActiveStatus, kAvgSpeed, kSiteHistory };
  // The tray menu's items run their commands; a command's failure is
  // logged under the item's name.
  void ConnectTrayMenu();
  void SetTrayItemVisible(const char* name, bool Value);
  // A status item's caption, shortened to the menu's width of the canvas.
  void SetShortMenuCaption(const char* name, const std::string& Text);
  // The preferences item: the window shows itself.
  void ShowPreferences();
  void MakeTimers();
  WindowTimer* Timer(TTimerId id) const;
  // The tick of a timer goes to its controller handler.
  void OnTimer(WParam id);
  LResult WndProc(Message& message);
  // The error balloon of the preferences (none yet): hidden when the
  // application's activation changes.
  void HideErrorHint() { Record("HideErrorHint()"); }
  // The application's activation becomes WM_ACTIVATEAPP.
  void WatchActivation();
  void WatchScreenForms();
  void StopWatchingScreenForms();
  void BindWinSevenConnect();
  TLine upload_, download_, error_, other_, processing_, analyze_, move_;
  TLabelData folderStatus_;
  TAccountPageState page_;
  std::vector<std::unique_ptr<WindowTimer>> timers_;
  WindowHandle busWindow_ = 0;
  std::unique_ptr<WindowEndpoint> endpoint_;
  std::unique_ptr<LogindWatch> logind_;
  bool active_ = false;
  TTrayMenu* pmTray_ = nullptr;  // a child of the window
  // The program's windows as the controller's taskbar rule reads them.
  std::unique_ptr<TScreenForms> screenForms_;
  // The program's state on its taskbar button, bound for the controllers.
  std::shared_ptr<TWinSevenConnect> winSevenConnect_;
};

// Makes "TfMain" a window class the controllers can create.
void RegisterMainFormClass();

}  // namespace vexil
