#pragma once

#include <string>

#include "app/forms/SyncFormController.h"
#include "app/forms/WindowKey.h"
#include "foundation/MyProcWindows.h"

namespace vexil {

// The colours of the folder's status line.
inline constexpr int kStatusGreen = 0x008000;       // the default
inline constexpr int kStatusGrey = 0x808080;        // paused, not analysed, not set
inline constexpr int kStatusRed = 0x0000FF;         // error, cancelled
inline constexpr int kStatusDarkYellow = 0x00CCCC;  // warnings

// The content of the sync folder's status line as one value: the text, its
// colour (blue-green-red, as 0x0000FF is red; the window turns it into its
// toolkit's colour) and the tooltip.
struct TLabelData {
  std::string text;
  int color = kStatusGreen;
  std::string hint;
  bool operator==(const TLabelData&) const = default;
};

// The window's state as the system shows it.
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// The controls an error balloon can point at.
enum class TMainFormControl { bChange, eProxyPort, eUMaxSpeed, eDMaxSpeed };

// The main window as its controller reaches it: its preference, status and
// tray-menu controls and its layout. Main thread.
class IMainForm : public virtual ISyncForm {
 public:
  // Window objects. The canvas is the measure of the menu captions; the
  // owner of notification views and the window itself are the form.
  virtual TTextMeasure GetCanvas() = 0;
  virtual TWindowState GetWindowState() = 0;
  virtual void SendToBack() = 0;
  virtual void ApplyWindowState(TWindowState State) = 0;
  virtual ISyncForm* GetOwnerObject() = 0;
  virtual ISyncForm* GetSelf() = 0;
  // Timers.
  virtual void SetFolderStatusTimerEnabled(bool Value) = 0;
  virtual void SetActiveStatusTimerEnabled(bool Value) = 0;
  virtual void SetAvgSpeedTimerEnabled(bool Value) = 0;
  virtual void SetSiteHistoryTimerInterval(int Ms) = 0;
  virtual void SetSiteHistoryTimerEnabled(bool Value) = 0;
  // Account page.
  virtual void ShowHistoryLink(bool Value) = 0;
  virtual void EnableAccountPage(bool Value) = 0;
  virtual void SetFolderPathText(const std::string& Text) = 0;
  virtual void SetExpandFreeSpaceVisible(bool Value) = 0;
  virtual TMainFormControl GetChangeButton() = 0;
  virtual void SetApplyEnabled(bool Value) = 0;
  virtual void SetChangeButtonVisible(bool Value) = 0;
  virtual void SetAccountNameText(const std::string& Text) = 0;
  virtual void SetLastLoginText(const std::string& Text) = 0;
  virtual void SetExpirationDateCaption(const std::string& Text) = 0;
  virtual void SetAccountTypeText(const std::string& Text) = 0;
  virtual void SetUnlinkVisible(bool Value) = 0;
  virtual void EnableUnlink(bool Value) = 0;
  virtual void SetComputerNameCaption(const std::string& Text) = 0;
  virtual void ShowAccountStatus(bool AJoined) = 0;
  // The linked or the unlinked look of the account page.
  virtual void ShowSFolderStatus(bool ALinked) = 0;
  // The small busy animations beside the unlink link and the change button.
  virtual void AnimateUnlink() = 0;
  virtual void AnimateMoveSFolder() = 0;
  // Status lines: the four activity lines (uploads, downloads, errors, other
  // work), the processing line at the bottom, the sync folder's status line
  // with the analysis progress beside it and the move progress.
  virtual bool GetUploadStatusVisible() = 0;
  virtual std::string GetUploadStatusText() = 0;
  virtual bool GetDownloadStatusVisible() = 0;
  virtual std::string GetDownloadStatusText() = 0;
  virtual bool GetErrorStatusVisible() = 0;
  virtual std::string GetErrorStatusText() = 0;
  virtual bool GetOtherStatusVisible() = 0;
  virtual std::string GetOtherStatusText() = 0;
  virtual bool GetProcessingStatusVisible() = 0;
  virtual std::string GetProcessingStatusText() = 0;
  // The text of the folder's status line.
  virtual std::string GetFolderStatusRecord() = 0;
  virtual void SetUploadStatusVisible(bool Value) = 0;
  virtual void SetDownloadStatusVisible(bool Value) = 0;
  virtual void SetErrorStatusVisible(bool Value) = 0;
  virtual void SetOtherStatusVisible(bool Value) = 0;
  virtual void SetFolderStatusRecord(const TLabelData& Value) = 0;
  virtual void SetAnalyzeProgressVisible(bool Value) = 0;
  virtual void SetAnalyzeProgressText(const std::string& Text) = 0;
  virtual void SetMoveProgressVisible(bool Value) = 0;
  virtual void SetMoveProgressCaption(const std::string& Text) = 0;
  // Shows or hides the folder's status line with its caption.
  virtual void ShowFolderStatusPanel(bool Value) = 0;
  virtual void SetProcessingStatusCaption(const std::string& Text) = 0;
  virtual void SetProcessingStatusVisible(bool Value) = 0;
  // The activity lines' captions: each joins its two texts.
  virtual void SetUploadStatusCaption(const std::string& text, const std::string& text2) = 0;
  virtual void SetDownloadStatusCaption(const std::string& text, const std::string& text2) = 0;
  virtual void SetOtherStatusCaption(const std::string& text, const std::string& text2) = 0;
  virtual void SetErrorStatusCaption(const std::string& text, const std::string& text2) = 0;
  // Stacks the visible activity lines (uploads, downloads, other work,
  // errors) and answers their captions, each after CR LF.
  virtual std::string ValignStatuses() = 0;
  // Tray menu. The Show...Item operations switch an item with its separator.
  virtual bool GetPauseMenuChecked() = 0;
  virtual bool GetStatusMenuVisible() = 0;
  virtual void ShowVerifyMenuItem(bool Value) = 0;
  virtual void SetStatusMenuVisible(bool Value) = 0;
  virtual void SetStatusMenuCaption(const std::string& Text) = 0;
  virtual void SetUploadStatusMenuVisible(bool Value) = 0;
  virtual void SetUploadStatusMenuText(const std::string& Text) = 0;
  virtual void SetDownloadStatusMenuVisible(bool Value) = 0;
  virtual void SetDownloadStatusMenuText(const std::string& Text) = 0;
  virtual void SetErrorStatusMenuVisible(bool Value) = 0;
  virtual void SetErrorStatusMenuText(const std::string& Text) = 0;
  virtual void SetOtherStatusMenuVisible(bool Value) = 0;
  virtual void SetOtherStatusMenuText(const std::string& Text) = 0;
  virtual void SetOpenFolderMenuVisible(bool Value) = 0;
  virtual void SetLaunchCorvaneMenuVisible(bool Value) = 0;
  virtual void SetLastUpdatedFilesMenuVisible(bool Value) = 0;
  virtual void SetLastUpdatedFilesMenuCaption(const std::string& Text) = 0;
  virtual void ShowViewHistoryMenuItem(bool Value) = 0;
  virtual void ShowFreeSpaceMenuItem(bool Value) = 0;
  virtual void SetFreeSpaceMenuEnabled(bool Value) = 0;
  // The free-space item takes the space gauge's text.
  virtual void UpdateFreeSpaceMenuCaption() = 0;
  virtual void SetPremiumFeaturesMenuVisible(bool Value) = 0;
  virtual void SetPauseMenuChecked(bool Value) = 0;
  virtual void ShowPauseMenuItem(bool Value) = 0;
  virtual void SetPauseMenuEnabled(bool Value) = 0;
  // Preference controls: check boxes as Booleans, edits as their texts.
  virtual bool GetAuthenticateChecked() = 0;
  virtual std::string GetProxyServerValue() = 0;
  virtual TMainFormControl GetProxyPortEdit() = 0;
  virtual std::string GetProxyPortValue() = 0;
  virtual std::string GetProxyUserValue() = 0;
  virtual std::string GetProxyPasswordValue() = 0;
  virtual bool GetShowBalloonHintState() = 0;
  virtual bool GetRunOnWinStartupState() = 0;
  virtual bool GetUseSSLChecked() = 0;
  virtual bool GetHandleScreenshotsState() = 0;
  virtual bool GetOpenFolderOnStartupState() = 0;
  virtual bool GetUseProxyChecked() = 0;
  virtual bool GetUToLimitSpeedChecked() = 0;
  virtual TMainFormControl GetUMaxSpeedEdit() = 0;
  virtual std::string GetUploadLimitValue() = 0;
  virtual TMainFormControl GetDMaxSpeedEdit() = 0;
  virtual std::string GetDownloadLimitValue() = 0;
  virtual bool GetDToLimitSpeedChecked() = 0;
  virtual int GetDeleteActionIndex() = 0;
  virtual void SetShowBalloonHintState(bool Value) = 0;
  virtual void SetRunOnWinStartupState(bool Value) = 0;
  virtual void SetUseSSLState(bool Value) = 0;
  virtual void SetHandleScreenshotsVisible(bool Value) = 0;
  virtual void SetHandleScreenshotsState(bool Value) = 0;
  virtual void SetOpenFolderOnStartupVisible(bool Value) = 0;
  virtual void SetOpenFolderOnStartupChecked(bool Value) = 0;
  virtual void SetUseProxyChecked(bool Value) = 0;
  virtual void SetProxyServerValue(const std::string& Value) = 0;
  virtual void SetProxyPortValue(const std::string& Value) = 0;
  // The server and port controls with the authentication box.
  virtual void EnableProxyServerPort(bool Value) = 0;
  virtual void EnableProxyCredentials(bool Value) = 0;
  virtual void SetAuthenticateChecked(bool Value) = 0;
  virtual void SetProxyUserValue(const std::string& Value) = 0;
  virtual void SetProxyPasswordValue(const std::string& Value) = 0;
  virtual void SetUploadLimitState(bool Value) = 0;
  // A text that is no integer raises EConvertError.
  virtual void SetUploadLimitValue(const std::string& Value) = 0;
  // The edit with its up-down and its unit label.
  virtual void EnableUploadLimit(bool Value) = 0;
  virtual void SetDownloadLimitValue(const std::string& Value) = 0;
  virtual void EnableDownloadLimit(bool Value) = 0;
  virtual void SetDToLimitSpeedChecked(bool Value) = 0;
  virtual void SetDeleteActionIndex(int Index) = 0;
  // Whole window.
  virtual void SetControlsEx(bool OnTranslation) = 0;
  virtual void SetCurrLangInCB() = 0;
  virtual void ShowErrorHint(const std::string& Text, TMainFormControl Control) = 0;
  virtual void FillSpaceBar(bool AToShow) = 0;
  virtual void FindLangs() = 0;
  // The window's own busy animation.
  virtual void AnimateForm(bool Animate) = 0;
  virtual bool IsAnimated() = 0;
  // 0 Account, 1 General, 2 Bandwidth, 3 Proxy, 4 About, 5 Mobile apps.
  virtual void SetActivePage(int Page) = 0;
};

// The main window's key; the main controller makes the window.
class TMainController;
inline constexpr TWindowKey<IMainForm, TMainController> kMainWindow{"TfMain", "TMainController"};

}  // namespace vexil
