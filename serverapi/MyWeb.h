#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "foundation/Desktop.h"
#include "foundation/MyList.h"
#include "serverapi/HTTPRIOEx.h"
#include "serverapi/MyWebJax.h"

namespace vexil {

class TMyWebPool;

// The web object: one SOAP node and, for the jax flavour, the operation
// wrapper that calls through it. Code everywhere holds it as an IMyWeb taken
// from the pool; when the last reference goes it returns to the pool.
class TMyWeb {
 public:
  explicit TMyWeb(TWSDLType wType);
  ~TMyWeb();
  TMyWeb(const TMyWeb&) = delete;
  TMyWeb& operator=(const TMyWeb&) = delete;

  // Binds the wrapper's interface to `Addr` through the object's node.
  void GetDesktopApp(const std::string& Addr, bool KeepAlive);

  int _AddRef() { return refCount_.fetch_add(1) + 1; }
  // At zero the object goes back to the pool it came from, or is freed when
  // that pool is gone (or it never had one); returns the new count.
  int _Release();
  int GetRefCount() const { return refCount_.load(); }
  TMyWeb* GetInstance() { return this; }

  // While a holder lives, the object's posts use the long time-outs of a
  // batch upload start; afterwards the usual ones again.
  class TSlowPosts {
   public:
    explicit TSlowPosts(TMyWeb& web) : node_(web.HTTPRIO) { node_->BeginSlowPosts(); }
    ~TSlowPosts() { node_->EndSlowPosts(); }
    TSlowPosts(const TSlowPosts&) = delete;
    TSlowPosts& operator=(const TSlowPosts&) = delete;

   private:
    std::shared_ptr<THTTPRIOEx> node_;
  };

  // The server operations. For the jax flavour each runs the wrapper's
  // operation of the same name; the other flavours have no implementation
  // and answer a neutral result without a call.
  bool IsVerified(bool& AVerified);  // others: verified
  TAccountInfo GetAccountInfo();
  TAccountInfo GetAccountInfo(const std::string& ALogin, const std::string& APassword);
  std::string signUp(const std::string& login, const std::string& password);
  std::string signUpWithName(const std::string& login, const std::string& password,
                             const std::string& FirstName, const std::string& LastName);
  std::int64_t getFreeSpace();
  std::int64_t getMaxFileSize();
  std::int64_t getOwnedSizeLimit();
  std::int64_t getNotOwnedSizeLimit();
  std::int64_t getSpaceLimit();

  // Signing in and the account's state.
  std::string login(bool AWithoutLoginForm);  // others: accepted
  bool verifyEmail();
  bool isAccountPremium(bool& isError);
  bool isAccountActive(bool& isError);
  bool isAccountBanned(bool& isError);
  bool isExistsLoginPassword(bool& isError);
  bool hasRightUpload(bool& isError);
  std::string changePassword(const std::string& NewPsw);
  bool uploaderLoggedIn(const std::string& uploaderVersion, const std::string& macAddress,
                        bool& isError);
  std::int64_t getCurrentUploaderVersion();
  std::string ResetPassword(const std::string& EMail);

  // Item listings and lookups. Lists and items are the caller's.
  using TItemList = TMyWebJax::TItemList;
  TOwnedRef<TMyItem> getRoot();
  TItemList getAllFolders();
  TItemList getItems(std::int64_t dirID, int& errorCode);
  TOwnedRef<TMyItem> getItemInfo(std::int64_t itemID, bool isFile, bool& isError);
  bool GetItemInfos(std::span<const std::int64_t> FileIDs, std::span<const std::int64_t> DirIDs);
  TOwnedRef<TMyItem> getFileInfo(std::int64_t fileID, bool& isError);
  TItemList getRecycleBinItems(bool& isError);
  TItemList getFavorites(bool& isError);
  TItemList getSharedDirItems(std::int64_t dirID, const std::string& dirCode,
                              const std::string& dirPassword, bool& isError);
  int checkSharedDirAccess(std::int64_t dirID, const std::string& dirCode,
                           const std::string& dirPassword);
  std::string decodeId(const std::string& encodedId);
  std::string getDirectLink(const std::string& link);
  std::string getDirectLink(std::int64_t FileID);
  std::string getFileDownloadLink(std::int64_t fileID);
  std::string getPreviewLink(std::int64_t fileId);
  // The folders shared with the user whose invitations were accepted, as
  // items; a new list every time, empty when there are none.
  TItemList getSharedWithMeItems(bool& isError);

  // Item changes.
  std::int64_t createNewFolder(std::int64_t dirID, const std::string& folderName);
  bool renameFile(std::int64_t fileID, const std::string& newName);
  bool renameFolder(std::int64_t dirID, const std::string& newName);
  std::string renameFileEx(std::int64_t fileID, const std::string& newName);
  std::string renameFolderEx(std::int64_t dirID, const std::string& newName);
  // renameFileEx or renameFolderEx as `isFile` says.
  std::string renameEx(std::int64_t ID, bool isFile, const std::string& newName);
  std::string pasteFilesDirs(std::int64_t toFolderId, bool makeCopy,
                             std::span<const std::int64_t> fileIds,
                             std::span<const std::int64_t> dirIds);
  bool deleteFile(std::int64_t fileID);
  bool deleteFiles(std::span<const std::int64_t> FileIDs);
  bool deleteFolder(std::int64_t dirID);
  bool deleteFolders(std::span<const std::int64_t> DirIDs);
  bool deleteFileFinal(std::int64_t fileID);
  bool deleteFolderFinal(std::int64_t dirID);
  bool restoreFile(std::int64_t fileID);
  bool restoreFiles(std::span<const std::int64_t> fileIDs);
  bool restoreFolder(std::int64_t DirID);
  bool restoreFolders(std::span<const std::int64_t> folderIDs);
  int emptyRecycleBin(bool& isError);
  std::int64_t addToFavorites(std::int64_t fileId);
  std::int64_t removeFromFavorites(std::int64_t fileId);
  std::string addToMyAccount(std::int64_t dirId, const std::string& link);

  // Transfer and sync reports.
  std::int64_t getNewFileDataCenter();
  std::int64_t uploadStartFile(std::int64_t dirID, const std::string& name, std::int64_t fullSize);
  std::int64_t uploadStartFileUpdate(std::int64_t updateFileId, const std::string& name,
                                     std::int64_t fullSize);
  std::string createUploadSessionKey(std::int64_t dirID);
  std::string getUploadFormUrl(int dataCenterID, const std::string& sessionKey);
  std::string uploadFinishFile(const std::string& uploadURL, std::int64_t fileId,
                               const std::string& md5);
  bool uploadCancelFile(std::int64_t fileId);
  bool uploadStartedFileExists(std::int64_t fileId);
  // With the long time-outs on this object's posts while it runs.
  bool SimpleUploadStarts(std::span<const TFileUploadParam> AFilesUploadParams);
  std::unique_ptr<TFileUploadInfo> simpleUploadStart(std::int64_t dirId,
                                                     const std::string& fileName,
                                                     std::int64_t fullSize);
  std::int64_t checkCreateFile(const std::string& name_, std::int64_t dirId,
                               const TByteDynArray& sha1, std::int64_t size);
  std::unique_ptr<TMyOwnedList<TSegment>> getResumableInfo(
      std::int64_t fileId, std::int64_t fileSize = kUnknownFileSize);
  std::string GetSegmentMD5(std::int64_t FileID, std::int64_t SegmentOffset,
                            std::int64_t SegmentSize);
  bool downloadFinished(std::int64_t fileId);
  bool syncFinished(std::int64_t fileId);
  bool markSynchronized(std::int64_t dirId);
  std::unique_ptr<std::vector<std::string>> getOperationDescriptions();

  // Sharing and invitations.
  using TInviteList = TMyWebJax::TInviteList;
  using TMemberList = TMyWebJax::TMemberList;
  TInviteList findActiveInvitesForDirectory(std::int64_t DirID);
  TInviteList findActiveInvitesForFile(std::int64_t FileID);
  TInviteList getActiveInvitesForUser();
  TInviteList getSharedDirsByInvitedEmail();
  TInviteList getInActiveSharedInvitesForDir();
  TMemberList findInvitedMembersForDirectory(std::int64_t DirID);
  std::string startSharingForDir(const std::vector<std::string>& EmailList,
                                 const std::string& CustomInviteMessage, std::int64_t DirID);
  std::string startSharingForDirEx(const std::vector<std::string>& EmailList,
                                   const std::string& CustomInviteMessage, std::int64_t DirID,
                                   std::uint8_t Access);
  std::string startSharingForFile(const std::vector<std::string>& EmailList,
                                  const std::string& CustomInviteMessage, std::int64_t FileID);
  std::string unInviteDirectory(const std::vector<std::string>& Email, std::int64_t DirID);
  std::string unInviteDirectoryForAll(std::int64_t DirID);
  std::string unInviteFile(const std::string& Email, std::int64_t FileID);
  std::string unInviteFileForAll(std::int64_t FileID);
  std::string acceptInviteForDirectory(std::int64_t InviteID);
  std::string acceptInviteForFile(std::int64_t InviteID);
  std::unique_ptr<TFolderProperties> getFolderSharingProperties(std::int64_t dirId);
  std::string setFolderSharingProperties(std::int64_t dirId,
                                         const TFolderProperties& mySFProperties);
  bool setInvitesPermissions(std::int64_t dirId, const std::vector<RInvitedMember>* AList);
  std::uint8_t getInvitePermission(std::int64_t dirId);  // others: 255, unknown
  std::string checkSubdomain(std::int64_t dirId, const std::string& subdomainName);
  std::int64_t getSharedDirSize(std::int64_t FolderID);

  // Properties, settings and tools.
  TFileDescription getFileDescription(std::int64_t fileId);
  std::string getDirDescription(std::int64_t dirId);
  std::string setDirDescription(std::int64_t dirId, const std::string& newDescription,
                                bool setAsDefault, bool applyToAll);
  std::string setFileDescription(std::int64_t fileId, const TFileDescription& fileDesc,
                                 bool setAsDefault, bool applyToAll);
  std::string setFileDescriptionOnly(std::int64_t FileID, const std::string& Description);
  std::string setFileTags(std::int64_t FileID, const std::string& Tags);
  std::string setForPublisherOnly(std::int64_t FileID, bool isForPublisherOnly);
  RFilePropertiesInfo getFilePropertiesInfo(std::int64_t FileID);  // others: fileID -1
  std::unique_ptr<std::vector<fileVersionEntity>> getFileVersions(std::int64_t OrigFileID);
  std::int64_t restoreFileFromVersion(std::int64_t FileID, int Version, std::int64_t ToDirID);
  std::unique_ptr<TExifInfo> getExifFileInfo(const std::string& fileLink);
  std::unique_ptr<TMp3Info> getMp3FileInfo(const std::string& fileLink);
  std::string getToolUrl(const std::string& agent, const std::string& key);
  std::string getToolVersion(const std::string& agent, const std::string& key);
  std::unique_ptr<std::vector<std::string>> getToolList();
  std::string reportAbuse(const TReportAbuse& myReportAbuse);
  std::unique_ptr<TMyOwnedList<TMyUserSettings>> getAllSettings();
  std::unique_ptr<TMyUserSettings> getSettings(int groupId);
  std::unique_ptr<TMyOwnedList<TMySettingsGroup>> getSettingGroups();
  std::unique_ptr<std::vector<std::string>> checkSettings(TMyUserSettings& settings);
  std::unique_ptr<std::vector<std::string>> applySettings(TMyUserSettings& settings);
  std::string GetAPISettings();
  // Whatever wrapper the object has, whatever its flavour; 0 without one.
  int searchFiles(const std::string& Query, int Category, int Offset, int Limit);

  // Server history, under the object's lock. The history service's last
  // event id decides whether events are fetched and when the SOAP API is
  // asked for the last id.
  int getHistoryFromId(std::int64_t dirId, std::int64_t fromId, bool& isError);
  int getHistoryFromId(std::int64_t dirId, const std::string& fromId, bool& isError);
  std::int64_t getHistoryLastId(std::int64_t dirId);
  bool getHistoryLastId(std::int64_t dirId, std::string& UpdateHash);
  // The history service's newest event id of the folder, or -1.
  std::int64_t getHistoryLastIdEx(std::int64_t dirId);
  // The direct address of the file behind a download-page link, from the
  // download helper; empty when there is none.
  std::string getDirectLinkEx(const std::string& link);

  std::recursive_mutex csMyWeb;
  std::shared_ptr<THTTPRIOEx> HTTPRIO;
  const TWSDLType wsdlType;
  std::unique_ptr<TMyWebJax> myWebJax;

 private:
  friend class TMyWebPool;
  // The wrapper's answer for the jax flavour; for the others `otherwise`
  // runs and `fallback` is the answer.
  template <class R, class Call>
  R Forward(R fallback, Call&& call, const std::function<void()>& otherwise = {}) {
    if (wsdlType == TWSDLType::wtJax && myWebJax) return call(*myWebJax);
    if (otherwise) otherwise();
    return fallback;
  }

  std::atomic<int> refCount_{0};
  unsigned ownerSerial_ = 0;  // the pool that made it; 0 for none
};

// A counted reference to a web object, as code everywhere holds one.
class IMyWeb {
 public:
  IMyWeb() = default;
  explicit IMyWeb(TMyWeb* web) : web_(web) {
    if (web_) web_->_AddRef();
  }
  IMyWeb(const IMyWeb& other) : IMyWeb(other.web_) {}
  IMyWeb(IMyWeb&& other) noexcept : web_(std::exchange(other.web_, nullptr)) {}
  IMyWeb& operator=(IMyWeb other) noexcept {
    std::swap(web_, other.web_);
    return *this;
  }
  ~IMyWeb() { reset(); }

  void reset() {
    if (TMyWeb* web = std::exchange(web_, nullptr)) web->_Release();
  }
  explicit operator bool() const { return web_ != nullptr; }
  int GetRefCount() const { return web_ ? web_->GetRefCount() : 0; }
  TMyWeb* GetInstance() const { return web_; }
  TMyWeb* operator->() const { return web_; }

 private:
  TMyWeb* web_ = nullptr;
};

// The web objects made once for the whole run: free ones in FPool, handed
// out ones in FUsePool.
class TMyWebPool {
 public:
  explicit TMyWebPool(int PoolCount);
  ~TMyWebPool();
  TMyWebPool(const TMyWebPool&) = delete;
  TMyWebPool& operator=(const TMyWebPool&) = delete;

  // The most recently returned free object, with the current address and
  // proxy; waits while fewer than 5 are free.
  TMyWeb* GetMyWeb();
  void ReleaseMyWeb(TMyWeb* MyWeb);

  int FreeCount() const { return FPool.Count(); }
  int UsedCount() const { return FUsePool.Count(); }
  // Tells this pool from a later one.
  unsigned Serial() const { return serial_; }

 private:
  void FreeAll();

  const unsigned serial_;
  TMyList<TMyWeb> FPool;
  TMyList<TMyWeb> FUsePool;
};

// The pool of the run (500 objects), made and freed on the main thread.
void InitMyWebPool();
void ResetMyWebPool();
// The pool of the run for inspection; nullptr while there is none.
TMyWebPool* MyWebPool();
// Makes a pool of `count` objects the pool of the run (tests use small ones).
void InitMyWebPool(int count);

// A web object for the caller: from the pool, or made for it while there is
// no pool (empty when that fails). Raises TExitException when the
// application stops.
IMyWeb AcquireMyWeb();
// A web object of the application state's flavour bound to the current API
// address; failures are logged, and the caller gets what exists by then.
TMyWeb* CreateMyWeb(bool KeepAlive);
// CreateMyWeb on the main thread; the caller owns the object and frees it
// with DestroyMyWebSync, never through IMyWeb.
TMyWeb* CreateMyWebSync(bool KeepAlive);
void DestroyMyWebSync(TMyWeb*& MyWeb);
// Puts the current API address and the user's proxy on the object's node.
void ApplyMyWebSettings(TMyWeb* MyWeb);
// Binds `node` (a new one when nullptr) to `address` (the built-in default
// when empty) with the scheme the API settings allow and the user's proxy.
std::shared_ptr<THTTPRIOEx> GetDesktopAppJax2(bool useWsdl, const std::string& address,
                                              std::shared_ptr<THTTPRIOEx> node, bool keepAlive);
// The current API address: the application state's, with its scheme switch.
std::string CurrentApiAddress();
// Runs `work` on the main thread and returns once it has run.
void RunOnMainThread(const std::function<void()>& work);

}  // namespace vexil
