/*
 * Answers questions about the running Linux system from /proc, /etc, the environment and system
 * calls, and can lower a thread's priority. SystemInfo returns the installed ISystemInfo or,
 * without one, the built-in object. FreeSpace goes through that choice, and the built-in object
 * leads on to MeasureFreeSpace, which asks the file system itself. The process, proxy and mount
 * point queries read the system directly, whatever is installed.
 */
#include "platform/System.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vexil {
namespace {

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  // Reads until the stream ends and does not ask for a size first, since files under /proc
  // commonly report a size of 0.
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class RealSystemInfo final : public ISystemInfo {
 public:
  std::optional<OsVersionRecord> OsVersion() override { return kLinuxVersionRecord; }

  std::optional<std::string> HostName() override {
    // Zeroed and filled to one byte less than its size, so the name stays terminated even if it is
    // cut.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
      return std::nullopt;
    }
    return std::string(name);
  }

  std::string Machine() override {
    utsname info{};
    return uname(&info) == 0 ? std::string(info.machine) : std::string();
  }

  std::optional<std::string> MachineId() override { return ReadText("/etc/machine-id"); }

  std::optional<std::int64_t> FreeSpace(const std::string& path) override {
    return MeasureFreeSpace(path);
  }
};

RealSystemInfo& TheRealSystem() {
  static RealSystemInfo system;
  return system;
}

// Null selects the built-in system. The release store and acquire load let a reader on another
// thread see the installed object fully built; the installer must keep it alive while it can still
// be used.
std::atomic<ISystemInfo*> g_system{nullptr};

// The value of KEY="..." (or KEY=...) in an os-release text.
std::string OsReleaseField(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind from position 0 matches only at the start of the line, so the key NAME does not pick
    // up PRETTY_NAME=.
    if (line.rfind(key + "=", 0) != 0) {
      continue;
    }
    std::string value = line.substr(key.size() + 1);
    // Removes one pair of matching quotes; the size check keeps a lone quote from counting as both
    // ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

bool SameProgramName(const std::string& running, const std::string& name) {
  // Without a slash, npos + 1 wraps to 0 and the whole text is the name.
  const std::string base = running.substr(running.find_last_of('/') + 1);
  return !base.empty() && strcasecmp(base.c_str(), name.c_str()) == 0;
}

// Tries argv[0] first because the kernel cuts comm to 15 characters. comm still decides when the
// command line is empty, as for kernel threads, or when argv[0] holds another name.
bool ProcessHasName(const std::string& pidFolder, const std::string& name) {
  const auto commandLine = ReadText(pidFolder + "/cmdline");
  if (commandLine && !commandLine->empty() &&
      SameProgramName(commandLine->substr(0, commandLine->find('\0')), name)) {
    return true;
  }
  auto comm = ReadText(pidFolder + "/comm");
  if (!comm) {
    return false;
  }
  if (!comm->empty() && comm->back() == '\n') {
    comm->pop_back();
  }
  return SameProgramName(*comm, name);
}

// An ended process that its parent has not reaped yet.
bool IsZombie(const std::string& pidFolder) {
  // The program name stands in parentheses and may contain ')' itself, so the last one marks its
  // end; the state letter follows after a space. In "42 (a) b) Z 1" that letter is Z.
  const auto stat = ReadText(pidFolder + "/stat");
  const std::size_t close = stat ? stat->rfind(')') : std::string::npos;
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

// "http://user:pw@host:8080/path" -> "host:8080".
std::string ProxyHostPort(std::string value) {
  const auto scheme = value.find("://");
  if (scheme != std::string::npos) {
    value.erase(0, scheme + 3);
  }
  // The path is cut before the credentials, so an '@' in the path is not taken for their end. The
  // search from the right allows an '@' within the password.
  value = value.substr(0, value.find('/'));
  const auto credentials = value.rfind('@');
  return credentials == std::string::npos ? value : value.substr(credentials + 1);
}

std::string ProxyVariable(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  // An empty lower-case variable counts as unset and lets the upper-case one answer.
  if (!value || !*value) {
    value = std::getenv(upper);
  }
  return value && *value ? ProxyHostPort(value) : std::string();
}

}  // namespace

ISystemInfo& SystemInfo() {
  ISystemInfo* info = g_system.load(std::memory_order_acquire);
  return info ? *info : TheRealSystem();
}

void SetSystemInfo(ISystemInfo* info) {
  g_system.store(info, std::memory_order_release);
}

std::string OsDescription() {
  const std::string pretty =
      OsReleaseField(ReadText("/etc/os-release").value_or(""), "PRETTY_NAME");
  utsname info{};
  const std::string kernel =
      uname(&info) == 0 ? std::string(info.sysname) + " " + info.release + " " + info.machine
                        : std::string("Linux");
  return pretty.empty() ? kernel : pretty + " (" + kernel + ")";
}

std::optional<std::uint32_t> VolumeSerialFromMachineId(const std::string& machineId) {
  if (machineId.size() < 8) {
    return std::nullopt;
  }
  std::uint32_t serial = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = machineId[i];
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    }
    if (digit < 0) {
      return std::nullopt;
    }
    // Eight digits of 4 bits fill the 32 bits exactly, so nothing overflows. A text that starts
    // with "0000001f" gives 31.
    serial = serial * 16 + static_cast<std::uint32_t>(digit);
  }
  return serial;
}

bool IsProgramRunning(const std::string& name) {
  return !ProgramProcesses(name).empty();
}

std::vector<TProcessEntry> ProgramProcesses(const std::string& name) {
  std::vector<TProcessEntry> found;
  if (name.empty()) {
    return found;
  }
  DIR* proc = opendir("/proc");
  if (!proc) {
    return found;
  }
  while (const dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    struct stat owner {};
    // Only the all-digit names in /proc are processes. Zombies still have a comm name and need
    // their own test. The final stat supplies the owner and fails for a process that has gone
    // meanwhile, which drops it.
    if (pid.find_first_not_of("0123456789") == std::string::npos &&
        ProcessHasName("/proc/" + pid, name) && !IsZombie("/proc/" + pid) &&
        stat(("/proc/" + pid).c_str(), &owner) == 0) {
      found.push_back({std::stoi(pid), static_cast<unsigned>(owner.st_uid)});
    }
  }
  closedir(proc);
  return found;
}

std::optional<std::string> ProcessEnvironmentVariable(int pid, const std::string& name) {
  const auto environment = ReadText("/proc/" + std::to_string(pid) + "/environ");
  if (!environment) {
    return std::nullopt;
  }
  // The '=' belongs to the prefix, so a search for HOME does not match HOMEDIR=. Entries end in a
  // zero byte: after "A=1" the next entry starts at offset 4.
  const std::string prefix = name + "=";
  std::size_t from = 0;
  while (from < environment->size()) {
    std::size_t end = environment->find('\0', from);
    if (end == std::string::npos) {
      end = environment->size();
    }
    if (environment->compare(from, prefix.size(), prefix) == 0) {
      return environment->substr(from + prefix.size(), end - from - prefix.size());
    }
    from = end + 1;
  }
  return std::nullopt;
}

std::string SystemProxyList() {
  const std::string http = ProxyVariable("http_proxy", "HTTP_PROXY");
  const std::string https = ProxyVariable("https_proxy", "HTTPS_PROXY");
  // Equal values, two empty ones included, need no protocol names. With only https set the result
  // is "https=host:port", without a leading semicolon.
  if (http == https) {
    return http;
  }
  std::string list;
  for (const auto& [protocol, proxy] : {std::pair{"http=", http}, std::pair{"https=", https}}) {
    if (!proxy.empty()) {
      list += (list.empty() ? "" : ";") + std::string(protocol) + proxy;
    }
  }
  return list;
}

std::string ExecutablePath() {
  std::error_code failed;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::string() : path.string();
}

std::uint32_t CurrentThreadId() {
  return static_cast<std::uint32_t>(syscall(SYS_gettid));
}

bool LowerCurrentThreadPriority(int niceness) {
  // On Linux a thread's nice value is its own (the id is the thread's).
  const id_t thread = static_cast<id_t>(CurrentThreadId());
  // -1 is also a valid nice value, so only an errno cleared beforehand tells it from a failure.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  if (current == -1 && errno != 0) return false;
  // Capped at the highest nice value: 15 plus 10 gives 19.
  return setpriority(PRIO_PROCESS, thread, std::min(19, current + niceness)) == 0;
}

std::optional<std::int64_t> FreeSpace(const std::string& path) {
  return SystemInfo().FreeSpace(path);
}

std::optional<std::int64_t> MeasureFreeSpace(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path probe = std::filesystem::absolute(path.empty() ? "/" : path, ignored);
  // Climbs to something that exists, so a path still to be created can be measured: with only
  // /data present, /data/a/b is measured at /data. The parent comparison ends the climb at the
  // root.
  while (!std::filesystem::exists(probe, ignored) && probe.has_parent_path() &&
         probe.parent_path() != probe) {
    probe = probe.parent_path();
  }
  struct statvfs info {};
  if (statvfs(probe.c_str(), &info) != 0) {
    return std::nullopt;
  }
  // f_bavail counts the blocks open to unprivileged users in units of f_frsize: 1000 blocks of
  // 4096 bytes give 4096000. Both factors are widened before the multiplication.
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

std::string MountPoint(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // Resolves "." and ".." in the text first, since parent_path only drops the last component and
  // would climb wrongly from "..".
  fs::path probe = fs::absolute(path.empty() ? "/" : path, ignored).lexically_normal();
  while (!fs::exists(probe, ignored) && probe.has_parent_path() && probe.parent_path() != probe) {
    probe = probe.parent_path();
  }
  struct stat own {};
  if (stat(probe.c_str(), &own) != 0) return "/";
  // Climbs while the parent is on the same device. If /home is a file system of its own, /home/a/x
  // climbs to /home and stops there, because / has another device number.
  while (probe.has_parent_path() && probe.parent_path() != probe) {
    struct stat parent {};
    if (stat(probe.parent_path().c_str(), &parent) != 0 || parent.st_dev != own.st_dev) break;
    probe = probe.parent_path();
  }
  std::string result = probe.string();
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace vexil
