/*
 * Runs one computer of a test as a separate host process and talks to it only through signals and
 * files in its user folder. Start writes the options and launches the host. Answers are appended
 * to one file, while status, dialogs and log are read afresh from others at each call, so nothing
 * is cached here. Those files outlive Kill, so a later Start carries on with the same folders,
 * dialogs and answers.
 */
#include "sync/tests/acceptance/SyncComputer.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <utility>

#include "explorer/OverlayIconCommon.h"
#include "foundation/UserOptions.h"

namespace vexil::test {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPassword = "md5:0123456789abcdef0123456789abcdef";

// A file that does not exist yet reads as an empty string, not as an error.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Only the last path component counts: ".x" is hidden, ".x/a.txt" is not.
bool Hidden(const std::string& relative) {
  return fs::path(relative).filename().string().starts_with(".");
}

TSyncComputer::TSyncComputer(const fs::path& dir, LocalServiceLauncher& service, std::string login,
                             std::string name)
    : service_(service),
      login_(std::move(login)),
      name_(std::move(name)),
      sandbox_(dir / name_),
      userDir_(sandbox_ / "user"),
      root_(sandbox_ / "Corvane") {
  fs::create_directories(userDir_);
  fs::create_directories(root_);
}

fs::path TSyncComputer::TrashFiles() const {
  return sandbox_ / "home/.local/share/Trash/files";
}

void TSyncComputer::WriteOptions() const {
  // An options file already there is kept, so a restart does not reset it.
  if (fs::exists(userDir_ / "options.xml")) return;
  TUserOptions options;
  options.Path = userDir_.string();
  options.Sync.RepeatAnalyze = 1;
  options.Sync.DeleteOnLocal = TSyncDeleteLocal::sdlAsk;
  options.Save();
}

void TSyncComputer::Start() {
  WriteOptions();
  TSyncHostArgs args;
  args.api = service_.ApiUrl();
  args.login = login_;
  args.password = kPassword;
  args.sandbox = sandbox_;
  args.userDir = userDir_;
  args.root = root_;
  args.computerName = name_;
  args.boundSeconds = 900;
  args.serve = true;
  // A status left by an earlier run could make Settled return true before the new host has
  // reported anything.
  fs::remove(userDir_ / "status");
  host_ = std::make_unique<TransferHostLauncher>(args);
}

void TSyncComputer::Kill() {
  if (host_) host_->Kill();
  host_.reset();
}

void TSyncComputer::Hold() {
  if (host_) host_->Signal(SIGSTOP);
}

void TSyncComputer::Release() {
  if (host_) host_->Signal(SIGCONT);
}

bool TSyncComputer::Running() const {
  return host_ && host_->Running();
}

bool TSyncComputer::Settled() const {
  // The whole text must match, so a missing or half-written status counts as not settled.
  return Status() == "idle=1\nerrors=0\n";
}

std::string TSyncComputer::Status() const {
  return ReadText(userDir_ / "status");
}

std::vector<std::string> TSyncComputer::Dialogs() const {
  std::vector<std::string> shown;
  std::ifstream in(userDir_ / "dialogs");
  for (std::string line; std::getline(in, line);) shown.push_back(line);
  return shown;
}

void TSyncComputer::AppendAnswer(const std::string& line) const {
  std::ofstream(userDir_ / "answers", std::ios::app) << line << "\n";
}

void TSyncComputer::Answer(int modalResult, bool tickCheckBox) {
  // Answer(6, true) appends the line "6 1".
  AppendAnswer(std::to_string(modalResult) + (tickCheckBox ? " 1" : " 0"));
}

void TSyncComputer::AnswerAlways(int modalResult) {
  AppendAnswer("* " + std::to_string(modalResult));
}

void TSyncComputer::DropUnusedAnswers() {
  // Relies on one answer line per dialog, both counted since the first start. With 3 dialogs shown
  // and 5 answers queued, the first 3 lines stay and 2 go. Used lines must stay, or the next
  // call's count would keep stale ones.
  const std::size_t used = Dialogs().size();
  std::vector<std::string> kept;
  std::ifstream in(userDir_ / "answers");
  for (std::string line; kept.size() < used && std::getline(in, line);) kept.push_back(line);
  in.close();
  std::ofstream out(userDir_ / "answers", std::ios::trunc);
  for (const std::string& line : kept) out << line << "\n";
}

Tree TSyncComputer::Local(Hashes hashes) const {
  return LocalTree(root_, Hidden, hashes);
}

::testing::AssertionResult TSyncComputer::OverlayInSync(const Tree& tree) const {
  const fs::path file = userDir_ / "overlay.db";
  if (!fs::exists(file)) return ::testing::AssertionFailure() << name_ << " has no overlay file";
  TDBOverIcon overlay(file.string());
  overlay.Open();
  for (const auto& [path, entry] : tree) {
    const auto state = overlay.GetPathState((root_ / path).string(), entry.kind == 'd');
    if (state != TCurrentIconState::cisOK) {
      overlay.Close();
      return ::testing::AssertionFailure()
             << name_ << "'s overlay reads " << static_cast<int>(state) << " for " << path;
    }
  }
  overlay.Close();
  return ::testing::AssertionSuccess();
}

std::string TSyncComputer::Log() const {
  return ReadText(userDir_ / "errors.log");
}

}  // namespace vexil::test
