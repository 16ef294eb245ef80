#pragma once

#include <string>

#include "app/forms/SyncFormController.h"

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

// The main window as its controller reaches it. Main thread. The window's
// preference, status and tray-menu controls are added with their pages;
// until then the window keeps what it was asked (see TfMain).
class IMainForm : public virtual ISyncForm {
 public:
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
  virtual void SetChangeButtonVisible(bool Value) = 0;
  virtual void SetUnlinkVisible(bool Value) = 0;
  virtual void EnableUnlink(bool Value) = 0;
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
  // Whole window.
  virtual void FillSpaceBar(bool AToShow) = 0;
  // The window's own busy animation.
  virtual void AnimateForm(bool Animate) = 0;
};

}  // namespace vexil
