/*
 * Holds the plain records that requests and replies are built from, and ties each of them to a
 * wire descriptor at compile time. The records carry data and no behaviour; the descriptors are
 * only declared here. TWireTypeOf leads from a record type to its descriptor, and TArrayTypeOf
 * leads from an element type to the descriptor of its array. A new record therefore needs its
 * struct, an extern descriptor and a TWireTypeOf specialisation, plus an alias and a TArrayTypeOf
 * specialisation if it travels in arrays.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serverapi/SoapTypes.h"

namespace vexil {

// The data classes that the operations of `DesktopAppJax2` exchange. Members
// are declared in wire order; a std::optional member is written only once it
// has been assigned, and a reply that omits it leaves it empty. Nested
// objects, dates and array items are held by value and so freed with their
// owner.

enum class sharedEntityInviteStatus { WAITING, ACCEPTED, UNINVITED, PENDING };

// The counters are plain integers that start at zero, so the value alone does not tell a count of
// zero from a count that was never filled in.
struct notificationsStatusResponse {
  // The trailing underscore is needed because new is a reserved word in C++.
  std::int32_t new_ = 0;  // wire name "new"
  std::int32_t seen = 0;
  std::int32_t read = 0;
};

// The three blocks are filled independently of one another. Test each one before reading it, since
// dereferencing an empty optional is undefined behaviour.
struct notificationsTypeResponse {
  std::optional<notificationsStatusResponse> shareFile;
  std::optional<notificationsStatusResponse> shareFolder;
  std::optional<notificationsStatusResponse> comment;
};

// Adds no members, but being a type of its own lets it have a descriptor of its own,
// knotificationsStatus.
struct notificationsStatus : notificationsTypeResponse {};

// Both members are 64 bits wide because a 32-bit integer ends at 2,147,483,647, and 3 GiB is
// already 3,221,225,472 bytes.
struct resumableEntity {
  std::int64_t length = 0;
  std::int64_t start = 0;
};

// For the strings, unset and empty are different states: an unset password is left out of the
// message, while one assigned "" is written. The flag and the mode have no unset state and read as
// false and 0 until filled.
struct dirPermissionsInfo {
  bool invited = false;
  std::optional<std::string> password;
  std::optional<std::string> permission;
  std::int32_t shareMode = 0;
  std::optional<std::string> subDomain;
};

struct sharedInvite {
  bool active = false;
  std::int64_t entityId = 0;
  std::int32_t entityType = 0;
  std::int64_t id = 0;
  std::optional<TXSDateTime> inviteTime;
  std::optional<std::string> invitedEmail;
  std::optional<std::string> inviterEmail;
  std::int64_t inviterUserId = 0;
  std::optional<std::string> message;
  std::optional<std::string> name;
  // Optional because WAITING is the enumerator with value zero: a plain zeroed member would read
  // as WAITING before a status had been given.
  std::optional<sharedEntityInviteStatus> status;
};

// The members of a fault of the service; XML type name "faultBean".
struct faultBean2 {
  // Unlike the strings below it, the code has no unset state, so 0 may simply mean that nothing
  // was stored.
  std::int64_t code = 0;
  std::optional<std::string> exceptionClass;
  std::optional<std::string> message;
  std::optional<std::string> translateMessage;
  std::optional<std::string> details;
  std::optional<std::string> causes;
};

// Shares the descriptor kfaultBean with its base, which works only while it adds no members of its
// own. A new fault member belongs in faultBean2.
struct faultBean : faultBean2 {};

// The detail of a fault of the service (raised as a TSoapFault).
struct ApiException : faultBean2 {};

// The creation time and the entity id are text here, whereas sharedInvite holds a TXSDateTime and
// a 64-bit number. Code that matches the two must convert first.
struct notificationResponse {
  std::int64_t id = 0;
  std::optional<std::string> type;
  std::optional<std::string> status;
  std::int64_t sender = 0;
  std::optional<std::string> created;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> entityId;
  std::optional<std::string> entityType;
};

// The three ids have the same integer type, so the compiler will not notice when one is passed in
// place of another.
struct fileVersionEntity {
  std::int64_t fileSize = 0;
  std::int64_t id = 0;
  std::optional<std::string> name;
  std::int64_t originalFileId = 0;
  std::optional<TXSDateTime> uploadTime;
  std::int32_t version = 0;
  std::int64_t versionFileId = 0;
};

// The success flag starts as false, so a response that was never filled in reads as a failure.
// Both texts may be missing in either case.
struct baseResponse {
  std::optional<std::string> errorMessage;
  std::optional<std::string> message;
  bool success = false;
};

// As an aggregate it can be brace-initialised in declaration order: folder id, name, size. Moving
// a member would change the meaning of such initialisers as well as the wire order.
struct fileUploadParam {
  std::int64_t dirId = 0;
  std::optional<std::string> fileName;
  std::int64_t fullSize = 0;
};

// The date and the strings may each be absent and need a test before use; the numbers and flags
// hold a value from construction on. The member `empty` is data from the wire and says nothing
// about whether those optionals are set.
struct accountItem {
  std::optional<TXSDateTime> date;
  bool directory = false;
  std::int32_t downloadCount = 0;
  std::optional<std::string> downloadLink;
  bool empty = false;
  std::int64_t id = 0;
  bool incomplete = false;
  std::optional<std::string> md5;
  std::optional<std::string> name;
  std::int64_t parentId = 0;
  bool removed = false;
  bool shared = false;
  std::int64_t size = 0;
  std::optional<std::string> smallImageLink;
  std::int32_t version = 0;
  std::optional<std::string> virusScanResult;
};

// The date and both dimensions are text, so they must be parsed before being compared or
// calculated with.
struct exifInfo {
  std::optional<std::string> dateTime;
  bool empty = false;
  std::int64_t fileId = 0;
  std::optional<std::string> heigth;  // so spelt on the wire
  std::optional<std::string> make;
  std::optional<std::string> model;
  std::optional<std::string> width;
};

// The two lengths differ in what they can hold: a value of 215.4 keeps its fraction in the float
// but becomes 215 when converted to the integer.
struct mp3Info {
  std::optional<std::string> album;
  std::optional<std::string> artist;
  std::int32_t bitrate = 0;
  bool empty = false;
  std::int64_t fileId = 0;
  std::optional<std::string> genre;
  std::int32_t length = 0;
  float preciseLength = 0;
  std::int32_t sampleRate = 0;
  std::optional<std::string> title;
  std::int32_t track = 0;
  std::int32_t year = 0;
};

struct filePropertiesInfo {
  std::optional<std::string> description;
  // The type is qualified because the member has the same name, which hides the type inside this
  // struct. The same holds for mp3Info below.
  std::optional<vexil::exifInfo> exifInfo;
  std::int64_t fileId = 0;
  bool forPublisherOnly = false;
  std::optional<TXSDateTime> lastDownloadTime;
  std::optional<vexil::mp3Info> mp3Info;
  std::optional<std::string> tags;
  std::int32_t timesDownload = 0;
};

// A default-constructed object reads as an unverified account without premium and with no free
// space. Those are only start values, so do not base decisions on them before a reply has been
// stored.
struct accountInfo {
  bool accountPremium = false;
  std::int32_t accountType = 0;
  bool activeUser = false;
  bool banUser = false;
  std::optional<std::string> email;
  std::optional<TXSDateTime> expirationDate;
  std::int64_t freeSpace = 0;
  std::optional<TXSDateTime> lastLogin;
  bool lockUser = false;
  std::int64_t maxFileSize = 0;
  std::optional<std::string> name;
  std::int64_t notOwnedSizeLimit = 0;
  std::int64_t ownedSizeLimit = 0;
  std::int64_t spaceLimit = 0;
  bool syncUser = false;
  bool verified = false;
};

// The status is optional for the same reason as in sharedInvite: without a value it must not read
// as WAITING.
struct invitedMember {
  std::optional<std::string> invitedEmail;
  std::optional<sharedEntityInviteStatus> status;
  std::optional<std::string> userRights;
};

// The upload address may be missing even when the numbers are filled in, so test it before
// starting a transfer.
struct fileUploadInfo {
  std::int64_t fileId = 0;
  std::int64_t freeSpace = 0;
  std::int64_t maxFileSize = 0;
  std::optional<std::string> message;
  std::optional<std::string> uploadUrl;
};

// The flags cannot express "not given": an object built from scratch holds false for each option
// that was not set. To change one option and keep the rest, start from a copy of the current
// properties.
struct sharedFolderProperties {
  bool createSubFolders = false;
  // Underscored because delete is a reserved word in C++.
  bool delete_ = false;  // wire name "delete"
  bool disableAnonimUpload = false;
  bool emailOnUpload = false;
  bool embed = false;
  bool fileProperties = false;
  bool moderator = false;
  bool onlyPublic = false;
  std::optional<std::string> password;
  bool publicSearch = false;
  bool search = false;
  bool shared = false;
  // Spelt sharedMode here but shareMode in dirPermissionsInfo; the two spellings are not
  // interchangeable.
  std::int32_t sharedMode = 0;
  bool subdomainAllowed = false;
  std::optional<std::string> subdomainName;
  bool thumbNailOn = false;
  bool updateFiles = false;
  bool upload = false;
  bool viewModeDetails = false;
  bool viewSubfolders = false;
  bool webGrab = false;
};

// Four of the ids are optional, so a missing one stays distinct from an id of 0. Reading them with
// value_or(0) would lose that difference. The entry's own id and the parent folder's id are plain
// numbers.
struct dirHistoryDTO {
  std::optional<std::string> compId;
  std::optional<TXSDateTime> date;
  std::optional<std::int64_t> dirId;
  std::optional<std::int64_t> fileId;
  std::int64_t id = 0;
  std::int32_t operation = 0;
  std::int64_t parentDirId = 0;
  std::optional<std::int64_t> sourceDirId;
  std::optional<std::int64_t> sourceFileId;
};

struct settingsGroup {
  std::int32_t groupId = 0;
  std::optional<std::string> groupName;
  std::optional<std::string> translatedName;
};

using longArray = std::vector<std::int64_t>;
using stringArray = std::vector<std::string>;

// The value is text whatever the type member says, so the reader has to convert it.
struct userSetting {
  bool editable = false;
  std::int32_t id = 0;
  std::optional<std::string> name;
  // Has three states: no list given, a list given but empty, and a list with entries. Test the
  // optional before looking at the size.
  std::optional<stringArray> possibleValues;
  std::optional<std::string> title;
  std::optional<std::string> type;
  std::optional<std::string> value;
};

using Array_Of_userSetting = std::vector<userSetting>;

// Joins one group with a list of settings. Either part may be absent, so a group without settings
// and settings without a group can both be represented.
struct userSettings {
  std::optional<Array_Of_userSetting> settings;
  // Qualified because the member name hides the type name of the same spelling.
  std::optional<vexil::settingsGroup> settingsGroup;
};

using accountItemArray = std::vector<accountItem>;
using dirHistoryDTOArray = std::vector<dirHistoryDTO>;
using dirHistoryDTOArrayArray = std::vector<dirHistoryDTOArray>;
using sharedInviteArray = std::vector<sharedInvite>;
using invitedMemberArray = std::vector<invitedMember>;
using userSettingsArray = std::vector<userSettings>;
using notificationResponseArray = std::vector<notificationResponse>;
using fileVersionEntityArray = std::vector<fileVersionEntity>;
using sharedFolderPropertiesArray = std::vector<sharedFolderProperties>;
using mp3InfoArray = std::vector<mp3Info>;
using exifInfoArray = std::vector<exifInfo>;
using fileUploadInfoArray = std::vector<fileUploadInfo>;
using settingsGroupArray = std::vector<settingsGroup>;
using resumableEntityArray = std::vector<resumableEntity>;
using fileUploadParamArray = std::vector<fileUploadParam>;

// Descriptors of the enumeration, the data classes and the array types.
extern const TWireType ksharedEntityInviteStatus;
// A const object at namespace scope is local to its source file by default. The extern gives the
// program a single object per descriptor, so its address is the same wherever this header is
// included.
extern const TWireType knotificationsStatusResponse, knotificationsTypeResponse,
    knotificationsStatus, kresumableEntity, kdirPermissionsInfo, ksharedInvite, kfaultBean,
    kApiException, knotificationResponse, kfileVersionEntity, kbaseResponse, kfileUploadParam,
    kaccountItem, kexifInfo, kfilePropertiesInfo, kaccountInfo, kinvitedMember, kmp3Info,
    kfileUploadInfo, ksharedFolderProperties, kdirHistoryDTO, ksettingsGroup, kuserSetting,
    kuserSettings;
// Array descriptors are separate objects from those of their elements: kaccountItemArray describes
// the list, kaccountItem one entry of it.
extern const TWireType klongArray, kstringArray, kaccountItemArray, kdirHistoryDTOArray,
    kdirHistoryDTOArrayArray, ksharedInviteArray, kinvitedMemberArray, kuserSettingsArray,
    knotificationResponseArray, kfileVersionEntityArray, ksharedFolderPropertiesArray,
    kmp3InfoArray, kexifInfoArray, kfileUploadInfoArray, ksettingsGroupArray, kresumableEntityArray,
    kfileUploadParamArray, kArray_Of_userSetting;

// Every descriptor above, for walking them all.
std::span<const TWireType* const> ApiWireTypes();

// An explicit specialisation has to be declared before the first use that would instantiate the
// template for that type, which is why these stand beside the types. The address of an extern
// object is a constant expression, so `type` can be constexpr although the descriptor is defined
// elsewhere.
template <>
struct TWireTypeOf<sharedEntityInviteStatus> {
  static constexpr const TWireType* type = &ksharedEntityInviteStatus;
};
template <>
struct TWireTypeOf<notificationsStatusResponse> {
  static constexpr const TWireType* type = &knotificationsStatusResponse;
};
template <>
struct TWireTypeOf<notificationsTypeResponse> {
  static constexpr const TWireType* type = &knotificationsTypeResponse;
};
// Needed in spite of the inheritance: a specialisation matches the exact type, so the one for
// notificationsTypeResponse does not apply to classes derived from it.
template <>
struct TWireTypeOf<notificationsStatus> {
  static constexpr const TWireType* type = &knotificationsStatus;
};
template <>
struct TWireTypeOf<resumableEntity> {
  static constexpr const TWireType* type = &kresumableEntity;
};
template <>
struct TWireTypeOf<dirPermissionsInfo> {
  static constexpr const TWireType* type = &kdirPermissionsInfo;
};
template <>
struct TWireTypeOf<sharedInvite> {
  static constexpr const TWireType* type = &ksharedInvite;
};
// faultBean2 is only the C++ name; on the wire this is the "faultBean" type, so it leads to the
// same descriptor as faultBean.
template <>
struct TWireTypeOf<faultBean2> {
  static constexpr const TWireType* type = &kfaultBean;
};
template <>
struct TWireTypeOf<faultBean> {
  static constexpr const TWireType* type = &kfaultBean;
};
// Has the same members as faultBean2 but a descriptor of its own, so the two remain distinct wire
// types.
template <>
struct TWireTypeOf<ApiException> {
  static constexpr const TWireType* type = &kApiException;
};
template <>
struct TWireTypeOf<notificationResponse> {
  static constexpr const TWireType* type = &knotificationResponse;
};
template <>
struct TWireTypeOf<fileVersionEntity> {
  static constexpr const TWireType* type = &kfileVersionEntity;
};
template <>
struct TWireTypeOf<baseResponse> {
  static constexpr const TWireType* type = &kbaseResponse;
};
template <>
struct TWireTypeOf<fileUploadParam> {
  static constexpr const TWireType* type = &kfileUploadParam;
};
template <>
struct TWireTypeOf<accountItem> {
  static constexpr const TWireType* type = &kaccountItem;
};
template <>
struct TWireTypeOf<exifInfo> {
  static constexpr const TWireType* type = &kexifInfo;
};
template <>
struct TWireTypeOf<filePropertiesInfo> {
  static constexpr const TWireType* type = &kfilePropertiesInfo;
};
template <>
struct TWireTypeOf<accountInfo> {
  static constexpr const TWireType* type = &kaccountInfo;
};
template <>
struct TWireTypeOf<invitedMember> {
  static constexpr const TWireType* type = &kinvitedMember;
};
template <>
struct TWireTypeOf<mp3Info> {
  static constexpr const TWireType* type = &kmp3Info;
};
template <>
struct TWireTypeOf<fileUploadInfo> {
  static constexpr const TWireType* type = &kfileUploadInfo;
};
template <>
struct TWireTypeOf<sharedFolderProperties> {
  static constexpr const TWireType* type = &ksharedFolderProperties;
};
template <>
struct TWireTypeOf<dirHistoryDTO> {
  static constexpr const TWireType* type = &kdirHistoryDTO;
};
template <>
struct TWireTypeOf<settingsGroup> {
  static constexpr const TWireType* type = &ksettingsGroup;
};
template <>
struct TWireTypeOf<userSetting> {
  static constexpr const TWireType* type = &kuserSetting;
};
template <>
struct TWireTypeOf<userSettings> {
  static constexpr const TWireType* type = &kuserSettings;
};

// The key is the element type and not the vector: std::int64_t leads to klongArray. The array
// aliases are merely other names for std::vector, so one element type can have just one array
// descriptor here.
template <>
struct TArrayTypeOf<std::int64_t> {
  static constexpr const TWireType* type = &klongArray;
};
template <>
struct TArrayTypeOf<std::string> {
  static constexpr const TWireType* type = &kstringArray;
};
template <>
struct TArrayTypeOf<accountItem> {
  static constexpr const TWireType* type = &kaccountItemArray;
};
template <>
struct TArrayTypeOf<dirHistoryDTO> {
  static constexpr const TWireType* type = &kdirHistoryDTOArray;
};
// The element is itself a vector here. A dirHistoryDTOArrayArray is found through the key
// dirHistoryDTOArray, and each inner list through the key dirHistoryDTO above.
template <>
struct TArrayTypeOf<dirHistoryDTOArray> {
  static constexpr const TWireType* type = &kdirHistoryDTOArrayArray;
};
template <>
struct TArrayTypeOf<sharedInvite> {
  static constexpr const TWireType* type = &ksharedInviteArray;
};
template <>
struct TArrayTypeOf<invitedMember> {
  static constexpr const TWireType* type = &kinvitedMemberArray;
};
// Lists of userSettings, that is, of groups with their settings. A list of single userSetting
// entries has the descriptor kArray_Of_userSetting instead.
template <>
struct TArrayTypeOf<userSettings> {
  static constexpr const TWireType* type = &kuserSettingsArray;
};
template <>
struct TArrayTypeOf<notificationResponse> {
  static constexpr const TWireType* type = &knotificationResponseArray;
};
template <>
struct TArrayTypeOf<fileVersionEntity> {
  static constexpr const TWireType* type = &kfileVersionEntityArray;
};
template <>
struct TArrayTypeOf<sharedFolderProperties> {
  static constexpr const TWireType* type = &ksharedFolderPropertiesArray;
};
template <>
struct TArrayTypeOf<mp3Info> {
  static constexpr const TWireType* type = &kmp3InfoArray;
};
template <>
struct TArrayTypeOf<exifInfo> {
  static constexpr const TWireType* type = &kexifInfoArray;
};
template <>
struct TArrayTypeOf<fileUploadInfo> {
  static constexpr const TWireType* type = &kfileUploadInfoArray;
};
template <>
struct TArrayTypeOf<settingsGroup> {
  static constexpr const TWireType* type = &ksettingsGroupArray;
};
template <>
struct TArrayTypeOf<resumableEntity> {
  static constexpr const TWireType* type = &kresumableEntityArray;
};
template <>
struct TArrayTypeOf<fileUploadParam> {
  static constexpr const TWireType* type = &kfileUploadParamArray;
};
// This array breaks the naming pattern of the others; the descriptor follows the alias
// Array_Of_userSetting.
template <>
struct TArrayTypeOf<userSetting> {
  static constexpr const TWireType* type = &kArray_Of_userSetting;
};

}  // namespace vexil
