#pragma once

#include <QPoint>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/controls/StepTimer.h"
#include "app/forms/FormBuilder.h"
#include "app/forms/SyncForm.h"
#include "app/mainwindow/IMainForm.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace vexil {

class TImageLibrary;

class IMainFormEvents;
class LogindWatch;
class TBalloonHint;
class TCollapseMan;
class TImage;
class ITaskbarImages;
class ITaskbarList;
class TImageList;
class TOneShotTimer;
class TScreenForms;
class TTrayMenu;
class TUpDown;
class TWinSevenConnect;
class TWidgetCollapseControl;
class TsAnimatedImage;
class TsGaugeEx;
class TsPNGButton;
class TsPageControlEx;
class TsWebLabel;
class WindowEndpoint;
class WindowTimer;

// The main window (class "TfMain", caption "Vexil"). Hidden for most of
// the run, it is the mailbox of the user interface: its create handler makes
// the application state and runs the controller's start-up; as the first
// instance it then owns its window on the message bus, the endpoint through
// which other processes find and address it, and the system's sources of
// its messages (the application's activation, the login manager's sleep and
// shutdown). Its four timers (folder status, active status, speed, server
// history) are made with its window and end when it is destroyed; their
// ticks go to the controller's timer handlers, every other message to the
// controller through the message map.
//
// Shown from the tray menu, it is the preferences window: the page buttons
// on the left, the six pages, the space gauge and OK, Cancel and Apply. Its
// controls carry the names of the form's design (lSFolderStatus, cbUseProxy,
// ...); every user event goes to one method of the main controller, which
// changes the window only through IMainForm. The window's own code is the
// layout, the captions, the collapsible groups, the status lines and the
// gauge. A handler that fails logs under "TfMain.<handler>" and leaves the
// window as it was; layout and captions swallow their failures. Main thread.
class TfMain : public TSyncForm, public IMainForm {
 public:
  // The tray menu's status items are cut to this width of the window's
  // canvas.
  static constexpr int kMenuCaptionWidth = 350;
  static constexpr int kWidth = 595;
  static constexpr int kHeight = 455;
  static constexpr int kPageCount = 6;

  // Where the window's animations (the collapsing groups, the groups'
  // auto-collapse) take their step timers; the program's main-thread timer
  // unless a test puts its own.
  static std::function<std::unique_ptr<IStepTimer>()> StepTimerSource;
  // Where the taskbar component takes its taskbar; the desktop's (the
  // launcher entry) unless a test puts its own.
  static std::function<std::unique_ptr<ITaskbarList>()> TaskbarSource;
  // Where the pointer is, in screen coordinates (the groups' auto-collapse
  // asks); the system's cursor unless a test puts its own.
  static std::function<QPoint()> CursorSource;

  explicit TfMain(ISyncFormController* Controller);
  ~TfMain() override;

  void OnCreate() override;
  void OnDestroy() override;
  void OnShow() override;
  // While the window is being shown it comes to the front; else it shows.
  void Show() override;
  // The controller decides: a close it refuses hides the window to the
  // tray.
  TCloseAction OnClose() override;
  void SetControls() override { SetControlsEx(false); }
  void SetTranslation() override;

  // Window objects. The window's font measures the menu captions.
  TTextMeasure GetCanvas() override;
  TWindowState GetWindowState() override;
  void SendToBack() override;
  void ApplyWindowState(TWindowState State) override;
  ISyncForm* GetOwnerObject() override { return this; }
  ISyncForm* GetSelf() override { return this; }
  // The tray menu (pmTray); the tray window pops it up.
  QMenu* GetTrayPopupMenu() const;
  // The recent-file entry at Index (from 0) of the tray menu's last-updated
  // files; nil outside them.
  QAction* GetLastUpdatesItem(int Index) const;

  // Timers.
  void SetFolderStatusTimerEnabled(bool Value) override;
  void SetActiveStatusTimerEnabled(bool Value) override;
  void SetAvgSpeedTimerEnabled(bool Value) override;
  void SetSiteHistoryTimerInterval(int Ms) override;
  void SetSiteHistoryTimerEnabled(bool Value) override;

  // Account page.
  void ShowHistoryLink(bool Value) override;
  void EnableAccountPage(bool Value) override;
  void SetFolderPathText(const std::string& Text) override;
  void SetExpandFreeSpaceVisible(bool Value) override;
  TMainFormControl GetChangeButton() override { return TMainFormControl::bChange; }
  void SetApplyEnabled(bool Value) override;
  void SetChangeButtonVisible(bool Value) override;
  void SetAccountNameText(const std::string& Text) override;
  void SetLastLoginText(const std::string& Text) override;
  void SetExpirationDateCaption(const std::string& Text) override;
  void SetAccountTypeText(const std::string& Text) override;
  void SetUnlinkVisible(bool Value) override;
  void EnableUnlink(bool Value) override;
  void SetComputerNameCaption(const std::string& Text) override;
  void ShowAccountStatus(bool AJoined) override;
  void ShowSFolderStatus(bool ALinked) override;
  void AnimateUnlink() override;
  void AnimateMoveSFolder() override;

  // Status lines.
  bool GetUploadStatusVisible() override;
  std::string GetUploadStatusText() override;
  bool GetDownloadStatusVisible() override;
  std::string GetDownloadStatusText() override;
  bool GetErrorStatusVisible() override;
  std::string GetErrorStatusText() override;
  bool GetOtherStatusVisible() override;
  std::string GetOtherStatusText() override;
  bool GetProcessingStatusVisible() override;
  std::string GetProcessingStatusText() override;
  std::string GetFolderStatusRecord() override;
  void SetUploadStatusVisible(bool Value) override;
  void SetDownloadStatusVisible(bool Value) override;
  void SetErrorStatusVisible(bool Value) override;
  void SetOtherStatusVisible(bool Value) override;
  void SetFolderStatusRecord(const TLabelData& Value) override;
  void SetAnalyzeProgressVisible(bool Value) override;
  void SetAnalyzeProgressText(const std::string& Text) override;
  void SetMoveProgressVisible(bool Value) override;
  void SetMoveProgressCaption(const std::string& Text) override;
  void ShowFolderStatusPanel(bool Value) override;
  void SetProcessingStatusCaption(const std::string& Text) override;
  void SetProcessingStatusVisible(bool Value) override;
  void SetUploadStatusCaption(const std::string& text, const std::string& text2) override;
  void SetDownloadStatusCaption(const std::string& text, const std::string& text2) override;
  void SetOtherStatusCaption(const std::string& text, const std::string& text2) override;
  void SetErrorStatusCaption(const std::string& text, const std::string& text2) override;
  std::string ValignStatuses() override;

  // Tray menu.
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

  // Preference controls.
  bool GetAuthenticateChecked() override;
  std::string GetProxyServerValue() override;
  TMainFormControl GetProxyPortEdit() override { return TMainFormControl::eProxyPort; }
  std::string GetProxyPortValue() override;
  std::string GetProxyUserValue() override;
  std::string GetProxyPasswordValue() override;
  bool GetShowBalloonHintState() override;
  bool GetRunOnWinStartupState() override;
  bool GetUseSSLChecked() override;
  bool GetHandleScreenshotsState() override;
  bool GetOpenFolderOnStartupState() override;
  bool GetUseProxyChecked() override;
  bool GetUToLimitSpeedChecked() override;
  TMainFormControl GetUMaxSpeedEdit() override { return TMainFormControl::eUMaxSpeed; }
  std::string GetUploadLimitValue() override;
  TMainFormControl GetDMaxSpeedEdit() override { return TMainFormControl::eDMaxSpeed; }
  std::string GetDownloadLimitValue() override;
  bool GetDToLimitSpeedChecked() override;
  int GetDeleteActionIndex() override;
  void SetShowBalloonHintState(bool Value) override;
  void SetRunOnWinStartupState(bool Value) override;
  // Also attaches the General group's manager again at the group's height.
  void SetUseSSLState(bool Value) override;
  void SetHandleScreenshotsVisible(bool Value) override;
  void SetHandleScreenshotsState(bool Value) override;
  void SetOpenFolderOnStartupVisible(bool Value) override;
  void SetOpenFolderOnStartupChecked(bool Value) override;
  void SetUseProxyChecked(bool Value) override;
  void SetProxyServerValue(const std::string& Value) override;
  void SetProxyPortValue(const std::string& Value) override;
  void EnableProxyServerPort(bool Value) override;
  void EnableProxyCredentials(bool Value) override;
  void SetAuthenticateChecked(bool Value) override;
  void SetProxyUserValue(const std::string& Value) override;
  void SetProxyPasswordValue(const std::string& Value) override;
  void SetUploadLimitState(bool Value) override;
  // A text that is no integer raises EConvertError.
  void SetUploadLimitValue(const std::string& Value) override;
  void EnableUploadLimit(bool Value) override;
  void SetDownloadLimitValue(const std::string& Value) override;
  void EnableDownloadLimit(bool Value) override;
  void SetDToLimitSpeedChecked(bool Value) override;
  void SetDeleteActionIndex(int Index) override;

  // Whole window.
  void SetControlsEx(bool OnTranslation) override;
  void SetCurrLangInCB() override;
  void ShowErrorHint(const std::string& Text, TMainFormControl Control) override;
  void FillSpaceBar(bool AToShow) override;
  void FindLangs() override;
  void AnimateForm(bool Animate) override;
  bool IsAnimated() override;
  void SetActivePage(int Page) override;

  // The window belongs in the tray (true from creation): a show while set
  // closes the window again.
  bool IsHideInTray() const { return FIsHideInTray; }
  // In the tray: hidden, without a taskbar button unless the login wizard
  // holds it; out of it: shown normally.
  void ChangeInTrayState(bool InTray);

  // The busy animation, the About picture and the taskbar thumbnail from
  // the picture library; what it lacks (all, when not loaded) stays the
  // design's. The creation takes the library beside the program.
  void LoadLibraryPictures(const TImageLibrary& Library);

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum TTimerId : WParam { kFolderStatus = 1, kActiveStatus, kAvgSpeed, kSiteHistory };
  // One of the collapsible groups: its frame, its title, its arrow button
  // and its two pictures.
  struct TGroup {
    QFrame* frame = nullptr;
    QLabel* title = nullptr;
    TsPNGButton* button = nullptr;
    TImage* shown = nullptr;
    TImage* hidden = nullptr;
    std::unique_ptr<TWidgetCollapseControl> control;
  };
  // One activity line of the account page.
  struct TStatusLine {
    TsWebLabel* label = nullptr;
    void (IMainFormEvents::*click)() = nullptr;
  };

  // The form's design (MainDesign.cpp): every control under its name, at
  // its place, with its design text.
  void MakeControls();
  void MakeLeftColumn();
  void MakeAccountPage();
  void MakeAccountGroups();
  void MakeGeneralPage();
  void MakeBandwidthPage();
  void MakeProxyPage();
  static std::span<const TFormRow<TfMain>> ProxyControls();
  void MakeAboutPage();
  void MakeMobilePage();
  void MakeBottomPanel();
  void MakeGroup(TGroup& group, QWidget* parent, const char* name, const char* title,
                 const char* button, const char* shown, const char* hidden, int top);
  // The collapse managers of the five groups with their handlers.
  void MakeCollapseManagers();

  // The control events (MainEvents.cpp): each to one controller method.
  void ConnectEvents();
  void ConnectGroupEvents();
  // Runs a controller call of an event; a failure is logged under the
  // event's name and the window stays as it was. Nothing during the
  // window's destruction.
  void Deliver(const std::string& context, const std::function<void(IMainFormEvents&)>& call);
  void OnPageButtonClick(int Tag);
  void OnMobileEnter(int Tag);
  void OnAboutShow();

  // The groups (MainGroups.cpp).
  void AttachCollapseManagers();
  // The General page's managers (the first time) and the Account group's.
  void AttachGroups(bool FirstTime);
  TCollapseMan& ManagerOf(const TGroup& group) const;
  void StartAutoCollapse(TGroup& group);
  void AutoCollapse(TGroup& group);
  bool CursorOutside(const TGroup& group) const;
  void ShowGroupPictures(TGroup& group, bool open);
  void BeforeGeneralShows(TGroup& group);
  void GeneralHidden();
  void SyncHidden();
  void BeforeGeneralHides(TGroup& group, TCollapseMan& man, bool always);
  void AttachGeneralManager();

  // Layout steps (MainLayout.cpp).
  void PlaceBottomPanel();
  void PlaceGroupPictures();
  void PlaceGeneralBoxes(bool FirstTime);
  void PlaceAboutPage();
  void PlaceMobilePage();
  void PlaceProxyEdits();
  void PlacePageButtons();
  void PlaceAnalyzeProgress();

  // The tray menu (MainTrayMenu.cpp): its items run their commands; a
  // command's failure is logged under the item's name.
  void ConnectTrayMenu();
  void SetTrayItemVisible(const char* name, bool Value);
  void SetShortMenuCaption(const char* name, const std::string& Text);
  // The preferences item: the window shows itself.
  void ShowPreferences();

  void ConfigureTaskbar();
  void OnApplicationActivate();
  void OnApplicationDeactivate();
  void OnDeactivate();
  void MakeTimers();
  WindowTimer* Timer(TTimerId id) const;
  void OnTimer(WParam id);
  LResult WndProc(Message& message);
  void HideErrorHint();
  // The application's activation becomes WM_ACTIVATEAPP.
  void WatchActivation();
  void WatchScreenForms();
  void StopWatchingScreenForms();
  void BindWinSevenConnect();
  QWidget* ControlOf(TMainFormControl Control) const;
  void SetStatusCaption(TsWebLabel* label, const std::string& text, const std::string& text2);
  void PaintGauge(int Progress);

  // Left column and frame.
  QWidget* tbrMain = nullptr;
  std::array<TsPNGButton*, kPageCount> pageButtons{};
  TsPNGButton* tbExpandFreeSpace = nullptr;
  QWidget* PanelTop = nullptr;
  QLabel* lMainAccount = nullptr;
  QLabel* lFormCaption = nullptr;
  QWidget* PanelBack = nullptr;
  TsGaugeEx* gSpace = nullptr;
  TsWebLabel* lHistory = nullptr;
  TsPageControlEx* pcMain = nullptr;
  QWidget* tsAccount = nullptr;
  QWidget* tsGeneral = nullptr;
  QWidget* tsBandwidth = nullptr;
  QWidget* tsProxy = nullptr;
  QWidget* tsAbout = nullptr;
  QWidget* tsMobile = nullptr;
  // Account page.
  QLabel* lLinked = nullptr;
  QLabel* lAccount = nullptr;
  QLabel* lComputerName = nullptr;
  QLabel* lFromComputer = nullptr;
  QLabel* lState = nullptr;
  QLabel* lSFolderStatus = nullptr;
  QLabel* lAnalyzeProgress = nullptr;
  std::array<TStatusLine, 4> statusLines{};  // upload, download, other, error
  TsWebLabel* lUnlink = nullptr;
  TsAnimatedImage* gaUnlinkLoad = nullptr;
  TGroup gbAdvanced;
  QLabel* lFolderLocationCaption = nullptr;
  QLabel* lFolderLocation = nullptr;
  QPushButton* bChange = nullptr;
  QLabel* lMoveProgress = nullptr;
  QLabel* lSelectFoldersCaption = nullptr;
  QLabel* lSelectFolders = nullptr;
  QPushButton* bSelectFolders = nullptr;
  QLabel* lRecycle = nullptr;
  QLabel* lRecycleDesc = nullptr;
  QPushButton* bOpenRecycle = nullptr;
  TGroup gbAccount;
  QLabel* lName = nullptr;
  QLabel* lNameValue = nullptr;
  QLabel* lLastLogin = nullptr;
  QLabel* lLastLoginValue = nullptr;
  QLabel* lExpirationDate = nullptr;
  QLabel* lExpirationDateValue = nullptr;
  QLabel* lAccountType = nullptr;
  QLabel* lAccountTypeValue = nullptr;
  TsWebLabel* wlChangePassword = nullptr;
  // General page.
  TGroup gbGeneral, gbSync, gbLanguage;
  QCheckBox* cbShowBalloonHint = nullptr;
  QCheckBox* cbRunOnWinStartup = nullptr;
  QCheckBox* cbOpenFolderOnStartup = nullptr;
  QCheckBox* cbUseSSL = nullptr;
  QCheckBox* cbHandleScreenshots = nullptr;
  QLabel* lWhendeleted = nullptr;
  QComboBox* cbSync = nullptr;
  QComboBox* cbLanguage = nullptr;
  TsWebLabel* lViewLog = nullptr;
  // Bandwidth page.
  QGroupBox* gbUpload = nullptr;
  QGroupBox* gbDownload = nullptr;
  QCheckBox* cbUToLimitSpeed = nullptr;
  QLineEdit* eUMaxSpeed = nullptr;
  TUpDown* udUMaxSpeed = nullptr;
  QLabel* lUMaxSpeed = nullptr;
  QCheckBox* cbDToLimitSpeed = nullptr;
  QLineEdit* eDMaxSpeed = nullptr;
  TUpDown* udDMaxSpeed = nullptr;
  QLabel* lDMaxSpeed = nullptr;
  QLabel* lUSegmentSize = nullptr;
  QLineEdit* eUSegmentSize = nullptr;
  TUpDown* udUSegmentSize = nullptr;
  QLabel* lUSegmentKB = nullptr;
  QLabel* lDSegmentSize = nullptr;
  QLineEdit* eDataToDisk = nullptr;
  TUpDown* udDataToDisk = nullptr;
  QLabel* lDSegmentKB = nullptr;
  // Proxy page.
  QCheckBox* cbUseProxy = nullptr;
  QLabel* lProxyServer = nullptr;
  QLineEdit* eProxyServer = nullptr;
  QLabel* lProxyPort = nullptr;
  QLineEdit* eProxyPort = nullptr;
  QCheckBox* cbAuthenticate = nullptr;
  QLabel* lProxyUser = nullptr;
  QLineEdit* eProxyUser = nullptr;
  QLabel* lProxyPassword = nullptr;
  QLineEdit* eProxyPassword = nullptr;
  QCheckBox* cbUseIESettings = nullptr;
  // About page.
  QFrame* pAbout = nullptr;
  QLabel* lAboutVersion = nullptr;
  TImage* iAbout = nullptr;
  QLabel* lOstrelan = nullptr;
  QLabel* lCopyright = nullptr;
  TsWebLabel* lCheckForUpdates = nullptr;
  TsWebLabel* lFeatures = nullptr;
  TsWebLabel* lHttp = nullptr;
  TsWebLabel* lBlog = nullptr;
  TsWebLabel* lUpgradeToGet100 = nullptr;
  // Mobile apps page, by tag.
  std::array<TsPNGButton*, 4> mobileButtons{};
  std::array<TsWebLabel*, 4> mobileLabels{};
  // Bottom panel.
  QWidget* PanelBottom = nullptr;
  QLabel* lProcessingStatus = nullptr;
  TsAnimatedImage* anmMainLoadImage = nullptr;
  QPushButton* bOk = nullptr;
  QPushButton* bCancel = nullptr;
  QPushButton* bApply = nullptr;
  // Not shown by themselves.
  TBalloonHint* bhErrorHint = nullptr;
  TImageList* AIL_Anim = nullptr;
  TImageList* ilTaskbar = nullptr;

  // The collapse managers of the groups, and the auto-collapse timers of
  // the Account page's two.
  std::unique_ptr<TCollapseMan> _cmGeneral, _cmLanguage, _cmSync, _cmAccount, cmAdvanced;
  std::unique_ptr<TOneShotTimer> tmrCollapse, tcmAccount;
  // The controls whose click switches a group.
  std::map<QWidget*, std::function<void()>> clickSwitches_;
  bool FIsHideInTray = true;
  bool FDestroying = false;
  bool FInShow = false;
  // The minimize and activation handlers act once the start-up answered.
  bool hooksInstalled_ = false;
  std::unique_ptr<ITaskbarImages> taskbarImages_;
  std::unique_ptr<TFormBuilder> builder_;  // the controls its tables make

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
