#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Event.h"
#include "platform/Thread.h"

namespace vexil {

enum class TServerState { ssUnknown, ssInCheck, ssOk, ssNoConnect };

class TInetStatus;

// One probed server: its ping address and what the last probe found.
class TServerInfo {
 public:
  TServerInfo(TInetStatus& AOwner, std::string AURL);
  ~TServerInfo();
  TServerInfo(const TServerInfo&) = delete;
  TServerInfo& operator=(const TServerInfo&) = delete;

  std::string URL() const;
  TServerState State() const;
  // Tells the owner of every change (under the object's monitor).
  void SetState(TServerState Value);
  // A new address makes the state unknown first.
  void SetURL(const std::string& Value);
  // True when the state is or becomes ssOk within `timeout` (on the
  // program's clock).
  bool WaitStateOk(std::chrono::milliseconds timeout);

  // Held for a whole probe, so that an address change waits for it.
  std::recursive_mutex& Monitor() { return monitor_; }

 private:
  TInetStatus& FOwner;
  std::recursive_mutex monitor_;
  mutable std::mutex urlMutex_;
  std::string FURL;
  // Read without the monitor, so that a running probe shows as ssInCheck.
  std::atomic<TServerState> FState{TServerState::ssUnknown};
  TEvent FStateOk{true, false};  // set exactly while the state is ssOk
};

// The connectivity monitor of the API server: probes its ping page in the
// background, every 30 s while it answers and every 5 s while it does not.
class TInetStatus {
 public:
  TInetStatus();
  ~TInetStatus();
  TInetStatus(const TInetStatus&) = delete;
  TInetStatus& operator=(const TInetStatus&) = delete;

  TServerInfo& ApiServerInfo() { return *FApiServerInfo; }
  // Sets the ping address and starts (or goes on with) the periodic check.
  void SetApiServer(const std::string& ServerURL);
  // Wakes the check thread for a probe now.
  void UpdateStatus();
  // Ends the periodic check; the next SetApiServer starts a new one. The
  // address and state are cleared.
  void Stop();

  // Called on the probing thread, under the server's monitor, for every
  // change of a server's state.
  void SetOnChangeState(std::function<void(TServerInfo&)> handler);
  void DoChangeState(TServerInfo& Sender);

  // One GET of the ping page: ssOk for any status 200 to 499 (the body in
  // ResponseText), ssNoConnect when the server cannot be reached, ssUnknown
  // while the application stops or without user options or address.
  static TServerState HttpPing(const std::string& ServerURL, std::string& ResponseText);

 private:
  class TInetCheckThread;
  void PingApiServer();

  std::unique_ptr<TServerInfo> FApiServerInfo;
  std::mutex threadMutex_;
  std::unique_ptr<TInetCheckThread> FInetCheckThread;
  std::mutex handlerMutex_;
  std::function<void(TServerInfo&)> FOnChangeState;
};

// The one monitor of the program.
TInetStatus& InetStatus();

// The application state's handler of state changes: the API-state message
// to the main window for every change but one to ssInCheck, not while the
// application stops.
void OnChangeInetState(TServerInfo& Sender);

// Waits until `event` is set or `timeout` passed on the program's clock, in
// short slices; true when it is set.
bool WaitEventOnClock(TEvent& event, std::chrono::milliseconds timeout);
// For a thread told to end: wakes the clock's sleepers until the thread's
// body has finished (a sleeper on the clock does not see events).
void WakeUntilFinished(const TThread& thread);

}  // namespace vexil
