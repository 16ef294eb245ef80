/*
 * Decides whether a usage event, exception or session mark is reported, builds its payload through
 * TGA and hands it to the run's sender. The TGALog calls read the switches, Report builds the hit,
 * and Queue passes it to the shared TUsageStatistics, whose sender posts it. Hits made before
 * StartUsageStatistics or after StopUsageStatistics are dropped. A heartbeat thread sends an
 * activity event through the same path when no hit has been queued for a while. The sinks connect
 * the log, the account services and the forms to these calls.
 */
#include "app/stats/GALog.h"

#include <sys/utsname.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "app/controller/FormEvents.h"
#include "app/stats/GASender.h"
#include "foundation/AnalyticsSettings.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/LogFormat.h"
#include "foundation/MyProcCredentials.h"
#include "foundation/UserOptions.h"
#include "platform/Clock.h"
#include "serverapi/Account.h"
#include "serverapi/AccountServices.h"
#include "serverapi/IdHTTPEx.h"

namespace vexil {
namespace {

// 1,740,000 ms is 29 minutes without a queued hit.
constexpr auto kHeartbeatAfter = std::chrono::milliseconds(1740000);
// The silence is measured with Clock(), not by the wait itself, so the heartbeat wakes this often
// to compare.
constexpr auto kHeartbeatLook = std::chrono::milliseconds(100);

// "<major><minor><release>" of the running program.
std::string VersionDigits() {
  // The parts are joined without separators: 4, 2 and 15 give "4215".
  const TDesktop* desktop = gDesktop.Get();
  const TProgramVersion version = desktop ? desktop->Version : TMyProc::GetAppVersionEx();
  return std::to_string(version.MajorVer) + std::to_string(version.MinorVer) +
         std::to_string(version.Release);
}

// The distribution's name, the kernel and the processor.
std::string PlatformText() {
  // Stays when the file cannot be opened or has no usable PRETTY_NAME line.
  std::string distribution = "Linux";
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=".
    std::string value = line.substr(12);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (!value.empty()) distribution = value;
  }
  struct utsname names {};
  if (uname(&names) != 0) return distribution;
  return distribution + "; " + names.sysname + " " + names.release + "; " + names.machine;
}

std::string UserLanguage() {
  const TUserOptions* options = gUserOptions.Get();
  if (options && options->Language) {
    if (const TLanguage* current = options->Language->GetCurrent();
        current && !current->key.empty())
      return current->key;
  }
  return "en-us";
}

std::string AccountEmail() {
  const TAccount* account = gAccount.Get();
  return account ? account->Login() : std::string();
}

// The heartbeat's and the sender's shared state for the run.
class TUsageStatistics {
 public:
  // The endpoint is read once here and kept by the posting function, so a later change of the
  // environment does not affect a running sender.
  TUsageStatistics()
      : sender_(std::make_unique<TGASender>(
            [endpoint = AnalyticsEndpoint()](const std::string& payload) {
              return Post(endpoint, payload);
            })) {
    sender_->Start();
    // Set before the thread starts, because Heartbeat compares against it.
    lastHit_ = Clock().SteadyNow();
    heartbeat_ = std::thread([this] { Heartbeat(); });
  }
  // The heartbeat is joined before the sender goes. Resetting the sender here ends it while the
  // other members still exist; as the first member it would otherwise be destroyed last. A Stop
  // made earlier does no harm, since the thread is then no longer joinable.
  ~TUsageStatistics() {
    Stop();
    sender_.reset();
  }

  // Ends the heartbeat; called by the one who takes the run's statistics
  // away, before letting go: the heartbeat holds them while it sends, and
  // the last holder's release must not be the heartbeat's own, which
  // cannot wait for itself.
  void Stop() {
    {
      // The lock covers just the flag. Holding it through the join would deadlock, because the
      // heartbeat needs the mutex to leave its wait or to finish a send.
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (heartbeat_.joinable()) heartbeat_.join();
  }

  void Queue(std::string payload) {
    {
      const std::lock_guard lock(mutex_);
      // Every queued hit puts the heartbeat off by the full interval. The lock is released before
      // the sender is called.
      lastHit_ = Clock().SteadyNow();
    }
    sender_->Send(std::move(payload));
  }

 private:
  static bool Post(const std::optional<std::string>& endpoint, const std::string& payload);
  void Heartbeat() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      changed_.wait_for(lock, kHeartbeatLook);
      // Early wakes end here too; after a stop the loop condition then ends the thread.
      if (stop_ || Clock().SteadyNow() - lastHit_ < kHeartbeatAfter) continue;
      lastHit_ = Clock().SteadyNow();  // the wait starts again, sent or not
      // SendEvent can come back on this same thread through Queue, which locks mutex_; keeping it
      // locked here would block the thread on itself.
      lock.unlock();
      TGALog::SendEvent("Event", "Account", "Activity", 0);
      lock.lock();
    }
  }

  std::unique_ptr<TGASender> sender_;
  std::mutex mutex_;
  std::condition_variable changed_;
  IClock::SteadyTime lastHit_;
  bool stop_ = false;
  std::thread heartbeat_;
};

// Guards the pointer alone; work on the object is done through a copy of the pointer, outside this
// lock.
std::mutex gStatisticsLock;
std::shared_ptr<TUsageStatistics> gStatistics;

bool TUsageStatistics::Post(const std::optional<std::string>& endpoint,
                            const std::string& payload) {
  if (!endpoint) return true;  // nowhere to post: the hit is dropped
  TIdHTTPEx http;
  http.followRedirects = true;
  http.errorStatusAsReply = true;
  http.headers.emplace_back("User-Agent", TGALog::UserAgent());
  http.ApplyUserProxy();
  http.abort = [] { return CheckExit(false); };  // a stopping program does not wait
  // 200 alone counts as posted; any other status gives false.
  return http.Post(*endpoint + "/collect", payload, "application/x-www-form-urlencoded").status ==
         200;
}

void Queue(const std::optional<TGA>& ga, const std::string& payload) {
  // An empty payload is an event the filter held back.
  if (!ga || payload.empty()) return;
  std::shared_ptr<TUsageStatistics> statistics;
  {
    const std::lock_guard lock(gStatisticsLock);
    // The copy keeps the statistics alive through the call even if StopUsageStatistics takes them
    // away meanwhile.
    statistics = gStatistics;
  }
  if (statistics) statistics->Queue(payload);
}

// The action of a usage event's label; the account's by default.
TGAAction ActionOf(const std::string& label) {
  static const std::pair<const char*, TGAAction> kActions[] = {
      {"Install", TGAAction::gaaApplication},     {"Update", TGAAction::gaaApplication},
      {"Reanalize", TGAAction::gaaApplication},   {"Upload", TGAAction::gaaFileOperation},
      {"Download", TGAAction::gaaFileOperation},  {"Screenshot", TGAAction::gaaFeature},
      {"Folder shortcut", TGAAction::gaaFeature}, {"Custom sync", TGAAction::gaaFeature},
      {"Folder properties", TGAAction::gaaForm},  {"Folder share", TGAAction::gaaForm},
  };
  // Labels match exactly, case included: "Upload" gives gaaFileOperation, "upload" falls to
  // gaaAccount.
  for (const auto& [name, action] : kActions) {
    if (label == name) return action;
  }
  return TGAAction::gaaAccount;
}

// The application state's switches and ids, read once per report.
struct TSwitches {
  bool exists = false;
  bool event = false;
  bool exception = false;
  std::string eventId;
  std::string exceptionId;
};

TSwitches Switches() {
  TSwitches switches;
  // Without a desktop every switch stays false, so nothing is reported.
  if (const TDesktop* desktop = gDesktop.Get()) {
    switches = {true, desktop->GASendEvent, desktop->GASendException,
                desktop->GASendEventTrackingID, desktop->GASendExceptionTrackingID};
  }
  return switches;
}

// Builds and queues one hit; a failure while building gives no hit.
template <class Build>
void Report(const std::string& trackingId, Build build) noexcept {
  try {
    const std::optional<TGA> ga = TGALog::GetGA(trackingId);
    if (ga) Queue(ga, build(*ga));
  } catch (...) {
  }
}

}  // namespace

std::optional<std::string> AnalyticsEndpoint() {
  const char* set = std::getenv("VEXIL_ANALYTICS_ENDPOINT");
  // A variable that is set but empty still replaces the built-in endpoint, and so turns posting
  // off.
  std::string endpoint = set ? set : build::kAnalyticsEndpoint;
  if (endpoint.empty()) return std::nullopt;
  if (endpoint.find("://") == std::string::npos) endpoint = "http://" + endpoint;
  while (endpoint.back() == '/') endpoint.pop_back();
  // Text of slashes alone has shrunk to "http:" by now. find then gives npos, host wraps round to
  // 2, and scheme becomes the whole "http:", which the test below refuses.
  const size_t host = endpoint.find("://") + 3;
  const std::string scheme = endpoint.substr(0, host - 3);
  const bool valid = (scheme == "http" || scheme == "https") && host < endpoint.size() &&
                     endpoint.find_first_of(" \t\r\n\"<>\\^`{|}") == std::string::npos;
  if (!valid) return std::nullopt;
  return endpoint;
}

std::string TGALog::UserAgent() {
  return "Vexil/" + VersionDigits() + " (" + PlatformText() + ")";
}

std::optional<TGA> TGALog::GetGA(const std::string& TrackingID) {
  try {
    const TDesktop* desktop = gDesktop.Get();
    // This also stops exception and session hits once the program is exiting, as their callers do
    // not test for it.
    if (!desktop || CheckExit(false)) return std::nullopt;
    TGA::TBase base;
    base.trackingId = TrackingID;
    base.appName = desktop->GASendAppName;
    base.appVersion = VersionDigits();
    // The id is a digest, so the same login with the same volumeSNMD5 gives the same client in
    // each run. Without an account the login part is empty.
    base.clientId = TMyProc::GetStringMD5(AccountEmail() + desktop->volumeSNMD5);
    base.userLanguage = UserLanguage();
    base.filter = desktop->GASendFilter;
    return TGA(base);
  } catch (...) {
    return std::nullopt;
  }
}

void TGALog::SendEvent(TGACategory Category, TGAAction Action, const std::string& ELabel, int Value,
                       const std::string& ExtParam1) {
  SendEvent(std::string(CategoryName(Category)), std::string(ActionName(Action)), ELabel, Value,
            ExtParam1);
}

void TGALog::SendEvent(const std::string& Category, const std::string& Action,
                       const std::string& ELabel, int Value, const std::string& ExtParam1) {
  const TSwitches switches = Switches();
  if (!switches.exists || !switches.event || CheckExit(false)) return;
  Report(switches.eventId,
         [&](const TGA& ga) { return ga.Event(Category, Action, ELabel, Value, ExtParam1); });
}

void TGALog::SendExceptionEvent(const std::string& Category, const std::string& Action,
                                const std::string& ELabel, int Value,
                                const std::string& ExtParam1) {
  const TSwitches switches = Switches();
  if (!switches.exists || !switches.event) return;
  Report(switches.exceptionId, [&](const TGA& ga) {
    // Masked before the hit is built, so the filter too sees the masked texts.
    return ga.Event(MaskPasswords(Category), MaskPasswords(Action), MaskPasswords(ELabel), Value,
                    MaskPasswords(ExtParam1));
  });
}

void TGALog::SendException(const std::string& Description, bool IsFatal) {
  const TSwitches switches = Switches();
  // No test of exists is needed: without a desktop this switch is false.
  if (!switches.exception) return;
  Report(switches.exceptionId,
         [&](const TGA& ga) { return ga.Exception(MaskPasswords(Description), IsFatal); });
}

void TGALog::SessionStart() {
  const TSwitches switches = Switches();
  if (!switches.exception) return;
  Report(switches.eventId, [](const TGA& ga) { return ga.Session(true); });
}

void TGALog::SessionEnd() {
  const TSwitches switches = Switches();
  if (!switches.exception) return;
  Report(switches.eventId, [](const TGA& ga) { return ga.Session(false); });
}

void StartUsageStatistics() {
  const std::lock_guard lock(gStatisticsLock);
  // Created under the lock, so two callers cannot start two senders; a repeated call keeps the
  // running one.
  if (!gStatistics) gStatistics = std::make_shared<TUsageStatistics>();
  if (!AnalyticsEndpoint()) {
    Log().AddText("No usage-statistics endpoint: usage hits are not posted", "StartUsageStatistics",
                  false);
  }
}

void StopUsageStatistics() noexcept {
  std::shared_ptr<TUsageStatistics> statistics;
  {
    const std::lock_guard lock(gStatisticsLock);
    // Taken out under the lock but stopped outside it: the heartbeat may be in Queue waiting for
    // gStatisticsLock, and joining it while holding that lock would never end.
    statistics.swap(gStatistics);
  }
  if (statistics) statistics->Stop();
  statistics.reset();
}

void SendUsageEvent(const std::string& label) {
  TGALog::SendEvent(TGACategory::gacEvent, ActionOf(label), label);
}

void InstallUsageStatisticsSinks() {
  Log().SetExceptionEventSink([](const std::string& category, const std::string& action,
                                 const std::string& label, int value, const std::string& addOn) {
    TGALog::SendExceptionEvent(category, action, label, value, addOn);
  });
  AccountServices().SendUsageEvent.Set(SendUsageEvent);
  FormOpenedEvent().Set([](const std::string& label) {
    TGALog::SendEvent(TGACategory::gacEvent, TGAAction::gaaForm, label);
  });
}

void RemoveUsageStatisticsSinks() noexcept {
  try {
    // Asks gLog for the log, which may already be gone at this point.
    if (TLog* log = gLog.Get()) log->SetExceptionEventSink(nullptr);
    AccountServices().SendUsageEvent.Set(nullptr);
    FormOpenedEvent().Set(nullptr);
  } catch (...) {
  }
}

}  // namespace vexil
