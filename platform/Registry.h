#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace vexil {

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };

// ReadOnly opens the hive only to read it: no folder or file is made, no
// schema written, a damaged file left as it is; a missing hive reads empty.
enum class RegAccess { ReadWrite, ReadOnly };

// The value types the program stores, with their classic numbers.
enum class RegType : int { String = 1, Binary = 3, Dword = 4, Qword = 11 };

struct RegValue {
  RegType type = RegType::String;
  std::string bytes;         // String and Binary
  std::uint64_t number = 0;  // Dword and Qword
};

// One hive of the registry, kept in SQLite: the current user's in
// $XDG_CONFIG_HOME/Vexil/registry.db, the machine's and the classes' in
// $VEXIL_MACHINE_DIR/registry.db (default /var/lib/vexil). Key paths are
// names joined by "\"; names compare without regard to ASCII case and keep
// the case they were created with; sub-keys and values enumerate in the order
// they were added. Several processes may write at once: every change is one
// transaction, and writers take turns on a lock of the hive's folder (held
// for one change) before they wait for a busy file. A hive its user may not write (the
// machine's, as a rule) reads normally and refuses writes quietly. A damaged
// hive file is logged and kept aside under a new name; the hive starts empty.
// A change a killed writer left half done is rolled back by the next opener
// that may write the file, a reader included.
class Registry {
 public:
  explicit Registry(RegRoot root, RegAccess access = RegAccess::ReadWrite);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  static std::string HivePath(RegRoot root);

  bool Writable() const { return writable_; }
  // Whether a reading through this object found the file unreadable (held
  // locked beyond the wait for a busy file, damaged, an I/O error): what it
  // answered then (no key, no value, no names) says nothing of the hive. A
  // missing hive file is no fault; it reads empty.
  bool ReadFaulted() {
    std::lock_guard lock(mutex_);
    return faulted_;
  }
  bool KeyExists(const std::string& key);
  // Creates the key and its missing parents; true when it exists afterwards.
  bool CreateKey(const std::string& key);
  // Deletes the key with all its sub-keys and values; false when it did not exist.
  bool DeleteKey(const std::string& key);
  std::vector<std::string> SubKeyNames(const std::string& key);
  std::vector<std::string> ValueNames(const std::string& key);

  bool ValueExists(const std::string& key, const std::string& name);
  std::optional<RegValue> ReadValue(const std::string& key, const std::string& name);
  // Typed reads: nothing for a missing value or one of another type.
  std::optional<std::string> ReadString(const std::string& key, const std::string& name);
  std::optional<std::uint32_t> ReadDword(const std::string& key, const std::string& name);
  std::optional<std::uint64_t> ReadQword(const std::string& key, const std::string& name);
  std::optional<std::string> ReadBinary(const std::string& key, const std::string& name);

  // Writes create the key when missing; an existing value keeps its place.
  bool WriteValue(const std::string& key, const std::string& name, const RegValue& value);
  bool WriteString(const std::string& key, const std::string& name, const std::string& text);
  bool WriteDword(const std::string& key, const std::string& name, std::uint32_t number);
  bool WriteQword(const std::string& key, const std::string& name, std::uint64_t number);
  bool WriteBinary(const std::string& key, const std::string& name, const std::string& bytes);
  bool DeleteValue(const std::string& key, const std::string& name);

 private:
  std::optional<std::int64_t> FindKey(const std::string& key);
  std::optional<std::int64_t> MakeKey(const std::string& key);
  std::vector<std::string> Names(const char* sql, const std::string& key);
  bool Change(const std::function<bool()>& body);
  // Whether the open file is no database or a damaged one.
  bool Damaged();
  // Moves the damaged hive file aside (logged) and closes it.
  bool SetAside(const std::string& path);
  void Open();
  void OpenReadOnly(const std::string& path);

  RegRoot root_;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  bool writable_ = false;
  bool faulted_ = false;
};

}  // namespace vexil
