#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/MainMessageHandler.h"
#include "app/controller/ParamList.h"
#include "app/controller/ScreenForm.h"
#include "app/forms/SyncFormController.h"
#include "app/login/LoginController.h"
#include "app/mainwindow/IMainForm.h"
#include "app/mainwindow/MainFormEvents.h"
#include "foundation/DateTime.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyObjects.h"
#include "foundation/Notifications.h"
#include "model/SyncedItemRow.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

class IPNGMessageForm;
class ISecondaryWindow;
class ITaskbarConnect;
class TCheckProxyThread;
class TMenuThread;
class TSyncHistoryTask;
enum class TMenuAction;
enum class TPropShowType : int;
class TDownload;
class TGetActiveStatusesThread;
class TUpload;
struct RHintMess;
class TSyncFolder;
enum class TAnalyzeFolderStatus : int;
struct TProxyOptions;
struct TMobileLinks;

// A secondary window forgets what it was about to show and closes: wParam
// 0, lParam 0. Posted to the media-search window when the program ends.
inline constexpr std::uint32_t WM_CLOSE_SEARCH_FORM = WM_USER + 202;

// The main controller: one per process (MainController()). It reads the
// command line when it is made, creates the hidden main window, runs the
// start-up sequence inside the window's creation, drives the sign-in chain
// and ends the run. It handles the main window's messages, each as one of
// its operations (IMainMessageHandler), and the main window's control
// events (IMainFormEvents). Main thread, except Handle (any thread).
class TMainController : public TSyncFormController,
                        public IMainMessageHandler,
                        public IMainFormEvents {
 public:
  explicit TMainController(std::vector<std::string> args);
  ~TMainController() override;

  std::string GetFormClass() override { return kMainWindow.window; }
  // The main window through the window class registered for "TfMain".
  ISyncForm* CreateSyncForm() override;
  void InitMainForm();
  void LoadCmdParams();
  void HandleParamStr();
  // The start-up sequence; false only when another instance runs.
  bool OnFormCreate(IMainForm* AForm);
  void OnFormShow();
  // Exceptions that reached the message loop: logged "Critical error".
  void AppException(const std::exception* E);
  // The main window; TMyException "Main form not found" without one.
  IMainForm& Form();
  WindowHandle Handle() { return FormHandle(); }
  // The main window's messages through its message map; 0 for those it
  // does not handle.
  LResult WindowProc(Message& message);

  // The sign-in chain.
  void OnLoginTerminate(TThread& Sender);
  void OnGetAccountDataTerminate(TThread& Sender);
  void OnLoadDataTerminate(TThread& Sender);
  void OnNeedReloginMessage(TReloginType AReloginType, bool AIgnoreFlag) override;
  void OnOpenLoginFormMessage(int APageIndex, const std::string& AFolderLocation) override;
  // Starts the sign-in thread with the options' credentials.
  void StartSignIn();
  void OpenForCreateFolder();
  void SetError(const std::string& errorText, THintTypeEx icon);
  // Opens the notification window; until that window exists the program
  // leaves it empty and tests record the call.
  std::function<void()> OpenHintWindow;
  // Shows the single pop-up notice of a link hint, with the notification
  // window's click handler when `clickable`; until that notice exists the
  // program leaves it empty and tests record the call.
  std::function<void(const RHintMess& hint, bool clickable)> ShowHintWindow;

  // The main window's messages (IMainMessageHandler).
  void OnActivateAppMessage(bool AActivate) override;
  LResult OnCopyDataMessage(const CopyData& AData) override;
  // A new self-freeing thread runs SaveScreenshot.
  void ThreadSaveScreenshot() override;
  // The capture library's picture on the clipboard stored in the active sync
  // folder (the first one of an account after a notice); nothing, without a
  // trace, when the program stops, nobody is signed in, the option is off
  // or no sync folder is active. Failures are logged. A save thread.
  void SaveScreenshot();
  void OnSetProcessingStatusMessage(LParam AInProcess, WParam AStatus) override;
  void OnShowBalloonHintMessage(const std::string& AText, THintTypeEx AKind) override;
  // 0 starts the tray animation, 1 stops it, other values change nothing.
  void OnAnimateTrayIconMessage(std::uint8_t AValue) override;
  void OnShowSFolderStatusMessage(bool ALinked) override;
  void OnFillSpaceBarMessage() override;
  // 0 signed in, 1 signed out, other values change nothing.
  void OnShowAccountStatusMessage(std::uint8_t AValue) override;
  void OnSuggestUpdateMessage() override;
  void OnOpenProcessingFormMessage(WParam AStatus, LParam AShowProgress) override;
  void OnSetMoveProgressMessage(WParam ADone, LParam ATotal) override;
  void OnSetAnalyzeProgressMessage(WParam AStatus, LParam AProgress) override;
  void OnSyncFolderMissingMessage(std::int64_t AId) override;
  void OnUpdateAnalysisStatusMessage(std::int64_t AId) override;
  void OnUpdateSFolderStatusMessage() override;
  LResult OnSetActionForDeleteOnServerMessage(TSyncTask* ATask) override;
  // No record: nothing. The default notice once per user (a registry flag),
  // a notification every time.
  void OnShowHintMessage(const RHintMess* AHint) override;
  void OnShowNoSpaceFreeAccMessage() override;
  // A notice was queued: unless the tray menu is open, the notification
  // window opens when the queue holds something.
  void OnShowHintExMessage() override;
  void OnFreeSpaceLimit(bool ALow) override;
  // 0 asks in a box whether to send the verification mail again; any other
  // value posts WM_VERIFIED_CHANGED once the account is verified.
  void OnNeedVerificationMessage(std::uint8_t AShowMessage) override;
  void OnChangeLanguageMessage() override;
  void OnShowMessUploadMessage() override;
  void OnShowMessDownloadMessage() override;
  void OnShowTasksFormMessage(WParam AAction) override;
  // The first time in a run that the account is verified, the tray icon
  // (unless it animates) takes its verified look: the unverified icon 106
  // becomes the idle icon, any other is drawn again.
  void OnVerifiedChangedMessage() override;

  // What the messages hand on to the tasks window, the update, the
  // progress window and the missing-folder question. SuggestUpdate asks
  // whether to install the downloaded update now.
  void SuggestUpdate();
  void OpenProcessingForm(WParam AStatus, LParam AShowProgress);

  // ---- The missing linked folder and the delete-on-server question
  // (MissingFolder.cpp). Main thread; the engine's thread that sent the
  // message waits meanwhile. ----
  // Asks where the folder of that id went, in the message window with a
  // path, and returns once it closed; synchronization resumes whenever no
  // question can be asked (no such folder, no window).
  void SFolderMissing(std::int64_t AId);
  // The question's buttons. OK moves the folder to the chosen place (a
  // linked folder's shortcut then points there); a place that is a file,
  // synced already or around a sync folder is refused in the window, which
  // stays. Any other button stops synchronizing the folder and leaves the
  // service and the shortcut as they are. Synchronization resumes in every
  // case the window closes.
  TCloseAction OnSFolderMissingCallBack(IPNGMessageForm* Sender, TMsgDlgBtn ButtonPressed);
  // The answer to the last delete-on-server question; it stays until the
  // next one, also when that one fails.
  TSyncDeleteLocal GetActionForDeleteOnServerResult() const {
    return FActionForDeleteOnServerResult;
  }
  // 0x427: the user chose an action for all deletions on the server
  // (WParam 1, LParam 1 delete, 2 restore); the preferences, when shown,
  // show the choice.
  void OnDeleteActionChosenMessage(WParam AApplyForAll, LParam AAction) override;
  TSyncDeleteLocal FActionForDeleteOnServerResult = TSyncDeleteLocal::sdlAsk;
  void ShowTasksForm(WParam AAction);
  // The taskbar rule: the first window of ScreenForms that is neither the
  // tray window nor the notification window decides; a visible one gives
  // the program its taskbar entry, anything else takes it away.
  void ManageFormOnTaskBar();
  // The taskbar component of the main window, the one of the run, which the
  // progress window and the login wizard borrow; nil while none is bound.
  std::shared_ptr<ITaskbarConnect> GetWinSevenConnect();

  // ---- Commands of the file manager's context menu (MainControllerMenu.cpp)
  // and the window openers (WindowOpeners.cpp). Main thread. ----
  // Starts one command thread for the text; several may run at once.
  void OnMenuProc(const std::string& Mess);
  // The command thread's end: carries out its command; both of its lists
  // go with this handler, whatever happens, unless handed on.
  void OnMenuTerminate(TMenuThread& Sender);
  // Each opener makes a new window (nothing when none is bound) and hands it
  // the task, which becomes the window's.
  void ShowFileVersion(TOwnedRef<TSyncTask> SyncTask);
  // Nothing more when the window reports that it could not be built.
  void ShowFileProperties(TOwnedRef<TSyncTask> SyncTask);
  void ShowFileShareForm(TOwnedRef<TSyncTask> SyncTask);
  void ShowFolderProperties(TOwnedRef<TSyncTask> SyncTask, TPropShowType ShowType);
  // The links window takes the whole list.
  void ShowLinksForm(std::unique_ptr<TSyncTaskList> STasks);
  // Opens the file manager on the record's item while the record is still
  // among the sync history's recent updates; nothing for nil.
  void BrowseSyncTaskFolder(const TSyncHistoryTask* ASyncHistoryTask);
  // The media search over the active sync folder, when that folder exists.
  void SearchNewFiles(const std::string& ABrowseDir, const std::string& AOpenURL);
  // The open online recycle-bin window; its opener fills it.
  std::weak_ptr<ISecondaryWindow> FRecycle;

  // Unlinking the account from this computer. The unlink link asks first;
  // OK unlinks without keeping the per-account registry key.
  void OnUnlinkClick() override;
  // Raises the stop flag and starts the unlink thread; the terminate handler
  // (OnUnlinkAccountTerminate unless another is given) signs out and opens
  // the sign-in on its start page. The thread's status messages go to
  // ASourceHandle (the main window unless another is given; 0: none).
  void DoUnlink(bool ASaveUserKeys, std::function<void(TThread&)> AOnTerminate = nullptr,
                std::optional<WindowHandle> ASourceHandle = std::nullopt);
  void OnUnlinkAccountTerminate(TThread& Sender);
  // Options without login, password and sync folder, a new sync folder asked
  // at the next start, the stop flag down, signed out.
  void OnUnlinkClearParams();
  // The database error handler while linked (any thread): an I/O error, a
  // corrupt database, a full disk or an unreadable table unlinks, keeping
  // the per-account registry key, after a balloon on the main thread.
  void OnDBError(int ErrorCode, const std::string& ErrorText, const std::string& Query);

  // The end of the session (a stop signal or the system's log-off): the
  // program ends as from the tray menu (SyncExit).
  void OnSessionEnd();

  // ---- The end of the run (MainControllerExit.cpp). Main thread. ----
  // The tray menu's exit command.
  void OnExitMenuClick();
  // The one exit path (tray menu, session end, test interface): stop flag,
  // the media-search window told to close, tray icon and visible windows
  // hidden (last first), exitProgram, ExitProgram(false). A second request
  // while one runs is ignored.
  void SyncExit() override;
  // Keeps whether a downloaded update installs at the next start, saves the
  // update state and runs the finish thread, whose end handler ends the
  // program (and with toUpdate starts the installer). A finish thread that
  // cannot run ends the program at once.
  void ExitProgram(bool toUpdate);
  void OnFinishProcessesTerminate(TThread& Sender);
  // Whether the main window may close: only while the program exits;
  // otherwise a language chosen but not applied is undone and the window
  // only hides.
  bool OnCloseQuery() override;
  // The power event of the system (WM_POWERBROADCAST's wParam): a suspend
  // request pauses with the resume lock, a wake resumes when the program
  // ran (or was not connected) before.
  void OnPowerBroadCast(WParam mes) override;
  // The main window goes: the overlay store off, the waiting message boxes
  // let go (last first), the active-status thread told to end, then the
  // download, upload and sync objects and the INI settings freed.
  void OnFormDestroy();
  // Usage statistics hear that the run ends.
  void SessionEnd();
  // Set by the window toolkit: hides every visible window, last first.
  std::function<void()> HideVisibleForms;
  // The open media-search window, 0 while none is open; the program leaves
  // it empty until that window exists.
  std::function<WindowHandle()> MediaSearchWindow;
  // The status before the system went to sleep.
  TApplicationStatus _BeforSleepStatus = TApplicationStatus::asNotConnected;
  // The language current at start, while another one is chosen but not
  // applied; nil otherwise.
  TLanguage* PrevLang = nullptr;
  // Message boxes that wait for the result of an e-mail verification.
  std::vector<std::shared_ptr<IPNGMessageForm>> _lPngForm;
  // Tells the active-transfer status thread to end and lets it run to its
  // end; the status display fills it while that thread exists.
  std::function<void()> StopActiveStatusThread;
  // Whether the run is over (second instance, or the session ended).
  bool Terminated() const { return terminated_; }
  // Set by the window toolkit: ends its message loop.
  std::function<void()> QuitLoop;

  // ---- Folder and application status (FolderStatus.cpp, AppStatus.cpp) ----
  // Main thread. Every operation logs its failure under
  // "TMainController.<operation>" and shows nothing to the user; the silent
  // stop exceptions end an update without a log line.
  //
  // The status rule of a sync folder: colour (green unless a case says
  // otherwise), text (left as passed where nothing decides) and hint; it
  // also starts or stops the busy animation and may set the tray icon.
  // Nothing for nil or while the program stops.
  void GetSFolderStatus(TSyncFolder* SFolder, int& color, std::string& text, std::string& hint);
  // Shows the status of the folder of that id (0: the active folder) on the
  // account page, the tray tooltip and the tray window; a folder that is
  // not the active one only while it is analysed. The folder is held by a
  // counted reference for the call.
  void UpdateSFolderStatus(std::int64_t id = 0);
  // Asks the next folder-status tick to refresh the display; any thread.
  void SetNeedUpdateSFolderStatus() { needUpdateSFolderStatus = true; }
  std::atomic<bool> needUpdateSFolderStatus{false};
  // The 500 ms tick: one refresh when one was asked since the last tick;
  // the timer is off while it runs and on again afterwards, also after a
  // failure.
  void OnUpdateSFolderStatusTimer();
  void ShowSFolderStatus(bool ALinked);
  // The start (InProcess) or end of a long operation: the processing line,
  // the tray tooltip and animation; an application state other than
  // asNormal shows that state instead.
  void Processing(bool AInProcess, TProcessingFormStatus AStatus);
  // Recomputes the tray window's status; a change is stored in
  // StatusesRec.TrayWinStatus and announced to the tray window.
  void SetTrayStatusText();
  // The summary the tray window and the tray menu show: how many activity
  // lines count and the caption of the last of them.
  void CalcProcessingStatus(int& AStatusCount, std::string& AStatusText, bool& AStatusVisible,
                            bool& AToShow);
  // The busy animation of the tray icon (never while the connection is
  // checked) and of the main window.
  void StartAnimate(bool animate);
  // The analysis progress of the folder of that id.
  void UpdateAnalysisStatus(std::int64_t id);
  // "(step: N%)" for the counting steps (N at most 100), "(step)" for the
  // listing steps; afsNone hides it.
  void SetAnalyzeProgress(TAnalyzeFolderStatus Status, int Done);
  // "(done/total)"; total 0 hides it.
  void SetMoveProgress(int done, int total);
  // Hides each visible activity line.
  void HideStatuses();
  // The service answers again (asNormal is asked) or no longer
  // (asNotConnected).
  void OnInetStateChangedMessage(bool AConnected) override;
  // Tells the task windows to reload their lists; the windows fill it at
  // start-up. Empty, nothing reloads and the log says so once.
  std::function<void()> UpdateTasksLists;
  // The status texts, speeds and time left the activity lines show, and the
  // tray window's last status.
  TStatuses StatusesRec;

  // ---- Account page, space notices and the language (AccountDisplay.cpp,
  // SpaceOffer.cpp, Languages.cpp). Main thread. Each operation logs its
  // failure under its own name and leaves the windows as they were. ----
  // The account group: name, computer name, last login, expiration date and
  // account type, then the usage-statistics session starts.
  void FillAccountInfo();
  // The main window redraws its space gauge; AToShow shows it.
  void FillSpaceBar(bool AToShow);
  // The main window's signed-in or signed-out look.
  void ShowAccountStatus(bool AJoined);
  // The main window's get-more-space button and the tray item: the payment
  // page once the button offers more space, else the box that offers free
  // space for a verified e-mail address.
  void OnExpandFreeSpaceClick() override;
  // The offer box's buttons: OK asks for the verification mail and keeps
  // the box open in its processing look until the answer; any other closes.
  TCloseAction OnGet5gbCallBack(const std::shared_ptr<IPNGMessageForm>& Sender,
                                TMsgDlgBtn ButtonPressed);
  // The end of a verification request: success hides the offer, redraws
  // the gauge and closes the box that asked; a refusal shows its text in it.
  void OnVerifyEmailTerminate(TThread& Sender);
  // The 80 % usage box: Yes opens the payment page; every button closes.
  TCloseAction OnFreeSpaceUsed(IPNGMessageForm* Sender, TMsgDlgBtn ButtonPressed);
  // The upgrade link and the tray's premium item: the payment page with
  // the referral part.
  void OnGetPremiumClick() override;
  void OnPremiumFeatureMenuClick();
  // The language at start: the "-lng" key of a multi-language installation
  // when no language was chosen yet, else the stored one; PrevLang is it.
  void ProcLangs();
  // The get-more-space button offers the payment page (set by the space
  // gauge).
  bool showGetMoreSpaceCaption = false;
  // The space gauge has yet to warn in this run that 80 % of the account
  // are used; it warns once.
  bool _fmpercentused = true;
  // Starts the usage-statistics session; the statistics fill it. Empty, no
  // session starts and the log says so once.
  std::function<void()> StartStatsSession;

  // ---- The preferences (Preferences.cpp, SyncFolderChange.cpp,
  // PreferenceLinks.cpp): the main window's controls loaded from the user
  // options, their changes checked and taken over, the language switched,
  // the sync folder moved and the web pages opened. Main thread, called by
  // the window's events; each operation logs its failure under its own
  // name and shows nothing else. ----
  // Loads the options into the controls; the proxy edits only while the
  // server edit is empty. Apply ends disabled.
  void SetOptions();
  // The SSL box after the account data: the option for a premium account,
  // unchecked for any other.
  void UpdateSSLProperties();
  // Change tracking: every change enables Apply; a proxy control also sets
  // proxyChanged; the boxes enable the controls that depend on them.
  void OnAnyChange() override;
  void OnProxyChange() override;
  void OnUseProxyClick() override;
  void OnAuthenticateClick() override;
  // A premium option: for another account the box is unchecked again after
  // an information box.
  void OnUseSSLClick() override;
  void OnUToLimitSpeedClick() override;
  void OnDToLimitSpeedClick() override;
  // The screenshots box counts as a change; the option is applied with the
  // others.
  void OnHandleScreenshotsClick() override { OnAnyChange(); }
  // Switches the interface language at once (nil: the built-in English);
  // only a later save keeps it.
  void OnLanguageChange(TLanguage* ALanguage) override;
  // Whether every entry is valid; the first invalid one is shown on its
  // page with the error balloon. Empty proxy server and user switch the
  // proxy and its authentication off.
  bool CheckChanges();
  // Takes the controls over into the options in memory (start at login and
  // a proxy switched off at once); false after a failure.
  bool SetChanges();
  // OK saves and closes; Apply saves and disables itself; Cancel puts the
  // delete choice back and closes.
  void OnOkClick() override;
  void OnApplyClick() override;
  void OnCancelClick() override;
  // The delete-on-server choice box shows the action (entry 0 ask, 1
  // delete, 2 restore), or without one the stored option.
  void SetActionForDeleteOnServer(TSyncDeleteLocal Action);
  void SetActionForDeleteOnServer();
  // A proxy control was touched since the window was shown or applied.
  bool proxyChanged = false;
  // The proxy check of new settings: a test thread (TCheckProxyThread) of a
  // copy, after the running one is cancelled. Its end, on the main thread,
  // takes the settings over once a connection through them worked, or
  // switches the proxy off and tells the user; either way saves the options
  // and clears proxyChanged. A cancelled test's end changes nothing.
  virtual void CheckProxyOptions(const TProxyOptions& AProxy);
  virtual void CancelCheckingProxyOptions();
  void OnCheckProxyOptionsTerminate(TThread& Sender);
  // Moves the active sync folder into a folder the user picks, after
  // asking; only while its analysis is done and its root is in sync. The
  // move runs on a thread of the folder; its end comes to
  // OnMoveSFolderTerminate.
  void OnChangeClick() override;
  void OnMoveSFolderTerminate(TThread& Sender);
  // The folder-selection and change-password windows, shown modally.
  void OnSelectFoldersClick() override;
  void OnChangePasswordClick() override;
  // The About page's links: the product's features page, blog and home.
  void OnFeaturesClick() override;
  void OnBlogClick() override;
  void OnSiteURLClick() override;
  // A mobile platform's download page (ATag 0 iPhone, 1 Android, 2 Symbian,
  // 3 Blackberry), asked of the service once and then kept for the run.
  void OnAppleClick(int ATag) override;
  // How many of those requests still run.
  static int MobileLinkFetches();

  // ---- The program update (MainControllerUpdate.cpp). Main thread;
  // failures are logged under the operation's name. ----
  // The stored state at start: an available or downloading update is
  // forgotten, an installed one's file is removed, and a downloaded one that
  // is to install at this start is offered; started, the program ends at
  // once (the rest of the start-up does not run, nor the exit sequence).
  void HandleUpdateStatus();
  // The main window's check-for-updates command: a running download is
  // said, a downloaded update offered, otherwise the version checked with
  // every answer shown and earlier "don't ask" answers ignored.
  void OnCheckForUpdatesClick() override;
  // The notification queue's view and hide events (installed when the
  // controller is made, taken back when it goes; any thread): an update
  // notice whose don't-ask flag the account set is not queued; one hidden
  // with its box ticked sets that flag.
  static void NotifyViewUpdateItem(TBaseHintItem& HintItem, bool& AllowView);
  static void NotifyHideUpdateItem(TBaseHintItem& HintItem);

  // A usage event of the program (the usage statistics).
  void SendUsageEvent(const std::string& label);
  // ---- The e-mail verification (EmailVerification.cpp). Main thread;
  // failures are logged under the operation's name. ----
  // The verification box's buttons: OK shows the processing look, asks for
  // the verification mail (no box waits for it) and closes the box; every
  // button closes it.
  TCloseAction OnResendCallback(IPNGMessageForm* Sender, TMsgDlgBtn ButtonPressed);
  // The tray menu's verify command: the account's web page, then a request
  // for the verification mail whose success starts the verified-state check.
  void OnVerifyAccountMenuClick();
  void OnVerifyTerminate(TThread& Sender);

  // One command of the file-based test interface, on the main thread: the
  // unlink, the exit, or new sign-in parameters (the parameter list changed,
  // read again into the application state and the options reloaded, so that
  // the next sign-in uses them). Only the command word is logged; failures
  // are logged "TMainController.OnTestProc".
  void OnTestProc(const std::string& Cmd);
  // Makes the tray window (when its window class exists).
  void InitTrayWinForm();
  // Shows the tray icon, made on first use, with its current look.
  void AddTrayIcon() override;
  // A press on the tray icon: closes the open tray window, or opens it.
  void OnTrayPopup();
  // The tray icon of the idle state: 102 with the application state in
  // asNormal and at least one sync folder, else 101.
  static std::uint8_t GetTrayMainIcon();

  // Commands of the tray menu and the tray window; nothing while the
  // program stops.
  // Opens the active sync folder in the file manager, not waiting.
  void OnOpenFolderMenuClick();
  // The account's web page, naming only the login: the user signs in there.
  void OnLaunchCorvaneMenuClick();
  void OnHelpMenuClick();
  // The start of the account's web pages: the configured server when it is
  // not the default API host (compared without case), else the product's
  // web site for a sync-only account and the service's for any other.
  static std::string AccountSite();

  // ---- The tray menu and the window commands (MainControllerTray.cpp,
  // MainControllerCommands.cpp, TaskbarRule.cpp). Main thread. ----
  // Prepares the tray menu just before it pops up (only AToShow is read:
  // the free-space item); sets trayClick.
  void SetTrayPopupProps(int AStatusCount, const std::string& AStatusText, bool AStatusVisible,
                         bool AToShow);
  // The tray menu was prepared: the next activation of the application is
  // the menu's, not the user's.
  bool trayClick = false;
  // Flips the pause item and pauses or resumes the program with it.
  void OnPauseMenuClick();
  // The activity lines open the task window of their action: uploads,
  // downloads, the error list, and the moves only while the other line says
  // it is moving (otherwise that line opens nothing).
  void OnUploadStatusClick() override;
  void OnDownloadStatusClick() override;
  void OnErrorStatusClick() override;
  void OnOtherStatusClick() override;
  // The synchronization history: one window for the run, shown and brought
  // to the front with the focus (WindowCommands.cpp).
  void OnHistoryClick() override;
  // The online recycle bin: one window at a time (FRecycle).
  void OnOpenRecycleClick() override;
  // The open recycle-bin window comes to the front, without the focus.
  void BringRecycleToFront();
  // A new log viewer each time.
  void OnViewLogClick() override;
  void OnOpenViewLog() override;
  // A new thread statistics window each time.
  void OnOpenThreadsStats() override;
  // The recent-file entries of the tray menu, with the record their entry
  // carries: only a record still among the sync history's recent updates
  // opens the file manager on its file, or the sharing window of its synced
  // file. Failures are logged under the operation's name.
  void OnLastUpdateOpenMenuClick(const TSyncHistoryTask* ARecord);
  void OnLastUpdateShareMenuClick(const TSyncHistoryTask* ARecord);
  // The active window changed (none: no window of the program is active):
  // any other window than the tray window closes that one; then the taskbar
  // rule.
  void OnActiveFormChange(std::optional<WindowHandle> AActiveForm);
  // The program's top-level windows, the most recently activated first; the
  // window toolkit fills it. Empty, no window counts.
  std::function<std::vector<TScreenForm>()> ScreenForms;
  // The notification window's handle, 0 while it is not open; the program
  // leaves it empty until that window exists.
  std::function<WindowHandle()> NotificationWindow;

  // The activity lines of the account page (uploads, downloads, other work,
  // errors) with the transfers' speeds and times left; the texts are kept in
  // StatusesRec. Main thread; failures are logged.
  // A refresh: wakes the active-status thread (or asks it for one more
  // pass) and, with FUpdateSpeed, starts a speed pass unless one runs. Raises
  // the silent stop exceptions while the program stops or nobody is signed in.
  void ShowActiveStatuses(bool FUpdateSpeed);
  // The one-shot tick of the active-status timer: off, then a refresh.
  void OnActiveStatusTimer();
  // Every 10 s: the average speeds of the transfer process, leaving out the
  // time the program was paused; the timer stops when no transfer runs.
  void OnAvgSpeedCalcTimer();
  // The results of the active-status thread or of a speed pass (Sender).
  void OnGetSpeedStatusesTerminate(TThread& Sender);
  // 0x409: a low byte 0 arms the active-status timer.
  void OnUpdateActiveStatusMessage(WParam AUpdateSpeed) override;
  // 0x40B: 0 enables both timers, 1 disables both.
  void OnEnableActiveStatusTimerMessage(WParam AEnable) override;
  // Makes the active-status thread, waiting for its first request.
  void CreateActiveStatusesThread();
  // Tells the active-status thread to end and waits at most `bound` for it;
  // one still running then frees itself when it ends. For the shutdown.
  void StopActiveStatusesThread(std::chrono::milliseconds bound = std::chrono::seconds(5));
  // When the average-speed timer found the program paused; 0 when not.
  TDateTime AvgSpeedPausedTime = 0;
  // The server-history timer: when signed in with a sync folder and not
  // paused, the timer stops and the sync list checks the server history,
  // restarting failed items when that is due; the check's end (or a resume)
  // arms the timer again with the option Sync.RepeatAnalyze in seconds.
  // Main thread; failures are logged.
  void OnCheckSiteHistoryTimer();
  void OnCheckSiteHistoryFinished();

  // Each step of the start-up sequence is announced here by name before it
  // runs (the program leaves it empty).
  std::function<void(const std::string& step)> OnStep;

  TParamList FCmdParams;
  // The login controller of the application state's window controllers.
  TLoginController& Login;
  bool toCloseForm = true;

 private:
  struct TStep {
    const char* name;
    void (TMainController::*run)();
  };
  // The outcome of a proxy test that was not cancelled.
  void TakeProxyCheckResult(const TCheckProxyThread& Check);
  void RunStartupStep(const TStep& step);
  void StepTimers();
  void StepFields();
  void StepActiveStatusThread() { CreateActiveStatusesThread(); }
  void StepCurrentDir();
  void StepFileTypes();
  void StepUserDir();
  void StepClearSyncFolderPath();
  void StepCreateDownload();
  void StepCreateUpload();
  void StepCreateSync();
  void StepLogPaths();
  void StepOptions();
  void StepAutorun();
  void StepUpdateNotice();
  void StepIniParams();
  void StepProcLangs() { ProcLangs(); }
  void StepTrayWindow() { InitTrayWinForm(); }
  void StepTranslation();
  void StepControls();
  void StepSignedOut();
  void StepTrimLog();
  void StepTrayIcon();
  void StepSignIn();
  void StepSendSession();
  // The chain's failure display: the error, the window hidden, the wizard.
  void ShowChainError(const std::string& text);
  // The account page without a sync folder.
  void ShowNotLinked();
  // Shows the folder's status; `activePath` is the active folder's location.
  void ShowFolderStatus(TSyncFolder& folder, const std::string& activePath);
  // Busy animation off, then the tray icon IconId.
  void ShowTrayIcon(std::uint8_t IconId);
  // Asks the application to end: the message loop stops.
  void Terminate();
  void RunMenuCommand(TMenuAction AAction, std::unique_ptr<std::vector<std::string>> APaths,
                      std::unique_ptr<TSyncTaskList> ATasks);
  void RunTaskCommand(TMenuAction AAction, std::unique_ptr<TSyncTaskList> ATasks);
  void TaskbarRefresh();

  std::vector<std::string> args_;
  std::vector<std::string> paramLog_;  // logged once the application state exists
  IMainForm* form_ = nullptr;          // during OnFormCreate
  std::unique_ptr<TDownload> FDownload;
  std::unique_ptr<TUpload> FUpload;
  std::unique_ptr<TGetActiveStatusesThread> FGetActiveStatusesThread;
  // Results of threads reach the controller only while it exists: their
  // handlers run on the main thread, where the controller goes.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // The verified look was shown in this run.
  bool verifiedShown_ = false;
  bool terminated_ = false;
  bool reportedNoTasksLists_ = false;
  bool reportedNoStatsSession_ = false;
  bool exiting_ = false;  // SyncExit ran
  // The newest proxy test, by its shared state: it frees itself, and its
  // end lets go of this only when it is still the newest.
  std::shared_ptr<TThreadState> newestProxyCheck_;
  // The mobile download pages; shared with the threads that fetch them.
  std::shared_ptr<TMobileLinks> mobileLinks_;
};

// The one controller; made on the first call with the arguments of
// SetCommandLine.
TMainController& MainController();
void SetCommandLine(std::vector<std::string> args);
// Whether the controller was made (never makes it).
bool MainControllerExists();
// Frees the controller (program unload).
void FreeMainController() noexcept;

}  // namespace vexil
