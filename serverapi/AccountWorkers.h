#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/Globals.h"
#include "foundation/LockedValue.h"
#include "foundation/MyObjects.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

class IPNGMessageForm;
class TAccount;

// The account's own workers that may still read it: each holds a place
// while its body runs. When the account goes, it refuses new places, wakes
// the workers that pause and waits for the places held. Any thread.
class TAccountWorkerPlaces {
 public:
  // False once the account goes.
  bool Take();
  void Give();
  bool Closed() const;
  // Refuses new places and waits until none is held, at most `bound`;
  // false when one still is then.
  bool Close(std::chrono::milliseconds bound);

 private:
  mutable std::mutex FLock;
  std::condition_variable FGiven;
  int FHeld = 0;
  bool FClosed = false;
};

// The common frame of the account's workers. The starter sets the public
// fields before Start; the end handler reads them afterwards.
class TAccountWorker : public TThread {
 public:
  ~TAccountWorker() override;
  void NameThreadForDebuggingEx(const std::string& Name, std::uint32_t ThreadId);
  // The program's safe wait for this thread.
  void WaitFor2();
  // The place the account took for the worker: the account, when it goes,
  // waits until the body has ended.
  void HoldPlace(std::shared_ptr<TAccountWorkerPlaces> places);

  // The text to show for the outcome; empty on success.
  TLockedValue<std::string> resultText;
  WindowHandle sourceHandle = 0;

 protected:
  // Names the thread after its class, as every body does first.
  void NameSelf();
  // The processing-status message to the source window.
  void PostStatus(TProcessingFormStatus status) const;
  void PostStatusEnd() const;
  // TEmptyException when the thread was told to stop.
  void StopIfTerminated() const;
  // Logs the exception being handled under `context` and sets resultText to
  // what the user should read.
  void ReportFailure(const char* context);
  // Pauses `ms` (TExitException when the program stops); true, at once,
  // when the account that started the worker goes meanwhile.
  bool PauseUnlessAccountGoes(int ms, unsigned step);
  void BodyEnded() override;

 private:
  std::shared_ptr<TAccountWorkerPlaces> FPlaces;  // while the body runs
};

// Signs in: waits out an announced downtime (or refuses at once without
// loopSOAP), handles a stored update and asks the server to accept the
// credentials.
class TLoginThread : public TAccountWorker {
 public:
  TLoginThread() : counter_(&TThreadCount::Login) {}
  bool WithoutLoginForm = false;
  bool loopSOAP = false;
  bool onReLogin = false;

 protected:
  void Execute() override;

 private:
  void WaitOutDowntime();
  void LoginOnce();
  TThreadCounter counter_;
};

// Creates an account, with the holder's name when both parts are given.
class TSignUpThread : public TAccountWorker {
 public:
  TSignUpThread() : counter_(&TThreadCount::SignUp) {}
  std::string LastName;
  std::string FirstName;
  std::string password;
  std::string login;
  bool premium = false;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_;
};

// Fetches the account data into the account, then checks the account's
// state (inactive, banned), the download parameters and the split hint.
class TGetAccountDataThread : public TAccountWorker {
 public:
  TGetAccountDataThread() : counter_(&TThreadCount::GetAccountData) {}
  bool loopSOAP = false;

 protected:
  void Execute() override;

 private:
  void FetchAccountInfo();
  void CheckAccountState();
  TThreadCounter counter_;
};

// Loads the local data after the account data.
class TLoadDataThread : public TAccountWorker {
 public:
  TLoadDataThread() : counter_(&TThreadCount::LoadSyncData) {}

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_;
};

// Refreshes the account's free space after a pause of 10 s.
class TGetAccountFreeSpaceThread : public TAccountWorker {
 public:
  TGetAccountFreeSpaceThread() : counter_(&TThreadCount::GetAccountFreeSpace) {}

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_;
};

// Asks the server to send the verification mail.
class TVerifyEmailThread : public TAccountWorker {
 public:
  TVerifyEmailThread() : counter_(&TThreadCount::VerifyEmail) {}
  ~TVerifyEmailThread() override;
  std::shared_ptr<IPNGMessageForm> MessageForm;

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_;
};

// The size of the account's root folder; the window polls InProgress.
class TGetSharedDirSizeThread : public TAccountWorker {
 public:
  std::atomic<bool> InProgress{true};
  std::atomic<std::int64_t> RootFolderSize{0};

 protected:
  void Execute() override;
};

// Whether a login already uses the sync client; the window polls InProgress.
class TGetSyncUserThread : public TAccountWorker {
 public:
  std::atomic<bool> IsSyncUser{true};
  std::atomic<bool> InProgress{true};
  std::string login;

 protected:
  void Execute() override;
};

// Re-checks the free space every 60 s for the whole run while an account is
// signed in and the account counts as over its space limit. One of the
// account's own workers: it ends when the account goes.
class TCheckLimitStatusThread : public TAccountWorker {
 public:
  explicit TCheckLimitStatusThread(TAccount& account) : FAccount(account) {}

 protected:
  void Execute() override;

 private:
  TAccount& FAccount;
};

}  // namespace vexil
