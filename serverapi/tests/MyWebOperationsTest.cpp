/*
 * Checks how the web object answers depending on the flavour it was built with. With wtJax a call
 * goes to its wrapper, whose retries and failures show through. With wtAxis or wtAxis2 the answer
 * is a fixed neutral value and nothing is sent. Two tables hold those values as text: one is
 * compared with the output of RunAll for a small set of operations, the other runs a lambda per
 * operation and puts the result into words with the Shown overloads. Both tests then check that
 * the service received no request.
 */
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "serverapi/MyWeb.h"
#include "serverapi/SoapErrors.h"
#include "serverapi/tests/ServiceApiTestSupport.h"

namespace vexil {
namespace {

using MyWebOperationsTest = test::ServiceApiTest;

// Runs every operation of the web object once and describes the results.
std::vector<std::string> RunAll(TMyWeb& web) {
  // Starts as false, so a second digit of 1 after IsVerified shows that the call wrote to it.
  bool verified = false;
  const bool answered = web.IsVerified(verified);
  const TAccountInfo info = web.GetAccountInfo();
  const TAccountInfo other = web.GetAccountInfo("someone", "md5:x");
  // The elements of a braced list are evaluated from left to right, so the operations run in the
  // order written and deleteFile comes before deleteFileFinal. A bool passed to to_string becomes
  // 1 or 0.
  return {
      "IsVerified " + std::to_string(answered) + std::to_string(verified),
      "GetAccountInfo " + info.Email + std::to_string(info.SpaceLimit),
      "GetAccountInfo(login) " + other.Email + std::to_string(other.SpaceLimit),
      "signUp " + web.signUp("new@example.com", "md5:x"),
      "signUpWithName " + web.signUpWithName("new@example.com", "md5:x", "A", "B"),
      "getFreeSpace " + std::to_string(web.getFreeSpace()),
      "getMaxFileSize " + std::to_string(web.getMaxFileSize()),
      "getOwnedSizeLimit " + std::to_string(web.getOwnedSizeLimit()),
      "getNotOwnedSizeLimit " + std::to_string(web.getNotOwnedSizeLimit()),
      "deleteFile " + std::to_string(web.deleteFile(7)),
      "deleteFileFinal " + std::to_string(web.deleteFileFinal(7)),
  };
}

TEST_F(MyWebOperationsTest, OtherFlavoursAnswerTheirDefaultsWithoutACall) {
  // IsVerified 11 is two results side by side, answered and verified, both true. The account lines
  // join an empty e-mail to a space limit of 0, the sign-ups give an empty text, the sizes -1, and
  // the deletes a false shown as 0.
  const std::vector<std::string> defaults = {
      "IsVerified 11",     "GetAccountInfo 0",     "GetAccountInfo(login) 0",
      "signUp ",           "signUpWithName ",      "getFreeSpace -1",
      "getMaxFileSize -1", "getOwnedSizeLimit -1", "getNotOwnedSizeLimit -1",
      "deleteFile 0",      "deleteFileFinal 0",
  };
  for (const TWSDLType flavour : {TWSDLType::wtAxis, TWSDLType::wtAxis2}) {
    SCOPED_TRACE(static_cast<int>(flavour));
    TMyWeb web(flavour);
    web.GetDesktopApp(Service().ApiUrl(), true);
    // The address is also set on the HTTP node itself, so a request sent by mistake would arrive
    // at the test service and appear in its list.
    web.HTTPRIO->SetURL(Service().ApiUrl());
    EXPECT_EQ(RunAll(web), defaults);
  }
  // The comparison alone could not tell a default from a failed call that ended in the same value;
  // the empty list shows that no call was made.
  EXPECT_TRUE(Service().Requests().empty());
}

TEST_F(MyWebOperationsTest, TheJaxFlavourRunsEachOperationThroughItsWrapper) {
  TMyWeb web(TWSDLType::wtJax);
  web.GetDesktopApp(Service().ApiUrl(), true);
  const std::int64_t file = Service().CreateFile(login, 0, "a.txt");
  // The wrapper owned by web is called directly for comparison, so both numbers come from the same
  // account on the same service.
  EXPECT_EQ(web.getFreeSpace(), web.myWebJax->getFreeSpace());
  EXPECT_EQ(web.GetAccountInfo().Email, login);
  EXPECT_TRUE(web.deleteFile(file));
  EXPECT_TRUE(web.deleteFileFinal(file));
  // One entry means the final delete was sent once, and it carried the identity of the fixture's
  // login.
  EXPECT_EQ(Identities("deleteFileFinal"), std::vector<std::string>{IdentityOf(login)});

  // Failures are the wrapper's: retried, then its end policy.
  Service().ScriptFault("getMaxFileSize", "http500", 5);
  // Five attempts use up the five queued failures, so none is left when the next fault is
  // scripted. This operation then answers -1, the same value the other flavours give without
  // asking.
  EXPECT_EQ(web.getMaxFileSize(), -1);
  EXPECT_EQ(Calls("getMaxFileSize"), 5u);
  Service().ScriptFault("getFreeSpace", "http500", 5);
  // The same five failures end in an exception here, so a caller of getFreeSpace has to expect a
  // throw where a caller of getMaxFileSize gets -1.
  EXPECT_THROW(web.getFreeSpace(), TExecuteException);
}

// The neutral results in words: a Boolean, a number, a text in quotes, or
// whether a list or record came back at all.
std::string Shown(bool value) {
  // Words keep a Boolean row from being satisfied by a number 0 or 1.
  return value ? "True" : "False";
}
// Takes the integral types except bool. Without it an int result would convert to bool to reach
// the overload above, and -1 would be shown as True.
template <std::integral T>
requires(!std::same_as<T, bool>) std::string Shown(T value) {
  // The braces refuse a narrowing conversion, so an unsigned 64-bit result fails to compile
  // instead of showing up with a wrong sign. An unsigned byte of 255 widens unchanged and shows as
  // 255.
  return std::to_string(std::int64_t{value});
}
// The quotes make an empty text visible in the table and keep it apart from nil.
std::string Shown(const std::string& value) {
  return "'" + value + "'";
}
// The deleter is a parameter too, so pointers with a custom deleter also match. A unique_ptr
// converts to bool only explicitly and would not fall back to the Boolean overload.
template <class T, class D>
std::string Shown(const std::unique_ptr<T, D>& value) {
  // Only the pointer is looked at: a list that exists but has no entries is an object, not nil.
  return value ? "object" : "nil";
}

// The lambdas in the table hold references to the locals declared before it, so those must outlive
// the table.
TEST_F(MyWebOperationsTest, EveryOperationHasTheNeutralResultOfItsKindForOtherFlavours) {
  // Serves as files and as folders alike; the ids need not exist, since no request may be sent.
  const std::int64_t ids[] = {7, 8};
  const TFileUploadParam uploads[] = {{.DirId = 7, .FileName = "a.bin", .FullSize = 1}};
  const TFolderProperties properties;
  TMyUserSettings settings;
  const std::vector<std::string> mails = {"a@example.com"};
  // This flag and the code below only receive out arguments; the test compares return values and
  // does not look at them.
  bool isError = false;
  int code = 0;
  struct Case {
    const char* operation;
    // The web object is an argument, so one table serves both flavours.
    std::function<std::string(TMyWeb&)> run;
    const char* neutral;
  };
  // Lists and records come back as nil, texts as '' and Booleans as False. Numbers have no single
  // neutral value: size limits and upload starts give -1, createNewFolder, checkCreateFile,
  // emptyRecycleBin and searchFiles give 0, the two favorites calls give 1, and
  // getInvitePermission gives 255. A caller therefore has to compare with the value of the
  // particular operation.
  const Case cases[] = {
      {"getSpaceLimit", [&](TMyWeb& w) { return Shown(w.getSpaceLimit()); }, "-1"},
      {"login", [&](TMyWeb& w) { return Shown(w.login(true)); }, "''"},
      {"verifyEmail", [&](TMyWeb& w) { return Shown(w.verifyEmail()); }, "False"},
      {"isAccountPremium", [&](TMyWeb& w) { return Shown(w.isAccountPremium(isError)); }, "False"},
      {"isAccountActive", [&](TMyWeb& w) { return Shown(w.isAccountActive(isError)); }, "False"},
      {"isAccountBanned", [&](TMyWeb& w) { return Shown(w.isAccountBanned(isError)); }, "False"},
      {"isExistsLoginPassword", [&](TMyWeb& w) { return Shown(w.isExistsLoginPassword(isError)); },
       "False"},
      {"hasRightUpload", [&](TMyWeb& w) { return Shown(w.hasRightUpload(isError)); }, "False"},
      {"changePassword", [&](TMyWeb& w) { return Shown(w.changePassword("md5:y")); }, "''"},
      {"uploaderLoggedIn",
       [&](TMyWeb& w) { return Shown(w.uploaderLoggedIn("1.0", "00:11", isError)); }, "False"},
      {"getCurrentUploaderVersion", [&](TMyWeb& w) { return Shown(w.getCurrentUploaderVersion()); },
       "-1"},
      {"ResetPassword", [&](TMyWeb& w) { return Shown(w.ResetPassword("a@example.com")); }, "''"},
      {"getRoot", [&](TMyWeb& w) { return Shown(w.getRoot()); }, "nil"},
      {"getAllFolders", [&](TMyWeb& w) { return Shown(w.getAllFolders()); }, "nil"},
      {"getItems", [&](TMyWeb& w) { return Shown(w.getItems(7, code)); }, "nil"},
      {"getItemInfo", [&](TMyWeb& w) { return Shown(w.getItemInfo(7, true, isError)); }, "nil"},
      {"GetItemInfos", [&](TMyWeb& w) { return Shown(w.GetItemInfos(ids, ids)); }, "False"},
      {"getFileInfo", [&](TMyWeb& w) { return Shown(w.getFileInfo(7, isError)); }, "nil"},
      {"getRecycleBinItems", [&](TMyWeb& w) { return Shown(w.getRecycleBinItems(isError)); },
       "nil"},
      {"getFavorites", [&](TMyWeb& w) { return Shown(w.getFavorites(isError)); }, "nil"},
      {"getSharedDirItems",
       [&](TMyWeb& w) { return Shown(w.getSharedDirItems(7, "code", "pw", isError)); }, "nil"},
      {"checkSharedDirAccess",
       [&](TMyWeb& w) { return Shown(w.checkSharedDirAccess(7, "code", "pw")); }, "-1"},
      {"decodeId", [&](TMyWeb& w) { return Shown(w.decodeId("x7")); }, "''"},
      {"getDirectLink(link)", [&](TMyWeb& w) { return Shown(w.getDirectLink("x7")); }, "''"},
      {"getDirectLink(id)", [&](TMyWeb& w) { return Shown(w.getDirectLink(7)); }, "''"},
      {"getFileDownloadLink", [&](TMyWeb& w) { return Shown(w.getFileDownloadLink(7)); }, "''"},
      {"getPreviewLink", [&](TMyWeb& w) { return Shown(w.getPreviewLink(7)); }, "''"},
      {"createNewFolder", [&](TMyWeb& w) { return Shown(w.createNewFolder(7, "New")); }, "0"},
      {"renameFile", [&](TMyWeb& w) { return Shown(w.renameFile(7, "b")); }, "False"},
      {"renameFolder", [&](TMyWeb& w) { return Shown(w.renameFolder(7, "b")); }, "False"},
      {"renameFileEx", [&](TMyWeb& w) { return Shown(w.renameFileEx(7, "b")); }, "''"},
      {"renameFolderEx", [&](TMyWeb& w) { return Shown(w.renameFolderEx(7, "b")); }, "''"},
      {"renameEx", [&](TMyWeb& w) { return Shown(w.renameEx(7, true, "b")); }, "''"},
      {"pasteFilesDirs", [&](TMyWeb& w) { return Shown(w.pasteFilesDirs(7, true, ids, ids)); },
       "''"},
      {"deleteFiles", [&](TMyWeb& w) { return Shown(w.deleteFiles(ids)); }, "False"},
      {"deleteFolder", [&](TMyWeb& w) { return Shown(w.deleteFolder(7)); }, "False"},
      {"deleteFolders", [&](TMyWeb& w) { return Shown(w.deleteFolders(ids)); }, "False"},
      {"deleteFolderFinal", [&](TMyWeb& w) { return Shown(w.deleteFolderFinal(7)); }, "False"},
      {"restoreFile", [&](TMyWeb& w) { return Shown(w.restoreFile(7)); }, "False"},
      {"restoreFiles", [&](TMyWeb& w) { return Shown(w.restoreFiles(ids)); }, "False"},
      {"restoreFolder", [&](TMyWeb& w) { return Shown(w.restoreFolder(7)); }, "False"},
      {"restoreFolders", [&](TMyWeb& w) { return Shown(w.restoreFolders(ids)); }, "False"},
      {"emptyRecycleBin", [&](TMyWeb& w) { return Shown(w.emptyRecycleBin(isError)); }, "0"},
      {"addToFavorites", [&](TMyWeb& w) { return Shown(w.addToFavorites(7)); }, "1"},
      {"removeFromFavorites", [&](TMyWeb& w) { return Shown(w.removeFromFavorites(7)); }, "1"},
      {"addToMyAccount", [&](TMyWeb& w) { return Shown(w.addToMyAccount(7, "x7")); }, "''"},
      {"getNewFileDataCenter", [&](TMyWeb& w) { return Shown(w.getNewFileDataCenter()); }, "-1"},
      {"uploadStartFile", [&](TMyWeb& w) { return Shown(w.uploadStartFile(7, "a.bin", 1)); }, "-1"},
      {"uploadStartFileUpdate",
       [&](TMyWeb& w) { return Shown(w.uploadStartFileUpdate(7, "a.bin", 1)); }, "-1"},
      {"createUploadSessionKey", [&](TMyWeb& w) { return Shown(w.createUploadSessionKey(7)); },
       "''"},
      {"getUploadFormUrl", [&](TMyWeb& w) { return Shown(w.getUploadFormUrl(1, "key")); }, "''"},
      {"uploadFinishFile",
       [&](TMyWeb& w) { return Shown(w.uploadFinishFile("http://up/", 7, "md5")); }, "''"},
      {"uploadCancelFile", [&](TMyWeb& w) { return Shown(w.uploadCancelFile(7)); }, "False"},
      {"uploadStartedFileExists", [&](TMyWeb& w) { return Shown(w.uploadStartedFileExists(7)); },
       "False"},
      {"SimpleUploadStarts", [&](TMyWeb& w) { return Shown(w.SimpleUploadStarts(uploads)); },
       "False"},
      {"simpleUploadStart", [&](TMyWeb& w) { return Shown(w.simpleUploadStart(7, "a.bin", 1)); },
       "nil"},
      {"checkCreateFile",
       [&](TMyWeb& w) {
         // The braces build the array argument in place from two elements; the expected 0 comes
         // without a request, so its content is arbitrary.
         return Shown(w.checkCreateFile("a.bin", 7, {1, 2}, 1));
       },
       "0"},
      {"getResumableInfo", [&](TMyWeb& w) { return Shown(w.getResumableInfo(7)); }, "nil"},
      {"GetSegmentMD5", [&](TMyWeb& w) { return Shown(w.GetSegmentMD5(7, 0, 10)); }, "''"},
      {"downloadFinished", [&](TMyWeb& w) { return Shown(w.downloadFinished(7)); }, "False"},
      {"syncFinished", [&](TMyWeb& w) { return Shown(w.syncFinished(7)); }, "False"},
      {"markSynchronized", [&](TMyWeb& w) { return Shown(w.markSynchronized(7)); }, "False"},
      {"getOperationDescriptions", [&](TMyWeb& w) { return Shown(w.getOperationDescriptions()); },
       "nil"},
      {"findActiveInvitesForDirectory",
       [&](TMyWeb& w) { return Shown(w.findActiveInvitesForDirectory(7)); }, "nil"},
      {"findActiveInvitesForFile", [&](TMyWeb& w) { return Shown(w.findActiveInvitesForFile(7)); },
       "nil"},
      {"getActiveInvitesForUser", [&](TMyWeb& w) { return Shown(w.getActiveInvitesForUser()); },
       "nil"},
      {"getSharedDirsByInvitedEmail",
       [&](TMyWeb& w) { return Shown(w.getSharedDirsByInvitedEmail()); }, "nil"},
      {"getInActiveSharedInvitesForDir",
       [&](TMyWeb& w) { return Shown(w.getInActiveSharedInvitesForDir()); }, "nil"},
      {"findInvitedMembersForDirectory",
       [&](TMyWeb& w) { return Shown(w.findInvitedMembersForDirectory(7)); }, "nil"},
      {"startSharingForDir", [&](TMyWeb& w) { return Shown(w.startSharingForDir(mails, "hi", 7)); },
       "''"},
      {"startSharingForDirEx",
       [&](TMyWeb& w) { return Shown(w.startSharingForDirEx(mails, "hi", 7, 1)); }, "''"},
      {"startSharingForFile",
       [&](TMyWeb& w) { return Shown(w.startSharingForFile(mails, "hi", 7)); }, "''"},
      {"unInviteDirectory", [&](TMyWeb& w) { return Shown(w.unInviteDirectory(mails, 7)); }, "''"},
      {"unInviteDirectoryForAll", [&](TMyWeb& w) { return Shown(w.unInviteDirectoryForAll(7)); },
       "''"},
      {"unInviteFile", [&](TMyWeb& w) { return Shown(w.unInviteFile(mails[0], 7)); }, "''"},
      {"unInviteFileForAll", [&](TMyWeb& w) { return Shown(w.unInviteFileForAll(7)); }, "''"},
      {"acceptInviteForDirectory", [&](TMyWeb& w) { return Shown(w.acceptInviteForDirectory(7)); },
       "''"},
      {"acceptInviteForFile", [&](TMyWeb& w) { return Shown(w.acceptInviteForFile(7)); }, "''"},
      {"getFolderSharingProperties",
       [&](TMyWeb& w) { return Shown(w.getFolderSharingProperties(7)); }, "nil"},
      {"setFolderSharingProperties",
       [&](TMyWeb& w) { return Shown(w.setFolderSharingProperties(7, properties)); }, "''"},
      {"setInvitesPermissions",
       [&](TMyWeb& w) { return Shown(w.setInvitesPermissions(7, nullptr)); }, "False"},
      {"getInvitePermission", [&](TMyWeb& w) { return Shown(w.getInvitePermission(7)); }, "255"},
      {"checkSubdomain", [&](TMyWeb& w) { return Shown(w.checkSubdomain(7, "team")); }, "''"},
      {"getSharedDirSize", [&](TMyWeb& w) { return Shown(w.getSharedDirSize(7)); }, "-1"},
      {"getFileDescription",
       [&](TMyWeb& w) {
         // This record is returned by value, so there is no nil to check. Joining its four texts
         // gives '' only if each of them is empty.
         const TFileDescription d = w.getFileDescription(7);
         return Shown(d.title + d.tags + d.description + d.error);
       },
       "''"},
      {"getDirDescription", [&](TMyWeb& w) { return Shown(w.getDirDescription(7)); }, "''"},
      {"setDirDescription",
       [&](TMyWeb& w) { return Shown(w.setDirDescription(7, "d", true, true)); }, "''"},
      {"setFileDescription",
       [&](TMyWeb& w) { return Shown(w.setFileDescription(7, {}, true, true)); }, "''"},
      {"setFileDescriptionOnly", [&](TMyWeb& w) { return Shown(w.setFileDescriptionOnly(7, "d")); },
       "''"},
      {"setFileTags", [&](TMyWeb& w) { return Shown(w.setFileTags(7, "t")); }, "''"},
      {"setForPublisherOnly", [&](TMyWeb& w) { return Shown(w.setForPublisherOnly(7, true)); },
       "''"},
      {"getFilePropertiesInfo", [&](TMyWeb& w) { return Shown(w.getFilePropertiesInfo(7).fileID); },
       "-1"},
      {"getFileVersions", [&](TMyWeb& w) { return Shown(w.getFileVersions(7)); }, "nil"},
      {"restoreFileFromVersion",
       [&](TMyWeb& w) { return Shown(w.restoreFileFromVersion(7, 1, 8)); }, "-1"},
      {"getExifFileInfo", [&](TMyWeb& w) { return Shown(w.getExifFileInfo("x7")); }, "nil"},
      {"getMp3FileInfo", [&](TMyWeb& w) { return Shown(w.getMp3FileInfo("x7")); }, "nil"},
      {"getToolUrl", [&](TMyWeb& w) { return Shown(w.getToolUrl("agent", "key")); }, "''"},
      {"getToolVersion", [&](TMyWeb& w) { return Shown(w.getToolVersion("agent", "key")); }, "''"},
      {"getToolList", [&](TMyWeb& w) { return Shown(w.getToolList()); }, "nil"},
      {"reportAbuse", [&](TMyWeb& w) { return Shown(w.reportAbuse({})); }, "''"},
      {"getAllSettings", [&](TMyWeb& w) { return Shown(w.getAllSettings()); }, "nil"},
      {"getSettings", [&](TMyWeb& w) { return Shown(w.getSettings(1)); }, "nil"},
      {"getSettingGroups", [&](TMyWeb& w) { return Shown(w.getSettingGroups()); }, "nil"},
      {"checkSettings", [&](TMyWeb& w) { return Shown(w.checkSettings(settings)); }, "nil"},
      {"applySettings", [&](TMyWeb& w) { return Shown(w.applySettings(settings)); }, "nil"},
      {"GetAPISettings", [&](TMyWeb& w) { return Shown(w.GetAPISettings()); }, "''"},
      {"searchFiles", [&](TMyWeb& w) { return Shown(w.searchFiles("q", 0, 0, 10)); }, "0"},
  };
  for (const TWSDLType flavour : {TWSDLType::wtAxis, TWSDLType::wtAxis2}) {
    // Built once per flavour and reused for all rows, so a change one operation makes to the
    // object is carried into the rows after it.
    TMyWeb web(flavour);
    web.GetDesktopApp(Service().ApiUrl(), true);
    web.HTTPRIO->SetURL(Service().ApiUrl());
    for (const Case& c : cases) {
      // EXPECT_EQ does not stop the test, so one run reports every row that differs, with its
      // operation and flavour. An exception from a row would end the test there.
      EXPECT_EQ(c.run(web), c.neutral) << c.operation << " flavour " << static_cast<int>(flavour);
    }
  }
  // Checked once after both loops, so it covers all rows in both flavours.
  EXPECT_TRUE(Service().Requests().empty());
}

}  // namespace
}  // namespace vexil
