// The whole start of the program as a user meets it, with its picture
// library beside it and without one: the real program, signed in to an
// account of the stand-in service, started on an X display of its own with
// the desktop's tray host on a session bus of its own, until its tray icon
// is registered with the host. One computer whose account has synced once
// makes every start, so both kinds meet the same data; the kinds alternate
// in pairs (with first, then without first), so the machine's drift falls
// on both alike. Two figures of each start: the real time since it began,
// which the user waits, and the processor time the program had used by
// then, which the pictures' decoding adds to and which a machine busy with
// other work disturbs far less (there the real time varies by more than the
// pictures cost). Printed for each: both kinds' medians and ranges, the
// difference of the medians, and the median of the pairs' ratios against
// the target.
//
// The target is 1.1x: the start to the tray takes about a tenth of a second
// on an optimised build, so a tenth more is about 10 ms, far below the
// hundred or so milliseconds at which a person begins to tell two starts
// apart; a slower machine makes both kinds slower alike.
//
//   VEXIL_BENCH_START_PAIRS  pairs of starts (default 10, after one of each
//                            kind not counted)
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/program/ProgramComputer.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/PrivateDbus.h"
#include "tests/support/Sandbox.h"
#include "tests/support/TrayHost.h"
#include "tests/support/XDisplayScreen.h"

namespace vexil::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kTarget = 1.1;
constexpr const char* kLogin = "start@example.com";
constexpr const char* kPassword = "demo";

int PairsWanted() {
  const char* text = std::getenv("VEXIL_BENCH_START_PAIRS");
  const int pairs = text != nullptr ? std::atoi(text) : 10;
  return pairs > 0 ? pairs : 10;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The time each thread of the process has run on a processor so far, in
// seconds (the scheduler's own count, to the nanosecond); threads that
// already ended are not counted.
double CpuSecondsOf(pid_t pid) {
  double seconds = 0;
  std::error_code failed;
  for (const auto& task :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    std::uint64_t nanos = 0;
    if (std::ifstream(task.path() / "schedstat") >> nanos) {
      seconds += static_cast<double>(nanos) / 1e9;
    }
  }
  return seconds;
}

// What one start took until the tray icon was registered: the real time
// since the start, and the processor time the program had used by then.
struct TStart {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;
};

// One start of the program with the picture library `library` beside it
// (none when empty) until its tray icon is registered; the program is
// stopped again after. Not ok when no icon came within a minute.
TStart TimeStart(test::TProgramComputer& computer, const fs::path& library) {
  const test::PrivateDbus bus;
  const test::TrayHost host(bus.Address());
  if (bus.Address().empty() || !host.Ready()) return {};
  computer.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  computer.SetPictureLibrary(library);
  TStart start;
  const auto begin = Clock::now();
  computer.Start();
  start.ok = test::Eventually([&] { return !host.Items().empty(); }, 60s, 1ms);
  start.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  start.cpuSeconds = CpuSecondsOf(computer.Pid());
  computer.Stop();
  return start;
}

void PrintKind(const char* figure, const char* kind, const std::vector<double>& seconds) {
  std::printf("%s to the tray icon %s: median %.1f ms (%.1f to %.1f ms)\n", figure, kind,
              Median(seconds) * 1000, *std::min_element(seconds.begin(), seconds.end()) * 1000,
              *std::max_element(seconds.begin(), seconds.end()) * 1000);
}

// Both kinds' figures, the difference of their medians and the median of
// the pairs' ratios against the target.
void PrintFigure(const char* figure, const std::vector<double>& with,
                 const std::vector<double>& without) {
  PrintKind(figure, "with the picture library", with);
  PrintKind(figure, "without it", without);
  std::vector<double> ratios;
  for (std::size_t pair = 0; pair < with.size(); ++pair) {
    ratios.push_back(with[pair] / without[pair]);
  }
  const double ratio = Median(ratios);
  std::printf(
      "%s with the library / without (median of %zu pairs) = %.3fx, %+.1f ms (target: within "
      "%gx) %s\n",
      figure, ratios.size(), ratio, (Median(with) - Median(without)) * 1000, kTarget,
      ratio <= kTarget ? "ok" : "OVER");
}

int Run() {
  const int pairs = PairsWanted();
  // The environment of the bench moves into a sandbox, as a test's does.
  const test::Sandbox sandbox;
  test::LocalServiceLauncher service;
  service.CreateAccount(kLogin, kPassword);
  const test::XDisplayScreen display(sandbox.Dir("display"), 800, 600);
  if (!display.Ready()) {
    std::printf("Xvfb or x11vnc did not start\n");
    return 1;
  }
  test::TProgramComputer computer(sandbox.Dir("computers"), service, kLogin, kPassword, "bench");
  computer.SetEnvironment("QT_QPA_PLATFORM", "xcb");
  computer.SetEnvironment("DISPLAY", display.Display());
  // The sign-in and the first sync happen once, before any start is timed.
  // Like every start it has a session bus: on a display without one the
  // bus library would start one of the desktop's for the program.
  {
    const test::PrivateDbus bus;
    computer.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    if (bus.Address().empty() || !computer.StartAndWaitForSync() || computer.Stop() != 0) {
      std::printf("the program did not sign in and sync; its log:\n%s\n",
                  computer.LogTail().c_str());
      return 1;
    }
  }
  const fs::path library = VEXIL_ISMAY_LIBRARY;
  std::printf("picture library: %s, %ju bytes\n", library.c_str(),
              static_cast<std::uintmax_t>(fs::file_size(library)));
  std::vector<double> with, without, withCpu, withoutCpu;
  for (int pair = -1; pair < pairs; ++pair) {
    const bool withFirst = pair % 2 == 0;
    const TStart first = TimeStart(computer, withFirst ? library : fs::path());
    const TStart second = TimeStart(computer, withFirst ? fs::path() : library);
    if (!first.ok || !second.ok) {
      std::printf("the program registered no tray icon within a minute; its log:\n%s\n",
                  computer.LogTail().c_str());
      return 1;
    }
    if (pair < 0) continue;  // the first pair warms the caches
    const TStart& withLibrary = withFirst ? first : second;
    const TStart& withoutLibrary = withFirst ? second : first;
    with.push_back(withLibrary.seconds);
    without.push_back(withoutLibrary.seconds);
    withCpu.push_back(withLibrary.cpuSeconds);
    withoutCpu.push_back(withoutLibrary.cpuSeconds);
  }
  PrintFigure("real time", with, without);
  PrintFigure("processor time", withCpu, withoutCpu);
  return 0;
}

}  // namespace
}  // namespace vexil::bench

int main() {
  return vexil::bench::Run();
}
