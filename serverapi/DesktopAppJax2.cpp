/*
 * Describes the calls of a SOAP interface as constant data and finds one of them by name. Arrays
 * of wire type pointers give the argument types, the table of operations ties a name to one such
 * array and to a result type, and callers see the table only through the functions at the end. A
 * call such as THTTPRIOEx::CallValue passes its operation name to SoapOperation and decodes the
 * reply by the entry it gets back. Nothing here changes at run time, so lookups on several threads
 * need no lock and callers may keep the pointers they receive.
 */
#include "serverapi/DesktopAppJax2.h"

#include <stdexcept>
#include <string>

namespace vexil {
namespace {

// Argument lists, named by their types.
constexpr const TWireType* kArgs_String_String[] = {&kXsString, &kXsString};
// The position in a list is the number in the argument's element name, so the order is part of the
// wire form: here arg0 and arg1 are strings and arg2 is the Long. Each list down to kArgs_None
// starts with the same two strings, so an operation's own arguments begin at arg2.
constexpr const TWireType* kArgs_String_String_Long[] = {&kXsString, &kXsString, &kXsLong};
// Int and Long are separate wire types, so this list cannot be merged with the one that ends in
// Long, even where the values would fit both.
constexpr const TWireType* kArgs_String_String_Int[] = {&kXsString, &kXsString, &kXsInt};
// The whole batch travels as one array argument, so simpleUploadStarts still has just arg0 to
// arg2, however many files it names. The single form, simpleUploadStart, spreads its values over
// arg2 to arg4 instead.
constexpr const TWireType* kArgs_String_String_fileUploadParamArray[] = {&kXsString, &kXsString,
                                                                         &kfileUploadParamArray};
// An array counts as one argument: getFiles sends its list as arg2. The plural operations such as
// deleteFiles use this list, while deleteFile takes a plain Long, so the two forms are not
// interchangeable.
constexpr const TWireType* kArgs_String_String_longArray[] = {&kXsString, &kXsString, &klongArray};
constexpr const TWireType* kArgs_String_String_String[] = {&kXsString, &kXsString, &kXsString};
// checkSettings and applySettings share this list and the stringArray result, so a change to the
// userSettings wire type reaches both, as well as getSettings and getAllSettings, which return it.
constexpr const TWireType* kArgs_String_String_userSettings[] = {&kXsString, &kXsString,
                                                                 &kuserSettings};
constexpr const TWireType* kArgs_String_String_Long_Boolean[] = {&kXsString, &kXsString, &kXsLong,
                                                                 &kXsBoolean};
constexpr const TWireType* kArgs_String_String_Long_Long[] = {&kXsString, &kXsString, &kXsLong,
                                                              &kXsLong};
constexpr const TWireType* kArgs_String_String_Long_Int[] = {&kXsString, &kXsString, &kXsLong,
                                                             &kXsInt};
// setFolderPermissions sends the same wire type that getFolderPermissions returns, so changing
// that type alters both directions. The same holds for invitedMemberArray in the next list, which
// findInvitedMembersForDirectory returns.
constexpr const TWireType* kArgs_String_String_Long_dirPermissionsInfo[] = {
    &kXsString, &kXsString, &kXsLong, &kdirPermissionsInfo};
constexpr const TWireType* kArgs_String_String_Long_invitedMemberArray[] = {
    &kXsString, &kXsString, &kXsLong, &kinvitedMemberArray};
// Reading and writing differ here: getFolderSharingProperties returns an array of
// sharedFolderProperties, while setFolderSharingProperties takes a single one as arg3.
constexpr const TWireType* kArgs_String_String_Long_sharedFolderProperties[] = {
    &kXsString, &kXsString, &kXsLong, &ksharedFolderProperties};
constexpr const TWireType* kArgs_String_String_Long_String[] = {&kXsString, &kXsString, &kXsLong,
                                                                &kXsString};
constexpr const TWireType* kArgs_String_String_Int_Int[] = {&kXsString, &kXsString, &kXsInt,
                                                            &kXsInt};
// Both trailing arguments have the same type, so the table cannot tell them apart if a caller
// swaps them; the caller must keep arg2 and arg3 in order. The operations using this list return
// an array of arrays.
constexpr const TWireType* kArgs_String_String_longArray_longArray[] = {&kXsString, &kXsString,
                                                                        &klongArray, &klongArray};
constexpr const TWireType* kArgs_String_String_String_String[] = {&kXsString, &kXsString,
                                                                  &kXsString, &kXsString};
// The array comes before the number here, the reverse of the usual Long at arg2. Inviting
// operations put a further string between the two, which moves their Long from arg3 to arg4.
constexpr const TWireType* kArgs_String_String_stringArray_Long[] = {&kXsString, &kXsString,
                                                                     &kstringArray, &kXsLong};
constexpr const TWireType* kArgs_String_String_Long_Long_Long[] = {&kXsString, &kXsString, &kXsLong,
                                                                   &kXsLong, &kXsLong};
// Differs from the next list only in the type of arg4, Long here and Int there. Picking the wrong
// one would still compile and would show up only in the message.
constexpr const TWireType* kArgs_String_String_Long_Int_Long[] = {&kXsString, &kXsString, &kXsLong,
                                                                  &kXsInt, &kXsLong};
constexpr const TWireType* kArgs_String_String_Long_Int_Int[] = {&kXsString, &kXsString, &kXsLong,
                                                                 &kXsInt, &kXsInt};
// Shared by the operations that start the upload of one file. The next list differs only in arg4,
// an Int, and serves searchAccount.
constexpr const TWireType* kArgs_String_String_Long_String_Long[] = {
    &kXsString, &kXsString, &kXsLong, &kXsString, &kXsLong};
constexpr const TWireType* kArgs_String_String_Long_String_Int[] = {&kXsString, &kXsString,
                                                                    &kXsLong, &kXsString, &kXsInt};
constexpr const TWireType* kArgs_String_String_Long_String_String[] = {
    &kXsString, &kXsString, &kXsLong, &kXsString, &kXsString};
constexpr const TWireType* kArgs_String_String_String_Int_Long[] = {&kXsString, &kXsString,
                                                                    &kXsString, &kXsInt, &kXsLong};
constexpr const TWireType* kArgs_String_String_String_String_String[] = {
    &kXsString, &kXsString, &kXsString, &kXsString, &kXsString};
constexpr const TWireType* kArgs_String_String_stringArray_String_Long[] = {
    &kXsString, &kXsString, &kstringArray, &kXsString, &kXsLong};
// For pasteFilesDirs, arg3 is the Boolean, and arg4 and arg5 are two arrays of one type, which
// again only their order tells apart.
constexpr const TWireType* kArgs_String_String_Long_Boolean_longArray_longArray[] = {
    &kXsString, &kXsString, &kXsLong, &kXsBoolean, &klongArray, &klongArray};
constexpr const TWireType* kArgs_String_String_Long_String_Boolean_Boolean[] = {
    &kXsString, &kXsString, &kXsLong, &kXsString, &kXsBoolean, &kXsBoolean};
// The one list with binary content: arg4 is the Base64Binary value, with a Long on each side of it
// at arg3 and arg5.
constexpr const TWireType* kArgs_String_String_String_Long_Base64Binary_Long[] = {
    &kXsString, &kXsString, &kXsString, &kXsLong, &kXsBase64Binary, &kXsLong};
constexpr const TWireType* kArgs_String_String_stringArray_String_Long_String[] = {
    &kXsString, &kXsString, &kstringArray, &kXsString, &kXsLong, &kXsString};
// Eight arguments, arg0 to arg7: the strings at arg3 to arg5 and the Booleans at arg6 and arg7 are
// distinguished by position alone.
constexpr const TWireType* kArgs_String_String_Long_String_String_String_Boolean_Boolean[] = {
    &kXsString, &kXsString, &kXsLong, &kXsString, &kXsString, &kXsString, &kXsBoolean, &kXsBoolean};
// Ten arguments: the Boolean is arg2 and seven strings follow as arg3 to arg9. A string left out
// or added would shift the names of those after it.
constexpr const TWireType*
    kArgs_String_String_Boolean_String_String_String_String_String_String_String[] = {
        &kXsString, &kXsString, &kXsBoolean, &kXsString, &kXsString,
        &kXsString, &kXsString, &kXsString,  &kXsString, &kXsString};
// An empty span and not an array, because C++ has no arrays of length zero. An operation with this
// list has no arg0 at all.
constexpr std::span<const TWireType* const> kArgs_None;
constexpr const TWireType* kArgs_String[] = {&kXsString};
// Here arg0 is the Int and arg1 the string, without the leading pair of strings that the longer
// lists share.
constexpr const TWireType* kArgs_Int_String[] = {&kXsInt, &kXsString};

// Entries hold spans and views, not copies, so the lists above must keep static storage. Entries
// stand grouped by argument list, in the order of the lists, but lookups do not rely on it. Names
// must stay unique, since a search stops at the first match, and spelling counts: creatNewFolder
// returns a Boolean and createNewFolder a Long. A nullptr result marks a known operation without a
// return element. For example, renameFile sends arg0, arg1 and arg3 as strings and arg2 as a Long,
// and reads back a Long.
constexpr TSoapOperation kOperations[] = {
    {"getAccountInfo", kArgs_String_String, &kaccountInfo},
    {"getAllFolders", kArgs_String_String, &kaccountItemArray},
    {"getAllItems", kArgs_String_String, &kaccountItemArray},
    {"getFavorites", kArgs_String_String, &kaccountItemArray},
    {"getRecycleBinItems", kArgs_String_String, &kaccountItemArray},
    {"getDirLinkItems", kArgs_String_String, &kaccountItemArray},
    {"getRoot", kArgs_String_String, &kaccountItem},
    {"verifyEmail", kArgs_String_String, &kbaseResponse},
    {"notificationsStatus", kArgs_String_String, &knotificationsTypeResponse},
    {"getSettingGroups", kArgs_String_String, &ksettingsGroupArray},
    {"getSharedDirsByInvitedEmail", kArgs_String_String, &ksharedInviteArray},
    {"getActiveInvitesForUser", kArgs_String_String, &ksharedInviteArray},
    {"getInActiveSharedInvitesForDir", kArgs_String_String, &ksharedInviteArray},
    {"getAllSettings", kArgs_String_String, &kuserSettingsArray},
    {"isVerified", kArgs_String_String, &kXsBoolean},
    {"isAccountActive", kArgs_String_String, &kXsBoolean},
    {"isAccountBanned", kArgs_String_String, &kXsBoolean},
    {"isAccountPremium", kArgs_String_String, &kXsBoolean},
    {"isExistsLoginPassword", kArgs_String_String, &kXsBoolean},
    {"emptyRecycleBin", kArgs_String_String, &kXsInt},
    {"getSpaceLimit", kArgs_String_String, &kXsLong},
    {"getNewFileDataCenter", kArgs_String_String, &kXsLong},
    {"getFreeSpace", kArgs_String_String, &kXsLong},
    {"getMaxFileSize", kArgs_String_String, &kXsLong},
    {"getToolUrl", kArgs_String_String, &kXsString},
    {"getToolVersion", kArgs_String_String, &kXsString},
    {"signup", kArgs_String_String, &kXsString},
    {"firstRun", kArgs_String_String, &kXsString},
    {"login", kArgs_String_String, &kXsString},
    {"getItems", kArgs_String_String_Long, &kaccountItemArray},
    {"getDirInfo", kArgs_String_String_Long, &kaccountItem},
    {"getFileInfo", kArgs_String_String_Long, &kaccountItem},
    {"getHistory", kArgs_String_String_Long, &kdirHistoryDTOArray},
    {"getFolderPermissions", kArgs_String_String_Long, &kdirPermissionsInfo},
    {"getExifFileInfos", kArgs_String_String_Long, &kexifInfoArray},
    {"getFilePropertiesInfo", kArgs_String_String_Long, &kfilePropertiesInfo},
    {"getFileVersions", kArgs_String_String_Long, &kfileVersionEntityArray},
    {"findInvitedMembersForDirectory", kArgs_String_String_Long, &kinvitedMemberArray},
    {"getMp3FileInfos", kArgs_String_String_Long, &kmp3InfoArray},
    {"notificationsMarkAsSeen", kArgs_String_String_Long, &knotificationResponseArray},
    {"getResumableInfo", kArgs_String_String_Long, &kresumableEntityArray},
    {"getFolderSharingProperties", kArgs_String_String_Long, &ksharedFolderPropertiesArray},
    {"findActiveInvitesForFile", kArgs_String_String_Long, &ksharedInviteArray},
    {"findActiveInvitesForDirectory", kArgs_String_String_Long, &ksharedInviteArray},
    {"getFileDescription", kArgs_String_String_Long, &kstringArray},
    {"uploadStartedFileExists", kArgs_String_String_Long, &kXsBoolean},
    {"checkFile", kArgs_String_String_Long, &kXsLong},
    {"getItemsCount", kArgs_String_String_Long, &kXsLong},
    {"addToFavorites", kArgs_String_String_Long, &kXsLong},
    {"removeFromFavorites", kArgs_String_String_Long, &kXsLong},
    {"getSharedDirSize", kArgs_String_String_Long, &kXsLong},
    {"getHistoryLastId", kArgs_String_String_Long, &kXsLong},
    {"unInviteDirectoryForAll", kArgs_String_String_Long, nullptr},
    {"markSynchronized", kArgs_String_String_Long, nullptr},
    {"acceptInviteForDirectory", kArgs_String_String_Long, nullptr},
    {"acceptInviteForFile", kArgs_String_String_Long, nullptr},
    {"deleteFile", kArgs_String_String_Long, nullptr},
    {"deleteFileFinal", kArgs_String_String_Long, nullptr},
    {"deleteFolder", kArgs_String_String_Long, nullptr},
    {"deleteFolderFinal", kArgs_String_String_Long, nullptr},
    {"downloadFinished", kArgs_String_String_Long, nullptr},
    {"syncFinished", kArgs_String_String_Long, nullptr},
    {"uploadCancelFile", kArgs_String_String_Long, nullptr},
    {"restoreFolder", kArgs_String_String_Long, nullptr},
    {"restoreFile", kArgs_String_String_Long, nullptr},
    {"getPreviewLink", kArgs_String_String_Long, &kXsString},
    {"getPlaylistLink", kArgs_String_String_Long, &kXsString},
    {"getInvitePermission", kArgs_String_String_Long, &kXsString},
    {"getFileDownloadLink", kArgs_String_String_Long, &kXsString},
    {"getDirDescription", kArgs_String_String_Long, &kXsString},
    {"getVideoPreviewLink", kArgs_String_String_Long, &kXsString},
    {"createUploadSessionKey", kArgs_String_String_Long, &kXsString},
    {"getSettings", kArgs_String_String_Int, &kuserSettings},
    {"simpleUploadStarts", kArgs_String_String_fileUploadParamArray, &kfileUploadInfoArray},
    {"getFiles", kArgs_String_String_longArray, &kaccountItemArray},
    {"getDirs", kArgs_String_String_longArray, &kaccountItemArray},
    {"deleteFolders", kArgs_String_String_longArray, nullptr},
    {"restoreFolders", kArgs_String_String_longArray, nullptr},
    {"restoreFiles", kArgs_String_String_longArray, nullptr},
    {"deleteFiles", kArgs_String_String_longArray, nullptr},
    {"deleteFilesFinal", kArgs_String_String_longArray, nullptr},
    {"getExifFileInfo", kArgs_String_String_String, &kexifInfo},
    {"getMp3FileInfo", kArgs_String_String_String, &kmp3Info},
    {"reportErrorLog", kArgs_String_String_String, &kXsInt},
    {"reportError", kArgs_String_String_String, &kXsInt},
    {"decodeLink", kArgs_String_String_String, &kXsLong},
    {"decodeId", kArgs_String_String_String, &kXsString},
    {"getDirectLink", kArgs_String_String_String, &kXsString},
    {"signupUsername", kArgs_String_String_String, &kXsString},
    {"changePassword", kArgs_String_String_String, &kXsString},
    {"checkSettings", kArgs_String_String_userSettings, &kstringArray},
    {"applySettings", kArgs_String_String_userSettings, &kstringArray},
    {"getItemInfo", kArgs_String_String_Long_Boolean, &kaccountItem},
    {"setForPublisherOnly", kArgs_String_String_Long_Boolean, &kXsBoolean},
    {"getHistoryFromId", kArgs_String_String_Long_Long, &kdirHistoryDTOArray},
    {"getSmallImageLink", kArgs_String_String_Long_Int, &kXsString},
    {"getFileVersionLink", kArgs_String_String_Long_Int, &kXsString},
    {"setFolderPermissions", kArgs_String_String_Long_dirPermissionsInfo, nullptr},
    {"setInvitesPermissions", kArgs_String_String_Long_invitedMemberArray, nullptr},
    {"setFolderSharingProperties", kArgs_String_String_Long_sharedFolderProperties, &kXsString},
    {"creatNewFolder", kArgs_String_String_Long_String, &kXsBoolean},
    {"createNewFolder", kArgs_String_String_Long_String, &kXsLong},
    {"renameFile", kArgs_String_String_Long_String, &kXsLong},
    {"renameFolder", kArgs_String_String_Long_String, &kXsLong},
    {"setFileDescriptionOnly", kArgs_String_String_Long_String, &kXsString},
    {"setFileTags", kArgs_String_String_Long_String, &kXsString},
    {"uploadFinishFile", kArgs_String_String_Long_String, &kXsString},
    {"addToMyAccount", kArgs_String_String_Long_String, &kXsString},
    {"renameFileEx", kArgs_String_String_Long_String, &kXsString},
    {"renameFolderEx", kArgs_String_String_Long_String, &kXsString},
    {"checkSubdomain", kArgs_String_String_Long_String, &kXsString},
    {"notificationsList", kArgs_String_String_Int_Int, &knotificationResponseArray},
    {"getHistoriesFromId", kArgs_String_String_longArray_longArray, &kdirHistoryDTOArrayArray},
    {"getNotRecursiveHistories", kArgs_String_String_longArray_longArray,
     &kdirHistoryDTOArrayArray},
    {"uploaderLoggedIn", kArgs_String_String_String_String, &kXsBoolean},
    {"signupWithName", kArgs_String_String_String_String, &kXsString},
    {"run", kArgs_String_String_String_String, &kXsString},
    {"unInviteDirectory", kArgs_String_String_stringArray_Long, nullptr},
    {"getMd5OfFileSegment", kArgs_String_String_Long_Long_Long, &kXsString},
    {"restoreFileFromVersion", kArgs_String_String_Long_Int_Long, &kXsLong},
    {"getItemsPartial", kArgs_String_String_Long_Int_Int, &kaccountItemArray},
    {"simpleUploadStart", kArgs_String_String_Long_String_Long, &kfileUploadInfo},
    {"uploadStartFile", kArgs_String_String_Long_String_Long, &kXsLong},
    {"uploadStartFileUpdate", kArgs_String_String_Long_String_Long, &kXsLong},
    {"searchAccount", kArgs_String_String_Long_String_Int, &kaccountItemArray},
    {"getSharedDirItems", kArgs_String_String_Long_String_String, &kaccountItemArray},
    {"checkSharedDirAccess", kArgs_String_String_Long_String_String, &kXsInt},
    {"getSharedPlaylistLink", kArgs_String_String_Long_String_String, &kXsString},
    {"searchFileByDirId", kArgs_String_String_String_Int_Long, &kaccountItem},
    {"signupUsernameWithName", kArgs_String_String_String_String_String, &kXsString},
    {"startSharingForDir", kArgs_String_String_stringArray_String_Long, nullptr},
    {"startSharingForFile", kArgs_String_String_stringArray_String_Long, nullptr},
    {"pasteFilesDirs", kArgs_String_String_Long_Boolean_longArray_longArray, &kXsString},
    {"setDirDescription", kArgs_String_String_Long_String_Boolean_Boolean, &kXsString},
    {"checkCreateFile", kArgs_String_String_String_Long_Base64Binary_Long, &kXsLong},
    {"startSharingForDirEx", kArgs_String_String_stringArray_String_Long_String, nullptr},
    {"setFileDescription", kArgs_String_String_Long_String_String_String_Boolean_Boolean,
     &kXsString},
    {"reportAbuse", kArgs_String_String_Boolean_String_String_String_String_String_String_String,
     &kXsString},
    {"getToolList", kArgs_None, &kstringArray},
    {"getOperationDescriptions", kArgs_None, &kstringArray},
    {"hasRightUpload", kArgs_None, &kXsBoolean},
    {"getCurrentUploaderVersion", kArgs_None, &kXsLong},
    {"getNotOwnedSizeLimit", kArgs_None, &kXsLong},
    {"getOwnedSizeLimit", kArgs_None, &kXsLong},
    {"checkFileAlive", kArgs_String, &kXsBoolean},
    {"restorePassword", kArgs_String, &kXsString},
    {"getUploadFormUrl", kArgs_Int_String, &kXsString},
};

}  // namespace

// Gives a view of the table itself, without copying; it stays valid until the program ends.
std::span<const TSoapOperation> DesktopAppJax2Operations() {
  return kOperations;
}

// Scans the table from the front and compares whole names, so "getroot" or an empty name finds
// nothing while "getRoot" does. The pointer leads into the static table and must not be freed. A
// nullptr from here means an unknown name, unlike a nullptr result inside a found entry.
const TSoapOperation* FindSoapOperation(std::string_view name) {
  // Iterates by reference so that the address returned below is that of the table entry; with a
  // copy it would dangle.
  for (const TSoapOperation& operation : kOperations) {
    if (operation.name == name) return &operation;
  }
  return nullptr;
}

// For callers that cannot go on without the entry: it turns the nullptr of FindSoapOperation into
// an exception, so the reference returned is that of a real table entry.
const TSoapOperation& SoapOperation(std::string_view name) {
  if (const TSoapOperation* operation = FindSoapOperation(name)) return *operation;
  // The view is copied into a std::string because it need not end in a null character and has to
  // be joined to the text. Asking for "GetRoot" gives "No SOAP operation GetRoot".
  throw std::invalid_argument("No SOAP operation " + std::string(name));
}

}  // namespace vexil
