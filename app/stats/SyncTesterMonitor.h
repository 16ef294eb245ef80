#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/Thread.h"

namespace vexil {

// The command side of the file-based test interface: a worker that, in a
// test run and while the driver's flag file exists, takes the command files
// ("*.cmd") of the folder one at a time, first name first (byte order),
// deletes each after reading it (also when reading failed) and hands its
// text to the main thread, waiting until it has run; one command per 500 ms
// at most. It waits for the application state in 100 ms steps and ends once
// the state is gone, at once outside a test run. Commands may unlink the
// account or set its password, so only a folder of the running user closed
// to others is read (otherwise nothing, said once in the log), and only
// regular files of that user; links are not followed, anything else is
// left where it is. A failed pass is logged "TSyncTesterMonitor.Execute(1)".
// All waits go through the program's clock.
class TSyncTesterMonitor : public TThread {
 public:
  // A command file bigger than this is deleted unread.
  static constexpr std::size_t kMaxCommandSize = 64 * 1024;

  TSyncTesterMonitor(std::string folder, bool testMode,
                     std::function<void(const std::string&)> runCommand);
  ~TSyncTesterMonitor() override;

  const std::string FSTFolderName;

 protected:
  void Execute() override;

 private:
  // Sleeps `total` in steps of at most 100 ms; false once terminated or the
  // application state is gone.
  bool Pause(std::chrono::milliseconds total);
  bool Running() const;
  void Pass();
  // The first command file in name order that may be read.
  std::optional<std::filesystem::path> NextCommandFile();
  bool FolderUsable();

  bool testMode_;
  std::function<void(const std::string&)> runCommand_;
  bool refusalLogged_ = false;
};

}  // namespace vexil
