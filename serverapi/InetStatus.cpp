/*
 * Watches the API server from a background thread and reports changes of its state. SetApiServer
 * stores the address and starts the thread, whose loop pings, sets the state and waits. SetState
 * passes a change through DoChangeState to the installed handler; OnChangeInetState has the form
 * of one and posts to the main window. A recursive monitor is held over each probe, while address
 * and state can be read without it. The two waiting helpers also serve the connection and
 * verification checks.
 */
#include "serverapi/InetStatus.h"

#include <thread>

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/UserOptions.h"
#include "platform/Clock.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/IdHTTPEx.h"

namespace vexil {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kSlice{50};
constexpr milliseconds kOkInterval{30000};
constexpr milliseconds kFailedInterval{5000};
constexpr int kPingTimeoutMs = 6000;
constexpr int kProxyPingTimeoutMs = 12000;

void LogCaughtWithUrl(const std::string& context, const std::string& url) {
  LogCaught(context + url);
}

}  // namespace

bool WaitEventOnClock(TEvent& event, milliseconds timeout) {
  const auto deadline = Clock().SteadyNow() + timeout;
  for (;;) {
    if (event.IsSet()) return true;
    const auto now = Clock().SteadyNow();
    if (now >= deadline) return false;
    // With 125 ms the sleeps are 50, 50 and 25; with 0 the event is looked at once and nothing is
    // slept.
    Clock().Sleep(std::min<IClock::Duration>(
        kSlice, std::chrono::duration_cast<IClock::Duration>(deadline - now)));
  }
}

void WakeUntilFinished(const TThread& thread) {
  while (!thread.Finished()) {
    // Repeated because the thread may go to sleep on the clock again after a wake-up, before it
    // sees that it should end.
    Clock().WakeAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// ---- TServerInfo ----

TServerInfo::TServerInfo(TInetStatus& AOwner, std::string AURL)
    : FOwner(AOwner), FURL(std::move(AURL)) {}

TServerInfo::~TServerInfo() {
  // A running probe finishes first.
  std::lock_guard wait(monitor_);
}

std::string TServerInfo::URL() const {
  // Not the monitor, so reading the address does not wait for a running probe.
  std::lock_guard guard(urlMutex_);
  return FURL;
}

TServerState TServerInfo::State() const {
  return FState.load();
}

void TServerInfo::SetState(TServerState Value) {
  // Recursive, since PingApiServer and SetURL already hold it when they call this.
  std::lock_guard guard(monitor_);
  if (Value == FState) return;
  FState = Value;
  if (Value == TServerState::ssOk) {
    FStateOk.SetEvent();
  } else {
    FStateOk.ResetEvent();
  }
  FOwner.DoChangeState(*this);
}

void TServerInfo::SetURL(const std::string& Value) {
  std::lock_guard guard(monitor_);
  if (Value == URL()) return;
  // Done before urlMutex_ is taken: the handler runs inside SetState, and a call of URL() there
  // would lock that mutex a second time. The handler still sees the old address.
  SetState(TServerState::ssUnknown);
  std::lock_guard url(urlMutex_);
  FURL = Value;
}

bool TServerInfo::WaitStateOk(milliseconds timeout) {
  return WaitEventOnClock(FStateOk, timeout);
}

// ---- The periodic check thread ----

class TInetStatus::TInetCheckThread : public TThread {
 public:
  explicit TInetCheckThread(TInetStatus& owner) : owner_(owner) {}
  ~TInetCheckThread() override { Stop(); }

  void StartOnce() {
    if (!started_.exchange(true)) Start();
  }
  void ForceStart() { FWakeUpEvent.SetEvent(); }
  void Stop() {
    if (!started_) return;
    // Terminated first, then woken: the other way round the thread could start one more probe.
    Terminate();
    FWakeUpEvent.SetEvent();
    WakeUntilFinished(*this);
    TerminateAndWait();
  }

 protected:
  void Execute() override {
    try {
      while (!Terminated()) {
        // Cleared before the probe: a wake-up asked for while it runs (a new
        // address, say) gets a probe of its own instead of being lost.
        FWakeUpEvent.ResetEvent();
        owner_.PingApiServer();
        if (Terminated()) break;
        const bool ok = owner_.ApiServerInfo().State() == TServerState::ssOk;
        WaitEventOnClock(FWakeUpEvent, ok ? kOkInterval : kFailedInterval);
      }
    } catch (...) {
      LogCaught("TInetCheckThread.Execute");
    }
  }

 private:
  TInetStatus& owner_;
  TEvent FWakeUpEvent{true, false};
  std::atomic<bool> started_{false};
};

// ---- TInetStatus ----

TInetStatus::TInetStatus()
    : FApiServerInfo(std::make_unique<TServerInfo>(*this, "")),
      FInetCheckThread(std::make_unique<TInetCheckThread>(*this)) {}

TInetStatus::~TInetStatus() {
  {
    // The thread goes first, as its probe uses FApiServerInfo.
    std::lock_guard guard(threadMutex_);
    FInetCheckThread.reset();
  }
  FApiServerInfo.reset();
}

void TInetStatus::SetApiServer(const std::string& ServerURL) {
  FApiServerInfo->SetURL(ServerURL);
  std::lock_guard guard(threadMutex_);
  // Does nothing on a started thread, which takes the new address at its next probe; UpdateStatus
  // brings that forward.
  FInetCheckThread->StartOnce();
}

void TInetStatus::UpdateStatus() {
  std::lock_guard guard(threadMutex_);
  FInetCheckThread->ForceStart();
}

void TInetStatus::Stop() {
  std::lock_guard guard(threadMutex_);
  // The assignment destroys the old thread object and waits for its probe with threadMutex_ held,
  // so a state handler must not call methods that take this mutex.
  FInetCheckThread = std::make_unique<TInetCheckThread>(*this);  // the old one is stopped
  // Cleared only after the old thread has ended, so that no late probe can set its result over
  // ssUnknown.
  FApiServerInfo->SetURL("");
}

void TInetStatus::SetOnChangeState(std::function<void(TServerInfo&)> handler) {
  std::lock_guard guard(handlerMutex_);
  FOnChangeState = std::move(handler);
}

void TInetStatus::DoChangeState(TServerInfo& Sender) {
  std::function<void(TServerInfo&)> handler;
  {
    std::lock_guard guard(handlerMutex_);
    // Copied so that it runs without handlerMutex_ and may itself install another handler.
    handler = FOnChangeState;
  }
  if (handler) handler(Sender);
}

void TInetStatus::PingApiServer() {
  try {
    TServerInfo& info = ApiServerInfo();
    const std::string url = info.URL();
    if (url.empty()) return;
    std::lock_guard probe(info.Monitor());
    // Each probe passes through ssInCheck, so a server that keeps answering is reported as ssOk
    // again after each probe, not just once.
    info.SetState(TServerState::ssInCheck);
    try {
      std::string text;
      const bool answered = HttpPing(url, text) == TServerState::ssOk;
      // A 404 page counts as answered, but without the body "PONG" it ends as ssNoConnect here,
      // whereas PingServer accepts it.
      info.SetState(answered && text == "PONG" ? TServerState::ssOk : TServerState::ssNoConnect);
    } catch (...) {
      info.SetState(TServerState::ssNoConnect);
    }
  } catch (...) {
    LogCaught("TInetCheckThread.PingApiServer");
  }
}

TServerState TInetStatus::HttpPing(const std::string& ServerURL, std::string& ResponseText) {
  ResponseText.clear();
  const TUserOptions* options = gUserOptions.Get();
  if (CheckExit(false) || !options || ServerURL.empty()) return TServerState::ssUnknown;
  try {
    TIdHTTPEx client;
    client.followRedirects = true;
    client.errorStatusAsReply = true;
    const TProxyOptions& proxy = options->Proxy;
    const int timeout = proxy.UseProxy ? kProxyPingTimeoutMs : kPingTimeoutMs;
    client.timeouts = {timeout, timeout};
    client.proxy = {proxy.UseProxy,     proxy.Server, proxy.Port,
                    proxy.Authenticate, proxy.User,   proxy.Password};
    client.abort = [] { return CheckExit(false); };
    try {
      const THttpResponse response = client.Get(ServerURL);
      ResponseText = response.body;
      // 404 gives ssOk and 503 gives ssNoConnect; errorStatusAsReply lets such statuses arrive
      // here as replies.
      return response.status >= 200 && response.status <= 499 ? TServerState::ssOk
                                                              : TServerState::ssNoConnect;
    } catch (const std::exception&) {
      LogCaughtWithUrl("TInetStatus.HttpPing(1): ", ServerURL);
      return TServerState::ssNoConnect;
    }
  } catch (...) {
    LogCaughtWithUrl("TInetStatus.HttpPing: ", ServerURL);
    throw;
  }
}

TInetStatus& InetStatus() {
  static TInetStatus monitor;
  return monitor;
}

void OnChangeInetState(TServerInfo& Sender) {
  const TServerState state = Sender.State();
  const auto controller = gInterfaceController.Get();
  if (CheckExit(false) || state == TServerState::ssInCheck || !controller) return;
  // ssUnknown and ssNoConnect both send 0.
  controller->PostMessage(controller->MainHandle(), WM_INET_STATE_CHANGED,
                          state == TServerState::ssOk ? 1 : 0, 2);
}

}  // namespace vexil
