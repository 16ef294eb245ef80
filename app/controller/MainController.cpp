/*
 * Takes the program from start-up to a signed-in, syncing state. OnFormCreate runs two tables of
 * steps with CheckIfRun between them, and earlier steps fill the paths, options and global slots
 * that later ones read. The last steps start a sign-in or queue a request for the login page. From
 * there each finished worker calls back: OnLoginTerminate, then OnGetAccountDataTerminate, then
 * OnLoadDataTerminate, which starts the synchronization. A failure stops that chain with a
 * message.
 */
#include "app/controller/MainController.h"

#include <unistd.h>

#include <filesystem>

#include "app/controller/ActiveStatuses.h"
#include "app/controller/DesktopDatabase.h"
#include "app/controller/DesktopOperations.h"
#include "app/controller/ExplorerRun.h"
#include "app/controller/GUI.h"
#include "app/mainwindow/MainMessageMap.h"
#include "app/notify/HintManager.h"
#include "app/tray/TrayWinController.h"
#include "app/update/UpdateCheck.h"
#include "foundation/AppRegistry.h"
#include "foundation/CatchAndLog.h"
#include "foundation/FileTypes.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/LazySingleton.h"
#include "foundation/Log.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcVersions.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "platform/Folders.h"
#include "serverapi/Account.h"
#include "serverapi/AccountWorkers.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncSummary.h"
#include "sync/TrayIcon.h"
#include "transfer/Download.h"
#include "transfer/SyncProcess.h"
#include "transfer/Upload.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

TLazySingleton<TMainController>& ControllerSlot() {
  static TLazySingleton<TMainController> controller;
  return controller;
}

std::vector<std::string>& CommandLine() {
  static std::vector<std::string> args;
  return args;
}

// An empty result means success. A thread that is not a TAccountWorker counts as failed, with the
// general mark "error" that ShowChainError turns into a translated message.
std::string ResultText(TThread& Sender) {
  if (auto* worker = dynamic_cast<TAccountWorker*>(&Sender)) return worker->resultText.Get();
  return "error";
}

// Meant for catch blocks. While no log exists the exception is swallowed without a trace, so the
// handlers also work very early and very late in the run.
void LogAt(const std::string& method) {
  if (gLog.Get()) LogCaught(method);
}

}  // namespace

TMainController::TMainController(std::vector<std::string> args)
    : Login(GUI().Login), args_(std::move(args)) {
  // The parameters are parsed before the log can be relied on, so their messages gather in
  // paramLog_ until HandleParamStr writes them out.
  LoadCmdParams();
  if (const auto hints = std::dynamic_pointer_cast<THintManager>(HintManager())) {
    hints->SetOnNotifyViewItem(NotifyViewUpdateItem);
    hints->SetOnNotifyHideItem(NotifyHideUpdateItem);
  }
}

// Takes back the hooks the constructor set, so the hint manager stops calling them once this
// controller is gone.
TMainController::~TMainController() {
  StopActiveStatusesThread();
  if (const auto hints = std::dynamic_pointer_cast<THintManager>(HintManager())) {
    hints->SetOnNotifyViewItem(nullptr);
    hints->SetOnNotifyHideItem(nullptr);
  }
}

void TMainController::LoadCmdParams() {
  FCmdParams = vexil::LoadCmdParams(args_, ExeFolder(), &paramLog_);
}

// The creator is passed to the window through a pending slot, not an argument, so it must be set
// before the maker runs. Both ways out call TakePendingCreator, since a creator left behind could
// be picked up by the next window made. An unregistered class name ends in EInvalidCast.
ISyncForm* TMainController::CreateSyncForm() {
  SetCreator(this);
  try {
    const TSyncFormMaker maker = TSyncFormClasses::Find(GetFormClass());
    if (!maker) throw EInvalidCast("Invalid class typecast: " + GetFormClass());
    ISyncForm* form = maker(nullptr);  // the window takes the pending creator
    TakePendingCreator();
    return form;
  } catch (...) {
    TakePendingCreator();
    throw;
  }
}

void TMainController::InitMainForm() {
  CreateSyncForm();
}

// Never returns an empty form: callers get a reference or an exception, and so need no check of
// their own.
IMainForm& TMainController::Form() {
  IMainForm* main = AttachedForm<IMainForm, Exception>("TMainController.GetMainForm fail");
  if (main == nullptr) throw TMyException("Main form not found");
  return *main;
}

void TMainController::HandleParamStr() {
  try {
    // The log takes text once the application state exists.
    if (TLog* log = gLog.Get()) {
      // The exchange empties paramLog_ as it hands the lines over, so a second call does not log
      // them twice. Without a log the lines stay where they are.
      for (const std::string& line : std::exchange(paramLog_, {}))
        log->AddText(line, "<no>", false);
    }
    LoadParamStr(FCmdParams, Desktop().Params);
    // The error hook of the old systems has no counterpart on this desktop.
    if (Desktop().Params.afterInstall && !FCmdParams.HasParam("-norestart")) {
      TExplorerRunThread::Run();
    }
  } catch (const std::exception& E) {
    // An exception with an empty message is passed over silently. Exceptions not derived from
    // std::exception go on to the handler in OnFormCreate.
    if (*E.what() != '\0') LogAt("TfMain.MyGetParamStr");
  }
}

// Returns false only when CheckIfRun ends this start; the caller gets true in other cases, even
// after an exception. A throwing step is logged and the steps after it are skipped, so a step that
// may fail harmlessly has to deal with that itself.
bool TMainController::OnFormCreate(IMainForm* AForm) {
  static const TStep kSteps[] = {
      {"Timers", &TMainController::StepTimers},
      {"Fields", &TMainController::StepFields},
      {"ActiveStatusThread", &TMainController::StepActiveStatusThread},
      {"CurrentDir", &TMainController::StepCurrentDir},
      {"FileTypes", &TMainController::StepFileTypes},
      {"UserDir", &TMainController::StepUserDir},
      {"HandleParamStr", &TMainController::HandleParamStr},
  };
  // The order matters. LogPaths creates the user folder and comes before Options, which loads from
  // it; Options precedes Autorun, ProcLangs and SignIn, which read the options. IniParams may end
  // the program for an update, so it stands before the tray and sign-in steps. SignedOut comes
  // before SignIn so that it cannot undo a successful login.
  static const TStep kAfterCheck[] = {
      {"ClearSyncFolderPath", &TMainController::StepClearSyncFolderPath},
      {"TDownload", &TMainController::StepCreateDownload},
      {"TUpload", &TMainController::StepCreateUpload},
      {"TSync", &TMainController::StepCreateSync},
      {"LogPaths", &TMainController::StepLogPaths},
      {"Options", &TMainController::StepOptions},
      {"Autorun", &TMainController::StepAutorun},
      {"UpdateNotice", &TMainController::StepUpdateNotice},
      {"IniParams", &TMainController::StepIniParams},
      {"ProcLangs", &TMainController::StepProcLangs},
      {"TrayWindow", &TMainController::StepTrayWindow},
      {"SetTranslation", &TMainController::StepTranslation},
      {"SetControls", &TMainController::StepControls},
      {"SignedOut", &TMainController::StepSignedOut},
      {"TrimLog", &TMainController::StepTrimLog},
      {"TrayIcon", &TMainController::StepTrayIcon},
      {"SignIn", &TMainController::StepSignIn},
      {"SendSession", &TMainController::StepSendSession},
  };
  // The steps use form_ without a check, so it is set before the first one. It is cleared on both
  // ways out and must not be used outside the start-up.
  form_ = AForm;
  try {
    for (const TStep& step : kSteps) RunStartupStep(step);
    if (OnStep) OnStep("CheckIfRun");
    if (CheckIfRun()) {
      terminated_ = true;
      if (QuitLoop) QuitLoop();
      form_ = nullptr;
      return false;
    }
    for (const TStep& step : kAfterCheck) {
      // A started update installer ends the program here.
      if (terminated_) break;
      RunStartupStep(step);
    }
  } catch (...) {
    LogAt("TMainController.OnFormCreate");
  }
  form_ = nullptr;
  return true;
}

void TMainController::RunStartupStep(const TStep& step) {
  // The name is reported before the step runs, so after a failure the last name reported is that
  // of the failing step.
  if (OnStep) OnStep(step.name);
  (this->*step.run)();
}

void TMainController::StepTimers() {
  form_->SetFolderStatusTimerEnabled(true);
  form_->SetActiveStatusTimerEnabled(false);
  form_->SetAvgSpeedTimerEnabled(false);
}

void TMainController::StepFields() {
  AvgSpeedPausedTime = 0;
}

// The error_code overload keeps a missing or unreachable folder from throwing, which would skip
// the rest of the start-up. On failure the current directory stays unchanged.
void TMainController::StepCurrentDir() {
  std::error_code ignored;
  fs::current_path(KnownFolderPath(KnownFolder::Documents), ignored);
}

void TMainController::StepFileTypes() {
  gFileTypesList.Set(std::make_unique<TFileTypesList>());
}

// Only the path is set here. StepLogPaths creates the folder after CheckIfRun, so a start that
// ends there has not reached that step.
void TMainController::StepUserDir() {
  Desktop().Path.userDir = (fs::path(AppDataFolder()) / "Vexil").string();
}

void TMainController::StepClearSyncFolderPath() {
  if (Desktop().Registry) Desktop().Registry->ClearSyncFolderPath();
}

void TMainController::StepCreateDownload() {
  FDownload = std::make_unique<TDownload>();
}

void TMainController::StepCreateUpload() {
  FUpload = std::make_unique<TUpload>();
}

void TMainController::StepCreateSync() {
  auto sync = std::make_unique<TSync>();
  sync->Process = std::make_shared<TSyncProcess>();
  // The thread gets a reference to the object before gSync takes it over. Moving the unique_ptr
  // moves only the pointer, so the reference stays valid.
  sync->showSyncSummaryThread = TShowSyncSummaryThread::Create(*sync);
  gSync.Set(std::move(sync));
}

void TMainController::StepLogPaths() {
  TDesktopPath& path = Desktop().Path;
  // The folder must exist before the log is pointed at a file inside it.
  EnsurePrivateFolder(path.userDir, "TMainController.OnFormCreate");
  path.logFile = (fs::path(path.userDir) / "errors.log").string();
  path.logFileSession = (fs::path(path.userDir) / "session.log").string();
  path.tempDir = (fs::path(path.userDir) / "temp").string();
  Log().SetLogFileName(path.logFile);
}

void TMainController::StepOptions() {
  auto options = std::make_unique<TUserOptions>();
  // Path is set before Load, and the slot is filled only after loading, so UserOptions() does not
  // hand out half-loaded options. If Load throws, the slot is left untouched.
  options->Path = Desktop().Path.userDir;
  options->Load();
  gUserOptions.Set(std::move(options));
}

void TMainController::StepAutorun() {
  TDesktop& desktop = Desktop();
  TUserOptions& options = UserOptions();
  if (!desktop.Registry) return;
  // The switch changes both the registry and the stored option; otherwise the option decides.
  // After one start with addToStartup, RunOnWinStartup is saved as true, so the next start without
  // the switch calls SetAutorun(true) again.
  if (desktop.Params.addToStartup) {
    desktop.Registry->SetAutorun(true);
    options.General.RunOnWinStartup = true;
    options.Save();
  } else {
    desktop.Registry->SetAutorun(options.General.RunOnWinStartup);
  }
}

void TMainController::StepUpdateNotice() {
  if (!Desktop().Params.afterUpdate) return;
  const std::string version = TMyProc::VersionToStr(Desktop().Version, true, true, true);
  const std::string text = Format(TranslatedText("Infos", "syncWasUpdated"), {version});
  if (const auto hints = HintManager()) hints->AddHint(text, "", htInfo);
}

void TMainController::StepIniParams() {
  auto ini = std::make_unique<TIniParams>();
  ini->Update->Load();
  // The slot is filled before HandleUpdateStatus, so the loaded values are already available to
  // it.
  gIniParams.Set(std::move(ini));
  HandleUpdateStatus();
}

void TMainController::StepTranslation() {
  form_->SetTranslation();
}

void TMainController::StepControls() {
  form_->SetControls();
}

void TMainController::StepSignedOut() {
  Desktop().SetLoggedIn(false);
}

void TMainController::StepTrimLog() {
  Log().Clear(true);
}

void TMainController::StepTrayIcon() {
  // After an installation the icon is not added here; in that case HandleParamStr has started
  // TExplorerRunThread, unless "-norestart" was given.
  if (!Desktop().Params.afterInstall) AddTrayIcon();
}

void TMainController::StepSignIn() {
  if (UserOptions().RememberMe) {
    StartSignIn();
  } else {
    // Posted, not called directly, so that the login page is opened from the main loop and not in
    // the middle of the start-up steps.
    InterfaceController()->PostMessage(Handle(), WM_OPEN_LOGIN_FORM, 0, 0);
  }
}

void TMainController::StepSendSession() {
  if (!Desktop().Params.debugMode) Log().SendSession();
}

// Serves both the automatic sign-in at start-up and the end of a renewed login. Login and password
// come from the options, which OnLoginTerminate rewrites after each successful sign-in. The
// callback captures this, so the controller has to outlive the sign-in.
void TMainController::StartSignIn() {
  TAccount& account = Account();
  const TUserOptions& options = UserOptions();
  account.SetLogin(options.Login);
  // A password given on the command line reaches the options in clear.
  account.password = TMyProc::passwordToMD5(options.Password);
  TLoginController::TakeDefaultComputerName();
  account.SignIn(
      Handle(), true, [this](TThread& t) { OnLoginTerminate(t); }, true);
}

void TMainController::OnFormShow() {
  try {
    // Each showing starts from the stored options.
    SetOptions();
    proxyChanged = false;
    if (ISyncForm* form = CurrentSyncForm()) form->Show();
  } catch (...) {
    LogAt("TMainController.OnFormShow");
  }
}

void TMainController::AppException(const std::exception* E) {
  if (TLog* log = gLog.Get()) log->AddException("Critical error", E, "", true);
}

// Empty text shows nothing, so callers may pass a result unchecked. Exceptions end here, which
// lets the thread callbacks report an error without a handler of their own.
void TMainController::SetError(const std::string& errorText, THintTypeEx icon) {
  try {
    // Shown even when the user turned notifications off.
    if (!errorText.empty()) TMyProc::ShowBalloonHint(errorText, icon, true);
  } catch (...) {
    LogAt("TMainController.SetError");
  }
}

void TMainController::ShowChainError(const std::string& text) {
  // The callers return right after this call and so skip the Processing call at their own end;
  // without this line the progress display would not be told to close.
  Processing(false, TProcessingFormStatus::pfsNone);
  SetError(text == "error" ? TranslatedText("Errors", "programExecution") : text, htError);
}

void TMainController::OnLoginTerminate(TThread& Sender) {
  try {
    const std::string text = ResultText(Sender);
    if (!text.empty()) {
      ShowChainError(text);
      if (ISyncForm* form = CurrentSyncForm()) form->Hide();
      TReloginType type = TReloginType::rlNone;
      // A text that asks for a renewed login goes to OpenForReLogin and keeps RememberMe. Other
      // failures open lfpStart, which clears it, so the next start asks for the login instead of
      // repeating a refused one.
      if (IsReloginMessage(text, type)) {
        Login.OpenForReLogin(type, true, true);
      } else {
        Login.Open(TLoginFormPage::lfpStart);
      }
      return;
    }
    Desktop().SetLoggedIn(true);
    TUserOptions& options = UserOptions();
    // Login data is stored only after it was accepted. It is taken from the account and not from
    // the options, because a sign-in from the command line puts it only there. The next start then
    // signs in by itself.
    options.RememberMe = true;
    options.Login = Account().Login();
    options.Password = Account().password.Get();
    options.Save();
    Account().GetData(
        Handle(), [this](TThread& t) { OnGetAccountDataTerminate(t); }, true);
  } catch (...) {
    LogAt("TfMain.OnLoginTerminate");
  }
  // Reached after success and after a caught exception, but not after a reported failure, where
  // ShowChainError has already done this.
  Processing(false, TProcessingFormStatus::pfsNone);
}

void TMainController::OnGetAccountDataTerminate(TThread& Sender) {
  try {
    const std::string text = ResultText(Sender);
    if (!text.empty()) {
      ShowChainError(text);
      if (ISyncForm* form = CurrentSyncForm()) form->Hide();
      // Unlike OnLoginTerminate, this treats every failure alike: lfpStart clears the RememberMe
      // that the successful sign-in has just stored.
      Login.Open(TLoginFormPage::lfpStart);
      return;
    }
    UpdateSSLProperties();
    FillSpaceBar(true);
    SetUserPath();
    FillAccountInfo();
    Account().LoadData(Handle(), [this](TThread& t) { OnLoadDataTerminate(t); });
  } catch (...) {
    LogAt("TfMain.OnGetAccountDataTerminate");
  }
  Processing(false, TProcessingFormStatus::pfsNone);
}

// Last link of the chain. A failed load only shows its message and opens no login page, and it
// starts no update check. A TEmptyException ends the work quietly, without a log entry.
void TMainController::OnLoadDataTerminate(TThread& Sender) {
  try {
    const std::string text = ResultText(Sender);
    if (!text.empty()) {
      ShowChainError(text);
      return;
    }
    TSync& sync = Sync();
    // With no sync folder the user is led to create one; with three, the wizard page is requested
    // and Synchronize is called for each of them. Empty entries in the list are skipped.
    if (sync.List.Count() == 0) {
      OpenForCreateFolder();
    } else {
      Login.Open(TLoginFormPage::lfpWizardPage1);
      for (int i = 0; i < sync.List.Count(); ++i) {
        if (TSyncFolder* folder = sync.List.GetItems(i)) {
          Synchronize(*folder, Handle(), false, false, false);
        }
      }
    }
    // Runs for both cases above, so the regular check does not depend on having a sync folder.
    TUpdateProc::StartRegularCheck();
  } catch (const TEmptyException&) {
  } catch (...) {
    LogAt("TfMain.OnLoadDataTerminate");
  }
  Processing(false, TProcessingFormStatus::pfsNone);
}

void TMainController::OpenForCreateFolder() {
  try {
    // The notice appears only when no earlier folder path exists. The folder page is requested
    // either way, and with a folder given on the command line that request creates it without
    // asking.
    if (!OldFolderPathExists()) {
      SetError(TranslatedText("SyncTranslation", "statusNotSet"), htInfo);
      Processing(false, TProcessingFormStatus::pfsNone);
    }
    if (ISyncForm* form = CurrentSyncForm()) form->Hide();
    Login.Open(TLoginFormPage::lfpFolder);
  } catch (...) {
    LogAt("TMainController.OpenForCreateFolder");
  }
}

void TMainController::OnNeedReloginMessage(TReloginType AReloginType, bool AIgnoreFlag) {
  try {
    // A completed renewal signs in again from the stored options; the other types ask for a new
    // login without forcing it.
    if (AReloginType == TReloginType::rlReloginComplete) {
      StartSignIn();
    } else {
      Login.OpenForReLogin(AReloginType, false, AIgnoreFlag);
    }
  } catch (...) {
    LogAt("TMainController.OnNeedReloginMessage");
  }
}

void TMainController::OnOpenLoginFormMessage(int APageIndex, const std::string& AFolderLocation) {
  try {
    // A request still queued when the program ends reaches here in the end's
    // last turns of the main loop: a window made then is never freed, and
    // its timers' threads would outlive the message bus.
    if (CheckExit(false)) return;
    if (ISyncForm* form = CurrentSyncForm()) form->Hide();
    // The index is cast without a range check, so senders must pass a TLoginFormPage value from 0
    // to 3; 2, for example, requests the folder page.
    Login.Open(static_cast<TLoginFormPage>(APageIndex), AFolderLocation);
  } catch (...) {
    LogAt("TMainController.OnOpenLoginFormMessage");
  }
}

void TMainController::OnSessionEnd() {
  SyncExit();
}

// The flag matters during the start-up: OnFormCreate reads it before each step of its second table
// and stops there, even when no QuitLoop is set.
void TMainController::Terminate() {
  terminated_ = true;
  if (QuitLoop) QuitLoop();
}

void TMainController::InitTrayWinForm() {
  TrayWinController().InitTrayWinForm();
}

void TMainController::AddTrayIcon() {
  if (const auto tray = GetCorvaneTrayIcon()) tray->AddTrayIcon();
}

// Reads the slots directly and accepts empty ones, so it can be asked before StepCreateSync has
// run. Normal status with two sync folders gives 102; the same status with none, or a missing
// slot, gives 101.
std::uint8_t TMainController::GetTrayMainIcon() {
  const TDesktop* desktop = gDesktop.Get();
  const TSync* sync = gSync.Get();
  const bool inSync = desktop && desktop->AppStatus() == TApplicationStatus::asNormal && sync &&
                      sync->List.Count() > 0;
  return inSync ? 102 : 101;
}

LResult TMainController::WindowProc(Message& message) {
  // A new map is built for each message, so nothing kept in it carries over to the next one.
  TMainMessageMap map(*this, [this] { Terminate(); });
  return map.Dispatch(message);
}

// The first call makes the controller from the stored command line, so SetCommandLine has to come
// before it; later changes do not reach the copy the controller keeps.
TMainController& MainController() {
  return ControllerSlot().Get(CommandLine());
}

void SetCommandLine(std::vector<std::string> args) {
  CommandLine() = std::move(args);
}

// Looks without creating, for code that must not bring the controller to life just by asking, such
// as late in the shutdown.
bool MainControllerExists() {
  return ControllerSlot().IfMade() != nullptr;
}

void FreeMainController() noexcept {
  ControllerSlot().Free();
}

}  // namespace vexil
