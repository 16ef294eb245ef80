#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "localservice/ServiceDb.h"

namespace vexil {

struct TServiceAccount {
  std::int64_t id = 0;
  std::string login;
  std::string email;
  std::string password;  // the "md5:" form the client sends after its tag
  std::string name;
  bool premium = false;
  bool verified = true;
  bool active = true;
  bool banned = false;
  bool locked = false;
  std::int64_t spaceLimit = 2LL << 30;
  std::int64_t maxFileSize = 1LL << 30;
  std::int64_t ownedSizeLimit = 1LL << 30;
  std::int64_t notOwnedSizeLimit = 1LL << 30;
  std::int32_t accountType = 0;
  std::int64_t rootId = 0;
  // The end of the paid period, UTC milliseconds since 1970; 0: the record
  // has none, and the account's answer leaves the date out.
  std::int64_t expirationMs = 0;
};

// A file or a folder; files and folders have id spaces of their own.
struct TServiceItem {
  bool isFile = false;
  std::int64_t id = 0;
  std::int64_t accountId = 0;
  std::int64_t parentId = 0;  // 0 for a root folder
  std::string name;
  std::int64_t size = 0;
  std::string md5;
  std::int64_t dateMs = 0;  // UTC milliseconds since 1970
  bool removed = false;
  bool shared = false;
  bool empty = false;       // a folder without content, a file of no bytes
  bool incomplete = false;  // a file whose upload has not received all bytes
  std::int32_t version = 1;
};

// The operation codes of history events, as the client numbers them.
enum class THistoryOp : std::int32_t {
  Delete = 0,
  Rename = 1,
  Update = 2,
  New = 3,
  MoveIn = 4,
  MoveOut = 5,
  Copy = 6,
  Terminate = 7,
  Restore = 8,
  Invite = 9,
  AcceptedInvite = 10,
  UnInvite = 11,
  PermissionUpdate = 12,
  ChangingFileProperties = 13,
  InvitePermissionUpdate = 14,
  ReanalyseAccount = 15,
  RepeatUpload = 16,
};

struct THistoryEvent {
  std::int64_t id = 0;
  bool isFile = false;
  std::int64_t itemId = 0;
  THistoryOp operation = THistoryOp::New;
  std::int64_t parentDirId = 0;
  std::int64_t sourceDirId = 0;
  std::int64_t sourceFileId = 0;
  std::string compId;  // empty for changes made on the web site
  std::int64_t dateMs = 0;
};

// The data of the stand-in service: accounts, their item trees and the
// history of every change, kept in "service.db" of the data folder. Every
// change of an item records its history event in the same transaction.
class TServiceStore {
 public:
  explicit TServiceStore(const std::filesystem::path& dataFolder);

  TServiceDb& Db() { return db_; }
  const std::filesystem::path& DataFolder() const { return dataFolder_; }

  // The config value `name` (set through the admin path), empty when unset;
  // as a number, `fallback` when unset or not a number.
  std::string Config(const std::string& name);
  std::int64_t ConfigNumber(const std::string& name, std::int64_t fallback);

  // The service's clock for its expiries (UTC milliseconds since 1970): the
  // system's, moved on by AdvanceClock, so that tests need not wait it out.
  std::int64_t Now() const;
  void AdvanceClock(std::int64_t ms) { clockOffset_ += ms; }

  // Accounts. `password` is stored as given when it has the "md5:" form,
  // otherwise in that form made with the password salt.
  TServiceAccount CreateAccount(TServiceAccount account);
  std::optional<TServiceAccount> FindAccount(const std::string& loginOrEmail);
  std::optional<TServiceAccount> AccountById(std::int64_t id);
  void UpdateAccount(const TServiceAccount& account);
  std::int64_t UsedSpace(std::int64_t accountId);

  // Items.
  std::optional<TServiceItem> Item(bool isFile, std::int64_t id);
  std::vector<TServiceItem> Children(std::int64_t dirId);
  std::vector<TServiceItem> AllFolders(std::int64_t accountId);
  std::vector<TServiceItem> RecycleBin(std::int64_t accountId);
  // True when a file or folder in `parentId` that is not in the recycle bin
  // has `name` (ASCII case ignored), apart from the two exceptions.
  bool NameTaken(std::int64_t parentId, const std::string& name, std::int64_t exceptFileId = 0,
                 std::int64_t exceptDirId = 0);

  std::int64_t CreateFolder(std::int64_t accountId, std::int64_t parentId, const std::string& name,
                            const std::string& compId);
  std::int64_t CreateFile(std::int64_t accountId, std::int64_t parentId, const std::string& name,
                          std::int64_t size, const std::string& md5, const std::string& compId);
  void UpdateFile(std::int64_t fileId, std::int64_t size, const std::string& md5,
                  const std::string& compId);
  void Rename(bool isFile, std::int64_t id, const std::string& name, const std::string& compId);
  void Move(bool isFile, std::int64_t id, std::int64_t toDirId, const std::string& compId);
  std::int64_t Copy(bool isFile, std::int64_t id, std::int64_t toDirId, const std::string& compId);
  void Trash(bool isFile, std::int64_t id, const std::string& compId);
  // Also restores the item's folders that are in the recycle bin, each
  // with its own event before the item's.
  void Restore(bool isFile, std::int64_t id, const std::string& compId);
  void DeleteFinal(bool isFile, std::int64_t id, const std::string& compId);

  // History of what is in the folder `dirId` and below it (not of the
  // folder itself).
  std::vector<THistoryEvent> History(std::int64_t dirId, std::int64_t afterId);
  std::int64_t HistoryLastId(std::int64_t dirId);
  void AddEvent(const THistoryEvent& event);

  // True when `dirId` is `ancestorId` or lies below it.
  bool IsWithin(std::int64_t dirId, std::int64_t ancestorId);

 private:
  void CreateSchema();
  std::vector<std::int64_t> SubtreeDirs(std::int64_t dirId);
  std::int64_t CopyDir(std::int64_t dirId, std::int64_t toDirId);
  void GiveToFolderOwner(bool isFile, std::int64_t id, std::int64_t dirId);
  void SetRemoved(bool isFile, std::int64_t id, bool removed);
  void RestoreWithFolders(bool isFile, std::int64_t id, const std::string& compId);

  std::filesystem::path dataFolder_;
  TServiceDb db_;
  std::atomic<std::int64_t> clockOffset_{0};
};

std::int64_t NowMs();
// "md5:" and the lower-case hex MD5 of `text`.
std::string Md5Hex(const std::string& text);
// The lower-case hex MD5 of `length` bytes of the file from `from` on, read
// block by block; empty when the file does not hold them.
std::string Md5HexOfFile(const std::filesystem::path& path, std::int64_t from, std::int64_t length);

}  // namespace vexil
