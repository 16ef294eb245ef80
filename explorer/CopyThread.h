#pragma once

#include <string>
#include <vector>

#include "foundation/Globals.h"
#include "platform/Thread.h"

namespace vexil {

// The context menu's copy command: copies the selected files and folders
// into the first sync folder registered for the user, asking before it
// replaces anything (through the program's message box, from this thread).
// Every item that could not be copied is named in the one closing message
// (WM_SHOW_BALLOON_HINT sent to the main window with the text as payload), sent
// only when something failed. The creator sets FFileName and starts it;
// the thread frees itself. Counted in the thread counter "Copy".
class TCopyThread : public TThread {
 public:
  TCopyThread();
  ~TCopyThread() override;

  std::vector<std::string> FFileName;  // the source paths, in order

  // The result text of the last run (empty when everything was copied).
  const std::string& ResultText() const { return resultText_; }

 protected:
  void Execute() override;

 private:
  void CopyToCorvaneFile(const std::string& source, const std::string& destination);
  void CopyToCorvaneFolder(const std::string& source, const std::string& destination);
  void Failed(const char* errorKey, const std::string& source);

  std::string resultText_;
  TThreadCounter counter_{&TThreadCount::Copy};
};

}  // namespace vexil
