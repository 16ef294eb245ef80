/*
 * Gives the calling thread another user's file rights for the lifetime of an object. The
 * constructor looks the user up, saves the thread's groups and ids and switches them; the
 * destructor puts them back only when the switch took hold.
 */
#include "setup/SetupUserFiles.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "setup/SetupPaths.h"
#include "setup/SetupProcesses.h"

namespace vexil::setup {
namespace {

// The C library's setgroups changes every thread; the system call itself
// only the caller's.
bool SetThreadGroups(const std::vector<gid_t>& groups) {
  return syscall(SYS_setgroups, groups.size(), groups.empty() ? nullptr : groups.data()) == 0;
}

}  // namespace

bool InSetupUserHome(const std::string& path) {
  const std::string& home = Folders().profile;
  // The home itself does not count. The comparison relies on the slash at the end of `profile`,
  // which keeps /home/u2/x out of /home/u/.
  return IsElevatedRun() && home.size() > 1 && path.size() > home.size() &&
         path.compare(0, home.size(), home) == 0;
}

TSetupUserFiles::TSetupUserFiles(bool wanted) {
  if (!wanted || !IsElevatedRun()) return;
  const uid_t uid = SetupUserUid();
  if (uid == 0) return;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return;
  const gid_t gid = entry.pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // With more than 64 groups the call fails but puts the needed number into `count`, so the second
  // try has room. If that fails too, the thread gets no supplementary groups.
  if (getgrouplist(entry.pw_name, gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(entry.pw_name, gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(static_cast<std::size_t>(count > 0 ? count : 0));
  const int saved = getgroups(0, nullptr);
  savedGroups_.resize(static_cast<std::size_t>(saved > 0 ? saved : 0));
  if (saved > 0 && getgroups(saved, savedGroups_.data()) != saved) return;
  if (!SetThreadGroups(groups)) return;
  savedGid_ = static_cast<gid_t>(setfsgid(gid));
  savedUid_ = static_cast<uid_t>(setfsuid(uid));
  // setfsuid reports no error, only the previous id. The invalid id -1 changes nothing, so this
  // call reads back the id now in force.
  active_ = static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == uid;
  if (!active_) {
    setfsuid(savedUid_);
    setfsgid(savedGid_);
    SetThreadGroups(savedGroups_);
  }
}

TSetupUserFiles::~TSetupUserFiles() {
  if (!active_) return;
  setfsuid(savedUid_);
  setfsgid(savedGid_);
  SetThreadGroups(savedGroups_);
}

}  // namespace vexil::setup
