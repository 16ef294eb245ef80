// The operations of the web object: the jax flavour forwards to its
// wrapper, the other flavours answer their neutral result without a call.
#include "serverapi/MyWeb.h"

namespace vexil {

// Carries out account, listing, upload, sharing and settings requests by passing them to the
// wrapper behind myWebJax. Apart from searchFiles and getSharedWithMeItems, a method gives Forward
// a neutral value, which also sets the result type, and a lambda that makes the wrapper call.
// Error flags and codes taken by reference reach only that lambda, so without a wrapper they keep
// the value the caller put in. IsVerified alone adds a second callable, which sets its out
// parameter where there is no wrapper to do it. getSharedWithMeItems is built from two other
// operations and filters their results.
bool TMyWeb::IsVerified(bool& AVerified) {
  return Forward(
      true, [&](TMyWebJax& jax) { return jax.IsVerified(AVerified); }, [&] { AVerified = true; });
}

// The empty braces give a value-initialised record as the neutral answer. The result is returned
// by value, so there is no null to test for.
TAccountInfo TMyWeb::GetAccountInfo() {
  return Forward(TAccountInfo{}, [](TMyWebJax& jax) { return jax.GetAccountInfo(); });
}

// Differs from the overload above only in handing credentials on; the lambda captures them by
// reference, so they must stay alive until Forward has run it, which the caller's arguments do.
TAccountInfo TMyWeb::GetAccountInfo(const std::string& ALogin, const std::string& APassword) {
  return Forward(TAccountInfo{},
                 [&](TMyWebJax& jax) { return jax.GetAccountInfo(ALogin, APassword); });
}

std::string TMyWeb::signUp(const std::string& login, const std::string& password) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.signUp(login, password); });
}

// Four parameters of the same type stand side by side, so a swapped pair still compiles. Keep the
// order login, password, first name, last name here and in the wrapper call.
std::string TMyWeb::signUpWithName(const std::string& login, const std::string& password,
                                   const std::string& FirstName, const std::string& LastName) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return jax.signUpWithName(login, password, FirstName, LastName);
  });
}

// The neutral value is -1 rather than 0, because 0 is a possible answer for an account with no
// room left. Callers must test for a negative number before they calculate with the result.
std::int64_t TMyWeb::getFreeSpace() {
  // The explicit type is needed because a bare -1 would make the result type int. A size such as
  // 5,000,000,000 does not fit into 32 bits and would come out as 705,032,704.
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getFreeSpace(); });
}

std::int64_t TMyWeb::getMaxFileSize() {
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getMaxFileSize(); });
}

// This limit and getNotOwnedSizeLimit are separate wrapper calls with the same signature and the
// same -1, so mixing them up gives a plausible number and no compile error.
std::int64_t TMyWeb::getOwnedSizeLimit() {
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getOwnedSizeLimit(); });
}

std::int64_t TMyWeb::getNotOwnedSizeLimit() {
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getNotOwnedSizeLimit(); });
}

std::int64_t TMyWeb::getSpaceLimit() {
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getSpaceLimit(); });
}

// ---- Signing in and the account's state ----

std::string TMyWeb::login(bool AWithoutLoginForm) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.login(AWithoutLoginForm); });
}

bool TMyWeb::verifyEmail() {
  return Forward(false, [](TMyWebJax& jax) { return jax.verifyEmail(); });
}

// A false result has two meanings: the wrapper said no, or there was no wrapper to ask. isError
// does not tell them apart, as it is left untouched in the second case; set it before the call.
bool TMyWeb::isAccountPremium(bool& isError) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.isAccountPremium(isError); });
}

bool TMyWeb::isAccountActive(bool& isError) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.isAccountActive(isError); });
}

// The neutral answer is false here too, so an account counts as not banned when nothing was asked.
bool TMyWeb::isAccountBanned(bool& isError) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.isAccountBanned(isError); });
}

bool TMyWeb::isExistsLoginPassword(bool& isError) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.isExistsLoginPassword(isError); });
}

// Without a wrapper the answer is no right to upload, so a caller that checks this first does not
// go on to start an upload.
bool TMyWeb::hasRightUpload(bool& isError) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.hasRightUpload(isError); });
}

std::string TMyWeb::changePassword(const std::string& NewPsw) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.changePassword(NewPsw); });
}

// The wrapper takes the flag last, after both texts; version and address are both strings, so
// their order is not checked by the compiler.
bool TMyWeb::uploaderLoggedIn(const std::string& uploaderVersion, const std::string& macAddress,
                              bool& isError) {
  return Forward(false, [&](TMyWebJax& jax) {
    return jax.uploaderLoggedIn(uploaderVersion, macAddress, isError);
  });
}

// The version is a plain 64-bit number, and -1 compares lower than any real one. A caller that
// looks for a newer version by comparing therefore finds none when there is no wrapper.
std::int64_t TMyWeb::getCurrentUploaderVersion() {
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getCurrentUploaderVersion(); });
}

std::string TMyWeb::ResetPassword(const std::string& EMail) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.ResetPassword(EMail); });
}

// ---- Item listings and lookups ----

TOwnedRef<TMyItem> TMyWeb::getRoot() {
  // The neutral value is an empty reference, so the result has to be tested before it is used as
  // an item.
  return Forward(TOwnedRef<TMyItem>(), [](TMyWebJax& jax) { return jax.getRoot(); });
}

TMyWeb::TItemList TMyWeb::getAllFolders() {
  return Forward(TItemList(), [](TMyWebJax& jax) { return jax.getAllFolders(); });
}

// Reports through an int code where the other listings use a bool flag. The code is written by the
// wrapper only, so give it a known value before the call.
TMyWeb::TItemList TMyWeb::getItems(std::int64_t dirID, int& errorCode) {
  return Forward(TItemList(), [&](TMyWebJax& jax) { return jax.getItems(dirID, errorCode); });
}

// One lookup serves files and folders, and isFile says which kind itemID belongs to.
// getSharedWithMeItems calls it with false to look up folders.
TOwnedRef<TMyItem> TMyWeb::getItemInfo(std::int64_t itemID, bool isFile, bool& isError) {
  return Forward(TOwnedRef<TMyItem>(),
                 [&](TMyWebJax& jax) { return jax.getItemInfo(itemID, isFile, isError); });
}

// The spans only point at the caller's arrays, which must outlive the call. Both have the same
// type, so exchanging file and folder ids compiles but looks up the wrong objects.
bool TMyWeb::GetItemInfos(std::span<const std::int64_t> FileIDs,
                          std::span<const std::int64_t> DirIDs) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.GetItemInfos(FileIDs, DirIDs); });
}

TOwnedRef<TMyItem> TMyWeb::getFileInfo(std::int64_t fileID, bool& isError) {
  return Forward(TOwnedRef<TMyItem>(),
                 [&](TMyWebJax& jax) { return jax.getFileInfo(fileID, isError); });
}

TMyWeb::TItemList TMyWeb::getRecycleBinItems(bool& isError) {
  return Forward(TItemList(), [&](TMyWebJax& jax) { return jax.getRecycleBinItems(isError); });
}

TMyWeb::TItemList TMyWeb::getFavorites(bool& isError) {
  return Forward(TItemList(), [&](TMyWebJax& jax) { return jax.getFavorites(isError); });
}

// The folder id, code and password travel together unchanged; checkSharedDirAccess takes the same
// three, so one set of arguments serves both calls.
TMyWeb::TItemList TMyWeb::getSharedDirItems(std::int64_t dirID, const std::string& dirCode,
                                            const std::string& dirPassword, bool& isError) {
  return Forward(TItemList(), [&](TMyWebJax& jax) {
    return jax.getSharedDirItems(dirID, dirCode, dirPassword, isError);
  });
}

// Gives a number instead of a bool, with -1 for the case where no wrapper was asked. Treating the
// result as a truth value would read that -1 as true.
int TMyWeb::checkSharedDirAccess(std::int64_t dirID, const std::string& dirCode,
                                 const std::string& dirPassword) {
  return Forward(
      -1, [&](TMyWebJax& jax) { return jax.checkSharedDirAccess(dirID, dirCode, dirPassword); });
}

std::string TMyWeb::decodeId(const std::string& encodedId) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.decodeId(encodedId); });
}

std::string TMyWeb::getDirectLink(const std::string& link) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.getDirectLink(link); });
}

// The argument type picks the overload: an integer id comes here, a text goes to the one above.
// The lambda keeps that type, so the matching wrapper overload is called.
std::string TMyWeb::getDirectLink(std::int64_t FileID) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.getDirectLink(FileID); });
}

std::string TMyWeb::getFileDownloadLink(std::int64_t fileID) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.getFileDownloadLink(fileID); });
}

std::string TMyWeb::getPreviewLink(std::int64_t fileId) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.getPreviewLink(fileId); });
}

// ---- Item changes ----

std::int64_t TMyWeb::createNewFolder(std::int64_t dirID, const std::string& folderName) {
  return Forward<std::int64_t>(
      0, [&](TMyWebJax& jax) { return jax.createNewFolder(dirID, folderName); });
}

bool TMyWeb::renameFile(std::int64_t fileID, const std::string& newName) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.renameFile(fileID, newName); });
}

bool TMyWeb::renameFolder(std::int64_t dirID, const std::string& newName) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.renameFolder(dirID, newName); });
}

// Returns the wrapper's text, where renameFile reduces the outcome to a bool. The two go to
// different wrapper operations, so a change to one does not reach the other.
std::string TMyWeb::renameFileEx(std::int64_t fileID, const std::string& newName) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.renameFileEx(fileID, newName); });
}

std::string TMyWeb::renameFolderEx(std::int64_t dirID, const std::string& newName) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.renameFolderEx(dirID, newName); });
}

// Chooses the operation by the kind of item, inside a single Forward call. For example,
// renameEx(7, false, name) ends in renameFolderEx(7, name) on the wrapper, without passing through
// this class's own renameFolderEx.
std::string TMyWeb::renameEx(std::int64_t ID, bool isFile, const std::string& newName) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return isFile ? jax.renameFileEx(ID, newName) : jax.renameFolderEx(ID, newName);
  });
}

// One call covers both kinds of item, and makeCopy is passed on as it is. The id arrays share a
// type and must stay in the order files, folders; they are borrowed for the length of the call.
std::string TMyWeb::pasteFilesDirs(std::int64_t toFolderId, bool makeCopy,
                                   std::span<const std::int64_t> fileIds,
                                   std::span<const std::int64_t> dirIds) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return jax.pasteFilesDirs(toFolderId, makeCopy, fileIds, dirIds);
  });
}

bool TMyWeb::deleteFile(std::int64_t fileID) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.deleteFile(fileID); });
}

// The list goes to the wrapper in one call instead of a loop over deleteFile, so the single bool
// speaks for the whole batch and does not say which id failed.
bool TMyWeb::deleteFiles(std::span<const std::int64_t> FileIDs) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.deleteFiles(FileIDs); });
}

bool TMyWeb::deleteFolder(std::int64_t dirID) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.deleteFolder(dirID); });
}

bool TMyWeb::deleteFolders(std::span<const std::int64_t> DirIDs) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.deleteFolders(DirIDs); });
}

// Uses a wrapper operation of its own, apart from deleteFile. Both take just an id and give a
// bool, so calling the wrong one goes unnoticed by the compiler.
bool TMyWeb::deleteFileFinal(std::int64_t fileID) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.deleteFileFinal(fileID); });
}

bool TMyWeb::deleteFolderFinal(std::int64_t dirID) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.deleteFolderFinal(dirID); });
}

bool TMyWeb::restoreFile(std::int64_t fileID) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.restoreFile(fileID); });
}

// As with deleteFiles, the whole span makes one wrapper call and gets one answer.
bool TMyWeb::restoreFiles(std::span<const std::int64_t> fileIDs) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.restoreFiles(fileIDs); });
}

bool TMyWeb::restoreFolder(std::int64_t DirID) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.restoreFolder(DirID); });
}

bool TMyWeb::restoreFolders(std::span<const std::int64_t> folderIDs) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.restoreFolders(folderIDs); });
}

// The neutral value is 0 while isError stays as the caller set it, so 0 alone does not show that
// the bin was emptied.
int TMyWeb::emptyRecycleBin(bool& isError) {
  return Forward(0, [&](TMyWebJax& jax) { return jax.emptyRecycleBin(isError); });
}

// The neutral value is 1, unlike the 0 and -1 used elsewhere, and removeFromFavorites shares it.
// Keep the two alike, since a caller may test both results in the same way.
std::int64_t TMyWeb::addToFavorites(std::int64_t fileId) {
  return Forward<std::int64_t>(1, [&](TMyWebJax& jax) { return jax.addToFavorites(fileId); });
}

std::int64_t TMyWeb::removeFromFavorites(std::int64_t fileId) {
  return Forward<std::int64_t>(1, [&](TMyWebJax& jax) { return jax.removeFromFavorites(fileId); });
}

std::string TMyWeb::addToMyAccount(std::int64_t dirId, const std::string& link) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.addToMyAccount(dirId, link); });
}

// ---- Transfer and sync reports ----

std::int64_t TMyWeb::getNewFileDataCenter() {
  return Forward<std::int64_t>(-1, [](TMyWebJax& jax) { return jax.getNewFileDataCenter(); });
}

// The first id names a folder, whereas in uploadStartFileUpdate it names an existing file. Both
// are plain 64-bit numbers, so passing the wrong kind compiles.
std::int64_t TMyWeb::uploadStartFile(std::int64_t dirID, const std::string& name,
                                     std::int64_t fullSize) {
  // Besides the result type, the explicit argument keeps the id at 64 bits; -1 means that no
  // upload was started.
  return Forward<std::int64_t>(
      -1, [&](TMyWebJax& jax) { return jax.uploadStartFile(dirID, name, fullSize); });
}

std::int64_t TMyWeb::uploadStartFileUpdate(std::int64_t updateFileId, const std::string& name,
                                           std::int64_t fullSize) {
  return Forward<std::int64_t>(
      -1, [&](TMyWebJax& jax) { return jax.uploadStartFileUpdate(updateFileId, name, fullSize); });
}

std::string TMyWeb::createUploadSessionKey(std::int64_t dirID) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.createUploadSessionKey(dirID); });
}

std::string TMyWeb::getUploadFormUrl(int dataCenterID, const std::string& sessionKey) {
  return Forward(std::string(),
                 [&](TMyWebJax& jax) { return jax.getUploadFormUrl(dataCenterID, sessionKey); });
}

// Sends the address, the file id and the checksum on without looking at them; no check of the md5
// text takes place on this side.
std::string TMyWeb::uploadFinishFile(const std::string& uploadURL, std::int64_t fileId,
                                     const std::string& md5) {
  return Forward(std::string(),
                 [&](TMyWebJax& jax) { return jax.uploadFinishFile(uploadURL, fileId, md5); });
}

bool TMyWeb::uploadCancelFile(std::int64_t fileId) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.uploadCancelFile(fileId); });
}

bool TMyWeb::uploadStartedFileExists(std::int64_t fileId) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.uploadStartedFileExists(fileId); });
}

// The longer time-outs are set inside the lambda, so they apply only when there is a wrapper to
// call. The capture by reference also brings in this object, which the guard needs.
bool TMyWeb::SimpleUploadStarts(std::span<const TFileUploadParam> AFilesUploadParams) {
  return Forward(false, [&](TMyWebJax& jax) {
    // A batch start can keep the server busy long; the usual time-outs come
    // back when it ends, also by an exception.
    const TSlowPosts slow(*this);
    // The call is evaluated before slow is destroyed, so the longer time-outs cover all of it. The
    // guard needs its name: an unnamed temporary would end at its own semicolon, before the call.
    return jax.SimpleUploadStarts(AFilesUploadParams);
  });
}

// Starts one file and hands over ownership of the upload details, while SimpleUploadStarts takes a
// batch and only says whether it worked. The pointer is null without a wrapper.
std::unique_ptr<TFileUploadInfo> TMyWeb::simpleUploadStart(std::int64_t dirId,
                                                           const std::string& fileName,
                                                           std::int64_t fullSize) {
  return Forward(std::unique_ptr<TFileUploadInfo>(),
                 [&](TMyWebJax& jax) { return jax.simpleUploadStart(dirId, fileName, fullSize); });
}

// The neutral value 0 stands for no file id. The checksum is passed as raw bytes, not as the text
// form that uploadFinishFile takes.
std::int64_t TMyWeb::checkCreateFile(const std::string& name_, std::int64_t dirId,
                                     const TByteDynArray& sha1, std::int64_t size) {
  return Forward<std::int64_t>(
      0, [&](TMyWebJax& jax) { return jax.checkCreateFile(name_, dirId, sha1, size); });
}

// The caller owns the list of segments. Null without a wrapper is not the same as an empty list,
// so test the pointer before walking the segments.
std::unique_ptr<TMyOwnedList<TSegment>> TMyWeb::getResumableInfo(std::int64_t fileId,
                                                                 std::int64_t fileSize) {
  return Forward(std::unique_ptr<TMyOwnedList<TSegment>>(),
                 [&](TMyWebJax& jax) { return jax.getResumableInfo(fileId, fileSize); });
}

// Offset comes before size, and both share the type of the file id, so only the order of the
// arguments tells the three apart.
std::string TMyWeb::GetSegmentMD5(std::int64_t FileID, std::int64_t SegmentOffset,
                                  std::int64_t SegmentSize) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return jax.GetSegmentMD5(FileID, SegmentOffset, SegmentSize);
  });
}

bool TMyWeb::downloadFinished(std::int64_t fileId) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.downloadFinished(fileId); });
}

bool TMyWeb::syncFinished(std::int64_t fileId) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.syncFinished(fileId); });
}

bool TMyWeb::markSynchronized(std::int64_t dirId) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.markSynchronized(dirId); });
}

std::unique_ptr<std::vector<std::string>> TMyWeb::getOperationDescriptions() {
  return Forward(std::unique_ptr<std::vector<std::string>>(),
                 [](TMyWebJax& jax) { return jax.getOperationDescriptions(); });
}

// ---- Sharing and invitations ----

TMyWeb::TInviteList TMyWeb::findActiveInvitesForDirectory(std::int64_t DirID) {
  return Forward(TInviteList(),
                 [&](TMyWebJax& jax) { return jax.findActiveInvitesForDirectory(DirID); });
}

TMyWeb::TInviteList TMyWeb::findActiveInvitesForFile(std::int64_t FileID) {
  return Forward(TInviteList(),
                 [&](TMyWebJax& jax) { return jax.findActiveInvitesForFile(FileID); });
}

TMyWeb::TInviteList TMyWeb::getActiveInvitesForUser() {
  return Forward(TInviteList(), [](TMyWebJax& jax) { return jax.getActiveInvitesForUser(); });
}

// getSharedWithMeItems builds on this list and takes a null one to mean that there is nothing to
// show.
TMyWeb::TInviteList TMyWeb::getSharedDirsByInvitedEmail() {
  return Forward(TInviteList(), [](TMyWebJax& jax) { return jax.getSharedDirsByInvitedEmail(); });
}

TMyWeb::TInviteList TMyWeb::getInActiveSharedInvitesForDir() {
  return Forward(TInviteList(),
                 [](TMyWebJax& jax) { return jax.getInActiveSharedInvitesForDir(); });
}

TMyWeb::TMemberList TMyWeb::findInvitedMembersForDirectory(std::int64_t DirID) {
  return Forward(TMemberList(),
                 [&](TMyWebJax& jax) { return jax.findInvitedMembersForDirectory(DirID); });
}

std::string TMyWeb::startSharingForDir(const std::vector<std::string>& EmailList,
                                       const std::string& CustomInviteMessage, std::int64_t DirID) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return jax.startSharingForDir(EmailList, CustomInviteMessage, DirID);
  });
}

// Adds an access byte to what startSharingForDir sends. The byte is passed on as given, so the
// caller has to choose a value the wrapper accepts.
std::string TMyWeb::startSharingForDirEx(const std::vector<std::string>& EmailList,
                                         const std::string& CustomInviteMessage, std::int64_t DirID,
                                         std::uint8_t Access) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return jax.startSharingForDirEx(EmailList, CustomInviteMessage, DirID, Access);
  });
}

std::string TMyWeb::startSharingForFile(const std::vector<std::string>& EmailList,
                                        const std::string& CustomInviteMessage,
                                        std::int64_t FileID) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return jax.startSharingForFile(EmailList, CustomInviteMessage, FileID);
  });
}

// Email is a list despite its singular name, so several people can be removed in one call;
// unInviteFile takes a single address.
std::string TMyWeb::unInviteDirectory(const std::vector<std::string>& Email, std::int64_t DirID) {
  return Forward(std::string(),
                 [&](TMyWebJax& jax) { return jax.unInviteDirectory(Email, DirID); });
}

std::string TMyWeb::unInviteDirectoryForAll(std::int64_t DirID) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.unInviteDirectoryForAll(DirID); });
}

std::string TMyWeb::unInviteFile(const std::string& Email, std::int64_t FileID) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.unInviteFile(Email, FileID); });
}

std::string TMyWeb::unInviteFileForAll(std::int64_t FileID) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.unInviteFileForAll(FileID); });
}

std::string TMyWeb::acceptInviteForDirectory(std::int64_t InviteID) {
  return Forward(std::string(),
                 [&](TMyWebJax& jax) { return jax.acceptInviteForDirectory(InviteID); });
}

std::string TMyWeb::acceptInviteForFile(std::int64_t InviteID) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.acceptInviteForFile(InviteID); });
}

// A folder's sharing is its permissions record: share mode, right,
// password, sub-domain and whether it has invited members. The wrapper's
// operations of the same name carry only the password and the sub-domain.
std::unique_ptr<TFolderProperties> TMyWeb::getFolderSharingProperties(std::int64_t dirId) {
  // The neutral value is a null pointer, which tells a caller that nothing was read, as opposed to
  // a folder that is not shared.
  return Forward(std::unique_ptr<TFolderProperties>(),
                 [&](TMyWebJax& jax) { return jax.getFolderPermissions(dirId); });
}

// Counterpart of getFolderSharingProperties and bound to the same permissions record. Both must
// stay on the permissions calls, or values read by one would not be what the other writes.
std::string TMyWeb::setFolderSharingProperties(std::int64_t dirId,
                                               const TFolderProperties& mySFProperties) {
  return Forward(std::string(),
                 [&](TMyWebJax& jax) { return jax.setFolderPermissions(dirId, mySFProperties); });
}

// AList is borrowed and passed on as a pointer, null included; nothing here looks inside it or
// takes ownership.
bool TMyWeb::setInvitesPermissions(std::int64_t dirId, const std::vector<RInvitedMember>* AList) {
  return Forward(false, [&](TMyWebJax& jax) { return jax.setInvitesPermissions(dirId, AList); });
}

// The result is an unsigned byte, so -1 cannot be used as the neutral value; 255, the highest
// value of the type, takes its place. Comparing the result with -1 would never match.
std::uint8_t TMyWeb::getInvitePermission(std::int64_t dirId) {
  return Forward<std::uint8_t>(255, [&](TMyWebJax& jax) { return jax.getInvitePermission(dirId); });
}

std::string TMyWeb::checkSubdomain(std::int64_t dirId, const std::string& subdomainName) {
  return Forward(std::string(),
                 [&](TMyWebJax& jax) { return jax.checkSubdomain(dirId, subdomainName); });
}

// Keeps -1 for an unknown size, so that an empty folder's 0 remains a real answer.
std::int64_t TMyWeb::getSharedDirSize(std::int64_t FolderID) {
  return Forward<std::int64_t>(-1, [&](TMyWebJax& jax) { return jax.getSharedDirSize(FolderID); });
}

// ---- Properties, settings and tools ----

TFileDescription TMyWeb::getFileDescription(std::int64_t fileId) {
  return Forward(TFileDescription{},
                 [&](TMyWebJax& jax) { return jax.getFileDescription(fileId); });
}

std::string TMyWeb::getDirDescription(std::int64_t dirId) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.getDirDescription(dirId); });
}

// setAsDefault and applyToAll are neighbouring bools, as in setFileDescription. Swapping them
// compiles and changes how far the new text reaches, so keep their order through to the wrapper.
std::string TMyWeb::setDirDescription(std::int64_t dirId, const std::string& newDescription,
                                      bool setAsDefault, bool applyToAll) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return jax.setDirDescription(dirId, newDescription, setAsDefault, applyToAll);
  });
}

std::string TMyWeb::setFileDescription(std::int64_t fileId, const TFileDescription& fileDesc,
                                       bool setAsDefault, bool applyToAll) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return jax.setFileDescription(fileId, fileDesc, setAsDefault, applyToAll);
  });
}

std::string TMyWeb::setFileDescriptionOnly(std::int64_t FileID, const std::string& Description) {
  return Forward(std::string(),
                 [&](TMyWebJax& jax) { return jax.setFileDescriptionOnly(FileID, Description); });
}

// Description, tags and the publisher switch each have a narrow setter of their own, while
// setFileDescription sends a whole TFileDescription.
std::string TMyWeb::setFileTags(std::int64_t FileID, const std::string& Tags) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.setFileTags(FileID, Tags); });
}

std::string TMyWeb::setForPublisherOnly(std::int64_t FileID, bool isForPublisherOnly) {
  return Forward(std::string(), [&](TMyWebJax& jax) {
    return jax.setForPublisherOnly(FileID, isForPublisherOnly);
  });
}

RFilePropertiesInfo TMyWeb::getFilePropertiesInfo(std::int64_t FileID) {
  RFilePropertiesInfo none;
  // The record is returned by value and cannot be null, so an id of -1 marks it as belonging to no
  // file. Callers should check fileID before they use the other fields.
  none.fileID = -1;
  return Forward(none, [&](TMyWebJax& jax) { return jax.getFilePropertiesInfo(FileID); });
}

std::unique_ptr<std::vector<fileVersionEntity>> TMyWeb::getFileVersions(std::int64_t OrigFileID) {
  return Forward(std::unique_ptr<std::vector<fileVersionEntity>>(),
                 [&](TMyWebJax& jax) { return jax.getFileVersions(OrigFileID); });
}

// A file id and a folder id surround the version number, which is an int. As with the upload
// calls, -1 means that no id came back.
std::int64_t TMyWeb::restoreFileFromVersion(std::int64_t FileID, int Version,
                                            std::int64_t ToDirID) {
  return Forward<std::int64_t>(
      -1, [&](TMyWebJax& jax) { return jax.restoreFileFromVersion(FileID, Version, ToDirID); });
}

// Takes a link to the file, not its id, as does getMp3FileInfo. Both give the caller ownership,
// with null when there is no wrapper.
std::unique_ptr<TExifInfo> TMyWeb::getExifFileInfo(const std::string& fileLink) {
  return Forward(std::unique_ptr<TExifInfo>(),
                 [&](TMyWebJax& jax) { return jax.getExifFileInfo(fileLink); });
}

std::unique_ptr<TMp3Info> TMyWeb::getMp3FileInfo(const std::string& fileLink) {
  return Forward(std::unique_ptr<TMp3Info>(),
                 [&](TMyWebJax& jax) { return jax.getMp3FileInfo(fileLink); });
}

std::string TMyWeb::getToolUrl(const std::string& agent, const std::string& key) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.getToolUrl(agent, key); });
}

std::string TMyWeb::getToolVersion(const std::string& agent, const std::string& key) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.getToolVersion(agent, key); });
}

std::unique_ptr<std::vector<std::string>> TMyWeb::getToolList() {
  return Forward(std::unique_ptr<std::vector<std::string>>(),
                 [](TMyWebJax& jax) { return jax.getToolList(); });
}

std::string TMyWeb::reportAbuse(const TReportAbuse& myReportAbuse) {
  return Forward(std::string(), [&](TMyWebJax& jax) { return jax.reportAbuse(myReportAbuse); });
}

std::unique_ptr<TMyOwnedList<TMyUserSettings>> TMyWeb::getAllSettings() {
  return Forward(std::unique_ptr<TMyOwnedList<TMyUserSettings>>(),
                 [](TMyWebJax& jax) { return jax.getAllSettings(); });
}

// Gives a single group's settings, where getAllSettings gives a list of the same type. Either
// pointer can be null.
std::unique_ptr<TMyUserSettings> TMyWeb::getSettings(int groupId) {
  return Forward(std::unique_ptr<TMyUserSettings>(),
                 [&](TMyWebJax& jax) { return jax.getSettings(groupId); });
}

std::unique_ptr<TMyOwnedList<TMySettingsGroup>> TMyWeb::getSettingGroups() {
  return Forward(std::unique_ptr<TMyOwnedList<TMySettingsGroup>>(),
                 [](TMyWebJax& jax) { return jax.getSettingGroups(); });
}

std::unique_ptr<std::vector<std::string>> TMyWeb::checkSettings(TMyUserSettings& settings) {
  return Forward(std::unique_ptr<std::vector<std::string>>(),
                 [&](TMyWebJax& jax) { return jax.checkSettings(settings); });
}

// Takes the settings by non-const reference, like checkSettings. The texts that come back are
// owned by the caller and null without a wrapper.
std::unique_ptr<std::vector<std::string>> TMyWeb::applySettings(TMyUserSettings& settings) {
  return Forward(std::unique_ptr<std::vector<std::string>>(),
                 [&](TMyWebJax& jax) { return jax.applySettings(settings); });
}

std::string TMyWeb::GetAPISettings() {
  return Forward(std::string(), [](TMyWebJax& jax) { return jax.GetAPISettings(); });
}

int TMyWeb::searchFiles(const std::string& Query, int Category, int Offset, int Limit) {
  // Tests the pointer itself instead of using Forward, so a change to what Forward does around a
  // call will not reach this method.
  return myWebJax ? myWebJax->searchFiles(Query, Category, Offset, Limit) : 0;
}

// Walks the invitations from the last to the first, as the server lists
// them; the caller gets a list even when nothing is shared with the user.
TMyWeb::TItemList TMyWeb::getSharedWithMeItems(bool& isError) {
  // Made before the invitations are fetched, so that every return below hands back a real list,
  // never null.
  auto items = std::make_unique<TMyOwnedList<TMyItem>>();
  const TInviteList invites = getSharedDirsByInvitedEmail();
  // This return leaves isError as the caller set it, because no item has been looked up yet.
  if (!invites) return items;
  for (auto invite = invites->rbegin(); invite != invites->rend(); ++invite) {
    // Skipping an invitation that is not accepted comes before the lookup, which saves a request
    // for it. With A accepted, B not accepted and C accepted, C and A are looked up, in that
    // order.
    if (invite->Status != eSharedEntityInviteStatus::seisAccepted) continue;
    // The false asks for a folder, so EntityID is taken as a folder id.
    TOwnedRef<TMyItem> item = getItemInfo(invite->EntityID, false, isError);
    // An item that failed or came back empty is left out and the walk goes on. release() passes
    // the reference to the list, which then owns it; without it both would give it up.
    if (!isError && item) items->Add(item.release());
  }
  return items;
}

}  // namespace vexil
