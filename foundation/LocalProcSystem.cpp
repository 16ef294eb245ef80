/*
 * Answers questions about the machine (system name, memory, network address, drives), checks texts
 * such as e-mail addresses, renames registry keys and starts a downloaded update. Most of these
 * calls stand alone; the system name and major version share a cache under gOSLock, and the
 * installed update check is kept in gUpdateCheck. The update run is a fixed chain: build the path,
 * look at the file, check it, make it executable, start it. Several choices are split into a
 * function that reads the system and one that decides from plain data.
 */
#include "foundation/LocalProcSystem.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "foundation/CaseFold.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/MyProcPaths.h"
#include "foundation/Seam.h"
#include "platform/System.h"

namespace vexil {
namespace fs = std::filesystem;
namespace {

// The whole text must be a number: "12x" and an empty text fail. from_chars takes no leading plus
// sign, so it is stepped over first; the locale plays no part.
bool ParseNumber(const std::string& s, double& value) {
  const char* first = s.data();
  const char* last = first + s.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && first != last;
}

}  // namespace

bool StrToBoolOrDefault(const std::string& s, bool default_) {
  if (SameText(s, "True")) return true;
  if (SameText(s, "False")) return false;
  double number = 0;
  // Any number but zero is true: "-2" gives true, "0.0" false, and "yes" the default.
  return ParseNumber(s, number) ? number != 0 : default_;
}

namespace TLocalProc {
namespace {

std::mutex gOSLock;
std::string gOSDisplayString;
// Stays 0 until GetOSDisplayString has run, since that call fills it along with the text.
std::uint32_t gOSMajorVersion = 0;
Seam<TUpdateFileCheck> gUpdateCheck("UpdateFileCheck");

// The number after `key` in /proc/<file>; nothing when it is not there.
std::optional<std::int64_t> ProcNumber(const char* file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key)) {
      std::istringstream rest(line.substr(key.size()));
      std::int64_t value = 0;
      // A line with the key but no number is passed over and the search goes on. A file that
      // cannot be opened yields no lines, so the answer is nothing.
      if (rest >> value) return value;
    }
  }
  return std::nullopt;
}

// Whether a mount may hold a new sync folder: a writable disk outside the
// system's own folders.
bool IsDriveRootCandidate(const TMountedDrive& drive) {
  if (drive.readOnly) return false;
  if (drive.kind != TDriveKind::Fixed && drive.kind != TDriveKind::Removable) return false;
  // The root is accepted before the system folders are compared.
  if (drive.root == "/") return true;
  // begin and end come from two calls, so SystemFolders must hand out the same list both times.
  // The added slash keeps whole names apart: with /boot in the list, /boot/efi is refused but
  // /bootdisk is not.
  return std::none_of(SystemFolders().begin(), SystemFolders().end(), [&](const std::string& f) {
    return drive.root == f || drive.root.starts_with(f + "/");
  });
}

// Of two mounts of one file system, whether `a` shows it better: its whole
// tree before a part of it, then the shorter mount point.
bool ShowsBetter(const TMountedDrive& a, const TMountedDrive& b) {
  if ((a.fsRoot == "/") != (b.fsRoot == "/")) return a.fsRoot == "/";
  return a.root.size() < b.root.size();
}

bool AllowedEmailChar(char c, bool upperCase) {
  return (c >= 'a' && c <= 'z') || (upperCase && c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_';
}

// The two address rules, which differ in three points.
bool EmailRule(const std::string& value, bool upperCase, bool dotFirstAllowed, bool noDoubleDots) {
  // The split is at the first "@"; a second one falls into the domain and fails the character
  // test. The ending is counted from the first dot: "b.co" has 4 - 1 - 1 = 2 characters after it
  // and passes, "ab.c" has 1 and fails.
  const size_t at = value.find('@');
  if (at == std::string::npos) return false;
  const std::string local = value.substr(0, at), domain = value.substr(at + 1);
  if (local.empty() || domain.size() < 4) return false;
  const size_t dot = domain.find('.');
  if (dot == std::string::npos || (dot == 0 && !dotFirstAllowed) || domain.size() - dot - 1 < 2) {
    return false;
  }
  for (const std::string* part : {&local, &domain}) {
    if (noDoubleDots && part->find("..") != std::string::npos) return false;
    for (const char c : *part) {
      if (!AllowedEmailChar(c, upperCase)) return false;
    }
  }
  return true;
}

// Key paths compare name by name without regard to case.
bool SameOrInside(const std::string& key, const std::string& parent) {
  const std::string k = CaseFold(key), p = CaseFold(parent);
  // The character after the parent's name must be a backslash, so "Soft\Ab" is not inside
  // "Soft\A".
  return k == p || (k.size() > p.size() && k.starts_with(p) && k[p.size()] == '\\');
}

void CopyKey(Registry& registry, const std::string& from, const std::string& to) {
  // Both name lists are read before the target is created, so writing cannot change what is being
  // walked.
  const auto values = registry.ValueNames(from);
  const auto subKeys = registry.SubKeyNames(from);
  registry.CreateKey(to);
  for (const std::string& name : values) {
    if (const auto value = registry.ReadValue(from, name)) registry.WriteValue(to, name, *value);
  }
  for (const std::string& sub : subKeys) CopyKey(registry, from + "\\" + sub, to + "\\" + sub);
}

// Keeps a name from leading out of its folder. The length 2 is needed to put the zero character in
// the search set; without it the text would end after the slash.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace

std::string GetOSDisplayString() {
  const std::lock_guard lock(gOSLock);
  // The empty text marks that nothing was read yet. Text and version are set under one lock, so no
  // caller sees one without the other.
  if (gOSDisplayString.empty()) {
    gOSDisplayString = OsDescription();
    const auto version = SystemInfo().OsVersion();
    gOSMajorVersion = version ? static_cast<std::uint32_t>(version->major) : 0;
  }
  return gOSDisplayString;
}

std::uint32_t OSMajorVersion() {
  const std::lock_guard lock(gOSLock);
  return gOSMajorVersion;
}

std::string GetOSTempDirectory() {
  std::error_code failed;
  const std::string path = std::filesystem::temp_directory_path(failed).string();
  if (failed) {
    try {
      // Thrown and caught on the spot because LogCaught gets just the place name and needs a
      // current exception to report.
      throw TLocalException(failed.message());
    } catch (...) {
      LogCaught("TLocalProc.GetOSTempDirectory");
    }
    return {};
  }
  return path;
}

bool GetFreeSpace(const std::string& Disk, std::int64_t& AFreeSpace) {
  return InterfaceController()->GetFreeSpace(Disk, AFreeSpace);
}

std::int64_t GetFreeSpace(const std::string& Disk) {
  return InterfaceController()->GetFreeSpace(Disk);
}

std::int64_t GetFreeSystemRAM() {
  const auto kib = ProcNumber("/proc/meminfo", "MemAvailable:");
  if (!kib) {
    try {
      throw TLocalException("/proc/meminfo has no MemAvailable");
    } catch (...) {
      LogCaught("TLocalProc.GetFreeRAM");
    }
    return 0;
  }
  // /proc/meminfo counts in KiB.
  return *kib * 1024;
}

std::int64_t GetProcessMemSize() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  // The first two fields of statm are total and resident size in pages: 2500 resident pages of
  // 4096 bytes give 10240000. A failed read gives 0.
  return statm >> size >> resident ? resident * sysconf(_SC_PAGESIZE) : 0;
}

std::int64_t GetFreeRAM() {
  constexpr std::int64_t kOneGiB = 1073741824;
  // The program allows itself 1 GiB in all. With 4 GiB available and 300 MiB resident the answer
  // is 724 MiB; above 1 GiB resident it is negative.
  return std::min(GetFreeSystemRAM(), kOneGiB - GetProcessMemSize());
}

// The first address that is not all zeros wins. If all are zeros the zero text is returned, and
// without adapters an empty one.
std::string ChooseMACAddress(const std::vector<std::array<std::uint8_t, 6>>& adapters) {
  std::string text;
  for (const auto& address : adapters) {
    char buffer[18];
    std::snprintf(buffer, sizeof buffer, "%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1],
                  address[2], address[3], address[4], address[5]);
    text = buffer;
    if (text != "00-00-00-00-00-00") break;
  }
  return text;
}

std::string GetMACAddress() {
  try {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) throw TLocalException("getifaddrs failed");
    std::vector<std::array<std::uint8_t, 6>> adapters;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
      // An interface may come without an address, so the null test must precede the family test.
      // AF_PACKET entries are the ones that carry the hardware address.
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
      const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      if (link->sll_halen != 6) continue;
      std::array<std::uint8_t, 6> address{};
      std::copy(link->sll_addr, link->sll_addr + 6, address.begin());
      adapters.push_back(address);
    }
    freeifaddrs(list);
    return ChooseMACAddress(adapters);
  } catch (...) {
    LogCaught("TLocalProc.GetMACAddress");
    return {};
  }
}

std::string GetComputerName() {
  return InterfaceController()->GetComputerName();
}

bool IsProcessRun(const std::string& ProcessName) {
  try {
    return IsProgramRunning(ProcessName);
  } catch (...) {
    LogCaught("TLocalProc.IsProcessRun");
    return false;
  }
}

std::string ChooseDriveRoot(const std::vector<std::pair<std::string, std::int64_t>>& roots,
                            bool AGetLargestFreeSpace) {
  std::string chosen = "/";
  if (!AGetLargestFreeSpace) return roots.empty() ? chosen : roots.front().first;
  // Starting from 0 with a strict comparison, a root without known free space cannot win and the
  // first of equals stays. {"/", 10} and {"/data", 50} give "/data"; all zeros give "/".
  std::int64_t most = 0;
  for (const auto& [root, free] : roots) {
    if (free > most) {
      most = free;
      chosen = root;
    }
  }
  return chosen;
}

// Keeps one mount for each file system, told apart by its number, or by its mount point where the
// number is empty. A better mount takes over the place of the earlier one, so the order holds. The
// pointers refer into drives, which outlives them.
std::vector<std::string> DriveRootsOf(const std::vector<TMountedDrive>& drives) {
  std::vector<const TMountedDrive*> chosen;  // one for each file system, in the table's order
  for (const TMountedDrive& drive : drives) {
    if (!IsDriveRootCandidate(drive)) continue;
    const auto same = std::find_if(chosen.begin(), chosen.end(), [&](const TMountedDrive* other) {
      return drive.number.empty() ? other->root == drive.root : other->number == drive.number;
    });
    if (same == chosen.end()) {
      chosen.push_back(&drive);
    } else if (ShowsBetter(drive, **same)) {
      *same = &drive;
    }
  }
  // The root leads the list even when the table has no entry for it, so the result is never empty.
  std::vector<std::string> roots = {"/"};
  for (const TMountedDrive* drive : chosen) {
    if (std::find(roots.begin(), roots.end(), drive->root) == roots.end()) {
      roots.push_back(drive->root);
    }
  }
  return roots;
}

std::vector<std::string> DriveRoots() {
  return DriveRootsOf(MountedDrives());
}

std::string GetDriveRoot(bool AGetLargestFreeSpace) {
  std::vector<std::pair<std::string, std::int64_t>> roots;
  for (const std::string& root : DriveRoots()) {
    // Free space is measured only when it decides the choice; a root that cannot be measured
    // counts as 0.
    roots.emplace_back(root, AGetLargestFreeSpace ? FreeSpace(root).value_or(0) : 0);
  }
  return ChooseDriveRoot(roots, AGetLargestFreeSpace);
}

unsigned GetShiftState() {
  return 0;
}

void PaintMessages() {}

std::int64_t Ceil64(float X) {
  return Ceil64(static_cast<long double>(X));
}
std::int64_t Ceil64(double X) {
  return Ceil64(static_cast<long double>(X));
}
std::int64_t Ceil64(long double X) {
  // The cast cuts toward zero, so only a positive rest needs one more: 2.1 becomes 2 and then 3,
  // while -2.1 becomes -2 and stays. X must fit into 64 bits, as the cast is undefined otherwise.
  const auto whole = static_cast<std::int64_t>(X);
  return X - static_cast<long double>(whole) > 0 ? whole + 1 : whole;
}

bool IsValidEMail(const std::string& Value) {
  return EmailRule(Value, true, false, false);
}

bool ValidateEmail(const std::string& Email) {
  return EmailRule(Email, false, true, true);
}

bool RenameKey(RegRoot ARoot, const std::string& AOldName, const std::string& ANewName,
               bool ADeletePrevIfExists, bool AOnlyIfNotEmpty) {
  try {
    // A key moved onto itself or into its own tree would be deleted with the old name.
    if (SameOrInside(ANewName, AOldName) || SameOrInside(AOldName, ANewName)) return false;
    Registry registry(ARoot);
    if (!registry.KeyExists(AOldName)) return false;
    if (AOnlyIfNotEmpty && registry.SubKeyNames(AOldName).empty() &&
        registry.ValueNames(AOldName).empty()) {
      return false;
    }
    // The old target goes first; if it is still there, or was not to be deleted, the rename stops
    // with the source untouched.
    if (ADeletePrevIfExists) registry.DeleteKey(ANewName);
    if (registry.KeyExists(ANewName)) return false;
    CopyKey(registry, AOldName, ANewName);
    // The source is deleted only after the new key is seen to exist.
    if (!registry.KeyExists(ANewName)) return false;
    registry.DeleteKey(AOldName);
    return true;
  } catch (...) {
    return false;
  }
}

// Gives a path only when the update folder is the program's temp folder and the name is a single
// file name; otherwise an empty text. It reads the update's fields without locking, so the caller
// holds update.Lock, as RunSilentUpdate does.
std::string UpdateInstallerFile(const TUpdate& update) {
  const TDesktop* desktop = gDesktop.Get();
  if (desktop == nullptr || !IsPlainName(update.name) || update.directory.empty() ||
      desktop->Path.tempDir.empty()) {
    return {};
  }
  const auto folder = [](const std::string& path) {
    // "/tmp/x/" and "/tmp/x" must compare equal: a path with a closing slash has no file name, so
    // its parent is taken.
    fs::path normal = fs::path(path).lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
  };
  if (folder(update.directory) != folder(desktop->Path.tempDir)) return {};
  return (folder(update.directory) / update.name).string();
}

std::string UpdateSignatureFile(const std::string& installer) {
  return installer + ".sig";
}

std::string RemoveUpdateFiles(const std::string& installer) {
  if (installer.empty()) return {};
  // For good, not to the Trash; a file that is not there is no error.
  const auto remove = [](const std::string& path) {
    std::error_code error;
    fs::remove(path, error);
    return error ? "Unable to delete " + path + ": " + error.message() : std::string();
  };
  // Both files are tried even when the first fails; the first error is the one returned.
  const std::string error = remove(installer);
  const std::string signatureError = remove(UpdateSignatureFile(installer));
  return error.empty() ? signatureError : error;
}

// An empty text means the file is accepted, any other text is the reason for refusal. Without an
// installed check the file is refused, and an exception from the check counts as a refusal too.
std::string CheckUpdateFile(const std::string& path) {
  const TUpdateFileCheck check = gUpdateCheck.Get();
  if (!check) return "No check of update installers is installed";
  try {
    return check(path);
  } catch (const std::exception& E) {
    return E.what();
  }
}

bool RunSilentUpdate() {
  try {
    TUpdate& update = Desktop().Update;
    std::string file;
    {
      // Name and directory are read under one lock, so the path cannot mix two updates. The lock
      // ends with this block, before the file is touched and ChangeUpdate is called.
      const std::lock_guard lock(update.Lock);
      file = UpdateInstallerFile(update);
      if (file.empty()) {
        throw TLocalException("Not an installer in the update folder: '" + update.directory +
                              "', '" + update.name + "'");
      }
    }
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link is later refused as "Not a file". A
    // missing installer resets the update and returns false without a log line.
    if (lstat(file.c_str(), &info) != 0) {
      ChangeUpdate([](TUpdate& changed) {
        changed.Status = TUpdateStatus::usNone;
        changed.id = 0;
      });
      return false;
    }
    const std::string refused = S_ISREG(info.st_mode) ? CheckUpdateFile(file) : "Not a file";
    if (!refused.empty()) {
      // Nothing of a refused installer stays to be started later.
      RemoveUpdateFiles(file);
      // Back to available, not none: the update still exists, just its downloaded file is gone.
      ChangeUpdate([](TUpdate& changed) { changed.Status = TUpdateStatus::usAvailable; });
      throw TLocalException("The installer did not pass the update check: " + file + ": " +
                            refused);
    }
    // The file gets its execute right only after the check has accepted it.
    if (chmod(file.c_str(), S_IRWXU) != 0) {
      throw TLocalException("The installer cannot be made executable: " + file);
    }
    // ShellExecute keeps the Windows convention that values up to 32 are failures. In that case
    // the status and the file stay as they are.
    if (InterfaceController()->ShellExecute(file, "/silent") <= 32) return false;
    ChangeUpdate([](TUpdate& changed) { changed.Status = TUpdateStatus::usNone; });
    return true;
  } catch (...) {
    LogCaught("TLocalProc.RunSilentUpdate");
    return false;
  }
}

void SetUpdateFileCheck(TUpdateFileCheck check) {
  gUpdateCheck.Set(std::move(check));
}

}  // namespace TLocalProc
}  // namespace vexil
