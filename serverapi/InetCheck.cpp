/*
 * Tests on background threads whether servers answer and whether the account is verified. A custom
 * test starts a self-deleting thread that shares a TProbeFlags with the waiting caller. The API
 * and verification checks each keep one long-lived thread, which suspends once it has succeeded
 * and is resumed by a later start call. These two live in global pointers, each under its own
 * lock, until their stop functions take them out, wake them and wait for them.
 */
#include "serverapi/InetCheck.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcPaths.h"
#include "platform/Clock.h"
#include "serverapi/Account.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/IdHTTPEx.h"
#include "serverapi/InetStatus.h"
#include "serverapi/MyWeb.h"

namespace vexil {
namespace {

using std::chrono::milliseconds;

constexpr int kPingTimeoutMs = 6000;
constexpr int kWaitStepMs = 50;
constexpr unsigned kVerifyDelayMs = 600000;

std::atomic<bool> g_inetChecking{false};
// Counts from construction, not from the first run, so that WaitForProbeThreads also sees a probe
// whose thread has yet to begin.
std::atomic<int> g_probeThreads{0};
std::mutex InetCheckLock;
std::unique_ptr<TInetCheckThread> g_inetCheck;
std::mutex VerifyCheckLock;
std::unique_ptr<TVerifyCheckThread> g_verifyCheck;

bool ProgramEnding(bool checkLogin) {
  return CheckExit(false, checkLogin);
}

void WaitWhileChecking(const TProbeFlags& flags) {
  while (flags.checking.load()) ThreadSleep(kWaitStepMs);
}

bool TestCustom(const TProxyOptions& options, const std::string& url, std::atomic<bool>* waiting,
                unsigned timeoutMs) {
  if (waiting) *waiting = false;
  auto flags = std::make_shared<TProbeFlags>();
  TNonAPICheckThread::Start(options, url, flags);
  WaitWhileChecking(*flags);
  // The limit counts from the end of the first probe and is looked at between pauses of 2000 ms:
  // with 3000, the checks at 0 and 2000 pass and the one at about 4000 gives up.
  const auto start = Clock().SteadyNow();
  while (!flags->result.load()) {
    if (waiting && !*waiting) *waiting = true;
    // The test was given up: that is no proof that the server answers. Its
    // probe ends too.
    if (ProgramEnding(false)) {
      flags->terminate = true;
      return false;
    }
    if (Clock().SteadyNow() - start > milliseconds(timeoutMs)) {
      flags->terminate = true;
      // A probe still running is waited for, but its result is no longer used.
      WaitWhileChecking(*flags);
      // A terminated probe ends within one slice of its pause.
      while (!flags->ended.load()) ThreadSleep(kWaitStepMs);
      return false;
    }
    ThreadSleep(kCustomCheckDelays[static_cast<int>(TDelayType::dt1st)]);
  }
  return true;
}

bool TestApi(const TProxyOptions& options) {
  // The loop below waits while a probe runs, not until one succeeds: the checking flag also drops
  // after a failed probe.
  StartInetCheck(options);
  while (InetChecking()) ThreadSleep(kWaitStepMs);
  return IsApiServerAvailable(true);
}

}  // namespace

void CheckDelaySleep(TDelayType& delay, bool increase, bool custom, const std::atomic<bool>* stop) {
  // The step comes before the pause, so from dtNone the custom table gives 2000 ms, then 5000,
  // then 7000 from there on; its 100 ms entry needs a call without `increase`.
  if (increase && delay != TDelayType::dtGeneral) {
    delay = static_cast<TDelayType>(static_cast<int>(delay) + 1);
  }
  const int* table = custom ? kCustomCheckDelays : kApiCheckDelays;
  int left = table[static_cast<int>(delay)];
  if (!stop) {
    ThreadSleep(left);
    return;
  }
  for (; left > 0 && !stop->load(); left -= kWaitStepMs) ThreadSleep(std::min(left, kWaitStepMs));
}

bool WaitForProbeThreads(milliseconds bound) {
  // A bound on real threads, not a rule of the program: the real clock.
  const auto end = std::chrono::steady_clock::now() + bound;
  while (g_probeThreads.load() > 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

// ---- TCommonCheckThread ----

TCommonCheckThread::TCommonCheckThread(const TProxyOptions& AProxyOptions)
    : ProxyOptions(AProxyOptions) {}

bool TCommonCheckThread::PingServer(const std::string& URL) const {
  CheckExit(true);
  if (URL.empty()) return false;
  try {
    TIdHTTPEx client;
    client.followRedirects = true;
    client.timeouts = {kPingTimeoutMs, kPingTimeoutMs};
    // The proxy under test with its own credentials.
    client.proxy = {ProxyOptions.UseProxy,     ProxyOptions.Server, ProxyOptions.Port,
                    ProxyOptions.Authenticate, ProxyOptions.User,   ProxyOptions.Password};
    client.abort = [] { return CheckExit(false); };
    try {
      return client.Get(TMyProc::GetServerFromURL(URL, true, "/dev/ping.jsp")).body == "PONG";
    } catch (const EHttpProtocolError& e) {
      return e.Code() == 404;  // the server answers; it has no ping page
    } catch (const EHttpError&) {
      return false;
    }
  } catch (...) {
    LogCaught("TCommonCheckThread.PingServer");
    throw;
  }
}

// ---- TNonAPICheckThread ----

TNonAPICheckThread::TNonAPICheckThread(const TProxyOptions& AProxyOptions, std::string ACheckURL,
                                       std::shared_ptr<TProbeFlags> AFlags)
    : TCommonCheckThread(AProxyOptions), CheckURL(std::move(ACheckURL)), Flags(std::move(AFlags)) {
  // Set on the creating thread, so that TestCustom sees the probe as running even before Execute
  // has begun.
  Flags->checking = true;
  Flags->terminate = false;
  // The object deletes itself after Execute, so nobody may keep a pointer to it; a waiter goes by
  // the shared flags.
  SetFreeOnTerminate(true);
  ++g_probeThreads;
}

TNonAPICheckThread::~TNonAPICheckThread() {
  Flags->ended = true;
  --g_probeThreads;
}

void TNonAPICheckThread::Start(const TProxyOptions& AProxyOptions, const std::string& ACheckURL,
                               std::shared_ptr<TProbeFlags> AFlags) {
  (new TNonAPICheckThread(AProxyOptions, ACheckURL, std::move(AFlags)))->TThread::Start();
}

void TNonAPICheckThread::Execute() {
  try {
    while (!Terminated() && !ProgramEnding(false) && !Flags->terminate) {
      Flags->checking = true;
      bool ok = false;
      try {
        ok = PingServer(CheckURL);
      } catch (...) {
        LogCaught("TNonAPICheckThread.PingCustomServer");
      }
      // The result first: a waiter that sees the probe done reads it next.
      Flags->result = ok;
      Flags->checking = false;
      if (ok) break;
      CheckDelaySleep(CurrentCheckDelay, true, true, &Flags->terminate);
    }
  } catch (...) {
    LogCaught("TNonAPICheckThread.Execute");
  }
  // Also covers a loop that was never entered: without this, TestCustom would wait forever for the
  // first probe.
  Flags->checking = false;
}

// ---- TResumableCheckThread ----

bool TResumableCheckThread::Ending() const {
  return Terminated() || ProgramEnding(false);
}

bool TResumableCheckThread::Suspend() {
  // A resume only counts once the thread waits for it.
  resume_.ResetEvent();
  // Set after the reset: StartVerifyCheck resumes only a thread it sees as suspended, so its
  // resume cannot be wiped by that reset.
  suspended_ = true;
  while (!Ending() && !stop_.IsSet() && !WaitEventOnClock(resume_, milliseconds(500))) {
  }
  suspended_ = false;
  resume_.ResetEvent();
  return !Ending();
}

void TResumableCheckThread::Pause(int ms) {
  constexpr milliseconds kStopCheck{500};
  // 600000 ms becomes 1200 slices of 500 ms, each preceded by a look at the application's state;
  // Stop is noticed sooner, through stop_. Either way the exception leaves the loop of Execute.
  for (milliseconds left(ms); left > milliseconds(0); left -= kStopCheck) {
    CheckExit(true);
    if (WaitEventOnClock(stop_, std::min(left, kStopCheck))) throw TExitException();
  }
}

void TResumableCheckThread::Stop() {
  // The flag comes before the events, so that a thread woken by them finds itself terminated and
  // does not start another probe. Sleepers on the clock need the separate wake-up below.
  Terminate();
  stop_.SetEvent();
  Resume();
  WakeUntilFinished(*this);
  TerminateAndWait();
}

// ---- TInetCheckThread ----

TInetCheckThread::TInetCheckThread(const TProxyOptions& AProxyOptions)
    : TResumableCheckThread(AProxyOptions) {
  g_inetChecking = true;
}

TInetCheckThread::~TInetCheckThread() {
  // The thread must be over before the members it uses are destroyed; a wait in a base destructor
  // would come too late.
  TerminateAndWait();
  g_inetChecking = false;
}

bool TInetCheckThread::PingAPI() {
  try {
    return PingServer(Desktop().ApiAddr());
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCaught("TInetCheckThread.PingAPI");
    return false;
  }
}

void TInetCheckThread::Execute() {
  try {
    while (!Ending()) {
      g_inetChecking = true;
      bool ok = false;
      try {
        ok = PingAPI();
      } catch (...) {
        LogCaught("TInetCheckThread.Execute(1)");
      }
      // Cleared before the pause or the suspension, so callers that wait on InetChecking do not
      // sit through the back-off.
      g_inetChecking = false;
      if (ok) {
        // A later run starts its back-off afresh: 2000 ms, 20000, then 30000 after each further
        // failure.
        CurrentCheckDelay = TDelayType::dtNone;
        if (!Suspend()) break;
      } else {
        CheckDelaySleep(CurrentCheckDelay, true, false);
      }
    }
  } catch (...) {
    LogCaught("TInetCheckThread.Execute(2)");
  }
  g_inetChecking = false;
}

// ---- TVerifyCheckThread ----

TVerifyCheckThread::TVerifyCheckThread(const TProxyOptions& AProxyOptions,
                                       unsigned ACustomCheckDelay, std::string ACheckURL)
    : TResumableCheckThread(AProxyOptions),
      CheckURL(std::move(ACheckURL)),
      CustomCheckDelay(ACustomCheckDelay) {}

TVerifyCheckThread::~TVerifyCheckThread() {
  TerminateAndWait();
}

void TVerifyCheckThread::SetCheckURL(const std::string& url) {
  std::lock_guard guard(urlMutex_);
  CheckURL = url;
}

bool TVerifyCheckThread::CheckVerify(bool& verified) {
  try {
    // The return value says whether the service gave an answer; `verified` is the answer itself
    // and counts only when that is true. Without a web object there is none.
    verified = Account().Verified;
    IMyWeb web = AcquireMyWeb();
    return web && web->IsVerified(verified);
  } catch (...) {
    LogCaught("TVerifyCheckThread.CheckVerify");
    return false;
  }
}

void TVerifyCheckThread::Execute() {
  // Unlike Ending, this also has CheckExit look at the sign-in, as there is nothing to verify
  // without an account.
  const auto ending = [this] { return Terminated() || ProgramEnding(true); };
  try {
    while (!ending()) {
      if (Account().Verified) {
        if (!Suspend()) break;
        // Goes back to the top, as the account may be unverified by the time the thread is
        // resumed.
        continue;
      }
      bool verified = false;
      if (CheckVerify(verified)) {
        Account().Verified = verified;
        if (const auto controller = gInterfaceController.Get()) {
          controller->PostMessage(controller->MainHandle(), WM_VERIFIED_CHANGED, 0, 2);
        }
      }
      if (ending()) break;
      if (Account().Verified) {
        if (!Suspend()) break;
      } else {
        Pause(static_cast<int>(CustomCheckDelay));
      }
    }
  } catch (...) {
    LogCaught("TVerifyCheckThread.Execute");
  }
}

// ---- Unit routines ----

bool InetChecking() {
  return g_inetChecking.load();
}

void StartInetCheck(const TProxyOptions& AProxyOptions) {
  try {
    std::lock_guard guard(InetCheckLock);
    if (g_inetCheck && !g_inetCheck->Finished()) {
      // AProxyOptions counts only for a new thread; one that is still alive goes on with the
      // settings it was built with.
      g_inetCheck->Resume();
      return;
    }
    g_inetCheck = std::make_unique<TInetCheckThread>(AProxyOptions);
    g_inetCheck->Start();
  } catch (...) {
    LogCaught("StartInetCheck");
  }
}

void StartVerifyCheck(const TProxyOptions& AProxyOptions, const std::string& ACheckURL) {
  try {
    std::lock_guard guard(VerifyCheckLock);
    if (g_verifyCheck && !g_verifyCheck->Finished()) {
      if (g_verifyCheck->Suspended()) {
        g_verifyCheck->SetCheckURL(ACheckURL);
        g_verifyCheck->Resume();
      }
      return;
    }
    g_verifyCheck = std::make_unique<TVerifyCheckThread>(AProxyOptions, kVerifyDelayMs, ACheckURL);
    g_verifyCheck->Start();
  } catch (...) {
    LogCaught("StartVerifyCheck");
  }
}

void StopInetCheck() {
  std::unique_ptr<TInetCheckThread> thread;
  {
    // Only the pointer is taken under the lock; the wait for the thread comes after its release,
    // so a start call is not blocked meanwhile.
    std::lock_guard guard(InetCheckLock);
    thread = std::move(g_inetCheck);
  }
  if (thread) thread->Stop();
}

void StopVerifyCheck() {
  std::unique_ptr<TVerifyCheckThread> thread;
  {
    std::lock_guard guard(VerifyCheckLock);
    thread = std::move(g_verifyCheck);
  }
  if (thread) thread->Stop();
}

bool TestInetConnection(const TProxyOptions& AProxyOptions, const std::string& ACheckURL,
                        bool ACustomCheck, std::atomic<bool>* AWaiting, unsigned ATimeOut) {
  try {
    return ACustomCheck ? TestCustom(AProxyOptions, ACheckURL, AWaiting, ATimeOut)
                        : TestApi(AProxyOptions);
  } catch (...) {
    LogCaught("TestInetConnection");
    throw;
  }
}

}  // namespace vexil
