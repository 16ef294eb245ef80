/*
 * Keeps the accounts, folders, files, file versions and change history of the service in SQLite. A
 * change to an item usually runs as one transaction that alters the rows and adds a history event,
 * so a follower of the history never sees one without the other. Public methods open the
 * transaction, and helpers such as CopyDir, SetRemoved and GiveToFolderOwner run inside it.
 * Trashing only sets flags on rows, while DeleteFinal removes them. Folder trees are walked with
 * recursive queries over parent_id, and History uses the same walk to choose the events below a
 * folder.
 */
#include "localservice/ServiceStore.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "foundation/BuildSettings.h"

namespace vexil {
namespace {

// Runs at each start, so the tables are created only if they are not there yet. AUTOINCREMENT
// never gives out the id of a deleted row again, which keeps an old history event from pointing at
// a newer item. `removed` marks whatever is in the recycle bin, `bin_top` only the item the
// deletion was made on. Files and folders have separate id sequences, so an id means something
// only together with the is-file flag.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT, login TEXT NOT NULL UNIQUE COLLATE NOCASE,
  email TEXT NOT NULL COLLATE NOCASE, password TEXT NOT NULL, name TEXT NOT NULL,
  premium INTEGER, verified INTEGER, active INTEGER, banned INTEGER, locked INTEGER,
  space_limit INTEGER, max_file_size INTEGER, owned_limit INTEGER, not_owned_limit INTEGER,
  account_type INTEGER, root_id INTEGER, expiration INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS dirs (
  id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER NOT NULL, parent_id INTEGER NOT NULL,
  name TEXT NOT NULL, date INTEGER NOT NULL, removed INTEGER DEFAULT 0, bin_top INTEGER DEFAULT 0,
  shared INTEGER DEFAULT 0, description TEXT DEFAULT '', share_mode INTEGER DEFAULT 0,
  share_password TEXT DEFAULT '', sub_domain TEXT DEFAULT '', permission TEXT DEFAULT '');
CREATE TABLE IF NOT EXISTS files (
  id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER NOT NULL, parent_id INTEGER NOT NULL,
  name TEXT NOT NULL, size INTEGER NOT NULL, md5 TEXT NOT NULL, date INTEGER NOT NULL,
  removed INTEGER DEFAULT 0, bin_top INTEGER DEFAULT 0, version INTEGER DEFAULT 1,
  title TEXT DEFAULT '', description TEXT DEFAULT '', tags TEXT DEFAULT '',
  publisher_only INTEGER DEFAULT 0, downloads INTEGER DEFAULT 0, favorite INTEGER DEFAULT 0,
  incomplete INTEGER DEFAULT 0, upload_size INTEGER DEFAULT 0, upload_comp TEXT DEFAULT '',
  upload_at INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS segments (
  file_id INTEGER NOT NULL, start INTEGER NOT NULL, length INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS history (
  id INTEGER PRIMARY KEY AUTOINCREMENT, is_file INTEGER NOT NULL, item_id INTEGER NOT NULL,
  operation INTEGER NOT NULL, parent_dir_id INTEGER NOT NULL, source_dir_id INTEGER,
  source_file_id INTEGER, comp_id TEXT NOT NULL, date INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS versions (
  id INTEGER PRIMARY KEY AUTOINCREMENT, file_id INTEGER NOT NULL, version INTEGER NOT NULL,
  name TEXT NOT NULL, size INTEGER NOT NULL, md5 TEXT NOT NULL, date INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS invites (
  id INTEGER PRIMARY KEY AUTOINCREMENT, entity_id INTEGER NOT NULL, entity_type INTEGER NOT NULL,
  inviter_id INTEGER NOT NULL, invited_email TEXT NOT NULL COLLATE NOCASE, message TEXT,
  status TEXT NOT NULL, rights TEXT NOT NULL, date INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS page_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS config (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS media_facts (
  file_id INTEGER PRIMARY KEY, make TEXT, model TEXT, date_time TEXT, width TEXT, height TEXT,
  title TEXT, artist TEXT, album TEXT, genre TEXT, year INTEGER, track INTEGER,
  bitrate INTEGER, sample_rate INTEGER, last_download INTEGER);
CREATE TABLE IF NOT EXISTS log_uploads (
  id INTEGER PRIMARY KEY AUTOINCREMENT, version TEXT, login TEXT, lines TEXT);
)";

// A table name cannot be a bound parameter, so it is put into the statement as one of these two
// fixed words.
const char* Table(bool isFile) {
  return isFile ? "files" : "dirs";
}

// Reads by position: the order must stay that of kAccountColumns, and a column added there needs
// its line here.
TServiceAccount AccountOf(const TDbRow& row) {
  TServiceAccount a;
  a.id = row.Int(0);
  a.login = row.Text(1);
  a.email = row.Text(2);
  a.password = row.Text(3);
  a.name = row.Text(4);
  a.premium = row.Bool(5);
  a.verified = row.Bool(6);
  a.active = row.Bool(7);
  a.banned = row.Bool(8);
  a.locked = row.Bool(9);
  a.spaceLimit = row.Int(10);
  a.maxFileSize = row.Int(11);
  a.ownedSizeLimit = row.Int(12);
  a.notOwnedSizeLimit = row.Int(13);
  a.accountType = static_cast<std::int32_t>(row.Int(14));
  a.rootId = row.Int(15);
  a.expirationMs = row.Int(16);
  return a;
}

constexpr const char* kAccountColumns =
    "SELECT id, login, email, password, name, premium, verified, active, banned, locked, "
    "space_limit, max_file_size, owned_limit, not_owned_limit, account_type, root_id, expiration "
    "FROM accounts ";

// A new file is listed once its upload is complete.
constexpr const char* kListed = "NOT (incomplete=1 AND version=0)";

// Both selects give the same thirteen columns in the same order, because ItemOf reads either by
// position. What a folder does not have is filled with constants: size 0, an empty MD5, version 1,
// not incomplete. A file is empty when its size is 0, a folder when it holds no listed file and no
// folder outside the recycle bin.
std::string ItemColumns(bool isFile) {
  return isFile ? "SELECT 1, id, account_id, parent_id, name, size, md5, date, removed, 0, "
                  "version, size=0, incomplete FROM files "
                : "SELECT 0, id, account_id, parent_id, name, 0, '', date, removed, shared, 1, "
                  "NOT EXISTS (SELECT 1 FROM files f WHERE f.parent_id=dirs.id AND f.removed=0 AND "
                  "NOT (f.incomplete=1 AND f.version=0)) "
                  "AND NOT EXISTS (SELECT 1 FROM dirs d WHERE d.parent_id=dirs.id AND "
                  "d.removed=0), 0 FROM dirs ";
}

TServiceItem ItemOf(const TDbRow& row) {
  TServiceItem item;
  item.isFile = row.Bool(0);
  item.id = row.Int(1);
  item.accountId = row.Int(2);
  item.parentId = row.Int(3);
  item.name = row.Text(4);
  item.size = row.Int(5);
  item.md5 = row.Text(6);
  item.dateMs = row.Int(7);
  item.removed = row.Bool(8);
  item.shared = row.Bool(9);
  item.version = static_cast<std::int32_t>(row.Int(10));
  item.empty = row.Bool(11);
  item.incomplete = row.Bool(12);
  return item;
}

std::vector<TServiceItem> ItemsOf(const std::vector<TDbRow>& rows) {
  std::vector<TServiceItem> items;
  for (const TDbRow& row : rows) items.push_back(ItemOf(row));
  return items;
}

// Keeps the store consistent when a step of a change fails.
class TTransaction {
 public:
  // Takes the mutex before BEGIN and holds it to the end of the object, so statements of other
  // threads on this connection cannot slip into the transaction. SQLite refuses a BEGIN within a
  // transaction: a method that creates a TTransaction must not be called while another one is
  // open, although the recursive mutex would let it through.
  explicit TTransaction(TServiceDb& db) : db_(db), lock_(db.Mutex()) {
    db_.Script("BEGIN IMMEDIATE");
  }
  ~TTransaction() {
    // Runs while lock_ is still held, since members are destroyed after the destructor's body.
    if (!done_) db_.Script("ROLLBACK");
  }
  void Commit() {
    db_.Script("COMMIT");
    // Set only after COMMIT has succeeded; if it throws, the destructor still rolls back.
    done_ = true;
  }

 private:
  TServiceDb& db_;
  std::lock_guard<std::recursive_mutex> lock_;
  bool done_ = false;
};

}  // namespace

std::int64_t NowMs() {
  // VEXIL_SERVICE_CLOCK_AHEAD_S sets the service's wall clock that many
  // seconds ahead of the computer's: a window that shows the service's
  // stamps can then be grabbed, and its kept dump written, at another hour
  // of the day than the run's.
  static const std::int64_t ahead = [] {
    const char* seconds = std::getenv("VEXIL_SERVICE_CLOCK_AHEAD_S");
    // Read once, at the first call; a later change of the environment has no effect. A value of
    // 3600 gives 3,600,000 ms, one hour ahead, and text that is no number gives 0.
    return seconds == nullptr ? std::int64_t{0} : std::strtoll(seconds, nullptr, 10) * 1000;
  }();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
             .count() +
         ahead;
}

namespace {

// Two lower-case digits per byte, with a leading zero where needed: the byte 10 becomes "0a". The
// third char of `pair` is for the terminator.
std::string HexOf(const unsigned char* digest, unsigned int length) {
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

}  // namespace

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  return HexOf(digest, length);
}

// Hashes exactly `length` bytes starting at `from`. The answer is empty when the file cannot be
// opened, a bound is negative or the file ends too early, so a partial range never passes for a
// whole one. A length of 0 gives the MD5 of no data, not an empty text.
std::string Md5HexOfFile(const std::filesystem::path& path, std::int64_t from,
                         std::int64_t length) {
  std::ifstream in(path, std::ios::binary);
  if (!in || from < 0 || length < 0) return "";
  in.seekg(from);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
  std::vector<char> block(1 << 20);
  // Reads in blocks of 1 MiB to keep memory use flat: 2,500,000 bytes are taken as 1,048,576 twice
  // and then 402,848.
  for (std::int64_t left = length; left > 0;) {
    const auto wanted = static_cast<std::streamsize>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
    if (!in.read(block.data(), wanted)) return "";
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(wanted));
    left -= wanted;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.get(), digest, &size);
  return HexOf(digest, size);
}

// The comma expression creates the folder before db_ opens its file in it; SQLite creates a
// missing database file but not a missing folder.
TServiceStore::TServiceStore(const std::filesystem::path& dataFolder)
    : dataFolder_(dataFolder),
      db_((std::filesystem::create_directories(dataFolder), dataFolder / "service.db")) {
  CreateSchema();
}

void TServiceStore::CreateSchema() {
  db_.Script(kSchema);
}

// A name that is not set and one set to an empty text give the same answer.
std::string TServiceStore::Config(const std::string& name) {
  const auto rows = db_.Query("SELECT value FROM config WHERE name=?", {name});
  return rows.empty() ? std::string() : rows[0].Text(0);
}

// Falls back when the value is missing, empty, not a number or too large for 64 bits. Parsing
// stops at the first character that does not fit, so "12ab" counts as 12.
std::int64_t TServiceStore::ConfigNumber(const std::string& name, std::int64_t fallback) {
  const std::string text = Config(name);
  try {
    return text.empty() ? fallback : std::stoll(text);
  } catch (const std::exception&) {
    return fallback;
  }
}

// NowMs shifted by this store's own offset. The dates written by the changes below come from NowMs
// itself and do not move with the offset.
std::int64_t TServiceStore::Now() const {
  return NowMs() + clockOffset_.load();
}

// Stores the password as "md5:" and the MD5 of salt and password; one that already has the prefix
// is kept as given. Account and root folder need each other's id, so the account goes in first
// with root_id 0, then the folder, then the account is updated. The transaction keeps a half-made
// account from staying behind. A login that is in use, in whatever case, breaks the UNIQUE rule
// and throws.
TServiceAccount TServiceStore::CreateAccount(TServiceAccount a) {
  if (a.password.rfind("md5:", 0) != 0) {
    a.password = "md5:" + Md5Hex(build::kPasswordSalt + a.password);
  }
  if (a.email.empty()) a.email = a.login;
  TTransaction transaction(db_);
  a.id = db_.Exec(
      "INSERT INTO accounts (login, email, password, name, premium, verified, active, banned, "
      "locked, space_limit, max_file_size, owned_limit, not_owned_limit, account_type, root_id, "
      "expiration) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,?)",
      {a.login, a.email, a.password, a.name, std::int64_t{a.premium}, std::int64_t{a.verified},
       std::int64_t{a.active}, std::int64_t{a.banned}, std::int64_t{a.locked}, a.spaceLimit,
       a.maxFileSize, a.ownedSizeLimit, a.notOwnedSizeLimit, std::int64_t{a.accountType},
       a.expirationMs});
  // A parent_id of 0 marks a root folder; IsWithin ends its climb there.
  a.rootId = db_.Exec("INSERT INTO dirs (account_id, parent_id, name, date) VALUES (?,0,?,?)",
                      {a.id, std::string("My Files"), NowMs()});
  db_.Exec("UPDATE accounts SET root_id=? WHERE id=?", {a.rootId, a.id});
  transaction.Commit();
  return a;
}

// Letter case does not matter, since both columns are declared NOCASE. Logins are unique but
// emails are not, so LIMIT 1 settles for one row when several match.
std::optional<TServiceAccount> TServiceStore::FindAccount(const std::string& loginOrEmail) {
  const auto rows = db_.Query(std::string(kAccountColumns) + "WHERE login=? OR email=? LIMIT 1",
                              {loginOrEmail, loginOrEmail});
  if (rows.empty()) return std::nullopt;
  return AccountOf(rows[0]);
}

std::optional<TServiceAccount> TServiceStore::AccountById(std::int64_t id) {
  const auto rows = db_.Query(std::string(kAccountColumns) + "WHERE id=?", {id});
  if (rows.empty()) return std::nullopt;
  return AccountOf(rows[0]);
}

// Writes the whole set of columns, so the caller loads the account, changes it and passes it back;
// a field left at its default would overwrite the stored one. The login and the root folder are
// not written. The password is stored as it stands, without the hashing of CreateAccount.
void TServiceStore::UpdateAccount(const TServiceAccount& a) {
  db_.Exec(
      "UPDATE accounts SET email=?, password=?, name=?, premium=?, verified=?, active=?, "
      "banned=?, locked=?, space_limit=?, max_file_size=?, owned_limit=?, not_owned_limit=?, "
      "account_type=?, expiration=? WHERE id=?",
      {a.email, a.password, a.name, std::int64_t{a.premium}, std::int64_t{a.verified},
       std::int64_t{a.active}, std::int64_t{a.banned}, std::int64_t{a.locked}, a.spaceLimit,
       a.maxFileSize, a.ownedSizeLimit, a.notOwnedSizeLimit, std::int64_t{a.accountType},
       a.expirationMs, a.id});
}

// Files in the recycle bin still count, as their rows stay until DeleteFinal. Older versions in
// the versions table do not. With no files the sum is null, which Scalar turns into 0.
std::int64_t TServiceStore::UsedSpace(std::int64_t accountId) {
  return db_.Scalar("SELECT SUM(size) FROM files WHERE account_id=?", {accountId});
}

// Finds trashed items and unfinished uploads too; callers that care look at `removed` or
// `incomplete`.
std::optional<TServiceItem> TServiceStore::Item(bool isFile, std::int64_t id) {
  const auto rows = db_.Query(ItemColumns(isFile) + "WHERE id=?", {id});
  if (rows.empty()) return std::nullopt;
  return ItemOf(rows[0]);
}

// Folders come first, then files, each in order of creation. Trashed items are left out, and so is
// a new file whose first upload is not finished; a file with an earlier version stays listed while
// its next upload runs.
std::vector<TServiceItem> TServiceStore::Children(std::int64_t dirId) {
  std::vector<TServiceItem> items = ItemsOf(
      db_.Query(ItemColumns(false) + "WHERE parent_id=? AND removed=0 ORDER BY id", {dirId}));
  for (TServiceItem& file : ItemsOf(db_.Query(
           ItemColumns(true) + "WHERE parent_id=? AND removed=0 AND " + kListed + " ORDER BY id",
           {dirId}))) {
    items.push_back(std::move(file));
  }
  return items;
}

std::vector<TServiceItem> TServiceStore::AllFolders(std::int64_t accountId) {
  return ItemsOf(
      db_.Query(ItemColumns(false) + "WHERE account_id=? AND removed=0 ORDER BY id", {accountId}));
}

// Asks for bin_top instead of removed: a trashed folder shows as one entry, without the items that
// went with it.
std::vector<TServiceItem> TServiceStore::RecycleBin(std::int64_t accountId) {
  std::vector<TServiceItem> items = ItemsOf(
      db_.Query(ItemColumns(false) + "WHERE account_id=? AND bin_top=1 ORDER BY id", {accountId}));
  for (TServiceItem& file : ItemsOf(db_.Query(
           ItemColumns(true) + "WHERE account_id=? AND bin_top=1 ORDER BY id", {accountId}))) {
    items.push_back(std::move(file));
  }
  return items;
}

// Files and folders share the names of a parent, so both tables are counted; names in the recycle
// bin are free. There are two exceptions because file 5 and folder 5 are different items. Ids
// start at 1, so an exception of 0 leaves nothing out. NOCASE makes "A.txt" and "a.txt" the same
// name, but folds ASCII letters only.
bool TServiceStore::NameTaken(std::int64_t parentId, const std::string& name,
                              std::int64_t exceptFileId, std::int64_t exceptDirId) {
  return db_.Scalar(
             "SELECT (SELECT COUNT(*) FROM files WHERE parent_id=?1 AND removed=0 AND id<>?3 AND "
             "name=?2 COLLATE NOCASE) + (SELECT COUNT(*) FROM dirs WHERE parent_id=?1 AND "
             "removed=0 AND id<>?4 AND name=?2 COLLATE NOCASE)",
             {parentId, name, exceptFileId, exceptDirId}) > 0;
}

// The event's own id is ignored and given by the database, in growing order, and a date of 0 means
// now. Opens no transaction, so a caller that has one open gets the event committed with its
// change.
void TServiceStore::AddEvent(const THistoryEvent& e) {
  db_.Exec(
      "INSERT INTO history (is_file, item_id, operation, parent_dir_id, source_dir_id, "
      "source_file_id, comp_id, date) VALUES (?,?,?,?,?,?,?,?)",
      {std::int64_t{e.isFile}, e.itemId, std::int64_t{static_cast<std::int32_t>(e.operation)},
       e.parentDirId, e.sourceDirId, e.sourceFileId, e.compId, e.dateMs ? e.dateMs : NowMs()});
}

// Does not look whether the name is taken; that is what NameTaken is for.
std::int64_t TServiceStore::CreateFolder(std::int64_t accountId, std::int64_t parentId,
                                         const std::string& name, const std::string& compId) {
  TTransaction transaction(db_);
  const std::int64_t id =
      db_.Exec("INSERT INTO dirs (account_id, parent_id, name, date) VALUES (?,?,?,?)",
               {accountId, parentId, name, NowMs()});
  // The first 0 is the id the database will give, the last one the date to be filled in.
  AddEvent({0, false, id, THistoryOp::New, parentId, 0, 0, compId, 0});
  transaction.Commit();
  return id;
}

std::int64_t TServiceStore::CreateFile(std::int64_t accountId, std::int64_t parentId,
                                       const std::string& name, std::int64_t size,
                                       const std::string& md5, const std::string& compId) {
  TTransaction transaction(db_);
  const std::int64_t id = db_.Exec(
      "INSERT INTO files (account_id, parent_id, name, size, md5, date) VALUES (?,?,?,?,?,?)",
      {accountId, parentId, name, size, md5, NowMs()});
  // The current content has a row in versions as well. Number 1 matches the default of
  // files.version, and this match is how the current version is told from the older ones.
  db_.Exec("INSERT INTO versions (file_id, version, name, size, md5, date) VALUES (?,1,?,?,?,?)",
           {id, name, size, md5, NowMs()});
  AddEvent({0, true, id, THistoryOp::New, parentId, 0, 0, compId, 0});
  transaction.Commit();
  return id;
}

// An unknown id is passed over without an event. The parent and the old version number are read
// before the change: a file at version 3 gets version 4 in files and a new row 4 in versions,
// while row 3 stays as the older content that can be brought back.
void TServiceStore::UpdateFile(std::int64_t fileId, std::int64_t size, const std::string& md5,
                               const std::string& compId) {
  const auto file = Item(true, fileId);
  if (!file) return;
  TTransaction transaction(db_);
  db_.Exec("UPDATE files SET size=?, md5=?, date=?, version=version+1 WHERE id=?",
           {size, md5, NowMs(), fileId});
  db_.Exec("INSERT INTO versions (file_id, version, name, size, md5, date) VALUES (?,?,?,?,?,?)",
           {fileId, std::int64_t{file->version + 1}, file->name, size, md5, NowMs()});
  AddEvent({0, true, fileId, THistoryOp::Update, file->parentId, 0, 0, compId, 0});
  transaction.Commit();
}

// Only the item's own row changes. Version rows keep the name the file had when they were written.
void TServiceStore::Rename(bool isFile, std::int64_t id, const std::string& name,
                           const std::string& compId) {
  const auto item = Item(isFile, id);
  if (!item) return;
  TTransaction transaction(db_);
  db_.Exec(std::string("UPDATE ") + Table(isFile) + " SET name=? WHERE id=?", {name, id});
  AddEvent({0, isFile, id, THistoryOp::Rename, item->parentId, 0, 0, compId, 0});
  transaction.Commit();
}

// A move to the folder the item is already in does nothing and leaves no event. The old parent is
// read before the update because both events need it. Moving file 7 from folder 3 to folder 5
// records MoveIn under 5 with source 3, then MoveOut under 3.
void TServiceStore::Move(bool isFile, std::int64_t id, std::int64_t toDirId,
                         const std::string& compId) {
  const auto item = Item(isFile, id);
  if (!item || item->parentId == toDirId) return;
  TTransaction transaction(db_);
  db_.Exec(std::string("UPDATE ") + Table(isFile) + " SET parent_id=? WHERE id=?", {toDirId, id});
  GiveToFolderOwner(isFile, id, toDirId);
  // The client applies the arrival and passes over the departure that follows
  // it, so the arrival comes first.
  AddEvent({0, isFile, id, THistoryOp::MoveIn, toDirId, item->parentId, 0, compId, 0});
  AddEvent({0, isFile, id, THistoryOp::MoveOut, item->parentId, 0, 0, compId, 0});
  transaction.Commit();
}

// Copies the folder's row, then its files outside the recycle bin, then each such subfolder by
// recursion into the new copy. The folders are dated now, while the files inside keep their dates.
// Sharing settings are not taken over and start at their defaults. Runs in the transaction of Copy
// and writes no events.
std::int64_t TServiceStore::CopyDir(std::int64_t dirId, std::int64_t toDirId) {
  const std::int64_t copy = db_.Exec(
      "INSERT INTO dirs (account_id, parent_id, name, date, description) "
      "SELECT account_id, ?, name, ?, description FROM dirs WHERE id=?",
      {toDirId, NowMs(), dirId});
  db_.Exec(
      "INSERT INTO files (account_id, parent_id, name, size, md5, date, title, description, tags) "
      "SELECT account_id, ?, name, size, md5, date, title, description, tags FROM files "
      "WHERE parent_id=? AND removed=0",
      {copy, dirId});
  for (const TDbRow& row :
       db_.Query("SELECT id FROM dirs WHERE parent_id=? AND removed=0 AND id<>?", {dirId, copy})) {
    CopyDir(row.Int(0), copy);
  }
  return copy;
}

// A file copied by itself is dated now. The copy first takes the source's account and is then
// handed to the owner of the target folder. Version rows are added for files that have none, which
// covers a copied folder's whole content with one statement.
std::int64_t TServiceStore::Copy(bool isFile, std::int64_t id, std::int64_t toDirId,
                                 const std::string& compId) {
  TTransaction transaction(db_);
  std::int64_t copy = 0;
  if (isFile) {
    copy = db_.Exec(
        "INSERT INTO files (account_id, parent_id, name, size, md5, date, title, description, "
        "tags) SELECT account_id, ?, name, size, md5, ?, title, description, tags FROM files "
        "WHERE id=?",
        {toDirId, NowMs(), id});
  } else {
    copy = CopyDir(id, toDirId);
  }
  GiveToFolderOwner(isFile, copy, toDirId);
  // A copy starts its own version history.
  db_.Exec(
      "INSERT INTO versions (file_id, version, name, size, md5, date) SELECT id, 1, name, size, "
      "md5, date FROM files WHERE NOT EXISTS (SELECT 1 FROM versions v WHERE v.file_id=files.id)");
  // One event stands for the copied folder and its content. The source goes into the slot of its
  // kind: a copy of file 12 has source folder 0 and source file 12, a copy of folder 12 the
  // reverse.
  AddEvent(
      {0, isFile, copy, THistoryOp::Copy, toDirId, isFile ? 0 : id, isFile ? id : 0, compId, 0});
  transaction.Commit();
  return copy;
}

// What is moved or copied into a folder belongs to the folder's account,
// also when it came from a folder shared by another one.
void TServiceStore::GiveToFolderOwner(bool isFile, std::int64_t id, std::int64_t dirId) {
  const std::int64_t owner = db_.Scalar("SELECT account_id FROM dirs WHERE id=?", {dirId});
  if (isFile) {
    db_.Exec("UPDATE files SET account_id=? WHERE id=?", {owner, id});
    return;
  }
  // The subtree includes the folder itself and trashed folders, so their files change hands too.
  for (std::int64_t dir : SubtreeDirs(id)) {
    db_.Exec("UPDATE dirs SET account_id=? WHERE id=?", {owner, dir});
    db_.Exec("UPDATE files SET account_id=? WHERE parent_id=?", {owner, dir});
  }
}

// Gives the folder itself first, then the folders below it, trashed or not. UNION drops ids
// already found, which also ends the walk if parents ever form a ring.
std::vector<std::int64_t> TServiceStore::SubtreeDirs(std::int64_t dirId) {
  std::vector<std::int64_t> ids;
  for (const TDbRow& row :
       db_.Query("WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT dirs.id FROM dirs JOIN sub ON "
                 "dirs.parent_id=sub.id) SELECT id FROM sub",
                 {dirId})) {
    ids.push_back(row.Int(0));
  }
  return ids;
}

// Climbs from the folder to its root and looks for the ancestor on the way; a folder counts as
// within itself. With folder 9 in folder 4 in root 1 the climb finds 9, 4 and 1, so 9 is within 4
// but 4 is not within 9.
bool TServiceStore::IsWithin(std::int64_t dirId, std::int64_t ancestorId) {
  return db_.Scalar(
             "WITH RECURSIVE up(id) AS (SELECT ?1 UNION SELECT dirs.parent_id FROM dirs JOIN up "
             "ON dirs.id=up.id WHERE dirs.parent_id<>0) SELECT COUNT(*) FROM up WHERE id=?2",
             {dirId, ancestorId}) > 0;
}

// Items below a trashed folder go with it; only the folder itself is the top
// of the deletion, which the recycle bin lists and a restore brings back.
void TServiceStore::SetRemoved(bool isFile, std::int64_t id, bool removed) {
  const std::int64_t flag = removed;
  // The item itself gets both flags, which makes it an entry of its own in the recycle bin;
  // clearing both takes it out again.
  db_.Exec(std::string("UPDATE ") + Table(isFile) + " SET removed=?, bin_top=? WHERE id=?",
           {flag, flag, id});
  if (isFile) return;
  for (std::int64_t dir : SubtreeDirs(id)) {
    if (dir == id) continue;
    // The test for bin_top=0 passes over a folder that was trashed by itself before: it keeps its
    // own entry in the bin when the folder above it is restored.
    db_.Exec("UPDATE dirs SET removed=? WHERE id=? AND bin_top=0", {flag, dir});
  }
  for (std::int64_t dir : SubtreeDirs(id)) {
    // The same rule for files: one trashed before its folder stays in the bin when the folder
    // comes back.
    db_.Exec("UPDATE files SET removed=? WHERE parent_id=? AND bin_top=0", {flag, dir});
  }
}

// Does nothing for an item already in the bin, so there is no second event, and an item that went
// with its folder does not become an entry of its own.
void TServiceStore::Trash(bool isFile, std::int64_t id, const std::string& compId) {
  const auto item = Item(isFile, id);
  if (!item || item->removed) return;
  TTransaction transaction(db_);
  SetRemoved(isFile, id, true);
  AddEvent({0, isFile, id, THistoryOp::Delete, item->parentId, 0, 0, compId, 0});
  transaction.Commit();
}

// Holds the one transaction for the whole chain; RestoreWithFolders calls itself and therefore
// opens none.
void TServiceStore::Restore(bool isFile, std::int64_t id, const std::string& compId) {
  TTransaction transaction(db_);
  RestoreWithFolders(isFile, id, compId);
  transaction.Commit();
}

// Nothing comes back into a folder that is still in the recycle bin: such a
// folder is restored first, with its own event before the item's, so that a
// follower of the history meets the folder before its content. An item that
// went to the bin with that folder comes back with it and needs no event.
void TServiceStore::RestoreWithFolders(bool isFile, std::int64_t id, const std::string& compId) {
  auto item = Item(isFile, id);
  if (!item || !item->removed) return;
  // Finds nothing for a parent of 0 or one that is gone for good; the item is then restored where
  // it is.
  const auto folder = Item(false, item->parentId);
  if (folder && folder->removed) {
    RestoreWithFolders(false, folder->id, compId);
    // Read again, as restoring the folder may have changed it. If file 8 went to the bin with
    // folder 5, it is back by now and the folder's event is enough. If it was trashed before the
    // folder, it is still removed and gets its own restore and event below.
    item = Item(isFile, id);
    if (!item->removed) return;
  }
  SetRemoved(isFile, id, false);
  AddEvent({0, isFile, id, THistoryOp::Restore, item->parentId, 0, 0, compId, 0});
}

// Works on any item, in the bin or not. The item is read first because the event needs its parent
// after the row is gone. A folder takes its whole subtree with it, under the single Terminate
// event of the top folder.
void TServiceStore::DeleteFinal(bool isFile, std::int64_t id, const std::string& compId) {
  const auto item = Item(isFile, id);
  if (!item) return;
  TTransaction transaction(db_);
  if (!isFile) {
    // The list of folders is complete before the first row is deleted; the walk could not follow
    // parent links that are already gone.
    for (std::int64_t dir : SubtreeDirs(id)) {
      db_.Exec("DELETE FROM files WHERE parent_id=?", {dir});
      if (dir != id) db_.Exec("DELETE FROM dirs WHERE id=?", {dir});
    }
  }
  db_.Exec(std::string("DELETE FROM ") + Table(isFile) + " WHERE id=?", {id});
  AddEvent({0, isFile, id, THistoryOp::Terminate, item->parentId, 0, 0, compId, 0});
  transaction.Commit();
}

// Chooses by the folder tree as it is now, not as it was at the time of the event: a folder moved
// in brings its earlier events along, and one deleted for good takes the events recorded inside it
// out of the answer. Its Terminate event is recorded under the parent and stays. `afterId` itself
// is left out, so 40 gives events from 41 on, in the order they were written.
std::vector<THistoryEvent> TServiceStore::History(std::int64_t dirId, std::int64_t afterId) {
  std::vector<THistoryEvent> events;
  for (const TDbRow& row :
       db_.Query("WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT dirs.id FROM dirs JOIN sub ON "
                 "dirs.parent_id=sub.id) SELECT id, is_file, item_id, operation, parent_dir_id, "
                 "source_dir_id, source_file_id, comp_id, date FROM history WHERE id>?2 AND "
                 "parent_dir_id IN sub ORDER BY id",
                 {dirId, afterId})) {
    THistoryEvent e;
    e.id = row.Int(0);
    e.isFile = row.Bool(1);
    e.itemId = row.Int(2);
    e.operation = static_cast<THistoryOp>(row.Int(3));
    e.parentDirId = row.Int(4);
    e.sourceDirId = row.Int(5);
    e.sourceFileId = row.Int(6);
    e.compId = row.Text(7);
    e.dateMs = row.Int(8);
    events.push_back(std::move(e));
  }
  return events;
}

// The answer can be passed to History as `afterId` to get only what happens later; 0, for a folder
// without events, asks for everything.
std::int64_t TServiceStore::HistoryLastId(std::int64_t dirId) {
  const auto events = History(dirId, 0);
  return events.empty() ? 0 : events.back().id;
}

}  // namespace vexil
