#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/MessageDialog.h"

namespace vexil::test {

// Stands in for the dialog form while alive: records every dialog that would
// be shown (caption, text, buttons, default button, don't-ask id, ...) and
// answers each with the next scripted answer. A dialog without a scripted
// answer fails the test and answers 0, and so does a text with a blank at
// an end of one of its lines (composed texts easily bring one). Starts and
// ends with an empty session list of don't-ask ids.
class ScriptedDialogs {
 public:
  ScriptedDialogs() : state_(std::make_shared<State>()) {
    DontShowList().Clear();
    SetDialogService(state_);
  }
  ~ScriptedDialogs() {
    SetDialogService(nullptr);
    DontShowList().Clear();
  }
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  // The user presses the button of `modalResult`, ticking the check box or not.
  void Answer(int modalResult, bool tickCheckBox = false) {
    std::lock_guard guard(state_->lock);
    state_->script.push_back({modalResult, tickCheckBox});
  }
  // Lines may begin with a blank from here on: a text that sets a list off
  // from the line above it by one.
  void AllowLeadingBlanks() {
    std::lock_guard guard(state_->lock);
    state_->leadingBlanks = true;
  }
  // The next dialog fails inside the dialog layer.
  void Fail() {
    std::lock_guard guard(state_->lock);
    state_->failNext = true;
  }
  std::vector<TMessageDialogRequest> Shown() const {
    std::lock_guard guard(state_->lock);
    return state_->shown;
  }
  size_t Count() const { return Shown().size(); }
  TMessageDialogRequest Last() const {
    const auto shown = Shown();
    return shown.empty() ? TMessageDialogRequest{} : shown.back();
  }

 private:
  struct State : IDialogService {
    TDialogAnswer RunDialog(const TMessageDialogRequest& request) override {
      std::lock_guard guard(lock);
      if (failNext) {
        failNext = false;
        throw std::runtime_error("dialog failed");
      }
      shown.push_back(request);
      CheckBlanks(request);
      if (script.empty()) {
        ADD_FAILURE() << "unscripted dialog: " << request.caption << " / " << request.text;
        return {};
      }
      const TDialogAnswer answer = script.front();
      script.pop_front();
      return answer;
    }

    void CheckBlanks(const TMessageDialogRequest& request) const {
      std::string::size_type start = 0;
      while (start <= request.text.size()) {
        std::string::size_type end = request.text.find('\n', start);
        if (end == std::string::npos) end = request.text.size();
        std::string line = request.text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        if (!line.empty() && ((!leadingBlanks && blank(line.front())) || blank(line.back()))) {
          ADD_FAILURE() << "a blank at an end of a line of the dialog " << request.caption << ": \""
                        << line << "\"";
        }
        start = end + 1;
      }
    }

    mutable std::mutex lock;
    std::deque<TDialogAnswer> script;
    std::vector<TMessageDialogRequest> shown;
    bool failNext = false;
    bool leadingBlanks = false;
  };

  std::shared_ptr<State> state_;
};

}  // namespace vexil::test
