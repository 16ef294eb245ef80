/*
 * Keeps trees of keys and typed values in SQLite files, matching names without regard to ASCII
 * case. Opening for writing moves a damaged file aside, sets up the schema and the root's row, and
 * falls back to reading when that fails. Lookups walk from the root's row one component at a time.
 * Changes do the same inside a transaction, under a lock on the hive's folder that orders writers
 * across processes. Once the object is built, FindKey, MakeKey and Change are called with its
 * mutex held; Names and ReadValue take it themselves.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/Folders.h"
#include "platform/PlatformLog.h"

namespace vexil {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// A root is a row with a null parent. SQL treats nulls as distinct in a unique index, so
// ifnull(parent, 0) is what keeps a root from being entered twice. The cascades make a key's
// subkeys and values go with it. The data column has no declared type, so integers, text and blobs
// are stored as they were bound.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY,"
    " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE, name TEXT NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_name ON keys(ifnull(parent, 0), name COLLATE NOCASE);"
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE, name TEXT NOT NULL,"
    " type INTEGER NOT NULL, data);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_name ON vals(key, name COLLATE NOCASE);";

const char* RootName(RegRoot root) {
  switch (root) {
    case RegRoot::CurrentUser:
      return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegRoot::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
  }
  return "";
}

std::vector<std::string> SplitKey(const std::string& key) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : key) {
    if (c == '\\') {
      if (!part.empty()) {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) {
    parts.push_back(part);
  }
  return parts;
}

// One prepared statement, finalized on every path. `faulted`, when given, is
// set when the file refused the statement (busy beyond the wait, damaged, an
// I/O error) rather than answering it.
class Statement {
 public:
  // When preparing fails the statement stays null, and Step and Run then answer false, so callers
  // can chain their binds without a check in between.
  Statement(sqlite3* db, const char* sql, bool* faulted = nullptr) : faulted_(faulted) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      PlatformLog("Registry", sqlite3_errmsg(db));
      stmt_ = nullptr;
      Fault();
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be bound, as Open
    // does with the root's name.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(int index, const std::string& bytes) {
    sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while a row is there.
  bool Step() { return stmt_ && Checked(sqlite3_step(stmt_)) == SQLITE_ROW; }
  // Runs a statement that returns no rows; true when it succeeded.
  bool Run() { return stmt_ && Checked(sqlite3_step(stmt_)) == SQLITE_DONE; }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Bytes(int column) const {
    // The length comes from SQLite, so zero bytes inside the data survive. A null or empty value
    // has no data pointer and becomes an empty string.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }

 private:
  int Checked(int code) {
    // "No row" is a proper answer and not a fault; this lets a missing key be told from a file
    // that could not be read.
    if (code != SQLITE_ROW && code != SQLITE_DONE) Fault();
    return code;
  }
  void Fault() {
    if (faulted_) *faulted_ = true;
  }

  sqlite3_stmt* stmt_ = nullptr;
  bool* faulted_;
};

// The reason for a failure stays on the connection, where Damaged and OpenReadOnly look it up
// right afterwards.
bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The writers of a hive take turns on a lock of its folder, held for one
// change. SQLite's own wait for a busy file polls at growing intervals, so
// a process whose changes follow each other closely (each call opens the
// hive afresh) could keep another polling past its bound, and that one's
// change was lost. The kernel hands this lock to a waiter when it is
// released. It is the folder's, not the file's: closing another descriptor
// of the file would drop SQLite's own locks on it. A holder keeps it for one
// change at most, which SQLite's wait bounds; one that dies gives it back.
class TWriterTurn {
 public:
  explicit TWriterTurn(const std::string& hive)
      : fd_(open(std::filesystem::path(hive).parent_path().c_str(),
                 O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Without the folder's lock the change still runs, on SQLite's wait alone.
    if (fd_ >= 0) {
      // The lock belongs to this one opening of the folder, so two Registry objects in the same
      // process take turns as well. A change's body must therefore not start another change in the
      // same folder: it would wait for itself.
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~TWriterTurn() {
    if (fd_ >= 0) close(fd_);  // gives the lock back
  }
  TWriterTurn(const TWriterTurn&) = delete;
  TWriterTurn& operator=(const TWriterTurn&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string Registry::HivePath(RegRoot root) {
  if (root == RegRoot::CurrentUser) {
    return ConfigFolder() + "/Vexil/registry.db";
  }
  const char* machine = std::getenv("VEXIL_MACHINE_DIR");
  // The machine and classes roots share this one file, each below its own root row. An empty
  // variable counts as unset.
  return std::string(machine && *machine ? machine : "/var/lib/vexil") + "/registry.db";
}

Registry::Registry(RegRoot root, RegAccess access) : root_(root) {
  if (access == RegAccess::ReadOnly) {
    OpenReadOnly(HivePath(root));
  } else {
    Open();
  }
}

Registry::~Registry() {
  sqlite3_close(db_);
}

void Registry::Open() {
  const std::string path = HivePath(root_);
  std::error_code ignored;
  // The error can be ignored because a missing folder makes the open below fail, which leads to
  // the read-only path.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  constexpr int kShared = SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kShared,
                      nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (Damaged() && SetAside(path)) {
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kShared,
                      nullptr);
      sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }
    writable_ = Exec(db_, "PRAGMA foreign_keys = ON") && Change([&] {
                  // Can be repeated at every opening: existing tables are kept, and the unique
                  // index makes the insert skip a root that is there. Since it needs the write
                  // lock, success also shows that the hive can be written.
                  return Exec(db_, kSchema) &&
                         Statement(db_, "INSERT OR IGNORE INTO keys(parent, name) VALUES(NULL, ?)")
                             .Bind(1, std::string(RootName(root_)))
                             .Run();
                });
    if (writable_) {
      return;
    }
  }
  // Not ours to write (the machine hive of a plain user): read what is there.
  sqlite3_close(db_);
  db_ = nullptr;
  OpenReadOnly(path);
}

void Registry::OpenReadOnly(const std::string& path) {
  // The second round runs only after an attempt to roll back a journal, and it keeps its
  // connection without probing again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // SQLite hands out a handle even when opening fails, and it must be closed. The null db_
      // then makes FindKey answer nothing.
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Opening does not read the database yet; this small query forces the read that brings a
    // leftover journal to light.
    if (attempt > 0 || Exec(db_, "SELECT count(*) FROM sqlite_master") ||
        sqlite3_extended_errcode(db_) != SQLITE_READONLY_ROLLBACK) {
      return;
    }
    // A writer that died in a change left its journal, which only a writer
    // may roll back: until one does, every reader finds the hive "readonly".
    // Rolled back here where the file lets this process write, then read.
    sqlite3_close(db_);
    db_ = nullptr;
    sqlite3* writer = nullptr;
    if (sqlite3_open_v2(path.c_str(), &writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(writer, kBusyTimeoutMs);
      // The first read through a writable connection makes SQLite roll the journal back; the count
      // itself is not needed.
      Exec(writer, "SELECT count(*) FROM sqlite_master");
    }
    sqlite3_close(writer);
  }
}

bool Registry::Damaged() {
  if (Exec(db_, "SELECT count(*) FROM sqlite_master")) {
    return false;
  }
  // The low byte is the primary code: the extended code 779 (SQLITE_CORRUPT_INDEX) gives 11,
  // SQLITE_CORRUPT. A busy or unreadable file is not damage and must not be moved aside.
  const int code = sqlite3_errcode(db_) & 0xFF;
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

bool Registry::SetAside(const std::string& path) {
  // The damaged file is kept for a look later; the hive starts empty.
  const std::string aside =
      path + ".damaged-" +
      std::to_string(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  // Logged before the close, because the error text belongs to the connection.
  PlatformLog("Registry", "The hive " + path + " is damaged (" + sqlite3_errmsg(db_) +
                              "); kept as " + aside + ", starting empty");
  sqlite3_close(db_);
  db_ = nullptr;
  std::error_code failed;
  std::filesystem::rename(path, aside, failed);
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    // These belong to the old database; a journal left here could be applied to the new file of
    // the same name.
    std::filesystem::remove(path + suffix, failed);
  }
  return true;
}

// Runs `body` as one transaction: when it answers false or the commit fails, everything it did is
// rolled back, including keys made on the way. The folder's lock is taken first and given back
// last, after the commit or rollback.
bool Registry::Change(const std::function<bool()>& body) {
  const TWriterTurn turn(HivePath(root_));
  // IMMEDIATE takes the write lock at the start, so what the body looks up cannot be changed by
  // another writer before it writes.
  if (!Exec(db_, "BEGIN IMMEDIATE")) {
    return false;
  }
  if (body() && Exec(db_, "COMMIT")) {
    return true;
  }
  Exec(db_, "ROLLBACK");
  return false;
}

// For "Software\App" in the user's hive this looks up HKEY_CURRENT_USER, then Software below it,
// then App. An empty key gives the root's id.
std::optional<std::int64_t> Registry::FindKey(const std::string& key) {
  if (!db_) {
    return std::nullopt;
  }
  std::vector<std::string> parts = SplitKey(key);
  parts.insert(parts.begin(), RootName(root_));
  // Zero stands for "no parent", as in the index; SQLite numbers the rows from 1, so it meets no
  // real key.
  std::int64_t parent = 0;
  for (const auto& part : parts) {
    Statement find(db_,
                   "SELECT id FROM keys WHERE ifnull(parent, 0) = ? AND name = ? COLLATE NOCASE",
                   &faulted_);
    if (!find.Bind(1, parent).Bind(2, part).Step()) {
      return std::nullopt;
    }
    parent = find.Int(0);
  }
  return parent;
}

// Finds or inserts each component in turn and returns the last id. It must run inside Change, so
// that a failure halfway leaves no part of the path behind.
std::optional<std::int64_t> Registry::MakeKey(const std::string& key) {
  std::optional<std::int64_t> parent = FindKey("");
  for (const auto& part : SplitKey(key)) {
    if (!parent) {
      return std::nullopt;
    }
    Statement find(db_,
                   "SELECT id FROM keys WHERE ifnull(parent, 0) = ? AND name = ? COLLATE NOCASE");
    if (find.Bind(1, *parent).Bind(2, part).Step()) {
      parent = find.Int(0);
      continue;
    }
    if (!Statement(db_, "INSERT INTO keys(parent, name) VALUES(?, ?)")
             .Bind(1, *parent)
             .Bind(2, part)
             .Run()) {
      return std::nullopt;
    }
    // The id is kept per connection; the mutex held by the caller keeps another thread's insert
    // from coming between.
    parent = sqlite3_last_insert_rowid(db_);
  }
  return parent;
}

bool Registry::KeyExists(const std::string& key) {
  std::lock_guard lock(mutex_);
  return FindKey(key).has_value();
}

bool Registry::CreateKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  return writable_ && Change([&] { return MakeKey(key).has_value(); });
}

bool Registry::DeleteKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (!writable_ || SplitKey(key).empty()) {
    return false;  // the hive's root stays
  }
  bool existed = false;
  const bool done = Change([&] {
    // A missing key makes the body answer false, so the empty transaction is rolled back.
    // Otherwise one row is deleted here and the cascades remove the rest of the subtree.
    const auto id = FindKey(key);
    existed = id.has_value();
    return id && Statement(db_, "DELETE FROM keys WHERE id = ?").Bind(1, *id).Run();
  });
  return done && existed;
}

// `sql` must take the key's id as its first parameter and return the name in its first column. The
// result is empty both for a missing key and for one without entries.
std::vector<std::string> Registry::Names(const char* sql, const std::string& key) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  const auto id = FindKey(key);
  if (!id) {
    return names;
  }
  Statement list(db_, sql, &faulted_);
  list.Bind(1, *id);
  while (list.Step()) {
    names.push_back(list.Bytes(0));
  }
  return names;
}

std::vector<std::string> Registry::SubKeyNames(const std::string& key) {
  return Names("SELECT name FROM keys WHERE parent = ? ORDER BY id", key);
}

std::vector<std::string> Registry::ValueNames(const std::string& key) {
  return Names("SELECT name FROM vals WHERE key = ? ORDER BY id", key);
}

std::optional<RegValue> Registry::ReadValue(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto id = FindKey(key);
  if (!id) {
    return std::nullopt;
  }
  Statement read(db_, "SELECT type, data FROM vals WHERE key = ? AND name = ? COLLATE NOCASE",
                 &faulted_);
  if (!read.Bind(1, *id).Bind(2, name).Step()) {
    return std::nullopt;
  }
  RegValue value;
  value.type = static_cast<RegType>(read.Int(0));
  // The data column is read according to the type: numbers as integers, everything else as raw
  // bytes.
  if (value.type == RegType::Dword || value.type == RegType::Qword) {
    value.number = static_cast<std::uint64_t>(read.Int(1));
  } else {
    value.bytes = read.Bytes(1);
  }
  return value;
}

bool Registry::ValueExists(const std::string& key, const std::string& name) {
  // ReadValue takes the mutex, so none is taken here.
  return ReadValue(key, name).has_value();
}

namespace {

// A value of another type counts as missing and is not converted: ReadDword finds nothing where a
// Qword is stored.
std::optional<RegValue> OfType(std::optional<RegValue> value, RegType type) {
  return value && value->type == type ? value : std::nullopt;
}

}  // namespace

std::optional<std::string> Registry::ReadString(const std::string& key, const std::string& name) {
  const auto value = OfType(ReadValue(key, name), RegType::String);
  return value ? std::optional(value->bytes) : std::nullopt;
}

std::optional<std::string> Registry::ReadBinary(const std::string& key, const std::string& name) {
  const auto value = OfType(ReadValue(key, name), RegType::Binary);
  return value ? std::optional(value->bytes) : std::nullopt;
}

std::optional<std::uint32_t> Registry::ReadDword(const std::string& key, const std::string& name) {
  const auto value = OfType(ReadValue(key, name), RegType::Dword);
  return value ? std::optional(static_cast<std::uint32_t>(value->number)) : std::nullopt;
}

std::optional<std::uint64_t> Registry::ReadQword(const std::string& key, const std::string& name) {
  const auto value = OfType(ReadValue(key, name), RegType::Qword);
  return value ? std::optional(value->number) : std::nullopt;
}

bool Registry::WriteValue(const std::string& key, const std::string& name, const RegValue& value) {
  std::lock_guard lock(mutex_);
  if (!writable_) {
    return false;
  }
  // Binds type and data at the given places, because the update has them at 1 and 2 and the insert
  // at 3 and 4.
  const auto bind = [&](Statement& statement, int typeAt, int dataAt) -> Statement& {
    statement.Bind(typeAt, static_cast<std::int64_t>(value.type));
    if (value.type == RegType::Dword || value.type == RegType::Qword) {
      // SQLite's integers are signed, so a Qword with all bits set is stored as -1; the cast in
      // ReadValue gives back the same bits.
      return statement.Bind(dataAt, static_cast<std::int64_t>(value.number));
    }
    if (value.type == RegType::String) {
      return statement.Bind(dataAt, value.bytes);
    }
    return statement.BindBlob(dataAt, value.bytes);
  };
  return Change([&] {
    const auto id = MakeKey(key);
    if (!id) {
      return false;
    }
    // Updating first keeps an existing row, and with it the name's first spelling and its place in
    // ValueNames. An insert follows only when no row matched.
    Statement update(
        db_, "UPDATE vals SET type = ?, data = ? WHERE key = ? AND name = ? COLLATE NOCASE");
    if (!bind(update, 1, 2).Bind(3, *id).Bind(4, name).Run()) {
      return false;
    }
    if (sqlite3_changes(db_) > 0) {
      return true;
    }
    Statement insert(db_, "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?)");
    return bind(insert.Bind(1, *id).Bind(2, name), 3, 4).Run();
  });
}

bool Registry::WriteString(const std::string& key, const std::string& name,
                           const std::string& text) {
  return WriteValue(key, name, RegValue{RegType::String, text, 0});
}

bool Registry::WriteBinary(const std::string& key, const std::string& name,
                           const std::string& bytes) {
  return WriteValue(key, name, RegValue{RegType::Binary, bytes, 0});
}

bool Registry::WriteDword(const std::string& key, const std::string& name, std::uint32_t number) {
  return WriteValue(key, name, RegValue{RegType::Dword, {}, number});
}

bool Registry::WriteQword(const std::string& key, const std::string& name, std::uint64_t number) {
  return WriteValue(key, name, RegValue{RegType::Qword, {}, number});
}

bool Registry::DeleteValue(const std::string& key, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!writable_) {
    return false;
  }
  bool existed = false;
  const bool done = Change([&] {
    const auto id = FindKey(key);
    if (!id || !Statement(db_, "DELETE FROM vals WHERE key = ? AND name = ? COLLATE NOCASE")
                    .Bind(1, *id)
                    .Bind(2, name)
                    .Run()) {
      return false;
    }
    // Read right after the DELETE, whose row count it reports. Deleting nothing still commits, and
    // the caller then gets false through `existed`.
    existed = sqlite3_changes(db_) > 0;
    return true;
  });
  return done && existed;
}

}  // namespace vexil
