#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Registry.h"
#include "setup/SetupUserFiles.h"

// The setup's registry procedures over the program's own hives (the machine
// hive for HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT, the user's for
// HKEY_CURRENT_USER), and the encoding of registry entries in the uninstall
// list. Roots keep their classic numbers, which the uninstall list stores.
namespace vexil::setup {

inline constexpr std::uint32_t kHkeyClassesRoot = 0x80000000u;
inline constexpr std::uint32_t kHkeyCurrentUser = 0x80000001u;
inline constexpr std::uint32_t kHkeyLocalMachine = 0x80000002u;

// The hive of a root number (none for another number). The user's hive is
// that user's in an elevated run too (its folder is the user's, see
// ActForSetupUser), and is read and written with that user's rights for as
// long as it is open, so its files stay the user's.
class TSetupHive {
 public:
  TSetupHive(std::uint32_t root, RegAccess access);
  explicit operator bool() const { return hive_ != nullptr; }
  Registry* operator->() const { return hive_.get(); }
  Registry& operator*() const { return *hive_; }

 private:
  std::unique_ptr<TSetupUserFiles> asUser_;  // first made, last gone
  std::unique_ptr<Registry> hive_;
};
// The hive, and a key path with its empty segments dropped, for the
// procedures that need the hive itself.
TSetupHive OpenSetupHive(std::uint32_t root, RegAccess access);
std::string SetupKeyPath(const std::string& key);

// "*" + path when `flag` is set: the uninstaller unregisters such a module.
std::string FlagForUnregister(const std::string& path, bool flag);
// True when the entry begins with "*", and then the path without it.
bool IsFlaggedForUnregister(const std::string& entry, std::string& path);

// "<characters of name>*<root>*<key>*<name>"; a name "*" stands for the
// whole key (EncodeRegKeyEntry).
std::string EncodeRegEntry(std::uint32_t root, const std::string& key, const std::string& name);
std::string EncodeRegKeyEntry(std::uint32_t root, const std::string& key);
// The parts of an encoded entry; the name is empty for a whole key. False,
// with the outputs undefined, for anything malformed.
bool DecodeRegEntry(const std::string& entry, std::uint32_t& root, std::string& key,
                    std::string& name);

// A string value; empty when the key or the string value is missing (or the
// value has another type). Name "*": the key's first value when it is a
// string; "123": the first string value whose name is a whole number.
std::string RegReadString(std::uint32_t root, const std::string& key, const std::string& name);
// A REG_DWORD value, else `fallback`.
std::int64_t RegReadInteger(std::uint32_t root, const std::string& key, const std::string& name,
                            std::int64_t fallback);
// Without prefix mode whether the key exists. With it, the key's last
// segment is a prefix: true when the parent key has a sub-key whose name
// begins with "V" and with that prefix (both without regard to case).
bool RegKeyExists(std::uint32_t root, const std::string& key, bool prefixMode = false);
// Creates the key when needed; false when the hive cannot be written.
bool RegWriteString(std::uint32_t root, const std::string& key, const std::string& name,
                    const std::string& value);
// Deletes the value when it exists; always true.
bool RegDeleteValue(std::uint32_t root, const std::string& key, const std::string& name);

// The .NET versions an action may require; on this system none is ever
// installed, which the tests below read from the machine hive as the
// original does.
enum class TDotNetVersion { dNAll, dNv1, dNv2, dNv3, dNv4 };
bool IsDotNetInstalled(TDotNetVersion version);
// With `requireAll` every member of the set (a bit per version) must be
// installed, an empty set passes; otherwise one must, an empty set fails.
bool DotNetVersionsPresent(unsigned versions, bool requireAll);
constexpr unsigned DotNetBit(TDotNetVersion v) {
  return 1u << static_cast<unsigned>(v);
}

}  // namespace vexil::setup
