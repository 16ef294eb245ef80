#pragma once

#include <memory>
#include <string>

namespace vexil {

// A named mutex shared by the user's processes: an flock on the lock file
// "<name>.lock" in the runtime folder, which the holder also marks with a
// write lock of its open file for lookers. The locks last as long as the
// object (or the process) does.
class NamedMutex {
 public:
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates the mutex, or opens it when another holder has it already; null
  // when the runtime folder or the lock file is unusable (logged): a caller
  // cannot tell then and must not act as the only holder.
  static std::unique_ptr<NamedMutex> Create(const std::string& name);
  // Whether some holder (this process included) has the mutex now, found
  // without making the lock file or taking a lock (the kernel answers for the
  // holder's mark, or its lock table lists the flock), so that looking never
  // disturbs a holder that is starting, and a holder is seen however many
  // other locks come and go meanwhile. True
  // too when it cannot tell (runtime folder or lock table unusable, logged):
  // a folder another user prepared must never let a second instance start.
  static bool Exists(const std::string& name);

  // False when the mutex existed already (the ERROR_ALREADY_EXISTS case):
  // this object then only opened it and holds nothing.
  bool Owned() const { return owned_; }
  // Takes the mutex once the other holder let go; true when this object owns it.
  bool TryAcquire();

 private:
  NamedMutex(int fd, bool owned) : fd_(fd), owned_(owned) {}

  int fd_;
  bool owned_;
};

// The lock-file or socket name for a mutex or window name: letters, digits,
// ".", "-" and "_" are kept, everything else becomes "_", so a name never
// leaves the runtime folder.
std::string RuntimeFileName(const std::string& name, const char* extension);

}  // namespace vexil
