#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vexil::test {

// The outside side of the client's file-based test interface, as an
// end-to-end driver runs it: it makes the folder (mode 0700) and announces
// itself with the flag file while it lives, drops commands (written under a
// hidden temporary name, then renamed to "NNN.cmd", numbered in order) and
// waits, bounded on real time, for the event files the client writes.
class TSyncTesterDriver {
 public:
  // The folder of a client that runs with the current environment:
  // $XDG_DATA_HOME/Vexil/SyncTester.
  static std::filesystem::path ClientFolder();

  explicit TSyncTesterDriver(std::filesystem::path folder = ClientFolder());
  ~TSyncTesterDriver();  // the flag file goes
  TSyncTesterDriver(const TSyncTesterDriver&) = delete;
  TSyncTesterDriver& operator=(const TSyncTesterDriver&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path FlagFile() const { return folder_ / "SyncTester.pid"; }
  // Writes the flag file again / removes it.
  void Announce();
  void Withdraw();

  // Drops one command; returns its file.
  std::filesystem::path Send(const std::string& command);
  // Drops a command file of that name with that content as it is.
  std::filesystem::path SendAs(const std::string& name, const std::string& content);
  // The command files not taken yet.
  std::vector<std::filesystem::path> PendingCommands() const;

  // The texts of the event files in the folder, in name order.
  std::vector<std::string> Events() const;
  // The names of the event files in the folder, in name order.
  std::vector<std::string> EventNames() const;
  // Waits until an event file holds `text`; true when one does in time.
  bool WaitForEvent(const std::string& text,
                    std::chrono::milliseconds bound = std::chrono::seconds(20)) const;
  // Removes every event file.
  void ClearEvents() const;

 private:
  std::filesystem::path folder_;
  int sent_ = 0;
};

}  // namespace vexil::test
