#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "model/MyItem.h"
#include "model/Segment.h"
#include "model/SiteHistoryTask.h"
#include "serverapi/ApiDataClasses.h"
#include "serverapi/HTTPRIOEx.h"

namespace vexil {

struct sharedInvite;
struct invitedMember;
struct fileVersionEntity;

// The two texts that authorise a server call: who calls from which computer,
// and the client tag with the password hash.
struct TIdentification {
  std::string identity;
  std::string credentials;
};

// The signed-in account on this computer: login "||" computer name "||"
// volume MD5, and the client tag followed by the password hash.
TIdentification AccountIdentification();
// As AccountIdentification, the identity starting with the account's e-mail
// address when it has one.
TIdentification EmailIdentification();
// As AccountIdentification for another login and password hash.
TIdentification LoginIdentification(const std::string& login, const std::string& password);
// Sign-up: the plain login, and the client tag followed by `password`.
TIdentification SignUpIdentification(const std::string& login, const std::string& password);

// What an operation waits for at the connection gate before each attempt.
enum class TGateKind {
  gkOrdinary,  // sign-in wait
  gkTransfer,  // sign-in and pause waits
  gkSignUp,    // neither wait
  gkNone,      // no gate at all
};

// What follows the fifth failed attempt.
enum class TEndPolicy {
  epRaise,    // TExecuteException with the operation's name
  epLog,      // "Cannot execute <name>" in the log
  epLogFlag,  // as epLog, and the operation's error flag set
  epQuiet,    // nothing more
};

// How one server operation runs in the attempt loop, with its deviations.
struct TJaxOperation {
  explicit TJaxOperation(std::string AName, TEndPolicy APolicy = TEndPolicy::epRaise,
                         TGateKind AGate = TGateKind::gkOrdinary)
      : name(std::move(AName)), policy(APolicy), gate(AGate) {}

  std::string name;  // the method's name
  TEndPolicy policy;
  TGateKind gate;
  // A reply without any XML element counts as success.
  bool voidReply = false;
  // A "Permission denied" fault leaves the operation at once.
  bool raisePermissionDenied = false;
  // A failure at the gate (a stop included) ends the operation with its
  // result as it stands instead of leaving it.
  bool guardGate = false;
  // The identification built for each attempt; empty for operations that
  // take none.
  std::function<TIdentification()> identify = AccountIdentification;
  // Cleared on entry; set by the log + flag policy.
  bool* isError = nullptr;
  // The log entry of a failed attempt: add-on text (default "attempt=N")
  // and method name (default "TMyWebJax.<name>").
  std::function<std::string(int attempt)> addOn;
  std::function<std::string(const std::exception&)> methodName;
  // Tests on a failure before its log entry and after it; true ends the
  // operation at once with the result as it stands. They may raise.
  std::function<bool(std::exception&)> beforeLog;
  std::function<bool(std::exception&)> afterLog;
  // Runs when the failure is classified as final (code 0); may raise.
  std::function<void(std::exception&)> onStop;
  // Asked after a failure that would be retried: true makes it the last
  // attempt, and the end policy follows at once.
  std::function<bool(const std::exception&)> lastAttempt;
  // The gate's context text; empty: the API address.
  std::string gateContext;
  // The log policy's text; empty: "Cannot execute <name>".
  std::string endText;
};

// The operation wrapper of one web object: holds the SOAP interface bound to
// an API address and runs every server operation in the same attempt loop.
class TMyWebJax {
 public:
  TMyWebJax() = default;
  virtual ~TMyWebJax();
  TMyWebJax(const TMyWebJax&) = delete;
  TMyWebJax& operator=(const TMyWebJax&) = delete;

  // Binds to `Addr` (rebuilt for a custom server) through `HTTPRIO`, the web
  // object's node (nullptr: a node of its own).
  void GetDesktopApp(const std::string& Addr, bool KeepAlive,
                     const std::shared_ptr<THTTPRIOEx>& HTTPRIO);
  std::string ApiAddr() const;

  // Account.
  virtual bool IsVerified(bool& AVerified);
  virtual TAccountInfo GetAccountInfo();
  virtual TAccountInfo GetAccountInfo(const std::string& ALogin, const std::string& APassword);
  virtual std::string signUp(const std::string& login, const std::string& password);
  virtual std::string signUpWithName(const std::string& login, const std::string& password,
                                     const std::string& FirstName, const std::string& LastName);
  virtual std::int64_t getFreeSpace();
  virtual std::int64_t getMaxFileSize();
  virtual std::int64_t getOwnedSizeLimit();
  virtual std::int64_t getNotOwnedSizeLimit();

  // Item listings and lookups. Lists and items are the caller's.
  using TItemList = std::unique_ptr<TMyOwnedList<TMyItem>>;
  virtual TOwnedRef<TMyItem> getRoot();
  virtual TItemList getAllFolders();
  // errorCode: -1 success, 0 other failure, 1 no such folder, 2 security
  // refusal, 3 permission denied.
  virtual TItemList getItems(std::int64_t dirID, int& errorCode);
  virtual TOwnedRef<TMyItem> getItemInfo(std::int64_t itemID, bool isFile, bool& isError);
  // Refreshes the cached descriptions of the files, then of the folders.
  virtual bool GetItemInfos(std::span<const std::int64_t> FileIDs,
                            std::span<const std::int64_t> DirIDs);
  virtual TOwnedRef<TMyItem> getFileInfo(std::int64_t fileID, bool& isError);
  virtual TItemList getRecycleBinItems(bool& isError);
  virtual TItemList getFavorites(bool& isError);
  virtual TItemList getSharedDirItems(std::int64_t dirID, const std::string& dirCode,
                                      const std::string& dirPassword, bool& isError);
  virtual int checkSharedDirAccess(std::int64_t dirID, const std::string& dirCode,
                                   const std::string& dirPassword);
  virtual std::string decodeId(const std::string& encodedId);
  virtual std::string getDirectLink(const std::string& link);
  // No server operation takes a file id: always empty.
  virtual std::string getDirectLink(std::int64_t FileID);
  virtual std::string getFileDownloadLink(std::int64_t fileID);
  virtual std::string getPreviewLink(std::int64_t fileId);

  // Item changes.
  virtual std::int64_t createNewFolder(std::int64_t dirID, const std::string& folderName);
  virtual bool renameFile(std::int64_t fileID, const std::string& newName);
  virtual bool renameFolder(std::int64_t dirID, const std::string& newName);
  // The name the server gave; empty when the rename did not happen.
  virtual std::string renameFileEx(std::int64_t fileID, const std::string& newName);
  virtual std::string renameFolderEx(std::int64_t dirID, const std::string& newName);
  virtual std::string pasteFilesDirs(std::int64_t toFolderId, bool makeCopy,
                                     std::span<const std::int64_t> fileIds,
                                     std::span<const std::int64_t> dirIds);
  virtual bool deleteFile(std::int64_t fileID);
  virtual bool deleteFiles(std::span<const std::int64_t> FileIDs);
  virtual bool deleteFolder(std::int64_t dirID);
  virtual bool deleteFolders(std::span<const std::int64_t> DirIDs);
  virtual bool deleteFileFinal(std::int64_t fileID);
  virtual bool deleteFolderFinal(std::int64_t dirID);
  virtual bool restoreFile(std::int64_t fileID);
  virtual bool restoreFiles(std::span<const std::int64_t> fileIDs);
  virtual bool restoreFolder(std::int64_t DirID);
  virtual bool restoreFolders(std::span<const std::int64_t> folderIDs);
  virtual int emptyRecycleBin(bool& isError);
  virtual std::int64_t addToFavorites(std::int64_t fileId);
  virtual std::int64_t removeFromFavorites(std::int64_t fileId);
  virtual std::string addToMyAccount(std::int64_t dirId, const std::string& link);

  // Transfer and sync reports.
  virtual std::int64_t getNewFileDataCenter();
  virtual std::int64_t uploadStartFile(std::int64_t dirID, const std::string& name,
                                       std::int64_t fullSize);
  virtual std::int64_t uploadStartFileUpdate(std::int64_t updateFileId, const std::string& name,
                                             std::int64_t fullSize);
  virtual std::string createUploadSessionKey(std::int64_t dirID);
  virtual std::string getUploadFormUrl(int dataCenterID, const std::string& sessionKey);
  // Sent to the upload server's host when an address is given.
  virtual std::string uploadFinishFile(const std::string& uploadURL, std::int64_t fileId,
                                       const std::string& md5);
  virtual bool uploadCancelFile(std::int64_t fileId);
  virtual bool uploadStartedFileExists(std::int64_t fileId);
  // Stores the server's answers as upload-info rows, matched by position.
  virtual bool SimpleUploadStarts(std::span<const TFileUploadParam> AFilesUploadParams);
  virtual std::unique_ptr<TFileUploadInfo> simpleUploadStart(std::int64_t dirId,
                                                             const std::string& fileName,
                                                             std::int64_t fullSize);
  virtual std::int64_t checkCreateFile(const std::string& name_, std::int64_t dirId,
                                       const TByteDynArray& sha1, std::int64_t size);
  // The ranges the server holds of the upload of a file of `fileSize` bytes;
  // nil for a range outside the file.
  virtual std::unique_ptr<TMyOwnedList<TSegment>> getResumableInfo(
      std::int64_t fileId, std::int64_t fileSize = kUnknownFileSize);
  // The MD5 of SegmentSize bytes from SegmentOffset.
  virtual std::string GetSegmentMD5(std::int64_t FileID, std::int64_t SegmentOffset,
                                    std::int64_t SegmentSize);
  virtual bool downloadFinished(std::int64_t fileId);
  virtual bool syncFinished(std::int64_t fileId);
  virtual bool markSynchronized(std::int64_t dirId);

  // Server history.
  // Stores the folder's events after fromId as site-task rows; their number.
  virtual int getHistoryFromId(std::int64_t dirId, std::int64_t fromId, bool& isError);
  // No server operation takes a text id: isError and 0.
  virtual int getHistoryFromId(std::int64_t dirId, const std::string& fromId, bool& isError);
  virtual std::int64_t getHistoryLastId(std::int64_t dirId);
  // No server operation answers an update hash: cleared, false.
  virtual bool getHistoryLastId(std::int64_t dirId, std::string& UpdateHash);
  virtual std::unique_ptr<TMyOwnedList<TSiteHistoryTask>> getHistory(std::int64_t dirId,
                                                                     bool& isError);
  virtual std::unique_ptr<std::vector<std::string>> getOperationDescriptions();

  // Sharing and invitations. Text results: empty when done, else the
  // reason. Lists: nil for none or a failure, else the caller's.
  using TInviteList = std::unique_ptr<std::vector<RSharedInvite>>;
  using TMemberList = std::unique_ptr<std::vector<RInvitedMember>>;
  virtual TInviteList findActiveInvitesForDirectory(std::int64_t DirID);
  virtual TInviteList findActiveInvitesForFile(std::int64_t FileID);
  virtual TInviteList getActiveInvitesForUser();
  virtual TInviteList getSharedDirsByInvitedEmail();
  virtual TInviteList getInActiveSharedInvitesForDir();  // no server operation: nil
  virtual TMemberList findInvitedMembersForDirectory(std::int64_t DirID);
  virtual std::string startSharingForDir(const std::vector<std::string>& EmailList,
                                         const std::string& CustomInviteMessage,
                                         std::int64_t DirID);
  // Access 1 shares with full rights, anything else read only.
  virtual std::string startSharingForDirEx(const std::vector<std::string>& EmailList,
                                           const std::string& CustomInviteMessage,
                                           std::int64_t DirID, std::uint8_t Access);
  virtual std::string startSharingForFile(const std::vector<std::string>& EmailList,
                                          const std::string& CustomInviteMessage,
                                          std::int64_t FileID);
  virtual std::string unInviteDirectory(const std::vector<std::string>& Email, std::int64_t DirID);
  virtual std::string unInviteDirectoryForAll(std::int64_t DirID);
  // No server operations: empty, the first after the gate.
  virtual std::string unInviteFile(const std::string& Email, std::int64_t FileID);
  virtual std::string unInviteFileForAll(std::int64_t FileID);
  virtual std::string acceptInviteForDirectory(std::int64_t InviteID);
  virtual std::string acceptInviteForFile(std::int64_t InviteID);
  virtual std::unique_ptr<TFolderProperties> getFolderPermissions(std::int64_t dirId);
  virtual std::string setFolderPermissions(std::int64_t dirId,
                                           const TFolderProperties& mySFProperties);
  virtual std::unique_ptr<TFolderProperties> getFolderSharingProperties(std::int64_t dirId);
  virtual std::string setFolderSharingProperties(std::int64_t dirId,
                                                 const TFolderProperties& mySFProperties);
  virtual bool setInvitesPermissions(std::int64_t dirId, const std::vector<RInvitedMember>* AList);
  // 0 read, 1 write, 2 refused, 255 unknown.
  virtual std::uint8_t getInvitePermission(std::int64_t dirId);
  virtual std::string checkSubdomain(std::int64_t dirId, const std::string& subdomainName);
  virtual std::int64_t getSharedDirSize(std::int64_t FolderID);

  // Signing in and the account's state. login: empty when the credentials
  // are accepted, else the reason.
  virtual std::string login(bool AWithoutLoginForm);
  virtual bool verifyEmail();
  virtual bool isAccountPremium(bool& isError);
  virtual bool isAccountActive(bool& isError);
  virtual bool isAccountBanned(bool& isError);
  virtual bool isExistsLoginPassword(bool& isError);
  virtual bool hasRightUpload(bool& isError);
  virtual std::int64_t getSpaceLimit();
  virtual std::string changePassword(const std::string& NewPsw);
  virtual bool uploaderLoggedIn(const std::string& uploaderVersion, const std::string& macAddress,
                                bool& isError);
  virtual std::int64_t getCurrentUploaderVersion();
  // Asks the service to send the account's password reminder to `EMail`;
  // empty when it was sent, else the reason.
  virtual std::string ResetPassword(const std::string& EMail);

  // Properties, settings and tools. Text results as for sharing; objects
  // and lists: nil on failure, else the caller's.
  virtual TFileDescription getFileDescription(std::int64_t fileId);
  virtual std::string getDirDescription(std::int64_t dirId);
  virtual std::string setDirDescription(std::int64_t dirId, const std::string& newDescription,
                                        bool setAsDefault, bool applyToAll);
  virtual std::string setFileDescription(std::int64_t fileId, const TFileDescription& fileDesc,
                                         bool setAsDefault, bool applyToAll);
  virtual std::string setFileDescriptionOnly(std::int64_t FileID, const std::string& Description);
  virtual std::string setFileTags(std::int64_t FileID, const std::string& Tags);
  virtual std::string setForPublisherOnly(std::int64_t FileID, bool isForPublisherOnly);
  // fileID -1 after a failure, -99999 when the service refused access.
  virtual RFilePropertiesInfo getFilePropertiesInfo(std::int64_t FileID);
  virtual std::unique_ptr<std::vector<fileVersionEntity>> getFileVersions(std::int64_t OrigFileID);
  virtual std::int64_t restoreFileFromVersion(std::int64_t FileID, int Version,
                                              std::int64_t ToDirID);
  virtual std::unique_ptr<TExifInfo> getExifFileInfo(const std::string& fileLink);
  virtual std::unique_ptr<TMp3Info> getMp3FileInfo(const std::string& fileLink);
  virtual std::string getToolUrl(const std::string& agent, const std::string& key);
  virtual std::string getToolVersion(const std::string& agent, const std::string& key);
  virtual std::unique_ptr<std::vector<std::string>> getToolList();
  virtual std::string reportAbuse(const TReportAbuse& myReportAbuse);
  virtual std::unique_ptr<TMyOwnedList<TMyUserSettings>> getAllSettings();
  virtual std::unique_ptr<TMyUserSettings> getSettings(int groupId);
  virtual std::unique_ptr<TMyOwnedList<TMySettingsGroup>> getSettingGroups();
  virtual std::unique_ptr<std::vector<std::string>> checkSettings(TMyUserSettings& settings);
  virtual std::unique_ptr<std::vector<std::string>> applySettings(TMyUserSettings& settings);
  // No server operations: empty and 0.
  virtual std::string GetAPISettings();
  virtual int searchFiles(const std::string& Query, int Category, int Offset, int Limit);

 protected:
  // One attempt: the call through `web` with the attempt's identification.
  using TAttempt = std::function<void(THTTPRIOEx& web, const TIdentification& ids)>;

  // Runs `attempt` up to 5 times as `op` says; true once an attempt
  // succeeded. Raises what the operation lets out (see TJaxOperation).
  bool Execute(const TJaxOperation& op, const TAttempt& attempt);
  // Execute for an operation with a result: `result` as preset until an
  // attempt gives one.
  template <class R, class F>
  R ExecuteFor(const TJaxOperation& op, R result, F&& attempt) {
    Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) { result = attempt(web, ids); });
    return result;
  }

  // The bound interface, bound to the last address first when it is not.
  std::shared_ptr<THTTPRIOEx> GetWeb();

  mutable std::recursive_mutex csMyWeb;

 private:
  // What the loop does after a failed attempt: go on, end with the result
  // as it stands, or take the failure as success.
  enum class TAfterFailure { afRetry, afEnd, afSucceeded };
  TAfterFailure HandleFailure(const TJaxOperation& op, std::exception& E, int attempt);
  // Waits at the gate as `op` says; false when a guarded gate failed.
  bool PassGate(const TJaxOperation& op, int attempt);
  std::string GateContext(const TJaxOperation& op) const;
  void Rebind();
  using TTextAttempt = std::function<std::string(THTTPRIOEx& web, const TIdentification& ids)>;
  std::string SignUp(const char* name, const std::string& login, const std::string& password,
                     const TTextAttempt& attempt);
  static void ApplyEndPolicy(const TJaxOperation& op);
  // Invitation replies as the client's records; a nil reply marks the
  // record (ID -1, empty e-mail).
  std::string ChangeText(const char* name, TEndPolicy policy, bool everyFailure,
                         const TAttempt& call);
  // Sets a text of a file that the service echoes.
  std::string SetEchoedText(const char* name, std::int64_t FileID, const std::string& text);
  std::unique_ptr<std::vector<std::string>> SendSettings(const char* name,
                                                         TMyUserSettings& settings);
  // A state flag of the account, the server operation named as `op`.
  bool AccountFlag(const TJaxOperation& op);
  static void ConvertToMySharedInvite(const sharedInvite* reply, RSharedInvite& invite);
  static void ConvertToMyInvitedMember(const invitedMember* reply, RInvitedMember& member);

  std::shared_ptr<THTTPRIOEx> _web;
  std::string apiAddr;
};

}  // namespace vexil
