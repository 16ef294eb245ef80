/*
 * Describes the service's data types as constant tables that tie C++ fields to their names on the
 * wire. A member table feeds a descriptor built by Object, and Array wraps an existing descriptor
 * as the item type of a list; ApiWireTypes then hands out pointers to the finished set.
 * Descriptors refer to their tables and items by address and copy nothing, which works because all
 * of them live as long as the program. Adding a type therefore takes three steps: a member table,
 * a descriptor, and an entry in the final list.
 */
#include "serverapi/ApiDataClasses.h"

namespace vexil {
namespace {

// Only names are stored, so position alone ties a name to a value: WAITING is at index 0, PENDING
// at 3. A name inserted in between would shift those behind it.
constexpr std::string_view kInviteStatusNames[] = {"WAITING", "ACCEPTED", "UNINVITED", "PENDING"};

// Each row pairs a pointer to a field with its wire name. The compiler checks the pointer but not
// the text, so a typo in the quotes still builds. `new_` carries an underscore because `new` is a
// C++ keyword; the wire name has none.
constexpr TWireMember kStatusResponseMembers[] = {
    Member<&notificationsStatusResponse::new_>("new"),
    Member<&notificationsStatusResponse::seen>("seen"),
    Member<&notificationsStatusResponse::read>("read"),
};

// Two descriptors below use this table, knotificationsTypeResponse and knotificationsStatus. A row
// added here changes both.
constexpr TWireMember kTypeResponseMembers[] = {
    Member<&notificationsTypeResponse::shareFile>("shareFile"),
    Member<&notificationsTypeResponse::shareFolder>("shareFolder"),
    Member<&notificationsTypeResponse::comment>("comment"),
};

// No row count is written down: the span takes it from the array, here 2, so a new row needs no
// other edit in the table.
constexpr TWireMember kResumableEntityMembers[] = {
    Member<&resumableEntity::length>("length"),
    Member<&resumableEntity::start>("start"),
};

// The names differ slightly from those in kSharedFolderPropertiesMembers: shareMode and subDomain
// here, sharedMode and subdomainName there. Do not copy rows between the two tables without
// checking the spelling.
constexpr TWireMember kDirPermissionsInfoMembers[] = {
    Member<&dirPermissionsInfo::invited>("invited"),
    Member<&dirPermissionsInfo::password>("password"),
    Member<&dirPermissionsInfo::permission>("permission"),
    Member<&dirPermissionsInfo::shareMode>("shareMode"),
    Member<&dirPermissionsInfo::subDomain>("subDomain"),
};

// invitedEmail and inviterEmail differ in one letter. Pairing one field with the other's wire name
// would still compile and would swap the two addresses.
constexpr TWireMember kSharedInviteMembers[] = {
    Member<&sharedInvite::active>("active"),
    Member<&sharedInvite::entityId>("entityId"),
    Member<&sharedInvite::entityType>("entityType"),
    Member<&sharedInvite::id>("id"),
    Member<&sharedInvite::inviteTime>("inviteTime"),
    Member<&sharedInvite::invitedEmail>("invitedEmail"),
    Member<&sharedInvite::inviterEmail>("inviterEmail"),
    Member<&sharedInvite::inviterUserId>("inviterUserId"),
    Member<&sharedInvite::message>("message"),
    Member<&sharedInvite::name>("name"),
    Member<&sharedInvite::status>("status"),
};

// The C++ class is faultBean2, but that name does not appear on the wire. The table serves two
// wire types, faultBean and ApiException, which therefore always have the same members.
constexpr TWireMember kFaultBeanMembers[] = {
    Member<&faultBean2::code>("code"),
    Member<&faultBean2::exceptionClass>("exceptionClass"),
    Member<&faultBean2::message>("message"),
    Member<&faultBean2::translateMessage>("translateMessage"),
    Member<&faultBean2::details>("details"),
    Member<&faultBean2::causes>("causes"),
};

// entityId and entityType also occur in sharedInvite, yet rows cannot be shared between the
// tables: each pointer belongs to its own class.
constexpr TWireMember kNotificationResponseMembers[] = {
    Member<&notificationResponse::id>("id"),
    Member<&notificationResponse::type>("type"),
    Member<&notificationResponse::status>("status"),
    Member<&notificationResponse::sender>("sender"),
    Member<&notificationResponse::created>("created"),
    Member<&notificationResponse::title>("title"),
    Member<&notificationResponse::body>("body"),
    Member<&notificationResponse::entityId>("entityId"),
    Member<&notificationResponse::entityType>("entityType"),
};

// Three identifiers stand side by side here: id, originalFileId and versionFileId. Keep each
// pointer with its own text, as a mix-up is not caught at build time.
constexpr TWireMember kFileVersionEntityMembers[] = {
    Member<&fileVersionEntity::fileSize>("fileSize"),
    Member<&fileVersionEntity::id>("id"),
    Member<&fileVersionEntity::name>("name"),
    Member<&fileVersionEntity::originalFileId>("originalFileId"),
    Member<&fileVersionEntity::uploadTime>("uploadTime"),
    Member<&fileVersionEntity::version>("version"),
    Member<&fileVersionEntity::versionFileId>("versionFileId"),
};

constexpr TWireMember kBaseResponseMembers[] = {
    Member<&baseResponse::errorMessage>("errorMessage"),
    Member<&baseResponse::message>("message"),
    Member<&baseResponse::success>("success"),
};

constexpr TWireMember kFileUploadParamMembers[] = {
    Member<&fileUploadParam::dirId>("dirId"),
    Member<&fileUploadParam::fileName>("fileName"),
    Member<&fileUploadParam::fullSize>("fullSize"),
};

// `empty` is an ordinary member that travels with the object, as in exifInfo and mp3Info; nothing
// here derives it from the other fields.
constexpr TWireMember kAccountItemMembers[] = {
    Member<&accountItem::date>("date"),
    Member<&accountItem::directory>("directory"),
    Member<&accountItem::downloadCount>("downloadCount"),
    Member<&accountItem::downloadLink>("downloadLink"),
    Member<&accountItem::empty>("empty"),
    Member<&accountItem::id>("id"),
    Member<&accountItem::incomplete>("incomplete"),
    Member<&accountItem::md5>("md5"),
    Member<&accountItem::name>("name"),
    Member<&accountItem::parentId>("parentId"),
    Member<&accountItem::removed>("removed"),
    Member<&accountItem::shared>("shared"),
    Member<&accountItem::size>("size"),
    Member<&accountItem::smallImageLink>("smallImageLink"),
    Member<&accountItem::version>("version"),
    Member<&accountItem::virusScanResult>("virusScanResult"),
};

// "heigth" is the wire name as this table defines it. Changing the text changes the protocol,
// while renaming the field only means adjusting the pointer beside it.
constexpr TWireMember kExifInfoMembers[] = {
    Member<&exifInfo::dateTime>("dateTime"), Member<&exifInfo::empty>("empty"),
    Member<&exifInfo::fileId>("fileId"),     Member<&exifInfo::heigth>("heigth"),
    Member<&exifInfo::make>("make"),         Member<&exifInfo::model>("model"),
    Member<&exifInfo::width>("width"),
};

// exifInfo and mp3Info are fields named like the classes described in this file. The rows name no
// descriptor for them; the type of a field comes with its member pointer.
constexpr TWireMember kFilePropertiesInfoMembers[] = {
    Member<&filePropertiesInfo::description>("description"),
    Member<&filePropertiesInfo::exifInfo>("exifInfo"),
    Member<&filePropertiesInfo::fileId>("fileId"),
    Member<&filePropertiesInfo::forPublisherOnly>("forPublisherOnly"),
    Member<&filePropertiesInfo::lastDownloadTime>("lastDownloadTime"),
    Member<&filePropertiesInfo::mp3Info>("mp3Info"),
    Member<&filePropertiesInfo::tags>("tags"),
    Member<&filePropertiesInfo::timesDownload>("timesDownload"),
};

constexpr TWireMember kAccountInfoMembers[] = {
    Member<&accountInfo::accountPremium>("accountPremium"),
    Member<&accountInfo::accountType>("accountType"),
    Member<&accountInfo::activeUser>("activeUser"),
    Member<&accountInfo::banUser>("banUser"),
    Member<&accountInfo::email>("email"),
    Member<&accountInfo::expirationDate>("expirationDate"),
    Member<&accountInfo::freeSpace>("freeSpace"),
    Member<&accountInfo::lastLogin>("lastLogin"),
    Member<&accountInfo::lockUser>("lockUser"),
    Member<&accountInfo::maxFileSize>("maxFileSize"),
    Member<&accountInfo::name>("name"),
    Member<&accountInfo::notOwnedSizeLimit>("notOwnedSizeLimit"),
    Member<&accountInfo::ownedSizeLimit>("ownedSizeLimit"),
    Member<&accountInfo::spaceLimit>("spaceLimit"),
    Member<&accountInfo::syncUser>("syncUser"),
    Member<&accountInfo::verified>("verified"),
};

constexpr TWireMember kInvitedMemberMembers[] = {
    Member<&invitedMember::invitedEmail>("invitedEmail"),
    Member<&invitedMember::status>("status"),
    Member<&invitedMember::userRights>("userRights"),
};

// Two rows share a line, so the order runs across before it runs down: album, artist, bitrate, and
// so on, 12 in total. length and preciseLength are separate members.
constexpr TWireMember kMp3InfoMembers[] = {
    Member<&mp3Info::album>("album"),           Member<&mp3Info::artist>("artist"),
    Member<&mp3Info::bitrate>("bitrate"),       Member<&mp3Info::empty>("empty"),
    Member<&mp3Info::fileId>("fileId"),         Member<&mp3Info::genre>("genre"),
    Member<&mp3Info::length>("length"),         Member<&mp3Info::preciseLength>("preciseLength"),
    Member<&mp3Info::sampleRate>("sampleRate"), Member<&mp3Info::title>("title"),
    Member<&mp3Info::track>("track"),           Member<&mp3Info::year>("year"),
};

// freeSpace and maxFileSize exist in accountInfo as well, so an upload answer carries its own
// copies of both.
constexpr TWireMember kFileUploadInfoMembers[] = {
    Member<&fileUploadInfo::fileId>("fileId"),
    Member<&fileUploadInfo::freeSpace>("freeSpace"),
    Member<&fileUploadInfo::maxFileSize>("maxFileSize"),
    Member<&fileUploadInfo::message>("message"),
    Member<&fileUploadInfo::uploadUrl>("uploadUrl"),
};

// `delete_` avoids the C++ keyword, and its wire name is plain "delete". As elsewhere, the quoted
// spelling is what counts, including "disableAnonimUpload".
constexpr TWireMember kSharedFolderPropertiesMembers[] = {
    Member<&sharedFolderProperties::createSubFolders>("createSubFolders"),
    Member<&sharedFolderProperties::delete_>("delete"),
    Member<&sharedFolderProperties::disableAnonimUpload>("disableAnonimUpload"),
    Member<&sharedFolderProperties::emailOnUpload>("emailOnUpload"),
    Member<&sharedFolderProperties::embed>("embed"),
    Member<&sharedFolderProperties::fileProperties>("fileProperties"),
    Member<&sharedFolderProperties::moderator>("moderator"),
    Member<&sharedFolderProperties::onlyPublic>("onlyPublic"),
    Member<&sharedFolderProperties::password>("password"),
    Member<&sharedFolderProperties::publicSearch>("publicSearch"),
    Member<&sharedFolderProperties::search>("search"),
    Member<&sharedFolderProperties::shared>("shared"),
    Member<&sharedFolderProperties::sharedMode>("sharedMode"),
    Member<&sharedFolderProperties::subdomainAllowed>("subdomainAllowed"),
    Member<&sharedFolderProperties::subdomainName>("subdomainName"),
    Member<&sharedFolderProperties::thumbNailOn>("thumbNailOn"),
    Member<&sharedFolderProperties::updateFiles>("updateFiles"),
    Member<&sharedFolderProperties::upload>("upload"),
    Member<&sharedFolderProperties::viewModeDetails>("viewModeDetails"),
    Member<&sharedFolderProperties::viewSubfolders>("viewSubfolders"),
    Member<&sharedFolderProperties::webGrab>("webGrab"),
};

// dirId and fileId have counterparts in sourceDirId and sourceFileId, and parentDirId is a further
// member. The similar names make swapped rows easy to overlook.
constexpr TWireMember kDirHistoryDTOMembers[] = {
    Member<&dirHistoryDTO::compId>("compId"),
    Member<&dirHistoryDTO::date>("date"),
    Member<&dirHistoryDTO::dirId>("dirId"),
    Member<&dirHistoryDTO::fileId>("fileId"),
    Member<&dirHistoryDTO::id>("id"),
    Member<&dirHistoryDTO::operation>("operation"),
    Member<&dirHistoryDTO::parentDirId>("parentDirId"),
    Member<&dirHistoryDTO::sourceDirId>("sourceDirId"),
    Member<&dirHistoryDTO::sourceFileId>("sourceFileId"),
};

// groupName and translatedName are two members; the second does not replace the first.
constexpr TWireMember kSettingsGroupMembers[] = {
    Member<&settingsGroup::groupId>("groupId"),
    Member<&settingsGroup::groupName>("groupName"),
    Member<&settingsGroup::translatedName>("translatedName"),
};

constexpr TWireMember kUserSettingMembers[] = {
    Member<&userSetting::editable>("editable"),
    Member<&userSetting::id>("id"),
    Member<&userSetting::name>("name"),
    Member<&userSetting::possibleValues>("possibleValues"),
    Member<&userSetting::title>("title"),
    Member<&userSetting::type>("type"),
    Member<&userSetting::value>("value"),
};

// Here settingsGroup is a field of userSettings; the descriptor for the class of the same name is
// ksettingsGroup below.
constexpr TWireMember kUserSettingsMembers[] = {
    Member<&userSettings::settings>("settings"),
    Member<&userSettings::settingsGroup>("settingsGroup"),
};

// Builds a descriptor in the service namespace; item and enumNames keep their defaults.
// Object("resumableEntity", kResumableEntityMembers) gives a span of 2 members and literal false.
// The span only points at the table, so pass a table that lives as long as the program, not a
// local one.
constexpr TWireType Object(std::string_view name, std::span<const TWireMember> members,
                           bool literal = false) {
  return {.name = name,
          .kind = TWireKind::Object,
          .ns = TWireNamespace::Service,
          .literal = literal,
          .members = members};
}

// Stores the address of `item`, so it has to be a named descriptor of static lifetime; a temporary
// would leave the pointer dangling. `literal` has no default here, unlike in Object, so every list
// states it.
constexpr TWireType Array(std::string_view name, const TWireType& item, bool literal,
                          TWireNamespace ns = TWireNamespace::Service) {
  return {.name = name, .kind = TWireKind::Array, .ns = ns, .literal = literal, .item = &item};
}

// Gives the bare true in the calls below a readable name.
constexpr bool kLiteral = true;

}  // namespace

// Written out in full because neither helper builds an enum: it has names but no members and no
// item.
constexpr TWireType ksharedEntityInviteStatus{.name = "sharedEntityInviteStatus",
                                              .kind = TWireKind::Enum,
                                              .ns = TWireNamespace::Service,
                                              .enumNames = kInviteStatusNames};

constexpr TWireType knotificationsStatusResponse =
    Object("notificationsStatusResponse", kStatusResponseMembers);
// Same members as knotificationsStatus but with the literal flag set, so the two descriptors
// cannot be merged into one.
constexpr TWireType knotificationsTypeResponse =
    Object("notificationsTypeResponse", kTypeResponseMembers, kLiteral);
constexpr TWireType knotificationsStatus = Object("notificationsStatus", kTypeResponseMembers);
constexpr TWireType kresumableEntity = Object("resumableEntity", kResumableEntityMembers);
constexpr TWireType kdirPermissionsInfo =
    Object("dirPermissionsInfo", kDirPermissionsInfoMembers, kLiteral);
constexpr TWireType ksharedInvite = Object("sharedInvite", kSharedInviteMembers);
constexpr TWireType kfaultBean = Object("faultBean", kFaultBeanMembers);
// Differs from kfaultBean in its name alone; the members come from the same table.
constexpr TWireType kApiException = Object("ApiException", kFaultBeanMembers);
constexpr TWireType knotificationResponse =
    Object("notificationResponse", kNotificationResponseMembers);
constexpr TWireType kfileVersionEntity = Object("fileVersionEntity", kFileVersionEntityMembers);
constexpr TWireType kbaseResponse = Object("baseResponse", kBaseResponseMembers, kLiteral);
constexpr TWireType kfileUploadParam = Object("fileUploadParam", kFileUploadParamMembers);
constexpr TWireType kaccountItem = Object("accountItem", kAccountItemMembers, kLiteral);
constexpr TWireType kexifInfo = Object("exifInfo", kExifInfoMembers, kLiteral);
constexpr TWireType kfilePropertiesInfo =
    Object("filePropertiesInfo", kFilePropertiesInfoMembers, kLiteral);
constexpr TWireType kaccountInfo = Object("accountInfo", kAccountInfoMembers, kLiteral);
constexpr TWireType kinvitedMember = Object("invitedMember", kInvitedMemberMembers);
constexpr TWireType kmp3Info = Object("mp3Info", kMp3InfoMembers, kLiteral);
constexpr TWireType kfileUploadInfo = Object("fileUploadInfo", kFileUploadInfoMembers, kLiteral);
constexpr TWireType ksharedFolderProperties =
    Object("sharedFolderProperties", kSharedFolderPropertiesMembers);
constexpr TWireType kdirHistoryDTO = Object("dirHistoryDTO", kDirHistoryDTOMembers);
constexpr TWireType ksettingsGroup = Object("settingsGroup", kSettingsGroupMembers);
constexpr TWireType kuserSetting = Object("userSetting", kUserSettingMembers);
// The flag belongs to each descriptor and is not inherited: userSettings is literal, while the
// userSetting described just above is not.
constexpr TWireType kuserSettings = Object("userSettings", kUserSettingsMembers, kLiteral);

// The lists of plain values, this one and stringArray, pass TWireNamespace::Array; the lists of
// objects keep the default, Service. Here the call gives kind Array, literal false and an item
// pointing at kXsLong.
constexpr TWireType klongArray = Array("longArray", kXsLong, false, TWireNamespace::Array);
constexpr TWireType kstringArray = Array("stringArray", kXsString, kLiteral, TWireNamespace::Array);
constexpr TWireType kaccountItemArray = Array("accountItemArray", kaccountItem, kLiteral);
constexpr TWireType kdirHistoryDTOArray = Array("dirHistoryDTOArray", kdirHistoryDTO, kLiteral);
// A list of lists: its item is the array descriptor above, whose own item is kdirHistoryDTO.
// Following `item` twice leads to the object.
constexpr TWireType kdirHistoryDTOArrayArray =
    Array("dirHistoryDTOArrayArray", kdirHistoryDTOArray, kLiteral);
// The list is literal although its item type is not, so set the flag from the list's own
// definition rather than from the item's.
constexpr TWireType ksharedInviteArray = Array("sharedInviteArray", ksharedInvite, kLiteral);
constexpr TWireType kinvitedMemberArray = Array("invitedMemberArray", kinvitedMember, kLiteral);
constexpr TWireType kuserSettingsArray = Array("userSettingsArray", kuserSettings, kLiteral);
constexpr TWireType knotificationResponseArray =
    Array("notificationResponseArray", knotificationResponse, kLiteral);
constexpr TWireType kfileVersionEntityArray =
    Array("fileVersionEntityArray", kfileVersionEntity, kLiteral);
constexpr TWireType ksharedFolderPropertiesArray =
    Array("sharedFolderPropertiesArray", ksharedFolderProperties, kLiteral);
constexpr TWireType kmp3InfoArray = Array("mp3InfoArray", kmp3Info, kLiteral);
constexpr TWireType kexifInfoArray = Array("exifInfoArray", kexifInfo, kLiteral);
constexpr TWireType kfileUploadInfoArray = Array("fileUploadInfoArray", kfileUploadInfo, kLiteral);
constexpr TWireType ksettingsGroupArray = Array("settingsGroupArray", ksettingsGroup, kLiteral);
constexpr TWireType kresumableEntityArray =
    Array("resumableEntityArray", kresumableEntity, kLiteral);
// Not literal, unlike most of the object lists around it, so false is written out where the others
// pass kLiteral.
constexpr TWireType kfileUploadParamArray = Array("fileUploadParamArray", kfileUploadParam, false);
// The wire name follows another pattern than the "...Array" names above. It is part of the
// protocol, so do not bring it into line with them.
constexpr TWireType kArray_Of_userSetting = Array("Array_Of_userSetting", kuserSetting, false);

// Returns every descriptor defined in this file: first the enum, then the objects, then the lists.
// The list is kept by hand, and a descriptor left out still compiles but cannot be found through
// this function.
std::span<const TWireType* const> ApiWireTypes() {
  // Static storage is what makes the returned span valid after the call; a plain local array would
  // be gone by then. The entries are pointers, so callers see the same objects as the named
  // constants.
  static constexpr const TWireType* kAll[] = {
      &ksharedEntityInviteStatus,
      &knotificationsStatusResponse,
      &knotificationsTypeResponse,
      &knotificationsStatus,
      &kresumableEntity,
      &kdirPermissionsInfo,
      &ksharedInvite,
      &kfaultBean,
      &kApiException,
      &knotificationResponse,
      &kfileVersionEntity,
      &kbaseResponse,
      &kfileUploadParam,
      &kaccountItem,
      &kexifInfo,
      &kfilePropertiesInfo,
      &kaccountInfo,
      &kinvitedMember,
      &kmp3Info,
      &kfileUploadInfo,
      &ksharedFolderProperties,
      &kdirHistoryDTO,
      &ksettingsGroup,
      &kuserSetting,
      &kuserSettings,
      &klongArray,
      &kstringArray,
      &kaccountItemArray,
      &kdirHistoryDTOArray,
      &kdirHistoryDTOArrayArray,
      &ksharedInviteArray,
      &kinvitedMemberArray,
      &kuserSettingsArray,
      &knotificationResponseArray,
      &kfileVersionEntityArray,
      &ksharedFolderPropertiesArray,
      &kmp3InfoArray,
      &kexifInfoArray,
      &kfileUploadInfoArray,
      &ksettingsGroupArray,
      &kresumableEntityArray,
      &kfileUploadParamArray,
      &kArray_Of_userSetting,
  };
  return kAll;
}

}  // namespace vexil
