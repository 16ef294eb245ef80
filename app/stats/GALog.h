#pragma once

#include <optional>
#include <string>

#include "app/stats/GAHit.h"

namespace vexil {

// The program's usage statistics: every part reports through these class
// operations, from any thread. A report builds its hit at once and queues it
// with the run's sender; nothing blocks on the network. What is sent follows
// the service's settings in the application state (all off by default, so
// nothing is queued), and nothing is sent without a collection endpoint.
// Exception and add-on texts pass the log's masking of secrets first.
class TGALog {
 public:
  // A usage event under the event tracking id, while the application state
  // exists, the program is not stopping and "google.send.event" is on.
  static void SendEvent(TGACategory Category, TGAAction Action, const std::string& ELabel,
                        int Value = 0, const std::string& ExtParam1 = "");
  static void SendEvent(const std::string& Category, const std::string& Action,
                        const std::string& ELabel, int Value = 0,
                        const std::string& ExtParam1 = "");
  // A logged exception as an event under the exception tracking id, while
  // the application state exists and "google.send.event" is on.
  static void SendExceptionEvent(const std::string& Category, const std::string& Action,
                                 const std::string& ELabel, int Value,
                                 const std::string& ExtParam1);
  // Under "google.send.exception": an exception hit (exception tracking
  // id) and the session hits (event tracking id).
  static void SendException(const std::string& Description, bool IsFatal);
  static void SessionStart();
  static void SessionEnd();

  // The builder of one report under `TrackingID`; none while the program
  // stops or when the application state is missing.
  static std::optional<TGA> GetGA(const std::string& TrackingID);
  // "Vexil/<version digits> (<platform text>)".
  static std::string UserAgent();
};

// The collection endpoint: the VEXIL_ANALYTICS_ENDPOINT environment value
// when set, else the build's setting; a value without scheme is plain http.
// Empty (the default) or no address: none, and nothing is posted.
std::optional<std::string> AnalyticsEndpoint();

// The run's sender and heartbeat (an "Event" / "Account" / "Activity" hit
// after 1,740,000 ms on the program clock without any hit): started once at
// start-up, ended at the program's end (hits still queued are dropped).
void StartUsageStatistics();
void StopUsageStatistics() noexcept;

// A usage event of the program by its label ("Login", "Upload",
// "Reanalize", "Folder shortcut", "History" ...), under the action the
// label belongs to.
void SendUsageEvent(const std::string& label);
// The program's reports reach the statistics: the log's exceptions, the
// account's and the windows' usage events. Removed before the end.
void InstallUsageStatisticsSinks();
void RemoveUsageStatisticsSinks() noexcept;

}  // namespace vexil
