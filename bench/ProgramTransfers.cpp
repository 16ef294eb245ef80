// The real program's own sync of a folder against rclone's copies of the
// same trees, side by side in one run, as a user meets both: 2,000 files of
// 4 KiB up, one file of 1 GiB up, and each of the two down on a fresh
// computer. The program runs as the program scenarios run it, signed in to
// an account of the stand-in service; a case ends when the program has
// ended its first sync pass, and the computer's sync folder and the
// service's tree are then compared by names, kinds, sizes and MD5s. rclone
// copies with 8 transfers to and from `rclone serve webdav` on 127.0.0.1,
// its copy compared with the tree it copied.
//
// Each run makes a fresh service, a fresh start on an empty account (the
// start and sign-in, taken off the program's time and CPU time in every
// case), and each case of the program and of rclone in turn, the first of
// the pair changing from run to run so that the machine's drift falls on
// both alike. Printed: every run's figures, then the medians over the runs
// of files/s or MB/s (10^6 bytes), CPU seconds and their ratio, and peak
// resident memory (the program's whole run, rclone's copying process).
//
//   VEXIL_BENCH_TABLE_RUNS   runs (default 3)
//   VEXIL_BENCH_TABLE_FILES  small files of the tree (default 2000)
//   VEXIL_BENCH_TABLE_MIB    size of the large file in MiB (default 1024)
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/EngineHost.h"
#include "bench/Rclone.h"
#include "tests/program/ProgramComputer.h"
#include "tests/support/Eventually.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SyncTrees.h"

namespace vexil::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "demo";
constexpr int kFilesPerFolder = 100;
constexpr std::size_t kSmallFile = 4096;

int CountOf(const char* variable, int fallback) {
  const char* text = std::getenv(variable);
  const int count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : fallback;
}

// Bytes of their own for each file: the service and the MD5s see them all.
void Fill(std::string& bytes, unsigned seed) {
  unsigned x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
}

void MakeSmallTree(const fs::path& root, int count) {
  std::string bytes(kSmallFile, '\0');
  for (int i = 0; i < count; ++i) {
    const fs::path folder = root / ("folder" + std::to_string(i / kFilesPerFolder));
    if (i % kFilesPerFolder == 0) fs::create_directories(folder);
    Fill(bytes, static_cast<unsigned>(i));
    std::ofstream(folder / ("file" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
  }
}

void MakeLargeTree(const fs::path& root, std::int64_t size) {
  fs::create_directories(root);
  std::string block(1 << 20, '\0');
  std::ofstream out(root / "large.bin", std::ios::binary);
  for (std::int64_t done = 0; done < size; done += static_cast<std::int64_t>(block.size())) {
    Fill(block, static_cast<unsigned>(done >> 20));
    out.write(block.data(), static_cast<std::streamsize>(std::min<std::int64_t>(
                                static_cast<std::int64_t>(block.size()), size - done)));
  }
}

// What one side took for one case: wall time, CPU time, peak resident size.
struct TFigure {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;
  double peakBytes = 0;
};

// The CPU time of the whole process so far, ended threads included (the
// kernel's count of the thread group, in clock ticks), and its peak
// resident size so far.
void ReadProcess(pid_t pid, TFigure& figure) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command's name, which may hold blanks, in ")".
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::vector<std::string> field((std::istream_iterator<std::string>(fields)),
                                 std::istream_iterator<std::string>());
  if (field.size() > 12) {
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    figure.cpuSeconds = (std::stod(field[11]) + std::stod(field[12])) / ticks;
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) figure.peakBytes = std::stod(line.substr(6)) * 1024;
  }
}

// Whether `tree` holds every item of `required` with its kind and size.
bool Holds(const test::Tree& tree, const test::Tree& required) {
  return std::all_of(required.begin(), required.end(), [&](const auto& item) {
    const auto found = tree.find(item.first);
    return found != tree.end() && found->second.kind == item.second.kind &&
           found->second.size == item.second.size;
  });
}

// A first start of a fresh computer of `login` whose sync folder holds
// what `seed` holds (nothing when empty), until the work is done as the
// user sees it: the program has ended its first pass (which may come
// before its transfers end), both sides hold what either held before the
// start, and its folder and the service's tree agree by names, kinds and
// sizes, and stay so for two seconds (a fresh start also makes the
// account's default folders on both sides, and nothing else tells when it
// has). The figures are those of the first moment of that agreement; ok
// when the trees then agree by MD5s too.
TFigure RunProgram(test::LocalServiceLauncher& service, const fs::path& dir,
                   const std::string& login, const fs::path& seed) {
  test::TProgramComputer computer(dir, service, login, kPassword, dir.filename().string());
  fs::create_directories(computer.Root());
  test::Tree required = test::ServiceTree(service, login, 0, test::Hashes::Skipped);
  if (!seed.empty()) {
    fs::copy(seed, computer.Root(), fs::copy_options::recursive);
    required.merge(computer.Local(test::Hashes::Skipped));
  }
  computer.Tester().ClearEvents();
  const Clock::time_point start = Clock::now();
  computer.Start();
  TFigure figure;
  std::optional<Clock::time_point> agreedSince;
  const bool settled = test::Eventually(
      [&] {
        const std::vector<std::string> events = computer.Tester().Events();
        const test::Tree local = computer.Local(test::Hashes::Skipped);
        const bool agreed =
            computer.Running() &&
            std::find(events.begin(), events.end(), "STATUS_SYNC_FINISH") != events.end() &&
            Holds(local, required) &&
            test::SameTrees(local, test::ServiceTree(service, login, 0, test::Hashes::Skipped));
        const Clock::time_point now = Clock::now();
        if (!agreed) {
          agreedSince.reset();
        } else if (!agreedSince) {
          agreedSince = now;
          figure.seconds = std::chrono::duration<double>(now - start).count();
          ReadProcess(computer.Pid(), figure);
        }
        return agreedSince && now - *agreedSince >= std::chrono::seconds(2);
      },
      std::chrono::minutes(30), std::chrono::milliseconds(100));
  const int stopped = computer.Stop();
  const ::testing::AssertionResult same = test::SameTrees(
      computer.Local(test::Hashes::Read), test::ServiceTree(service, login, 0, test::Hashes::Read));
  if (!settled || stopped != 0 || !same) {
    std::printf("%s: %s, ended with %d: %s\n%s\n", dir.filename().c_str(),
                settled ? "the trees agreed" : "the trees did not agree", stopped, same.message(),
                computer.LogTail().c_str());
  }
  figure.ok = settled && stopped == 0 && same;
  return figure;
}

TFigure RunRclone(const std::string& from, const std::string& to, const fs::path& copied,
                  const fs::path& original) {
  const TRcloneRun run = RcloneCopy(from, to);
  TFigure figure{run.seconds > 0, run.seconds, run.cpuSeconds, run.peakBytes};
  if (figure.ok && !test::SameTrees(test::LocalTree(copied), test::LocalTree(original))) {
    std::printf("rclone's copy to %s differs from its source\n", copied.c_str());
    figure.ok = false;
  }
  return figure;
}

// One row of the table: the program's and rclone's figures of each run.
struct TCase {
  const char* name;
  bool small;  // files/s of the small files, else MB/s of the large file
  std::vector<TFigure> program, rclone;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double MedianOf(const std::vector<TFigure>& figures,
                const std::function<double(const TFigure&)>& f) {
  std::vector<double> values;
  for (const TFigure& figure : figures) values.push_back(f(figure));
  return Median(values);
}

class TTable {
 public:
  TTable(int files, std::int64_t bytes) : files_(files), bytes_(bytes) {}

  // The rate of a figure: files/s or MB/s.
  double Rate(const TCase& row, double seconds) const {
    return seconds > 0 ? (row.small ? files_ : static_cast<double>(bytes_) / 1e6) / seconds : 0;
  }

  // The program's figure less the start and sign-in of the same run.
  static TFigure Net(const TFigure& figure, const TFigure& signIn) {
    return {figure.ok, figure.seconds - signIn.seconds, figure.cpuSeconds - signIn.cpuSeconds,
            figure.peakBytes};
  }

  void PrintRun(int run, const TCase& row, const TFigure& program, const TFigure& signIn,
                const TFigure& rclone) const {
    const TFigure net = Net(program, signIn);
    std::printf(
        "run %d, %s: program %.2f s (%.2f s less the sign-in), %.2f s of CPU (%.2f less it), "
        "peak %.1f MiB = %.1f %s; rclone %.2f s, %.2f s of CPU, peak %.1f MiB = %.1f %s\n",
        run, row.name, program.seconds, net.seconds, program.cpuSeconds, net.cpuSeconds,
        MiB(program.peakBytes), Rate(row, net.seconds), Unit(row), rclone.seconds,
        rclone.cpuSeconds, MiB(rclone.peakBytes), Rate(row, rclone.seconds), Unit(row));
  }

  void PrintMedians(const std::vector<TCase>& rows, const std::vector<TFigure>& signIns) const {
    std::printf("\nstart and sign-in on an empty account: median %.2f s, %.2f s of CPU\n",
                MedianOf(signIns, [](const TFigure& f) { return f.seconds; }),
                MedianOf(signIns, [](const TFigure& f) { return f.cpuSeconds; }));
    std::printf(
        "\n| case | program | rclone | program CPU / rclone CPU | peak RSS, program / rclone |\n"
        "|---|---|---|---|---|\n");
    for (const TCase& row : rows) {
      std::vector<TFigure> net;
      for (std::size_t run = 0; run < row.program.size(); ++run) {
        net.push_back(Net(row.program[run], signIns[run]));
      }
      const auto rate = [&](const TFigure& f) { return Rate(row, f.seconds); };
      const auto cpu = [](const TFigure& f) { return f.cpuSeconds; };
      const auto peak = [](const TFigure& f) { return MiB(f.peakBytes); };
      std::printf("| %s | %.1f %s | %.1f %s | %.2fx (%.2f / %.2f s) | %.0f / %.0f MiB |\n",
                  row.name, MedianOf(net, rate), Unit(row), MedianOf(row.rclone, rate), Unit(row),
                  MedianOf(net, cpu) / MedianOf(row.rclone, cpu), MedianOf(net, cpu),
                  MedianOf(row.rclone, cpu), MedianOf(net, peak), MedianOf(row.rclone, peak));
    }
  }

 private:
  static const char* Unit(const TCase& row) { return row.small ? "files/s" : "MB/s"; }

  int files_;
  std::int64_t bytes_;
};

int Run() {
  const int runs = CountOf("VEXIL_BENCH_TABLE_RUNS", 3);
  const int files = CountOf("VEXIL_BENCH_TABLE_FILES", 2000);
  const std::int64_t bytes = std::int64_t{CountOf("VEXIL_BENCH_TABLE_MIB", 1024)} << 20;
  if (!HaveRclone()) {
    std::printf("rclone is not installed: no reference for the program's transfers\n");
    return 0;
  }
  // The environment of the bench moves into a sandbox, as a test's does.
  const test::Sandbox sandbox;
  const fs::path work = sandbox.Root();
  const fs::path smallSource = work / "small-source";
  const fs::path largeSource = work / "large-source";
  MakeSmallTree(smallSource, files);
  MakeLargeTree(largeSource, bytes);
  const std::string smallName = std::to_string(files) + " x 4 KiB";
  const std::string largeName = std::to_string(bytes >> 20) + " MiB";
  std::vector<TCase> rows = {
      {"", true, {}, {}}, {"", false, {}, {}}, {"", true, {}, {}}, {"", false, {}, {}}};
  const std::vector<std::string> names = {smallName + " up", largeName + " up",
                                          smallName + " down (fresh computer)",
                                          largeName + " down (fresh computer)"};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].name = names[i].c_str();
  const TTable table(files, bytes);
  std::vector<TFigure> signIns;
  for (int run = 1; run <= runs; ++run) {
    const fs::path dir = work / ("run" + std::to_string(run));
    test::LocalServiceLauncher service;
    const httplib::Params roomy = {{"premium", "1"},
                                   {"spaceLimit", std::to_string(std::int64_t{16} << 30)},
                                   {"maxFileSize", std::to_string(std::int64_t{8} << 30)}};
    for (const char* login : {"empty@example.com", "small@example.com", "large@example.com"}) {
      service.CreateAccount(login, kPassword, roomy);
    }
    const TFigure signIn = RunProgram(service, dir / "empty", "empty@example.com", {});
    signIns.push_back(signIn);
    fs::create_directories(dir / "webdav" / "small");
    fs::create_directories(dir / "webdav" / "large");
    const RcloneServer server(dir / "webdav");
    // Each case: the program's side, then rclone's, or the other way round.
    const struct {
      std::function<TFigure()> program, rclone;
    } cases[] = {
        {[&] { return RunProgram(service, dir / "small-up", "small@example.com", smallSource); },
         [&] {
           return RunRclone(smallSource.string(), server.Remote() + "small",
                            dir / "webdav" / "small", smallSource);
         }},
        {[&] { return RunProgram(service, dir / "large-up", "large@example.com", largeSource); },
         [&] {
           return RunRclone(largeSource.string(), server.Remote() + "large",
                            dir / "webdav" / "large", largeSource);
         }},
        {[&] { return RunProgram(service, dir / "small-down", "small@example.com", {}); },
         [&] {
           return RunRclone(server.Remote() + "small", (dir / "small-copy").string(),
                            dir / "small-copy", smallSource);
         }},
        {[&] { return RunProgram(service, dir / "large-down", "large@example.com", {}); },
         [&] {
           return RunRclone(server.Remote() + "large", (dir / "large-copy").string(),
                            dir / "large-copy", largeSource);
         }},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const bool programFirst = (run + static_cast<int>(i)) % 2 == 1;
      TFigure program, rclone;
      if (programFirst) program = cases[i].program();
      rclone = cases[i].rclone();
      if (!programFirst) program = cases[i].program();
      if (!signIn.ok || !program.ok || !rclone.ok) {
        std::printf("run %d, %s: the %s failed\n", run, rows[i].name,
                    !signIn.ok    ? "sign-in"
                    : !program.ok ? "program"
                                  : "rclone copy");
        return 1;
      }
      table.PrintRun(run, rows[i], program, signIn, rclone);
      std::fflush(stdout);  // a long run shows each case as it ends
      rows[i].program.push_back(program);
      rows[i].rclone.push_back(rclone);
    }
    service.Stop();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  table.PrintMedians(rows, signIns);
  return 0;
}

}  // namespace
}  // namespace vexil::bench

int main() {
  return vexil::bench::Run();
}
