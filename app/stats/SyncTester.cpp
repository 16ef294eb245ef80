/*
 * Writes program events as files for an outside test driver and owns the run's command monitor.
 * Each SendEvent looks for the driver's flag file again, so the driver may come and go during the
 * run. StartSyncTester publishes the writer before the monitor starts, and FreeSyncTester takes
 * them down in the reverse order.
 */
#include "app/stats/SyncTester.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "app/stats/SyncTesterMonitor.h"
#include "foundation/CatchAndLog.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcShell.h"
#include "platform/PrivateFile.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

// The run's command monitor (main thread only).
std::unique_ptr<TSyncTesterMonitor> gMonitor;

// Call this from a catch block; without a log the failure is dropped silently.
void LogFailure(const char* method) {
  if (gLog.Get()) LogCaught(method);
}

}  // namespace

std::string TSyncTester::DefaultFolder() {
  return (fs::path(TLocalProc::GetSystemDir(TMySpecialFolder::mcfAppData)) / "Vexil" / "SyncTester")
      .string();
}

TSyncTester::TSyncTester(std::string folder) : FEventFolder(std::move(folder)) {}

TSyncTester::~TSyncTester() {
  // SendEvent catches its own exceptions, so none leaves the destructor.
  SendEvent("STATUS_APP_CLOSE");
}

bool SyncTesterDriverRuns(const std::string& folder) {
  std::error_code ignored;
  // The error-code overloads turn a missing or unreadable path into false instead of an exception.
  return fs::is_directory(folder, ignored) &&
         fs::is_regular_file(fs::path(folder) / kSyncTesterFlagFile, ignored);
}

bool TSyncTester::IsRuning() const {
  return SyncTesterDriverRuns(FEventFolder);
}

void TSyncTester::SendEvent(const std::string& Msg) const {
  try {
    if (!IsRuning()) return;
    const fs::path file = fs::path(FEventFolder) / (NewEventGuid() + ".event");
    WritePrivateFile(file, Msg, TTempName::Hidden);
  } catch (...) {
    LogFailure("TSyncTester.SendEvent");
  }
}

std::string NewEventGuid() {
  // The system's random source for every name: writers on several threads
  // never share a sequence.
  std::random_device source;
  std::array<unsigned char, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t word = source();
    // Four 32-bit words fill the 16 bytes, the lowest byte of each word first.
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
  }
  // Only the upper four bits are replaced: 0xAB becomes 0x4B, so the third group starts with 4.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Breaks before bytes 4, 6, 8 and 10 give groups of 4, 2, 2, 2 and 6 bytes, two digits each,
    // 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '_';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    text += hex;
  }
  return text;
}

void StartSyncTester(bool testMode, std::function<void(const std::string&)> runCommand) {
  auto tester = std::make_unique<TSyncTester>();
  // The folder is copied first because `tester` is empty after the move below.
  const std::string folder = tester->FEventFolder;
  gSyncTester.Set(std::move(tester));
  gMonitor = std::make_unique<TSyncTesterMonitor>(folder, testMode, std::move(runCommand));
  gMonitor->Start();
}

void FreeSyncTester() {
  // The monitor's destructor ends it; a command it hands over meanwhile
  // finds the main loop stopped and is dropped.
  gMonitor.reset();
  gSyncTester.Free();
}

}  // namespace vexil
