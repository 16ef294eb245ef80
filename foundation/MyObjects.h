/*
 * Supplies the enumerations and plain records that describe transfers, sharing, settings, accounts
 * and file properties, plus helpers for name/value lines. The records check nothing themselves:
 * fields start at a default, and the reader has to know which defaults mean not filled in (-1,
 * 255, a set empty flag) and which look like real data (0, false, the first enumerator).
 * TMyUserSettings differs from the rest in that it deletes the objects its list points to.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/MyList.h"

namespace vexil {

// Days since 1899-12-30, local time.
using TDateTime = double;

// The ordinals of these enumerations are stored (database, options): new
// values go at the end.
enum class TApplicationStatus : int {
  // Numbered 0 to 5 in this order: a value inserted before asPaused would turn a stored 2 into
  // another status.
  asNormal,
  asNotConnected,
  asPaused,
  asWaitForLogin,
  asDowntime,
  asLowFreeSpace
};

// ptNone is 4, not 0, so a zero-initialised value reads as ptDownload.
enum class TProcessType : int { ptDownload, ptUpload, ptSync, ptUpdate, ptNone };

// What a transfer does when its target file exists (a user option and a
// field of transfer tasks).
enum class TIfFileExists : int { ifeRename, ifeOverwrite, ifeStop, ifeAsk };

// What to do with a local item whose server copy was deleted.
enum class TSyncDeleteLocal : int { sdlYes, sdlAsk, sdlNo, sdlRestore };

// State of a transfer task.
enum class TDownloadTaskStatus : int {
  // The ordinals do not follow a task's progress (dtsLoaded is 2, dtsLoading 3), so test for
  // single values, not with < or >.
  dtsReady,
  dtsError,
  dtsLoaded,
  dtsLoading,
  dtsStoped,
  dtsStoping,
  dtsDeleted,
  dtsFolder,
  dtsCheckingMD5,
  dtsGettingData,
  dtsChanging
};

enum class TSyncQueueSource : int { sqsLocal, sqsSite };

enum class TTrayWinStatusIcon : int { siOK, siError, siProcess, siPaused };

enum class eSharedEntityInviteStatus : int {
  seisWaiting,
  seisAccepted,
  seisUninvited,
  seisPending
};

enum class eEntityType : int { etFolder, etFile };

enum class TOSVersion : int {
  vwUnknown,
  vw95,
  vw98,
  vwME,
  vwNT3,
  vwNT4,
  vwW2K,
  vwXP,
  vw2003,
  vwVista,
  vwWin7,
  vwWin8,
  // The Mac releases start here at 12, after the Windows ones. Ordering comparisons mean something
  // only within one family, and a Windows value added at the end would fall outside a range test
  // that stops at vwWin8 (11).
  vmCheetah,
  vmPumatar,
  vmJaguar,
  vmPanther,
  vmTiger,
  vmLeopard,
  vmSnowLeopard,
  vmLion,
  vmMountainLion,
  vmMavericks
};

// The step that a processing window shows.
enum class TProcessingFormStatus : int {
  pfsNone,
  pfsGetSpaceLimit,
  pfsGetMaxFileSize,
  pfsGetFreeSpace,
  pfsGetAllFolders,
  pfsGetFolderItems,
  pfsLoadUploadData,
  pfsLoadDownloadData,
  pfsLoadSyncData,
  pfsFillDataLists,
  pfsGetFileLink,
  pfsGetDownloadParam,
  pfsCreateDTask,
  pfsMoveToRecycleBin,
  pfsCreateFolder,
  pfsRenameFile,
  pfsRenameFolder,
  pfsMoveItems,
  pfsCopyItems,
  pfsCheckUpdate,
  pfsShareFolder,
  pfsRestoreItems,
  pfsDeleteItemsFinal,
  pfsAddItemsToFavorites,
  pfsDeleteItemsFromFavorites,
  pfsUnshareFolder,
  pfsEmptyRecycleBin,
  pfsGetSearchResults,
  pfsAddToMyAccount,
  pfsMarkSynced,
  pfsLogin,
  pfsActive,
  pfsBanned,
  pfsSignup,
  pfsRightUpload,
  pfsUpdatePremium,
  pfsPremium,
  pfsUnlinkAccount,
  pfsDownloadUpdate,
  pfsGetFolderLink,
  pfsGetFileDownloadLink,
  pfsLoad,
  pfsMoveSFolder,
  pfsFinishProcess,
  pfsBreakSynchronization,
  pfsFillFolderTree,
  pfsUpdateFolderSyncRules,
  pfsSearchingMedia,
  pfsUpdateSearchTreeItems,
  pfsCreateStructureLinks,
  pfsGetAccountInfo,
  pfsCheckConnect,
  pfsRemindPass,
  pfsInstallApp
};

// Sharing facts of a folder as the server gives them.
struct TFolderProperties {
  // Lies outside the 0 and 1 that ShareMode and Access use. Compare with it before treating either
  // field as a yes or no: 255 is nonzero and would pass for shared or full access.
  static constexpr std::uint8_t kUnknown = 255;  // not asked yet

  std::int64_t FolderID = 0;
  std::uint8_t ShareMode = kUnknown;  // 0 not shared, 1 shared
  std::uint8_t Access = kUnknown;     // 0 read only, 1 full access
  std::string Password;
  std::string SubDomain;
  bool SharedWithMe = false;
  bool HasInvites = false;
  bool passwordProtected = false;
};

struct TExifInfo {
  std::string dateTime;
  // Starts true and does not follow the other fields: code that fills the record has to clear it.
  bool empty = true;
  std::int64_t fileId = 0;
  std::string make;
  std::string model;
  // Both dimensions are text, so convert them before comparing: as strings "900" is greater than
  // "1000".
  std::string heigth;
  std::string width;
};

struct TMp3Info {
  std::string album;
  std::string artist;
  int bitrate = 0;
  bool empty = true;
  std::int64_t fileId = 0;
  std::string genre;
  int length = 0;
  float preciseLength = 0;
  int sampleRate = 0;
  std::string title;
  int track = 0;
  int year = 0;
};

struct TMyUserSetting {
  bool editable = false;
  int id = 0;
  std::string name_;
  // Nothing here ties value to this list; a caller that needs a permitted value checks it first.
  std::vector<std::string> possibleValues;
  std::string title;
  std::string type_;
  std::string value;
};

struct TMySettingsGroup {
  int groupId = -1;
  std::string groupName;
  std::string translatedName;
};

// One group of the user's settings; owns its settings.
class TMyUserSettings {
 public:
  TMyUserSettings() = default;
  ~TMyUserSettings();
  // A copy holding the same pointers would delete each setting a second time.
  TMyUserSettings(const TMyUserSettings&) = delete;
  TMyUserSettings& operator=(const TMyUserSettings&) = delete;
  TMyUserSettings(TMyUserSettings&&) = delete;
  TMyUserSettings& operator=(TMyUserSettings&&) = delete;

  // Items must come from new, because the destructor deletes them. Clear, Delete and Remove only
  // drop the pointer, which leaves the caller to free the setting. Keep the list out of dupAccept
  // mode, or a pointer added twice is deleted twice.
  TMyList<TMyUserSetting> settings;
  TMySettingsGroup settingsGroup;
};

struct TFileUploadParam {
  std::int64_t FileID = 0;
  std::int64_t DirId = 0;
  std::string FileName;
  std::int64_t FullSize = 0;
  std::int64_t DTaskID = 0;
};

struct TFileUploadInfo {
  TFileUploadInfo() = default;
  // Virtual so that a TFileUploadInfoEx can be deleted through a pointer to this base. Declaring
  // it would suppress the implicit moves, hence the defaulted members below.
  virtual ~TFileUploadInfo() = default;
  TFileUploadInfo(const TFileUploadInfo&) = default;
  TFileUploadInfo& operator=(const TFileUploadInfo&) = default;
  TFileUploadInfo(TFileUploadInfo&&) = default;
  TFileUploadInfo& operator=(TFileUploadInfo&&) = default;

  std::int64_t fileId = 0;
  // -1 keeps "not known" apart from a full account's 0; rule it out before comparing with a file's
  // size.
  std::int64_t freeSpace = -1;
  std::int64_t maxFileSize = -1;
  std::string message_;
  std::string uploadUrl;
  std::int64_t DTaskId = 0;
};

struct TFileUploadInfoEx : TFileUploadInfo {
  // Lost when the object is copied into a plain TFileUploadInfo. Its FileID and DTaskID are
  // separate from the base's fileId and DTaskId, and nothing here keeps the pairs equal.
  TFileUploadParam UploadParam;
};

struct TLanguage {
  std::string name;
  std::string key;
  std::string id;
  std::string path;
};

struct TFileDescription {
  std::string title;
  std::string tags;
  std::string description;
  std::string error;
};

struct TReportAbuse {
  bool isAbuse = false;
  std::string link;
  std::string description;
  std::string name;
  std::string email;
  std::string address;
  std::string phone;
  std::string linkCode;
};

struct TTrayWinStatus {
  std::string Text;
  TTrayWinStatusIcon Icon = TTrayWinStatusIcon::siOK;
};

struct TStatuses {
  std::string otherStatusText;
  std::string uploadStatusText;
  std::string downloadStatusText;
  std::string errorStatusTExt;
  std::string uploadSpeedText;
  std::string downloadSpeedText;
  std::int64_t uploadLeftTime = 0;
  std::int64_t downloadLeftTime = 0;
  TTrayWinStatus TrayWinStatus;
};

struct TAccountInfo {
  bool AccountPremium = false;
  bool ActiveUser = false;
  bool BanUser = false;
  bool Locked = false;
  // Starts at 0, unlike TFileUploadInfo::freeSpace, so a record not yet filled in looks like a
  // full account.
  std::int64_t FreeSpace = 0;
  std::int64_t MaxFileSize = 0;
  std::int64_t NotOwnedSizeLimit = 0;
  std::int64_t OwnedSizeLimit = 0;
  std::int64_t SpaceLimit = 0;
  bool SyncUser = false;
  bool Verified = false;
  std::string Name;
  std::string Email;
  TDateTime LastLogin = 0;
  // 0 is the date 1899-12-30, so an unset value compares as long past; test for 0 before comparing
  // with the current time.
  TDateTime ExpirationDate = 0;
  std::uint8_t AccountType = 0;
};

struct RSharedInvite {
  std::int64_t ID = 0;
  std::int64_t InviterUserID = 0;
  std::int64_t EntityID = 0;
  std::string InvitedEmail;
  std::string message;
  std::string InviterEmail;
  std::string Name;
  eEntityType EntityType = eEntityType::etFolder;
  eSharedEntityInviteStatus Status = eSharedEntityInviteStatus::seisWaiting;
  TDateTime InviteTime = 0;
  bool Active = false;
};

struct RInvitedMember {
  std::string id;
  std::string email;
  eSharedEntityInviteStatus status = eSharedEntityInviteStatus::seisWaiting;
  // Has no unknown mark like TFolderProperties::kUnknown: an unset value reads as 0.
  std::uint8_t Access = 0;
};

struct RCancelQueueItem {
  std::int64_t FileID = 0;
  std::string Name;
};

struct RFilePropertiesInfo {
  TFileDescription Description;
  // Carries its own fileId and empty flag, as mp3Info does; setting fileID below does not change
  // them.
  TExifInfo exifInfo;
  std::int64_t fileID = 0;
  bool forPublisherOnly = false;
  TDateTime lastDownloadTime = 0;
  TMp3Info mp3Info;
  int timesDownload = 0;
};

// Name/value lines ("name", one separator character, "value"), as the
// command-line switches are kept.
struct TStringListHelper {
  // The value of the first line named `name`; empty when there is none.
  static std::string GetValue(const std::vector<std::string>& lines, std::string_view name,
                              char separator = '=');
  // Replaces the first line named `name`, or appends one.
  static void SetValue(std::vector<std::string>& lines, std::string_view name,
                       std::string_view value, char separator = '=');
};

}  // namespace vexil
