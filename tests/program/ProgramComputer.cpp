#include "tests/program/ProgramComputer.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "platform/WindowEndpoint.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/Sandbox.h"
#include "tests/support/SandboxLayout.h"

namespace vexil::test {
namespace fs = std::filesystem;
namespace {

// In its own UTS and mount namespace the shell names the computer ("$1")
// and lays the computer's machine id ("$2") over the machine's ("$3"), then
// becomes the program ("$5"; same process, so the test's signals reach the
// program itself). A machine without a machine id (a minimal Debian has
// none: it comes with systemd or dbus) gets the mount point from an overlay
// of the id's folder whose changes lie in a tmpfs on "$4" that only this
// namespace sees, so nothing on the machine is written.
constexpr const char* kBecomeComputer =
    "hostname \"$1\" || exit; folder=${3%/*}; "
    "if [ ! -e \"$3\" ]; then "
    "mount -t tmpfs tmpfs \"$4\" && mkdir \"$4/upper\" \"$4/work\" && "
    "mount -t overlay overlay -o \"lowerdir=$folder,upperdir=$4/upper,workdir=$4/work\" "
    "\"$folder\" && : >\"$3\" || exit; fi; "
    "mount --bind \"$2\" \"$3\" && exec \"$5\"";

// The program under test: the build's own, or another build's or an
// installed one named by VEXIL_PROGRAM (e.g. the one run.sh builds).
fs::path ProgramUnderTest() {
  const char* chosen = std::getenv("VEXIL_PROGRAM");
  return chosen && *chosen ? fs::path(chosen) : fs::path(VEXIL_PROGRAM);
}

// `source` at `placed` (a link to the same file where the file system
// allows it), unless something is there already or there is no source.
void PlaceFile(const fs::path& source, const fs::path& placed) {
  if (fs::exists(placed) || !fs::exists(source)) return;
  std::error_code failed;
  fs::create_hard_link(source, placed, failed);
  if (failed) fs::copy_file(source, placed);
}

bool IsHidden(const std::string& relative) {
  return fs::path(relative).filename().string().starts_with(".");
}

}  // namespace

TProgramComputer::TProgramComputer(const fs::path& dir, LocalServiceLauncher& service,
                                   std::string login, std::string password, std::string name)
    : service_(service),
      login_(std::move(login)),
      password_(std::move(password)),
      name_(std::move(name)),
      dir_(dir / name_),
      home_(dir_ / "home"),
      root_(home_ / "Vexil"),
      programDir_(dir_ / "program"),
      opener_(dir_ / "opener") {
  for (const auto& [variable, relative] : kSandboxLayout) {
    fs::create_directories(dir_ / relative);
    fs::permissions(dir_ / relative, fs::perms::owner_all, fs::perm_options::replace);
  }
  // The program keeps credentials there: it refuses a folder open to others.
  fs::create_directories(DataDir());
  fs::permissions(DataDir(), fs::perms::owner_all, fs::perm_options::replace);
  tester_ = std::make_unique<TSyncTesterDriver>(DataDir() / "SyncTester");
  // The program runs as installed: its picture library beside it.
  pictures_ = ProgramUnderTest().parent_path() / "Ismay.rcc";
}

TProgramComputer::~TProgramComputer() {
  Kill();
}

fs::path TProgramComputer::DataDir() const {
  return home_ / ".local/share/Vexil";
}

fs::path TProgramComputer::UserDir() const {
  return DataDir() / login_;
}

std::vector<std::string> TProgramComputer::Environment() const {
  // No display, even where the test runs on one: the programs run as on a
  // server, their questions unanswered unless the user's options answer them.
  std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "DISPLAY",
                                          "WAYLAND_DISPLAY"};
  for (const auto& [variable, relative] : kSandboxLayout) {
    environment.push_back(std::string(variable) + "=" + (dir_ / relative).string());
  }
  // What the program opens on the desktop reaches the computer's stand-in.
  environment.push_back("PATH=" + opener_.PathFirst());
  for (const auto& [name, value] : environment_) {
    std::erase_if(environment,
                  [&](const std::string& entry) { return entry.starts_with(name + "="); });
    environment.push_back(name + "=" + value);
  }
  return environment;
}

bool RootIsMountPoint() {
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (fields >> id >> parent >> device >> root >> point && point == "/") return true;
  }
  return false;
}

std::vector<std::string> ComputerNamespaces() {
  // Without root rights a user namespace of its own grants the changes.
  std::vector<std::string> args;
  if (geteuid() != 0) args = {"--user", "--map-root-user"};
  args.insert(args.end(), {"--uts", "--mount", "--propagation", "private"});
  return args;
}

std::vector<std::string> ComputerIdentity(const std::string& name, const fs::path& machineId,
                                          const fs::path& target, const fs::path& layer,
                                          const fs::path& program) {
  std::vector<std::string> args = ComputerNamespaces();
  args.insert(args.end(), {"/bin/sh", "-c", kBecomeComputer, "sh", name, machineId.string(),
                           target.string(), layer.string(), program.string()});
  return args;
}

std::string MachineIdOf(const std::string& name) {
  std::string id;
  for (int part = 0; part < 4; ++part) {
    char word[9];
    std::snprintf(word, sizeof word, "%08x",
                  static_cast<unsigned>(std::hash<std::string>{}(name + std::to_string(part))));
    id += word;
  }
  return id;
}

std::vector<std::string> TProgramComputer::Identity() const {
  const fs::path machineId = dir_ / "machine-id";
  std::ofstream(machineId) << MachineIdOf(name_) << "\n";
  const fs::path layer = dir_ / "machine-layer";
  fs::create_directories(layer);
  return ComputerIdentity(name_, machineId, "/etc/machine-id", layer, programDir_ / "Vexil");
}

void TProgramComputer::WriteProgramFolder() const {
  fs::create_directories(programDir_);
  // The program and the screenshot library it loads from beside it.
  const fs::path program = ProgramUnderTest();
  for (const auto& [source, name] :
       {std::pair{program, "Vexil"},
        std::pair{program.parent_path() / "libFaldron.so", "libFaldron.so"}}) {
    PlaceFile(source, programDir_ / name);
  }
  // The picture library as asked for: it comes and goes between starts.
  const fs::path library = programDir_ / "Ismay.rcc";
  fs::remove(library);
  if (!pictures_.empty()) PlaceFile(pictures_, library);
  // The history requests name the server with its port, as the demo run does.
  std::ofstream(programDir_ / "host.txt") << "127.0.0.1:" << service_.Port() << "\n";
  std::ofstream params(programDir_ / "params.txt");
  const std::vector<std::string> lines = switches_.value_or(std::vector<std::string>{
      "-test", "-login=" + login_, "-password=" + password_, "-sync_folder=" + root_.string()});
  for (const std::string& line : lines) params << line << "\n";
  for (const std::string& line : extraSwitches_) params << line << "\n";
  fs::permissions(programDir_ / "params.txt", fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
}

void TProgramComputer::DeleteWhatTheServiceDeletes() const {
  StoreOptions("<SyncOptions><DeleteOnLocal>0</DeleteOnLocal></SyncOptions>");
}

void TProgramComputer::StoreOptions(const std::string& sections) const {
  const fs::path options = DataDir() / "options.xml";
  ASSERT_FALSE(process_) << "only before the first start";
  fs::create_directories(DataDir());
  std::string stored;
  if (std::ifstream in(options); in) {
    stored.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string end = "</XMLOptions>";
  const std::size_t at = stored.rfind(end);
  if (at == std::string::npos) {
    stored = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XMLOptions>" + sections + end + "\n";
  } else {
    stored.insert(at, sections);
  }
  std::ofstream(options) << stored;
}

void TProgramComputer::SetEnvironment(const std::string& name, const std::string& value) {
  std::erase_if(environment_, [&](const auto& entry) { return entry.first == name; });
  environment_.emplace_back(name, value);
}

bool TProgramComputer::SendToMainWindow(const std::string& text) const {
  // The window's endpoint lies in the computer's runtime folder.
  const char* own = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = own != nullptr ? own : "";
  for (const auto& [variable, relative] : kSandboxLayout) {
    if (std::string(variable) == "XDG_RUNTIME_DIR") {
      setenv(variable, (dir_ / relative).c_str(), 1);
    }
  }
  const bool taken = SendCopyData("TfMain", CopyData{0, text}).has_value();
  if (own != nullptr) {
    setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  return taken;
}

void TProgramComputer::Start() {
  Kill();
  WriteProgramFolder();
  process_ = std::make_unique<ChildProcess>("/usr/bin/unshare", Identity(), Environment());
}

bool TProgramComputer::StartAndWaitForSync(std::chrono::seconds bound) {
  tester_->ClearEvents();
  Start();
  if (tester_->WaitForEvent("STATUS_SYNC_FINISH", bound)) return true;
  std::cerr << name_ << " has not ended its first sync after " << bound.count() << " s; its log:\n"
            << LogTail() << "\n";
  return false;
}

int TProgramComputer::Stop(std::chrono::seconds bound) {
  if (!process_) return -1;
  process_->Signal(SIGTERM);
  const int status = process_->Wait(bound);
  process_.reset();
  return status;
}

void TProgramComputer::Kill() {
  if (process_) process_->Kill();
  process_.reset();
}

bool TProgramComputer::Running() {
  return process_ && process_->Running();
}

Tree TProgramComputer::Local(Hashes hashes) const {
  return LocalTree(root_, IsHidden, hashes);
}

std::string TProgramComputer::Log() const {
  const fs::path log = DataDir() / "errors.log";
  return fs::exists(log) ? Sandbox::ReadFile(log) : std::string();
}

std::string TProgramComputer::LogTail(std::size_t chars) const {
  const std::string log = Log();
  return log.size() <= chars ? log : log.substr(log.size() - chars);
}

std::string TProgramComputer::LogLinesWith(const std::string& part) const {
  std::istringstream lines(Log());
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(part) != std::string::npos) found += line + "\n";
  }
  return found;
}

}  // namespace vexil::test
