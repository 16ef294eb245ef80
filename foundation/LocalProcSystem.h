#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Drives.h"
#include "platform/Registry.h"

namespace vexil {

struct TUpdate;

// The Boolean a text names: "True"/"False" in any case, or a number (0 is
// False, any other True); `default_` for anything else.
bool StrToBoolOrDefault(const std::string& s, bool default_);

namespace TLocalProc {

// A description of the running system, made once; also records the major
// version of the system's version record.
std::string GetOSDisplayString();
std::uint32_t OSMajorVersion();
// The system's temp folder ($TMPDIR or /tmp); empty on failure.
std::string GetOSTempDirectory();

bool GetFreeSpace(const std::string& Disk, std::int64_t& AFreeSpace);
std::int64_t GetFreeSpace(const std::string& Disk);

// Available physical memory (MemAvailable); 0 when it cannot be read.
std::int64_t GetFreeSystemRAM();
// The resident size of this process; 0 when it cannot be read.
std::int64_t GetProcessMemSize();
// The smaller of the free memory and 1 GiB less this process's size
// (negative once the process holds more than 1 GiB).
std::int64_t GetFreeRAM();

// The hardware address of the first network adapter whose address is not
// all zeros, as "XX-XX-XX-XX-XX-XX"; all zeros when every adapter has
// those, empty when there is none.
std::string GetMACAddress();
// The rule of GetMACAddress over adapter addresses in the system's order.
std::string ChooseMACAddress(const std::vector<std::array<std::uint8_t, 6>>& adapters);

std::string GetComputerName();
// Whether a process of that program name runs (without regard to case).
bool IsProcessRun(const std::string& ProcessName);

// The place proposed for a new sync folder: the root "/" or, with
// AGetLargestFreeSpace, the first of the drive roots with the most free
// space (more than 0 bytes); "/" when none has any.
std::string GetDriveRoot(bool AGetLargestFreeSpace);
// The drive roots: "/" first, then one mount point for each writable disk
// file system (fixed or removable) of the mount table, in the table's order.
// A file system mounted twice (a bind mount) counts once, at the mount that
// shows its whole tree, the shortest such; mounts in the system's own folders
// are left out. Any thread.
std::vector<std::string> DriveRoots();
// The rule of DriveRoots over the mounts of a table.
std::vector<std::string> DriveRootsOf(const std::vector<TMountedDrive>& drives);
// The rule of GetDriveRoot over mount points in order with their free space.
std::string ChooseDriveRoot(const std::vector<std::pair<std::string, std::int64_t>>& roots,
                            bool AGetLargestFreeSpace);

// The modifier keys and mouse buttons held down; the core has no keyboard,
// so the set is empty.
enum TShiftStateFlag : unsigned {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32
};
unsigned GetShiftState();
// Windows repaint on their own event loop; nothing waits here.
void PaintMessages();

// The mathematical ceiling as a 64-bit integer.
std::int64_t Ceil64(float X);
std::int64_t Ceil64(double X);
std::int64_t Ceil64(long double X);

// An address of letters, digits, "-", "." and "_" with one "@", a local
// part and a domain of at least 4 characters whose first "." follows its
// first character and has two characters after it.
bool IsValidEMail(const std::string& Value);
// The older rule: lower-case letters only, the domain's "." may come first,
// no "..".
bool ValidateEmail(const std::string& Email);

// Moves the key AOldName under ARoot, with its values and sub-keys, to
// ANewName (deleting an existing ANewName first with ADeletePrevIfExists;
// leaving an empty old key alone with AOnlyIfNotEmpty). True when moved.
bool RenameKey(RegRoot ARoot, const std::string& AOldName, const std::string& ANewName,
               bool ADeletePrevIfExists, bool AOnlyIfNotEmpty);

// Starts the downloaded update installer with "/silent". The installer must
// be a plain file name inside the program's temporary folder and pass the
// update check, which runs again right before the start; only a file that
// passed is made executable (owner only) and started. One that fails the
// check is deleted with its signature and the update returns to available;
// a missing file resets the update state (status none, id 0). Every change
// is saved.
bool RunSilentUpdate();
// The check a downloaded installer must pass, once its transfer completed
// and again before it is started (the application installs it): empty when
// the file passed, else the reason. Until one is installed every file is
// refused.
using TUpdateFileCheck = std::function<std::string(const std::string& path)>;
void SetUpdateFileCheck(TUpdateFileCheck check);
std::string CheckUpdateFile(const std::string& path);
// The installer file the update record names: directory/name when the name
// is a plain file name and the directory is the program's temporary folder;
// empty for anything else, which nothing of the update may delete or start.
// The caller holds the record's lock.
std::string UpdateInstallerFile(const TUpdate& update);
// The detached signature kept beside an installer: its path with ".sig".
std::string UpdateSignatureFile(const std::string& installer);
// Deletes an installer and its signature for good; the first error text,
// empty when neither is left (also when neither was there).
std::string RemoveUpdateFiles(const std::string& installer);

}  // namespace TLocalProc
}  // namespace vexil
