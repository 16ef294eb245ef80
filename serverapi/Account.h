#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/LockedValue.h"
#include "foundation/MyObjects.h"
#include "foundation/UserOptions.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"
#include "serverapi/AccountBuffer.h"
#include "serverapi/AccountList.h"
#include "serverapi/LimitStatus.h"

namespace vexil {

class IPNGMessageForm;
class TAccountWorkerPlaces;
class TLoginThread;
class TSignUpThread;
class TGetAccountDataThread;
class TLoadDataThread;

// The path walked while a folder tree is built.
struct TFolderWay {
  std::vector<std::int64_t> List{0};
  int Step = -1;
  bool toAdd = true;
};

using TNotifyEvent = std::function<void(TThread&)>;

// The signed-in account, one object reached through Account() for the
// whole run. Workers replace its data while every thread reads it, so each
// field is atomic or a locked value: a reader gets one whole value, never a
// half-written one. The workers it starts may read it until their bodies
// end: its destruction waits for them (logged when one outlasts the bound).
class TAccount {
 public:
  TAccount();
  ~TAccount();
  TAccount(const TAccount&) = delete;
  TAccount& operator=(const TAccount&) = delete;

  // The login and e-mail address, stored trimmed.
  std::string Login() const { return FLogin.Get(); }
  void SetLogin(const std::string& value);
  std::string EMail() const { return FEMail.Get(); }
  void SetEMail(const std::string& value);

  // Copies the account data the server reported, in the order the fields
  // are listed (the free space directly, without a message).
  void ApplyAccountInfo(const TAccountInfo& info);
  // The download parameters of a free account from its login.
  void MakeDDParams();

  // Start a worker that frees itself; nullptr (logged) when it could not be
  // started. The pointer only identifies the thread for its OnTerminate
  // handler: the thread may be gone by the time the caller looks at it.
  TLoginThread* SignIn(WindowHandle FSourceHandle, bool AWithoutLoginForm,
                       TNotifyEvent FOnTerminate, bool FLoopSOAP);
  TSignUpThread* SignUp(WindowHandle FSourceHandle, TNotifyEvent FOnTerminate,
                        const std::string& FLogin, const std::string& FPassword,
                        const std::string& FFirstName, const std::string& FLastName, bool FPremium);
  TGetAccountDataThread* GetData(WindowHandle FSourceHandle, TNotifyEvent FOnTerminate,
                                 bool FLoopSOAP);
  TLoadDataThread* LoadData(WindowHandle FSourceHandle, TNotifyEvent FOnTerminate);
  bool VerifyEmail(TNotifyEvent FOnTerminate, std::shared_ptr<IPNGMessageForm> AMessageForm);

  // Starts the worker that re-checks the free space while the account is
  // over its space limit (TCheckLimitStatusThread); once per run.
  bool StartLimitStatusCheck();
  // With useThread: starts a free-space worker unless one runs. Without:
  // asks the server now and stores the answer. False (logged) on an error.
  bool UpdateFreeSpace(WindowHandle FSourceHandle, bool useThread);
  // A negative value stores 0 and posts nothing; a changed value is stored
  // and posted to the window.
  void SetFreeSpace(std::int64_t FFreeSpace, WindowHandle FSourceHandle);

  TLockedValue<std::string> FLogin;
  TLockedValue<std::string> FEMail;
  TLockedValue<std::string> password;  // the salted hash the server calls send
  TLockedValue<std::string> Name;
  std::atomic<bool> hasRightUpload{true};
  std::atomic<bool> Banned{false};
  std::atomic<bool> Locked{false};
  std::atomic<bool> Active{true};
  // The folder the user looks at in the account windows; work on a
  // folder's items stops or keeps its page when it changes.
  std::atomic<std::int64_t> currentDirId{0};
  std::atomic<std::int64_t> NotOwnedSizeLimit{5242880};
  std::atomic<std::int64_t> OwnedSizeLimit{0};
  std::atomic<std::int64_t> Space{0};
  std::atomic<std::int64_t> FreeSpace{0};
  std::atomic<std::int64_t> MaxFileSize{0};
  std::atomic<bool> premium{false};
  // One flag with the one options.xml keeps, which loads and saves it.
  bool UploaderLoggedIn() const { return AccountUploaderLoggedIn(); }
  void SetUploaderLoggedIn(bool value) { SetAccountUploaderLoggedIn(value); }
  std::atomic<TDateTime> LastLogin{0};
  std::atomic<TDateTime> ExpiredDate{0};
  std::atomic<bool> SyncUser{true};
  // The account's e-mail address has been verified; written by the account
  // data and the verification check, read by the main window.
  std::atomic<bool> Verified{true};
  std::atomic<std::uint8_t> AccountType{0};
  TLockedValue<std::string> OwnedDDParam;
  TLockedValue<std::string> NotOwnedDDParam;
  TLockedValue<TFolderWay> FolderWay;
  std::atomic<int> itemsPerPage{100};
  std::atomic<bool> reAnalyze{false};
  // The limits the server reported as reached; owned.
  std::unique_ptr<TLimitStatus> LimitStatus = std::make_unique<TLimitStatus>(this);
  // The folder tree and the copy buffer of the account windows.
  TAccountList List;
  TAccountBuffer Buffer;

 private:
  // Starts `thread` (which frees itself) with its end handler, holding a
  // place among the account's workers; nullptr, logged under `context`,
  // when that fails or the account goes.
  template <class T>
  T* StartOwnThread(std::unique_ptr<T> thread, TNotifyEvent onTerminate, const char* context);

  // The workers the account started; its destruction waits for their bodies.
  std::shared_ptr<TAccountWorkerPlaces> FWorkers;
};

}  // namespace vexil
