#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "foundation/UserOptions.h"
#include "platform/Event.h"
#include "platform/Thread.h"

namespace vexil {

// The position in a back-off table.
enum class TDelayType { dtNone, dt1st, dt2nd, dtGeneral };

// Pause before the next probe (ms) by position: the API probe and a probe of
// another address.
inline constexpr int kApiCheckDelays[] = {100, 2000, 20000, 30000};
inline constexpr int kCustomCheckDelays[] = {100, 2000, 5000, 7000};

// With `increase` moves one step up (never past dtGeneral), then sleeps the
// table's pause with ThreadSleep; with `stop`, in short slices, ending early
// once it is set.
void CheckDelaySleep(TDelayType& delay, bool increase, bool custom,
                     const std::atomic<bool>* stop = nullptr);

// What a probe and the one waiting for it share. Both hold it by a counted
// reference, so a probe that outlives its waiter writes into live flags.
struct TProbeFlags {
  std::atomic<bool> checking{false};
  std::atomic<bool> result{false};
  std::atomic<bool> terminate{false};
  std::atomic<bool> ended{false};  // the probe thread is done with everything
};

// Waits (real time, bounded) until no probe thread of TestInetConnection
// runs any more; the program's end calls it before it frees the state they
// read. False when `bound` passed first.
bool WaitForProbeThreads(std::chrono::milliseconds bound);

// A short-lived probe of a server's ping page, with the proxy settings it
// was given.
class TCommonCheckThread : public TThread {
 public:
  explicit TCommonCheckThread(const TProxyOptions& AProxyOptions);

  // True when the server of `URL` answers its ping page with "PONG", or has
  // no ping page (404). Raises TExitException once the application stops.
  bool PingServer(const std::string& URL) const;

  TProxyOptions ProxyOptions;
};

// Probes another address until it answers, with the custom back-off.
class TNonAPICheckThread : public TCommonCheckThread {
 public:
  // Sets the checking flag and starts; frees itself at the end.
  static void Start(const TProxyOptions& AProxyOptions, const std::string& ACheckURL,
                    std::shared_ptr<TProbeFlags> AFlags);

 protected:
  void Execute() override;

 private:
  TNonAPICheckThread(const TProxyOptions& AProxyOptions, std::string ACheckURL,
                     std::shared_ptr<TProbeFlags> AFlags);
  ~TNonAPICheckThread() override;
  std::string CheckURL;
  std::shared_ptr<TProbeFlags> Flags;
  TDelayType CurrentCheckDelay = TDelayType::dtNone;
};

// A probe thread that stays: it waits for StartInetCheck or
// StartVerifyCheck between its runs (instead of suspending itself).
class TResumableCheckThread : public TCommonCheckThread {
 public:
  using TCommonCheckThread::TCommonCheckThread;
  bool Suspended() const { return suspended_.load(); }
  void Resume() { resume_.SetEvent(); }
  void Stop();

 protected:
  // Waits until resumed; false when the thread should end instead.
  bool Suspend();
  // Sleeps `ms` on the program's clock; raises TExitException when the
  // thread is stopped or the application stops meanwhile.
  void Pause(int ms);
  // True when the thread should end.
  bool Ending() const;

 private:
  TEvent resume_{true, false};
  TEvent stop_{true, false};
  std::atomic<bool> suspended_{false};
};

// Probes the API address until it answers, with the API back-off, then waits
// for the next StartInetCheck.
class TInetCheckThread : public TResumableCheckThread {
 public:
  explicit TInetCheckThread(const TProxyOptions& AProxyOptions);
  ~TInetCheckThread() override;
  bool PingAPI();

 protected:
  void Execute() override;

 private:
  TDelayType CurrentCheckDelay = TDelayType::dtNone;
};

// Asks the service every CustomCheckDelay ms whether the account's e-mail
// address is verified, and tells the main window of every answer; waits for
// the next StartVerifyCheck once it is.
class TVerifyCheckThread : public TResumableCheckThread {
 public:
  TVerifyCheckThread(const TProxyOptions& AProxyOptions, unsigned ACustomCheckDelay,
                     std::string ACheckURL);
  ~TVerifyCheckThread() override;
  bool CheckVerify(bool& verified);
  void SetCheckURL(const std::string& url);

 protected:
  void Execute() override;

 private:
  std::mutex urlMutex_;
  std::string CheckURL;
  const unsigned CustomCheckDelay;
};

// True while the API check thread probes.
bool InetChecking();
void StartInetCheck(const TProxyOptions& AProxyOptions);
void StartVerifyCheck(const TProxyOptions& AProxyOptions, const std::string& ACheckURL);
// Ends the API check or verification thread and waits for it (program end).
void StopInetCheck();
void StopVerifyCheck();

// Whether a server can be reached within ATimeOut ms: in the custom mode
// through probes of ACheckURL's ping page; true only once a probe succeeded.
// A program stop gives the custom probes up (false); nobody being signed in
// does not, since a proxy may be what the sign-in needs.
// AWaiting (may be nullptr) turns true once the caller has to wait.
bool TestInetConnection(const TProxyOptions& AProxyOptions, const std::string& ACheckURL,
                        bool ACustomCheck, std::atomic<bool>* AWaiting, unsigned ATimeOut);

// Set by the main window once it has shown that the address is verified.
inline std::atomic<bool> VerifiedNoticeShown{false};

}  // namespace vexil
