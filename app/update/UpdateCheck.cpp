#include "app/update/UpdateCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "app/controller/DesktopOperations.h"
#include "app/update/UpdateDownload.h"
#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Constants.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcSystem.h"
#include "foundation/Log.h"
#include "foundation/MyProcDialogs.h"
#include "foundation/MyProcPaths.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "platform/Clock.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

using U = TUpdateStatus;

// "An updated version of Vexil is now available!" and "Would you like to
// download it now?", joined as the place that shows them wants.
std::string AvailabilityText(const char* joint) {
  return Format(TranslatedText("Infos", "updateAvailable1_"), {kProductName}) + joint +
         TranslatedText("Infos", "updateAvailable2");
}

// Whether the installer the record names is on disk. The caller holds the
// record's lock.
bool RecordedFileThere(const TUpdate& update) {
  struct stat info {};
  return !update.name.empty() &&
         lstat(TMyProc::ToPath(update.directory, update.name).c_str(), &info) == 0;
}

// The version the service offers now; the all-zero version for a text that
// is no version (nothing newer, then). Raises what the call raises, and the
// empty-version exception for an empty answer.
TProgramVersion AskServiceVersion(const char* context) {
  GetWSDLType();
  const IMyWeb web = AcquireMyWeb();
  if (!web) throw TExitException();
  const std::string answer = web->getToolVersion(kUpdateAgent, kUpdateKey);
  if (answer.empty()) throw TCheckUpdateException(TranslatedText("Errors", "versionisempty"));
  Log().AddText("Update version: " + answer, context);
  return TMyProc::StrToVersion(answer, true);
}

bool NewerThanProgram(const TProgramVersion& version) {
  return TMyProc::CompareVersion(version, Desktop().Version, false) > 0;
}

void PostShowNotices() {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(controller->MainHandle(), WM_SHOW_HINT_EX, 0, 0);
  }
}

// The page of the browser method, when it is a web address.
void OpenDownloadPage() {
  std::string link;
  {
    const std::lock_guard lock(Desktop().Update.Lock);
    link = Desktop().Update.link;
  }
  const std::size_t end = link.find("://");
  const std::string scheme = end == std::string::npos ? "" : link.substr(0, end);
  if (!SameText(scheme, "http") && !SameText(scheme, "https")) {
    Log().AddText("Not a web page, not opened: " + link, "TUpdate.OnCheckTerminate");
    return;
  }
  InterfaceController()->OpenInternetExplorer(link, true);
}

// The evaluation's steps after a newer version was found; `check` asked.
void OfferNewerVersion(const TCheckUpdateThread& check) {
  TUpdate& update = Desktop().Update;
  const TProgramVersion found = check.currentVersion;
  if (update.oldUpdate) {
    if (TMyProc::MessageBox(AvailabilityText("\n"), TranslatedText("Captions", "updateAvailable"),
                            mtConfirmation, {mbYes, mbNo}) == mrYes) {
      OpenDownloadPage();
    }
    return;
  }
  {
    const std::lock_guard lock(update.Lock);
    if (check.silentCheck && !update.showMessage && found == update.Version) return;
  }
  ChangeUpdate([&](TUpdate& changed) {
    const U status = changed.Status;
    if ((status == U::usAvailable || status == U::usDownloading) &&
        TMyProc::CompareVersion(found, changed.Version, false) > 0) {
      TUpdateProc::DeleteRecordedInstaller(changed, "TUpdate.OnCheckTerminate");
    }
    changed.Status = U::usAvailable;
    changed.Version = found;
  });
  if (update.criticalUpdate) {
    GetUpdate(0, nullptr);
    return;
  }
  if (check.silentCheck) {
    if (TUpdateProc::QueueUpdateNotice(check.IgnoreDontAsk ? "" : TUpdateProc::NoticeKey())) {
      PostShowNotices();
    }
    return;
  }
  const std::string key =
      check.IgnoreDontAsk ? "" : TUpdateProc::NoticeKey() + kUpdateQuestionSuffix;
  if (TMyProc::MessageBox(AvailabilityText("\n"), TranslatedText("Captions", "updateAvailable"),
                          mtConfirmation, {mbYes, mbNo}, !key.empty(), key, "", false) == mrYes) {
    TUpdateProc::DoUpdate();
  }
}

}  // namespace

void TCheckUpdateThread::Execute() {
  NameSelf();
  resultText = std::string();
  try {
    currentVersion = AskServiceVersion("TCheckUpdateThread.Execute");
  } catch (const TEmptyException&) {
    stopped = true;
  } catch (const std::exception& E) {
    resultText = std::string(E.what());
    Log().AddException("TCheckUpdateThread.Execute", E);
  }
}

TUpdateRegularThread::TUpdateRegularThread(TProgramVersion programVersion)
    : programVersion_(programVersion), counter_(&TThreadCount::UpdateRegular) {
  Desktop().Update.UpdateRegularThreadCount.fetch_add(1);
}

TUpdateRegularThread::~TUpdateRegularThread() {
  if (TDesktop* desktop = gDesktop.Get()) desktop->Update.UpdateRegularThreadCount.fetch_sub(1);
}

namespace {
thread_local bool t_waitingForTheDay = false;
}  // namespace

bool TUpdateRegularThread::WaitsOnThisThread() {
  return t_waitingForTheDay;
}

bool TUpdateRegularThread::Interrupted() const {
  return Terminated() || CheckExit(false, true);
}

// A day on the program's clock, in steps after each of which a stop, the
// end of the sign-in or the thread's termination is noticed. True when the
// day passed.
bool TUpdateRegularThread::WaitADay() const {
  const auto end = Clock().SteadyNow() + std::chrono::milliseconds(kRegularCheckMs);
  for (;;) {
    CheckExit(true);
    if (Interrupted()) return false;
    const auto now = Clock().SteadyNow();
    if (now >= end) return true;
    t_waitingForTheDay = true;
    Clock().Sleep(std::min(std::chrono::duration_cast<IClock::Duration>(end - now),
                           IClock::Duration(kRegularCheckStepMs)));
    t_waitingForTheDay = false;
  }
}

void TUpdateRegularThread::Execute() {
  try {
    while (WaitADay()) {
      try {
        currentVersion = AskServiceVersion("TUpdateRegularThread.Execute");
      } catch (const TCheckUpdateException&) {
        continue;  // the service has nothing newer
      }
      if (TMyProc::CompareVersion(currentVersion, programVersion_, false) <= 0) continue;
      if (Desktop().Update.criticalUpdate) {
        GetUpdate(0, nullptr);
      } else {
        TUpdateProc::QueueUpdateNotice(TUpdateProc::NoticeKey());
        PostShowNotices();
      }
    }
  } catch (...) {
    LogCurrentException("TUpdateRegularThread.Execute");
  }
}

namespace TUpdateProc {

void Check(TThreadEndHandler FOnTerminate, bool silent, bool AIgnoreDontAsk) {
  try {
    TDesktop& desktop = Desktop();
    TUpdate& update = desktop.Update;
    Log().AddText("Current version: " + TMyProc::VersionToStr(desktop.Version, true, true, false),
                  "<no>");
    bool installerThere = false;
    if (update.Status == U::usDownloaded) {
      const std::lock_guard lock(update.Lock);
      installerThere = RecordedFileThere(update);
    }
    if (!installerThere) {
      auto thread = std::make_unique<TCheckUpdateThread>();
      thread->silentCheck = silent || update.criticalUpdate;
      thread->IgnoreDontAsk = AIgnoreDontAsk;
      thread->OnTerminate = FOnTerminate ? std::move(FOnTerminate) : OnCheckTerminate;
      thread->SetFreeOnTerminate(true);
      thread.release()->Start();
    }
    if (!CheckExit(false, true)) StartRegularCheck();
  } catch (...) {
    LogCurrentException("TUpdate.Check");
  }
}

// In order: a failure other than "nothing there" ends the evaluation (shown
// unless silent); a version that is not newer is said unless silent; the
// browser method only offers its page; a silent check that finds the
// recorded version with showMessage off is quiet; an older installer of
// an available or downloading update goes; the version is recorded as
// available; a critical update downloads without a word; otherwise the
// notice (silent) or the question (interactive) offers the download.
void OnCheckTerminate(TThread& Sender) {
  try {
    auto* check = dynamic_cast<TCheckUpdateThread*>(&Sender);
    if (check == nullptr || check->stopped || CheckExit(false)) return;
    const std::string failure = check->resultText;
    if (!failure.empty()) {
      if (failure != TranslatedText("Errors", "versionisempty")) {
        if (!check->silentCheck) TMyProc::MessageBox(failure, kProductName, mtError, {mbOK});
        return;
      }
      check->currentVersion = Desktop().Version;
    }
    if (!NewerThanProgram(check->currentVersion)) {
      if (!check->silentCheck) {
        TMyProc::MessageBox(Format(TranslatedText("Infos", "updateUnavailable_"), {kProductName}),
                            kProductName, mtInformation, {mbOK});
      }
      return;
    }
    OfferNewerVersion(*check);
  } catch (...) {
    LogCurrentException("TUpdate.OnCheckTerminate");
  }
}

void StartRegularCheck() {
  try {
    TDesktop& desktop = Desktop();
    TUpdate& update = desktop.Update;
    const std::lock_guard lock(update.Lock);
    if (update.UpdateRegularThread) update.UpdateRegularThread->Terminate();
    auto thread = std::make_unique<TUpdateRegularThread>(desktop.Version);
    thread->OnTerminate = OnRegularCheckTerminate;
    thread->SetFreeOnTerminate(true);
    update.UpdateRegularThread = thread->State();
    thread.release()->Start();
  } catch (...) {
    LogCurrentException("TUpdate.StartRegularCheck");
  }
}

void OnRegularCheckTerminate(TThread& /*Sender*/) {
  try {
    TUpdate& update = Desktop().Update;
    const std::lock_guard lock(update.Lock);
    if (update.UpdateRegularThreadCount.load() <= 1) update.UpdateRegularThread.reset();
  } catch (...) {
    LogCurrentException("TUpdate.OnRegularCheckTerminate");
  }
}

std::string NoticeKey() {
  return VersionTag(Desktop().Version);
}

bool QueueUpdateNotice(const std::string& dontAskKey) {
  const auto hints = HintManager();
  return hints && hints->AddUpdateHint(TranslatedText("Captions", "updateAvailable"),
                                       AvailabilityText(" "), dontAskKey) != nullptr;
}

void HandleStatus() {
  try {
    ChangeUpdate([](TUpdate& update) {
      const U status = update.Status;
      if (status == U::usAvailable || status == U::usDownloading) {
        update.Status = U::usNone;
        update.id = 0;
        return;
      }
      if (status != U::usNone && status != U::usUpdated) return;
      if (!RecordedFileThere(update)) {
        update.directory = Desktop().Path.tempDir;
        update.name = kUpdateFileName;
      }
      if (DeleteRecordedInstaller(update, "TUpdate.HandleStatus").empty()) {
        update.Status = U::usNone;
        update.id = 0;
      }
    });
  } catch (...) {
    LogCurrentException("TUpdate.HandleStatus");
  }
}

std::string DeleteRecordedInstaller(TUpdate& update, const char* context) {
  const std::string installer = TLocalProc::UpdateInstallerFile(update);
  if (installer.empty()) {
    if (!update.name.empty()) {
      Log().AddText(
          "Not in the temporary folder, left: " + TMyProc::ToPath(update.directory, update.name),
          context);
    }
    return {};
  }
  return TLocalProc::RemoveUpdateFiles(installer);
}

void ResetUpdate() {
  ChangeUpdate([](TUpdate& update) {
    update.Status = U::usNone;
    update.id = 0;
  });
}

}  // namespace TUpdateProc
}  // namespace vexil
