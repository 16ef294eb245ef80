#pragma once

namespace vexil {

struct TLanguage;

// What the main window's controls ask of their controller: each user event
// of the preferences window is one of these calls (the main controller
// implements them). Main thread; each handles its own failures.
class IMainFormEvents {
 public:
  virtual ~IMainFormEvents() = default;
  // Account page.
  virtual void OnExpandFreeSpaceClick() = 0;
  virtual void OnUnlinkClick() = 0;
  virtual void OnGetPremiumClick() = 0;
  virtual void OnUploadStatusClick() = 0;
  virtual void OnDownloadStatusClick() = 0;
  virtual void OnOtherStatusClick() = 0;
  virtual void OnErrorStatusClick() = 0;
  virtual void OnHistoryClick() = 0;
  virtual void OnViewLogClick() = 0;
  virtual void OnChangeClick() = 0;
  virtual void OnSelectFoldersClick() = 0;
  virtual void OnOpenRecycleClick() = 0;
  virtual void OnChangePasswordClick() = 0;
  // The buttons and the preference controls.
  virtual void OnOkClick() = 0;
  virtual void OnCancelClick() = 0;
  virtual void OnApplyClick() = 0;
  virtual void OnAnyChange() = 0;
  virtual void OnProxyChange() = 0;
  virtual void OnUseSSLClick() = 0;
  virtual void OnUseProxyClick() = 0;
  virtual void OnAuthenticateClick() = 0;
  virtual void OnUToLimitSpeedClick() = 0;
  virtual void OnDToLimitSpeedClick() = 0;
  virtual void OnHandleScreenshotsClick() = 0;
  // nullptr: no entry of the list is chosen.
  virtual void OnLanguageChange(TLanguage* ALanguage) = 0;
  // About and Mobile apps pages; ATag 0 iPhone, 1 Android, 2 Symbian,
  // 3 Blackberry.
  virtual void OnCheckForUpdatesClick() = 0;
  virtual void OnFeaturesClick() = 0;
  virtual void OnBlogClick() = 0;
  virtual void OnSiteURLClick() = 0;
  virtual void OnAppleClick(int ATag) = 0;
  // The window's actions.
  virtual void OnOpenThreadsStats() = 0;
  virtual void OnOpenViewLog() = 0;
};

}  // namespace vexil
