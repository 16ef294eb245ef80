#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/SyncTrees.h"
#include "tests/support/TransferHostLauncher.h"

namespace vexil::test {

// One computer of the acceptance tests: a test host in serve mode with a
// sandbox, user folder and sync root of its own, signed in to `login` of
// the stand-in service. The test's thread alone uses it; the host is killed
// when the object goes.
class TSyncComputer {
 public:
  TSyncComputer(const std::filesystem::path& dir, LocalServiceLauncher& service, std::string login,
                std::string name);

  const std::string& Name() const { return name_; }
  const std::filesystem::path& Root() const { return root_; }
  const std::filesystem::path& UserDir() const { return userDir_; }
  // The desktop's Trash of the computer's sandbox (its files).
  std::filesystem::path TrashFiles() const;

  // Starts the host (its options written on the first start: the history
  // asked every second, server deletions asked of the user).
  void Start();
  // Ends the host at once (SIGKILL), as a crash or a power cut would.
  void Kill();
  bool Running() const;
  // Holds every thread of the running host (SIGSTOP), as a machine too busy
  // to schedule it would, while the kernel keeps queueing the tree's
  // changes; Release lets it go on (SIGCONT).
  void Hold();
  void Release();
  pid_t Pid() const { return host_ ? host_->Pid() : -1; }

  // The host reports that nothing is left to do and no item is in error.
  bool Settled() const;
  // What the host reported last (for a failure's message).
  std::string Status() const;
  // The dialogs the host has shown so far, "caption<TAB>text" each.
  std::vector<std::string> Dialogs() const;
  // The user's next answers (modalResult, check box), in the order the
  // dialogs come; `always` answers every later one the same.
  void Answer(int modalResult, bool tickCheckBox = false);
  void AnswerAlways(int modalResult);
  // Takes back the answers no dialog has used, so that they do not answer
  // a later one; only while no dialog is open (the host settled).
  void DropUnusedAnswers();

  // The local tree as the user sees it (the program's hidden files left out).
  Tree Local(Hashes hashes = Hashes::Read) const;
  // Success when the overlay file reads "in sync" for every item of `tree`.
  ::testing::AssertionResult OverlayInSync(const Tree& tree) const;
  // The host's log, for a failure's message.
  std::string Log() const;

 private:
  void WriteOptions() const;
  void AppendAnswer(const std::string& line) const;

  LocalServiceLauncher& service_;
  std::string login_, name_;
  std::filesystem::path sandbox_, userDir_, root_;
  std::unique_ptr<TransferHostLauncher> host_;
};

// The program's own hidden files of a sync root.
bool Hidden(const std::string& relative);

}  // namespace vexil::test
