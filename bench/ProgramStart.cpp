// The whole start of the program as a user meets it, with its picture
// library beside it and without one: the real program, signed in to an
// account of the stand-in service, started on an X display of its own with
// the desktop's tray host on a session bus of its own, timed from its start
// until its tray icon is registered with the host. One computer whose
// account has synced once makes every start, so both kinds meet the same
// data; the kinds alternate in pairs (with first, then without first), so
// the machine's drift falls on both alike. Printed: each kind's median and
// range, their difference, and the median of the pairs' ratios against the
// target.
//
// The target is 1.1x: the start to the tray takes about a tenth of a second
// on an optimised build, so a tenth more is about 10 ms, far below the
// hundred or so milliseconds at which a person begins to tell two starts
// apart; a slower machine makes both kinds slower alike.
//
//   VEXIL_BENCH_START_PAIRS  pairs of starts (default 10, after one of each
//                            kind not counted)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// One start of the program with the picture library `library` beside it
// (none when empty) until its tray icon is registered, in seconds; the
// program is stopped again after. Below zero when no icon came within a
// minute.
double TimeStart(test::TProgramComputer& computer, const fs::path& library) {
  const test::PrivateDbus bus;
  const test::TrayHost host(bus.Address());
  if (bus.Address().empty() || !host.Ready()) return -1;
  computer.SetEnvironment("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  computer.SetPictureLibrary(library);
  const auto start = Clock::now();
  computer.Start();
  const bool registered = test::Eventually([&] { return !host.Items().empty(); }, 60s, 1ms);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  computer.Stop();
  return registered ? seconds : -1;
}

void PrintKind(const char* kind, const std::vector<double>& seconds) {
  std::printf("start to the tray icon %s: median %.3f s (%.3f to %.3f s)\n", kind, Median(seconds),
              *std::min_element(seconds.begin(), seconds.end()),
              *std::max_element(seconds.begin(), seconds.end()));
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
  if (!computer.StartAndWaitForSync() || computer.Stop() != 0) {
    std::printf("the program did not sign in and sync\n");
    return 1;
  }
  const fs::path library = VEXIL_ISMAY_LIBRARY;
  std::printf("picture library: %s, %ju bytes\n", library.c_str(),
              static_cast<std::uintmax_t>(fs::file_size(library)));
  std::vector<double> with, without, ratios;
  for (int pair = -1; pair < pairs; ++pair) {
    const bool withFirst = pair % 2 == 0;
    const double first = TimeStart(computer, withFirst ? library : fs::path());
    const double second = TimeStart(computer, withFirst ? fs::path() : library);
    if (first < 0 || second < 0) {
      std::printf("the program registered no tray icon within a minute; its log:\n%s\n",
                  computer.LogTail().c_str());
      return 1;
    }
    if (pair < 0) continue;  // the first pair warms the caches
    const double withLibrary = withFirst ? first : second;
    const double withoutLibrary = withFirst ? second : first;
    with.push_back(withLibrary);
    without.push_back(withoutLibrary);
    ratios.push_back(withLibrary / withoutLibrary);
  }
  PrintKind("with the picture library", with);
  PrintKind("without it", without);
  std::printf("the library adds %.1f ms to the median start\n",
              (Median(with) - Median(without)) * 1000);
  const double ratio = Median(ratios);
  std::printf(
      "start with the library / without (median of %d pairs) = %.3fx (target: within %gx) %s\n",
      pairs, ratio, kTarget, ratio <= kTarget ? "ok" : "OVER");
  return 0;
}

}  // namespace
}  // namespace vexil::bench

int main() {
  return vexil::bench::Run();
}
