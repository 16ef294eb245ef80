#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/Globals.h"

namespace vexil {

// The event side of the file-based test interface: while an outside test
// driver announces itself with the flag file "SyncTester.pid" in the
// folder, each event becomes one new file "<GUID>.event" there holding the
// event's text ("STATUS_SYNC_START", ...). The client never makes the folder.
// Any thread may send; every event gets its own name and arrives whole (it
// is written under a hidden name and renamed). Failures are logged, never
// raised. Freeing it sends "STATUS_APP_CLOSE".
class TSyncTester {
 public:
  // The folder in use: the application-data folder, "Vexil", "SyncTester".
  static std::string DefaultFolder();

  explicit TSyncTester(std::string folder = DefaultFolder());
  ~TSyncTester();
  TSyncTester(const TSyncTester&) = delete;
  TSyncTester& operator=(const TSyncTester&) = delete;

  // The driver runs: the folder and its flag file exist (a folder in the
  // flag file's place does not count).
  bool IsRuning() const;
  // Writes the event while the driver runs; nothing otherwise.
  void SendEvent(const std::string& Msg) const;

  const std::string FEventFolder;
};

// The flag file's name.
inline constexpr const char* kSyncTesterFlagFile = "SyncTester.pid";
// The driver runs with this folder: it and its flag file exist (a folder in
// the flag file's place does not count).
bool SyncTesterDriverRuns(const std::string& folder);

// A new random GUID as the event files name it: upper-case hexadecimal
// digits in the groups 8-4-4-4-12 joined by "_".
std::string NewEventGuid();

// The run's event writer (empty before StartSyncTester and after
// FreeSyncTester). Any thread.
inline TSharedGlobal<TSyncTester> gSyncTester;
// Makes the event writer and starts the command monitor, which reads
// commands only in a test run (`testMode`: the switch "-test");
// `runCommand` runs one command text on the main thread and returns when it
// has run. Main thread, at program start.
void StartSyncTester(bool testMode, std::function<void(const std::string&)> runCommand);
// Ends the command monitor (bounded) and frees the event writer. Main
// thread, at program end.
void FreeSyncTester();

}  // namespace vexil
