#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// While a TSetupUserFiles lives, the calling thread reaches files as the
// user the setup runs for. In an elevated run (root started by pkexec) the
// thread's file-system ids and groups become the invoking user's
// (PKEXEC_UID): what it makes in that user's folders belongs to the user, and
// a link the user planted there leads only where the user may go anyway.
// Anywhere else (a direct run, or a user unknown to the system) it changes
// nothing. Only the calling thread changes (the kernel's per-thread ids, not
// the process-wide calls), so the wizard's thread keeps its rights while the
// worker touches the user's files. Not nested on one thread.
namespace vexil::setup {

class TSetupUserFiles {
 public:
  explicit TSetupUserFiles(bool wanted = true);
  ~TSetupUserFiles();
  TSetupUserFiles(const TSetupUserFiles&) = delete;
  TSetupUserFiles& operator=(const TSetupUserFiles&) = delete;

  bool Active() const { return active_; }

 private:
  bool active_ = false;
  uid_t savedUid_ = 0;
  gid_t savedGid_ = 0;
  std::vector<gid_t> savedGroups_;
};

// True in an elevated run for a path below the user's home (the folder
// global "profile"): a place where the setup acts with the user's rights.
bool InSetupUserHome(const std::string& path);

}  // namespace vexil::setup
