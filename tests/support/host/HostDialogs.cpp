/*
 * Answers dialogs from files, so that a test can play the user. Each dialog takes the next index,
 * is logged to "dialogs", then polls "answers" until a line covers that index. The script is
 * reread on each poll, so an answer may be written after its dialog appears.
 */
#include "tests/support/host/HostDialogs.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace vexil::host {
namespace {

using namespace std::chrono_literals;

// How long a dialog waits for the test to write its answer.
constexpr auto kAnswerBound = 120s;

// Breaks and tabs in a text would split its tab-separated record.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return text;
}

TDialogAnswer ReadAnswer(const std::string& line) {
  std::istringstream fields(line);
  TDialogAnswer answer;
  int ticked = 0;
  fields >> answer.modalResult >> ticked;
  answer.dontAskChecked = ticked != 0;
  return answer;
}

class TScriptedUser : public IDialogService {
 public:
  explicit TScriptedUser(const std::string& userDir)
      : script_(userDir + "/answers"), shown_(userDir + "/dialogs") {}

  TDialogAnswer RunDialog(const TMessageDialogRequest& request) override {
    std::unique_lock guard(lock_);
    const std::size_t index = count_++;
    // The temporary stream closes with this statement, so the record is written before the wait
    // begins.
    std::ofstream(shown_, std::ios::app)
        << OneLine(request.caption) << "\t" << OneLine(request.text) << "\n";
    const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const auto answer = ScriptedAnswer(index)) return *answer;
      // Lets dialogs on other threads take their index and be answered meanwhile.
      guard.unlock();
      std::this_thread::sleep_for(100ms);
      guard.lock();
    }
    return {};
  }

 private:
  std::optional<TDialogAnswer> ScriptedAnswer(std::size_t index) const {
    std::ifstream in(script_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // A starred line also serves all later indexes: after "1 0", "* 2 1" gives dialogs 1, 2 and
      // on result 2, ticked.
      if (line.starts_with("*")) return ReadAnswer(line.substr(1));
      lines.push_back(line);
      if (lines.size() > index) return ReadAnswer(lines[index]);
    }
    return std::nullopt;
  }

  const std::string script_, shown_;
  std::mutex lock_;
  std::size_t count_ = 0;
};

}  // namespace

std::shared_ptr<IDialogService> MakeScriptedUser(const std::string& userDir) {
  return std::make_shared<TScriptedUser>(userDir);
}

}  // namespace vexil::host
