/*
 * Runs the account's background jobs: signing in and up, fetching account data and free space, and
 * small queries whose end a window polls. The starter fills in a worker's fields and starts it;
 * the body posts progress to sourceHandle and leaves its outcome in resultText or in atomic
 * fields. Places tie workers to the account's life: closing them refuses newcomers, wakes pausing
 * workers and waits a bounded time for the rest. Login and account-data requests can repeat in a
 * loop, where PauseOrStop chooses between another round and giving up.
 */
#include "serverapi/AccountWorkers.h"

#include <curl/curl.h>

#include <new>
#include <typeinfo>
#include <utility>

#include "foundation/BuildSettings.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "platform/Clock.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/InetCheck.h"
#include "serverapi/MyWeb.h"
#include "serverapi/SoapErrors.h"

namespace vexil {
namespace {

// The pause of a downtime check and of a failed round of a looping worker.
constexpr int kRetryPauseMs = 10000;
// The step handed to MySleep along with the pause above.
constexpr unsigned kDowntimeSlice = 100;

// Does nothing when there is no interface controller, so a worker may post without checking first.
// The payload is moved on to the controller.
void Post(WindowHandle window, std::uint32_t msg, WParam wParam, LParam lParam,
          std::any payload = {}) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(window, msg, wParam, lParam, std::move(payload));
  }
}

WindowHandle MainWindow() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->MainHandle() : 0;
}

// A web object for the worker; TEmptyException when none can be had.
IMyWeb TakeMyWeb() {
  IMyWeb web = AcquireMyWeb();
  if (!web) throw TEmptyException();
  return web;
}

// After a failed round of a looping worker. The operation wrapper lets a
// fault of the server through only once it classified it as final; asking
// again would give the same answer, so it ends the loop. Any other failure
// waits before the next round, so a server in trouble is not asked in a
// tight loop. The stop and exit exceptions end the loop too.
void PauseOrStop() {
  try {
    throw;
  } catch (const TEmptyException&) {
    throw;
  } catch (const TSoapFault&) {
    throw;
  } catch (...) {
    TMyProc::MySleep(kRetryPauseMs, kDowntimeSlice);
  }
}

// A query value as an address carries it (percent-encoded by libcurl).
std::string QueryValue(const std::string& text) {
  // Without escaping, a plus sign or an ampersand in a login would change the meaning of the
  // query: "a+b@c" becomes "a%2Bb%40c".
  char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
  // libcurl allocates the result and returns null when it cannot. The text is copied because the
  // buffer has to go back through curl_free.
  if (escaped == nullptr) throw std::bad_alloc();
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

}  // namespace

// Counting happens under the same lock that guards FClosed, so a worker is either counted before
// the close and waited for, or refused.
bool TAccountWorkerPlaces::Take() {
  const std::lock_guard lock(FLock);
  if (FClosed) return false;
  ++FHeld;
  return true;
}

// Pairs with one successful Take. The waiter is notified after the lock is released, so it does
// not wake only to block on it.
void TAccountWorkerPlaces::Give() {
  {
    const std::lock_guard lock(FLock);
    --FHeld;
  }
  FGiven.notify_all();
}

bool TAccountWorkerPlaces::Closed() const {
  const std::lock_guard lock(FLock);
  return FClosed;
}

bool TAccountWorkerPlaces::Close(std::chrono::milliseconds bound) {
  {
    // This lock ends before the wake-up, so that woken workers can call Closed() and Give()
    // without waiting for this thread.
    const std::lock_guard lock(FLock);
    FClosed = true;
  }
  // A worker pausing on the program's clock hears of it at once.
  Clock().WakeAll();
  std::unique_lock lock(FLock);
  // The predicate is tested before the first wait, so places already returned are not missed: with
  // FHeld at 0 this is true at once, and with one still held after `bound` it is false.
  return FGiven.wait_for(lock, bound, [&] { return FHeld == 0; });
}

TAccountWorker::~TAccountWorker() {
  // A worker that never ran its body gives its place back here.
  if (FPlaces) FPlaces->Give();
}

// Shared ownership keeps the places alive for a worker that outlasts the account, for instance
// after Close ran into its bound.
void TAccountWorker::HoldPlace(std::shared_ptr<TAccountWorkerPlaces> places) {
  FPlaces = std::move(places);
}

void TAccountWorker::BodyEnded() {
  // Emptying FPlaces first keeps the destructor from giving the same place back twice. The local
  // pointer holds the object until Give has finished notifying.
  if (const auto places = std::exchange(FPlaces, nullptr)) places->Give();
}

bool TAccountWorker::PauseUnlessAccountGoes(int ms, unsigned step) {
  return TMyProc::MyWait(
      ms,
      [&](std::chrono::milliseconds slice) {
        // Checked on both sides of the sleep, so that a close during a slice ends the pause right
        // after it. A worker without a place has nothing to watch and pauses for the full time.
        if (FPlaces && FPlaces->Closed()) return true;
        Clock().Sleep(slice);
        return FPlaces && FPlaces->Closed();
      },
      step);
}

void TAccountWorker::NameThreadForDebuggingEx(const std::string&, std::uint32_t) {}

void TAccountWorker::WaitFor2() {
  InterfaceController()->SafeWaitFor(*this);
}

void TAccountWorker::NameSelf() {
  NameThreadForDebuggingEx(ClassName(), 0);
}

void TAccountWorker::PostStatus(TProcessingFormStatus status) const {
  Post(sourceHandle, WM_PROCESSING_STATUS, static_cast<WParam>(status), 1);
}

void TAccountWorker::PostStatusEnd() const {
  Post(sourceHandle, WM_PROCESSING_STATUS, 0, 0);
}

void TAccountWorker::StopIfTerminated() const {
  if (Terminated()) throw TEmptyException();
}

void TAccountWorker::ReportFailure(const char* context) {
  LogCurrentException(context);
  // Sorts the current exception by raising it again, so the call belongs in a catch block. The
  // login and sign-up types come before TMyException because the first matching handler wins, and
  // they supply a translated text.
  try {
    throw;
  } catch (const TLoginException& E) {
    resultText = E.TranslatedMessage();
  } catch (const TSignUpException& E) {
    resultText = E.TranslatedMessage();
  } catch (const TMyException& E) {
    resultText = E.Message();
  } catch (...) {
    resultText = std::string("error");
  }
}

void TLoginThread::Execute() {
  NameSelf();
  resultText = std::string();
  try {
    PostStatus(TProcessingFormStatus::pfsCheckConnect);
    WaitOutDowntime();
    StopIfTerminated();
    PostStatus(TProcessingFormStatus::pfsCheckUpdate);
    if (Desktop().Update.Status != TUpdateStatus::usDownloaded) {
      CallService(AccountServices().HandleUpdateStatus);
    }
    LoginOnce();
    CallService(AccountServices().CheckUpdate);
    StopIfTerminated();
    CallService(AccountServices().SendUsageEvent, std::string("Login"));
  } catch (...) {
    ReportFailure("TLoginThread.Execute");
  }
}

void TLoginThread::WaitOutDowntime() {
  const auto load = [] {
    try {
      CallService(AccountServices().LoadServerSettings);
    } catch (...) {
      // A failed load leaves the last known settings, as before.
    }
  };
  load();
  bool waited = false;
  while (Desktop().Downtime) {
    // Without loopSOAP a downtime is a failure at once, and its announced message becomes the text
    // for the user.
    if (!loopSOAP) throw TLoginException(Desktop().DowntimeMessage);
    CallService(AccountServices().SetAppStatus, TApplicationStatus::asDowntime);
    waited = true;
    TMyProc::MySleep(kRetryPauseMs, kDowntimeSlice);
    load();
  }
  // The status is reset only if this worker set it; with no downtime it is left alone.
  if (waited) CallService(AccountServices().SetAppStatus, TApplicationStatus::asNormal);
}

void TLoginThread::LoginOnce() {
  std::string reply;
  for (;;) {
    StopIfTerminated();
    CheckExit(true, false);
    PostStatus(TProcessingFormStatus::pfsLogin);
    try {
      reply = TakeMyWeb()->login(WithoutLoginForm);
      break;
    } catch (...) {
      // A single attempt passes its exception to Execute. With loopSOAP, a normal return from
      // PauseOrStop means one more round.
      if (!loopSOAP) throw;
      PauseOrStop();
    }
  }
  // A reply with text is the server's refusal, not a failed round. Checking it behind the loop
  // keeps refused credentials from being sent again.
  if (!reply.empty()) throw TLoginException(reply);
}

void TSignUpThread::Execute() {
  NameSelf();
  resultText = std::string();
  try {
    PostStatus(TProcessingFormStatus::pfsSignup);
    try {
      CallService(AccountServices().LoadServerSettings);
    } catch (...) {
      // Signing up goes on with the settings known so far.
    }
    if (Desktop().Downtime) throw TLoginException(Desktop().DowntimeMessage);
    StopIfTerminated();
    if (Desktop().Update.Status != TUpdateStatus::usDownloaded) {
      CallService(AccountServices().HandleUpdateStatus);
    }
    CallService(AccountServices().CheckUpdate);
    const IMyWeb web = TakeMyWeb();
    // Both name parts are needed: a first name alone takes the second branch and is not sent.
    const std::string reply = !FirstName.empty() && !LastName.empty()
                                  ? web->signUpWithName(login, password, FirstName, LastName)
                                  : web->signUp(login, password);
    CallService(AccountServices().SendUsageEvent, std::string("SignUp"));
    StopIfTerminated();
    // An empty reply means success. The throw keeps refused credentials out of the account, which
    // takes them over below.
    if (!reply.empty()) throw TSignUpException(reply);
    TAccount& account = Account();
    account.SetLogin(login);
    account.password = password;
    if (premium) {
      InterfaceController()->OpenInternetExplorer(std::string(build::kWebSite) + "/payment.jsp",
                                                  true);
    }
  } catch (...) {
    ReportFailure("TSignUpThread.Execute");
  }
}

void TGetAccountDataThread::Execute() {
  NameSelf();
  try {
    PostStatus(TProcessingFormStatus::pfsGetAccountInfo);
    FetchAccountInfo();
    CheckAccountState();
  } catch (...) {
    LogCurrentException("TGetAccountDataThread.Execute");
    try {
      throw;
    } catch (const TMyException& E) {
      resultText = E.Message();
    } catch (...) {
      resultText = std::string("error");
    }
  }
}

void TGetAccountDataThread::FetchAccountInfo() {
  for (;;) {
    StopIfTerminated();
    CheckExit(true, false);
    try {
      TAccount& account = Account();
      account.ApplyAccountInfo(TakeMyWeb()->GetAccountInfo());
      if (account.Verified) {
        Post(MainWindow(), WM_VERIFIED_CHANGED, 0, 2);
      } else {
        StartVerifyCheck(UserOptions().Proxy, "");
      }
      return;
    } catch (...) {
      // The inner try sorts the outcome: a normal return from PauseOrStop starts the next round, a
      // TEmptyException passes unchanged so that a stop stays a stop, and other exceptions turn
      // into one general message.
      try {
        if (!loopSOAP) throw;
        PauseOrStop();
      } catch (const TEmptyException&) {
        throw;
      } catch (...) {
        throw TMyException(TranslatedText("Errors", "Execute") + " GetAccountInfo");
      }
    }
  }
}

void TGetAccountDataThread::CheckAccountState() {
  TAccount& account = Account();
  // The checks run in order of weight. An inactive account gets its web page opened and ends the
  // job here, so the ban check, the download parameters and the hint apply to active accounts
  // only.
  if (!account.Active) {
    StopIfTerminated();
    InterfaceController()->OpenInternetExplorer(std::string(build::kWebSite) +
                                                "/?login=" + QueryValue(account.Login()));
    throw TAccountInactiveException(account.Login());
  }
  if (account.Banned) throw TAccountBannedException(account.Login());
  if (!account.premium) account.MakeDDParams();
  // Asked again so that a worker told to stop does not still bring up a hint.
  StopIfTerminated();
  if (!account.SyncUser && CallService(AccountServices().IsToSplit)) {
    RHintMess hint;
    hint.HintType = THintType::htDefault;
    hint.Url = std::string(build::kWebSite) + "/separationInfo";
    hint.Mess = TranslatedText("Common", "split");
    hint.Mess2 = TranslatedText("Common", "split2");
    hint.UrlMess = TranslatedText("LoginForm", "NoAccLinkSplit");
    Post(MainWindow(), WM_SHOW_HINT, 0, 0, hint);
  }
}

void TLoadDataThread::Execute() {
  NameSelf();
  try {
    CallService(AccountServices().LoadLocalData);
  } catch (const std::exception& E) {
    if (*E.what() != '\0') LogCurrentException("TLoadDataThread.Execute");
    // Only the plain class carries a text meant for the user.
    resultText = typeid(E) == typeid(TMyException) ? std::string(E.what()) : std::string("error");
  } catch (...) {
    resultText = std::string("error");
  }
}

void TGetAccountFreeSpaceThread::Execute() {
  NameSelf();
  try {
    // True means the account is going, so it must not be touched after this point.
    if (PauseUnlessAccountGoes(kRetryPauseMs, 200)) return;
    Account().UpdateFreeSpace(sourceHandle, false);
  } catch (const std::exception& E) {
    if (*E.what() != '\0') LogCurrentException("TGetAccountFreeSpaceThread.Execute");
  }
}

TVerifyEmailThread::~TVerifyEmailThread() {
  MessageForm.reset();
}

void TVerifyEmailThread::Execute() {
  NameSelf();
  try {
    TakeMyWeb()->verifyEmail();
  } catch (const std::exception& E) {
    // An exception without a message is neither logged nor shown; resultText then stays as it was.
    if (*E.what() != '\0') {
      resultText = std::string(E.what());
      LogCurrentException("TVerifyEmailThread.Execute");
    }
  }
}

void TGetSharedDirSizeThread::Execute() {
  NameSelf();
  try {
    PostStatus(TProcessingFormStatus::pfsGetSpaceLimit);
    const IMyWeb web = AcquireMyWeb();
    // Without a web object the size is 0, the same value a failed query leaves from the start.
    RootFolderSize = web ? web->getSharedDirSize(0) : 0;
  } catch (...) {
    LogCurrentException("TGetSharedDirSizeThread.Execute");
  }
  // The end is reported after the catch, so a failure also stops the polling. InProgress falls
  // last: a window that reads false finds the final size already stored.
  PostStatusEnd();
  InProgress = false;
}

void TGetSyncUserThread::Execute() {
  NameSelf();
  try {
    // Set before the request, so a failed query leaves the answer at true.
    IsSyncUser = true;
    PostStatus(TProcessingFormStatus::pfsSignup);
    IsSyncUser = TakeMyWeb()->GetAccountInfo(login, "").SyncUser;
  } catch (...) {
    LogCurrentException("TGetSyncUserThread.Execute");
  }
  PostStatusEnd();
  InProgress = false;
}

void TCheckLimitStatusThread::Execute() {
  try {
    // The first check runs right after the start; the pause comes at the end of each round.
    while (!Terminated() && !CheckExit(false, false)) {
      try {
        const TDesktop* desktop = gDesktop.Get();
        if (desktop && desktop->FLoggedIn &&
            !FAccount.LimitStatus->CheckStatus({TLimitStatusType::lstFreeSpace}, false, 0)) {
          FAccount.UpdateFreeSpace(0, true);
        }
      } catch (...) {
        // Caught inside the loop, so one failed round does not end the watch; the next follows
        // after the usual pause.
        LogCurrentException("TCheckLimitStatusThread.Execute (Inner)");
      }
      // FAccount is a reference to the account that is going, so the loop has to end here without
      // another look at it.
      if (PauseUnlessAccountGoes(60000, 50)) break;
    }
  } catch (...) {
    LogCurrentException("TCheckLimitStatusThread.Execute");
  }
}

void TLimitStatus::StartCheckLimitStatusThread() {
  // A limit status without an account has nothing to watch, and the call then does nothing.
  if (FAccount != nullptr) FAccount->StartLimitStatusCheck();
}

}  // namespace vexil
