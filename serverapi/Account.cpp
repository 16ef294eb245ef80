/*
 * Changes the signed-in account's state and starts its background work, from sign-in to the
 * free-space checks. The starters fill in a thread's fields and hand it to StartOwnThread, which
 * takes a place in FWorkers, starts the thread and gives up ownership. The destructor closes
 * FWorkers and waits there, so that a running worker can still use the account. UpdateFreeSpace
 * can also ask the server on the calling thread; SetFreeSpace then stores the answer and tells the
 * window only when the value changed.
 */
#include "serverapi/Account.h"

#include <cctype>
#include <chrono>

#include "foundation/BuildSettings.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyProcCredentials.h"
#include "serverapi/AccountServices.h"
#include "serverapi/AccountWorkers.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

// Below this the account counts as over its space limit.
constexpr std::int64_t kLowFreeSpace = 10485760;
// How long the account's end waits for the bodies of its workers.
constexpr std::chrono::seconds kWorkersBound{30};

std::string Trimmed(const std::string& text) {
  // The cast is needed because isspace is undefined for negative values, which bytes above 127
  // give where char is signed.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  // The two ends close in on each other, so a text of blanks only leaves begin == end and gives an
  // empty string.
  return text.substr(begin, end - begin);
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TAccountServices& AccountServices() {
  static TAccountServices services;
  return services;
}

void TAccountServices::Clear() {
  LoadServerSettings.Set(nullptr);
  SetAppStatus.Set(nullptr);
  HandleUpdateStatus.Set(nullptr);
  CheckUpdate.Set(nullptr);
  SendUsageEvent.Set(nullptr);
  IsToSplit.Set(nullptr);
  LoadLocalData.Set(nullptr);
}

TAccount::TAccount() : FWorkers(std::make_shared<TAccountWorkerPlaces>()) {}

TAccount::~TAccount() {
  // Close answers true when the worker bodies ended within the 30 seconds. Otherwise the account
  // is destroyed all the same and only the log tells of it.
  if (FWorkers->Close(kWorkersBound)) return;
  if (TLog* log = gLog.Get()) {
    log->AddText("The account goes while one of its workers still runs", "TAccount.Destroy");
  }
}

void TAccount::SetLogin(const std::string& value) {
  FLogin = Trimmed(value);
}

void TAccount::SetEMail(const std::string& value) {
  FEMail = Trimmed(value);
}

void TAccount::ApplyAccountInfo(const TAccountInfo& info) {
  premium = info.AccountPremium;
  Active = info.ActiveUser;
  Banned = info.BanUser;
  FreeSpace = info.FreeSpace;
  MaxFileSize = info.MaxFileSize;
  NotOwnedSizeLimit = info.NotOwnedSizeLimit;
  OwnedSizeLimit = info.OwnedSizeLimit;
  Space = info.SpaceLimit;
  SyncUser = info.SyncUser;
  Verified = info.Verified;
  Name = info.Name;
  LastLogin = info.LastLogin;
  ExpiredDate = info.ExpirationDate;
  AccountType = info.AccountType;
  SetEMail(info.Email);
  Locked = info.Locked;
}

void TAccount::MakeDDParams() {
  // Lowercased first, so "Bob" and "bob" get the same parameters. The two hashes differ only in
  // the constant put before the login.
  const std::string login = LowerAscii(Login());
  OwnedDDParam = "&dd=" + TMyProc::GetStringMD5(std::string(build::kDownloadSalt) + login);
  NotOwnedDDParam = "&dd=" + TMyProc::GetStringMD5(std::string(build::kDownloadPrefix) + login);
}

template <class T>
T* TAccount::StartOwnThread(std::unique_ptr<T> thread, TNotifyEvent onTerminate,
                            const char* context) {
  try {
    // Without a place the thread is never started, and the unique_ptr destroys it on return.
    if (!FWorkers->Take()) return nullptr;
    thread->HoldPlace(FWorkers);
    // The place, the end handler and the self-freeing flag must be set before Start: afterwards
    // the thread may finish and be gone at any moment.
    thread->OnTerminate = std::move(onTerminate);
    thread->SetFreeOnTerminate(true);
    T* started = thread.get();
    started->Start();
    // Let go only after Start has returned: if Start throws, the unique_ptr still deletes the
    // thread. release() touches just the pointer, so it does no harm if the thread has already
    // freed itself.
    thread.release();  // frees itself from now on
    return started;
  } catch (...) {
    LogCurrentException(context);
    return nullptr;
  }
}

TLoginThread* TAccount::SignIn(WindowHandle FSourceHandle, bool AWithoutLoginForm,
                               TNotifyEvent FOnTerminate, bool FLoopSOAP) {
  auto thread = std::make_unique<TLoginThread>();
  thread->WithoutLoginForm = AWithoutLoginForm;
  thread->sourceHandle = FSourceHandle;
  thread->loopSOAP = FLoopSOAP;
  return StartOwnThread(std::move(thread), std::move(FOnTerminate), "TAccount.SignIn");
}

TSignUpThread* TAccount::SignUp(WindowHandle FSourceHandle, TNotifyEvent FOnTerminate,
                                const std::string& FLogin, const std::string& FPassword,
                                const std::string& FFirstName, const std::string& FLastName,
                                bool FPremium) {
  auto thread = std::make_unique<TSignUpThread>();
  thread->sourceHandle = FSourceHandle;
  // FLogin is the parameter here and hides the account's field of that name; signing up leaves the
  // account's own login unchanged.
  thread->login = FLogin;
  thread->password = FPassword;
  thread->FirstName = FFirstName;
  thread->LastName = FLastName;
  thread->premium = FPremium;
  return StartOwnThread(std::move(thread), std::move(FOnTerminate), "TAccount.SignUp");
}

TGetAccountDataThread* TAccount::GetData(WindowHandle FSourceHandle, TNotifyEvent FOnTerminate,
                                         bool FLoopSOAP) {
  auto thread = std::make_unique<TGetAccountDataThread>();
  thread->sourceHandle = FSourceHandle;
  thread->loopSOAP = FLoopSOAP;
  return StartOwnThread(std::move(thread), std::move(FOnTerminate), "TAccount.GetData");
}

TLoadDataThread* TAccount::LoadData(WindowHandle FSourceHandle, TNotifyEvent FOnTerminate) {
  auto thread = std::make_unique<TLoadDataThread>();
  thread->sourceHandle = FSourceHandle;
  return StartOwnThread(std::move(thread), std::move(FOnTerminate), "TAccount.LoadData");
}

bool TAccount::VerifyEmail(TNotifyEvent FOnTerminate,
                           std::shared_ptr<IPNGMessageForm> AMessageForm) {
  auto thread = std::make_unique<TVerifyEmailThread>();
  thread->MessageForm = std::move(AMessageForm);
  // Only whether the start succeeded is passed on, so the caller never holds a pointer to a thread
  // that frees itself.
  return StartOwnThread(std::move(thread), std::move(FOnTerminate), "TAccount.VerifyEmail") !=
         nullptr;
}

bool TAccount::StartLimitStatusCheck() {
  return StartOwnThread(std::make_unique<TCheckLimitStatusThread>(*this), nullptr,
                        "TLimitStatus.StartCheckLimitStatusThread") != nullptr;
}

bool TAccount::UpdateFreeSpace(WindowHandle FSourceHandle, bool useThread) {
  try {
    if (useThread) {
      if (gThreadCount.GetAccountFreeSpace.load() == 0) {
        auto thread = std::make_unique<TGetAccountFreeSpaceThread>();
        thread->sourceHandle = FSourceHandle;
        StartOwnThread(std::move(thread), nullptr, "TAccount.UpdateFreeSpace");
      }
      return true;
    }
    const IMyWeb web = AcquireMyWeb();
    // Throwing leads to the catch below, so a missing connection ends like any other error:
    // logged, false returned, stored space unchanged.
    if (!web) throw TEmptyException();
    const std::int64_t value = web->getFreeSpace();
    // -1 is the failed answer and must stop here: SetFreeSpace would turn it into 0 and show the
    // account as full.
    if (value == -1) throw TEmptyException();
    // 10485759 bytes count as over the limit, 10485760 do not. The flag is set before SetFreeSpace
    // posts its message, so a window that reacts to it finds the flag up to date.
    LimitStatus->OverSizeLimit = value < kLowFreeSpace;
    SetFreeSpace(value, FSourceHandle);
    return true;
  } catch (...) {
    LogCurrentException("TAccount.UpdateFreeSpace");
    return false;
  }
}

void TAccount::SetFreeSpace(std::int64_t FFreeSpace, WindowHandle FSourceHandle) {
  try {
    if (FFreeSpace < 0) {
      FreeSpace = 0;
      return;
    }
    // Only one caller may see the change, so only one message is posted.
    if (FreeSpace.exchange(FFreeSpace) != FFreeSpace) {
      // If two threads store 500 over 300, the first exchange returns 300 and posts; the second
      // returns 500 and stays quiet.
      InterfaceController()->PostMessage(FSourceHandle, WM_FILL_SPACE_BAR, 0, 0);
    }
  } catch (...) {
    LogCurrentException("TAccount.SetFreeSpace");
  }
}

}  // namespace vexil
