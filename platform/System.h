#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexil {

// The system's version record, in the form the program's version rules read.
struct OsVersionRecord {
  bool ntPlatform = true;
  int major = 0;
  int minor = 0;
};

// What the program asks of the running system. Tests install their own
// answers with SetSystemInfo.
class ISystemInfo {
 public:
  virtual ~ISystemInfo() = default;
  // The version record the program's rules see; nothing when it cannot be read.
  virtual std::optional<OsVersionRecord> OsVersion() = 0;
  // The computer's name; nothing when it cannot be read.
  virtual std::optional<std::string> HostName() = 0;
  // The processor architecture as uname names it ("x86_64", "aarch64").
  virtual std::string Machine() = 0;
  // The text of /etc/machine-id.
  virtual std::optional<std::string> MachineId() = 0;
  // The bytes free for the calling user on the file system of `path`;
  // nothing when that cannot be measured.
  virtual std::optional<std::int64_t> FreeSpace(const std::string& path) = 0;
};

ISystemInfo& SystemInfo();
// Installs `info` (not owned); nullptr puts the real system back.
void SetSystemInfo(ISystemInfo* info);

// On Linux the running system always reports 6.1 on the NT platform: the
// newest desktop generation whose shell rules (Links folder, folder icons by
// shell settings) the program has, and a stable platform text for the server.
constexpr OsVersionRecord kLinuxVersionRecord{true, 6, 1};

// A readable description of the running system for the log, e.g.
// "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0 x86_64)".
std::string OsDescription();

// The volume serial number: the first 8 hex digits of the machine id read as
// an unsigned 32-bit number; nothing for a text that does not start so.
std::optional<std::uint32_t> VolumeSerialFromMachineId(const std::string& machineId);

// Whether a process runs whose program name (argv[0] without its folder, or
// the kernel's name of it) equals `name` without regard to ASCII case.
bool IsProgramRunning(const std::string& name);

// A running process: its id and the uid that owns it.
struct TProcessEntry {
  int pid = 0;
  unsigned uid = 0;
};
// Every process whose program name equals `name` as IsProgramRunning
// compares it; a process that ends during the walk is left out.
std::vector<TProcessEntry> ProgramProcesses(const std::string& name);
// One variable of a process's environment (readable for the caller's own
// processes, and for root); nothing when it is unset or unreadable.
std::optional<std::string> ProcessEnvironmentVariable(int pid, const std::string& name);

// The system's proxy setting in the form "host:port" (one proxy for all
// protocols) or "http=host:port;https=host:port", built from http_proxy and
// https_proxy (or their upper-case forms) without scheme, credentials or
// path; empty when neither is set.
std::string SystemProxyList();

// The full path of the running executable.
std::string ExecutablePath();

// The operating-system id of the calling thread.
std::uint32_t CurrentThreadId();

// Gives the calling thread a lower scheduling priority: a nice value from 1
// to 19 added to the process's (19 is the idle priority). False when the
// system refused.
bool LowerCurrentThreadPriority(int niceness);

// The bytes free for the calling user on the file system that holds the
// nearest existing ancestor of `path`, as the installed system information
// answers; nothing when that cannot be measured.
std::optional<std::int64_t> FreeSpace(const std::string& path);
// The same measured on the real file system (statvfs), whatever is installed.
std::optional<std::int64_t> MeasureFreeSpace(const std::string& path);
// The mount point of the file system that holds the nearest existing
// ancestor of `path` (the "drive" of a path): the highest folder above it
// on the same device. "/" when nothing of the path exists.
std::string MountPoint(const std::string& path);

}  // namespace vexil
