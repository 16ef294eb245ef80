/*
 * Holds the table of SOAP operations against a written contract and checks that the codec loses
 * nothing on the way to XML and back. The contract is parsed line by line and compared with
 * signatures rendered from the table. The same table then drives the round trips: a sample value
 * is built from each type description, encoded, decoded and compared. The last tests take the
 * service's side, reading typed arguments and handling incomplete or unknown requests.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "serverapi/DesktopAppJax2.h"
#include "serverapi/SoapCodec.h"
#include "serverapi/tests/SoapTestSupport.h"

namespace vexil {
namespace {

// Every operation of the interface as the service publishes it: name,
// argument types in order, result type ("none" for no result).
constexpr const char* kContract = R"(
getAccountInfo(string,string) accountInfo
getAllFolders(string,string) accountItemArray
getAllItems(string,string) accountItemArray
getFavorites(string,string) accountItemArray
getRecycleBinItems(string,string) accountItemArray
getDirLinkItems(string,string) accountItemArray
getRoot(string,string) accountItem
verifyEmail(string,string) baseResponse
notificationsStatus(string,string) notificationsTypeResponse
getSettingGroups(string,string) settingsGroupArray
getSharedDirsByInvitedEmail(string,string) sharedInviteArray
getActiveInvitesForUser(string,string) sharedInviteArray
getInActiveSharedInvitesForDir(string,string) sharedInviteArray
getAllSettings(string,string) userSettingsArray
isVerified(string,string) boolean
isAccountActive(string,string) boolean
isAccountBanned(string,string) boolean
isAccountPremium(string,string) boolean
isExistsLoginPassword(string,string) boolean
emptyRecycleBin(string,string) int
getSpaceLimit(string,string) long
getNewFileDataCenter(string,string) long
getFreeSpace(string,string) long
getMaxFileSize(string,string) long
getToolUrl(string,string) string
getToolVersion(string,string) string
signup(string,string) string
firstRun(string,string) string
login(string,string) string
getItems(string,string,long) accountItemArray
getDirInfo(string,string,long) accountItem
getFileInfo(string,string,long) accountItem
getHistory(string,string,long) dirHistoryDTOArray
getFolderPermissions(string,string,long) dirPermissionsInfo
getExifFileInfos(string,string,long) exifInfoArray
getFilePropertiesInfo(string,string,long) filePropertiesInfo
getFileVersions(string,string,long) fileVersionEntityArray
findInvitedMembersForDirectory(string,string,long) invitedMemberArray
getMp3FileInfos(string,string,long) mp3InfoArray
notificationsMarkAsSeen(string,string,long) notificationResponseArray
getResumableInfo(string,string,long) resumableEntityArray
getFolderSharingProperties(string,string,long) sharedFolderPropertiesArray
findActiveInvitesForFile(string,string,long) sharedInviteArray
findActiveInvitesForDirectory(string,string,long) sharedInviteArray
getFileDescription(string,string,long) stringArray
uploadStartedFileExists(string,string,long) boolean
checkFile(string,string,long) long
getItemsCount(string,string,long) long
addToFavorites(string,string,long) long
removeFromFavorites(string,string,long) long
getSharedDirSize(string,string,long) long
getHistoryLastId(string,string,long) long
unInviteDirectoryForAll(string,string,long) none
markSynchronized(string,string,long) none
acceptInviteForDirectory(string,string,long) none
acceptInviteForFile(string,string,long) none
deleteFile(string,string,long) none
deleteFileFinal(string,string,long) none
deleteFolder(string,string,long) none
deleteFolderFinal(string,string,long) none
downloadFinished(string,string,long) none
syncFinished(string,string,long) none
uploadCancelFile(string,string,long) none
restoreFolder(string,string,long) none
restoreFile(string,string,long) none
getPreviewLink(string,string,long) string
getPlaylistLink(string,string,long) string
getInvitePermission(string,string,long) string
getFileDownloadLink(string,string,long) string
getDirDescription(string,string,long) string
getVideoPreviewLink(string,string,long) string
createUploadSessionKey(string,string,long) string
getSettings(string,string,int) userSettings
simpleUploadStarts(string,string,fileUploadParamArray) fileUploadInfoArray
getFiles(string,string,longArray) accountItemArray
getDirs(string,string,longArray) accountItemArray
deleteFolders(string,string,longArray) none
restoreFolders(string,string,longArray) none
restoreFiles(string,string,longArray) none
deleteFiles(string,string,longArray) none
deleteFilesFinal(string,string,longArray) none
getExifFileInfo(string,string,string) exifInfo
getMp3FileInfo(string,string,string) mp3Info
reportErrorLog(string,string,string) int
reportError(string,string,string) int
decodeLink(string,string,string) long
decodeId(string,string,string) string
getDirectLink(string,string,string) string
signupUsername(string,string,string) string
changePassword(string,string,string) string
checkSettings(string,string,userSettings) stringArray
applySettings(string,string,userSettings) stringArray
getItemInfo(string,string,long,boolean) accountItem
setForPublisherOnly(string,string,long,boolean) boolean
getHistoryFromId(string,string,long,long) dirHistoryDTOArray
getSmallImageLink(string,string,long,int) string
getFileVersionLink(string,string,long,int) string
setFolderPermissions(string,string,long,dirPermissionsInfo) none
setInvitesPermissions(string,string,long,invitedMemberArray) none
setFolderSharingProperties(string,string,long,sharedFolderProperties) string
creatNewFolder(string,string,long,string) boolean
createNewFolder(string,string,long,string) long
renameFile(string,string,long,string) long
renameFolder(string,string,long,string) long
setFileDescriptionOnly(string,string,long,string) string
setFileTags(string,string,long,string) string
uploadFinishFile(string,string,long,string) string
addToMyAccount(string,string,long,string) string
renameFileEx(string,string,long,string) string
renameFolderEx(string,string,long,string) string
checkSubdomain(string,string,long,string) string
notificationsList(string,string,int,int) notificationResponseArray
getHistoriesFromId(string,string,longArray,longArray) dirHistoryDTOArrayArray
getNotRecursiveHistories(string,string,longArray,longArray) dirHistoryDTOArrayArray
uploaderLoggedIn(string,string,string,string) boolean
signupWithName(string,string,string,string) string
run(string,string,string,string) string
unInviteDirectory(string,string,stringArray,long) none
getMd5OfFileSegment(string,string,long,long,long) string
restoreFileFromVersion(string,string,long,int,long) long
getItemsPartial(string,string,long,int,int) accountItemArray
simpleUploadStart(string,string,long,string,long) fileUploadInfo
uploadStartFile(string,string,long,string,long) long
uploadStartFileUpdate(string,string,long,string,long) long
searchAccount(string,string,long,string,int) accountItemArray
getSharedDirItems(string,string,long,string,string) accountItemArray
checkSharedDirAccess(string,string,long,string,string) int
getSharedPlaylistLink(string,string,long,string,string) string
searchFileByDirId(string,string,string,int,long) accountItem
signupUsernameWithName(string,string,string,string,string) string
startSharingForDir(string,string,stringArray,string,long) none
startSharingForFile(string,string,stringArray,string,long) none
pasteFilesDirs(string,string,long,boolean,longArray,longArray) string
setDirDescription(string,string,long,string,boolean,boolean) string
checkCreateFile(string,string,string,long,base64Binary,long) long
startSharingForDirEx(string,string,stringArray,string,long,string) none
setFileDescription(string,string,long,string,string,string,boolean,boolean) string
reportAbuse(string,string,boolean,string,string,string,string,string,string,string) string
getToolList() stringArray
getOperationDescriptions() stringArray
hasRightUpload() boolean
getCurrentUploaderVersion() long
getNotOwnedSizeLimit() long
getOwnedSizeLimit() long
checkFileAlive(string) boolean
restorePassword(string) string
getUploadFormUrl(int,string) string
)";

// Renders an operation in exactly the form of a contract line, so plain string comparison is
// enough: commas without spaces, and "none" for a null result. An operation without arguments
// gives "getToolList() stringArray", and one without a result gives
// "deleteFile(string,string,long) none".
std::string Signature(const TSoapOperation& op) {
  std::string text = std::string(op.name) + "(";
  for (std::size_t i = 0; i < op.args.size(); ++i) {
    text += (i ? "," : "") + std::string(op.args[i]->name);
  }
  return text + ") " + (op.result ? std::string(op.result->name) : "none");
}

TEST(DesktopAppJax2Test, EveryOperationHasItsPublishedSignature) {
  std::map<std::string, std::string> expected;
  std::istringstream lines(kContract);
  for (std::string line; std::getline(lines, line);) {
    // The raw string begins with a line break, so its first line is empty and is skipped. The key
    // is the text before the bracket: "getRoot(string,string) accountItem" is stored under
    // "getRoot".
    if (!line.empty()) expected[line.substr(0, line.find('('))] = line;
  }
  // A contract line entered twice would overwrite its twin in the map and show up here as a lower
  // count. Adding an operation means changing the table, the contract and this number together.
  ASSERT_EQ(expected.size(), 147u);
  ASSERT_EQ(DesktopAppJax2Operations().size(), expected.size());
  for (const TSoapOperation& op : DesktopAppJax2Operations()) {
    // A name the contract lacks makes operator[] insert an empty string, so the comparison fails
    // and prints the unexpected signature.
    EXPECT_EQ(Signature(op), expected[std::string(op.name)]);
  }
}

TEST(DesktopAppJax2Test, NamesAreFoundExactlyAndOnlyExactly) {
  // Names match as a whole and by case. FindSoapOperation answers an unknown name with null, while
  // SoapOperation throws, even for "getItem", which is only one letter short of a real name.
  EXPECT_EQ(FindSoapOperation("getItems")->name, "getItems");
  EXPECT_EQ(FindSoapOperation("getitems"), nullptr);
  // Both spellings are operations of their own and differ in result type, so correcting the odd
  // one would break the lookup. Types are compared by address, which relies on one shared
  // description per type.
  EXPECT_EQ(FindSoapOperation("creatNewFolder")->result, &kXsBoolean);
  EXPECT_EQ(FindSoapOperation("createNewFolder")->result, &kXsLong);
  EXPECT_THROW(SoapOperation("getItem"), std::invalid_argument);
}

// A value of every member, item and scalar of `type`; optional members are
// left out when `withOptional` is false.
TSoapValue Sample(const TWireType& type, bool withOptional) {
  // Follows the type description down to its scalars. Nothing limits the depth, so a type that
  // contained itself through a required member would never finish.
  switch (type.kind) {
    case TWireKind::String:
      // Mixes markup characters, a quote, a non-ASCII letter, line breaks, a tab and outer spaces.
      // An XML parser turns a raw carriage return and line feed into a single line feed, so the
      // text survives only if the codec escapes it.
      return {std::string(" a<&>\"é\r\n\t ")};
    case TWireKind::Long:
      // The magnitude is 2^53 + 1, the first whole number a double cannot hold. A codec that went
      // through floating point would return a neighbouring value.
      return {std::int64_t{-9007199254740993}};
    case TWireKind::Int:
      return {std::int32_t{-42}};
    case TWireKind::Boolean:
      return {true};
    case TWireKind::Float:
      // 0.1 has no exact binary form, so the codec must write enough digits to read back the
      // identical float.
      return {0.1f};
    case TWireKind::DateTime:
      // Ends in 123 milliseconds, so a codec that cut the time to whole seconds would fail the
      // comparison.
      return {TXSDateTime(std::chrono::milliseconds(1709249400123))};
    case TWireKind::Base64:
      // Four bytes do not fill whole groups of three, so the Base64 text needs padding. The zero
      // byte and the values above 127 catch handling as a C string or as plain text.
      return {TByteDynArray{0, 1, 254, 255}};
    case TWireKind::Enum:
      // Takes the last name rather than the first, which a default value could match by accident.
      // The list of names must not be empty.
      return {std::string(type.enumNames.back())};
    case TWireKind::Array:
      // The second item flips withOptional, so one array holds both a full and a sparse element
      // and the codec cannot carry fields over from one to the next.
      return {TSoapArray{{Sample(*type.item, withOptional), Sample(*type.item, !withOptional)}}};
    case TWireKind::Object: {
      TSoapObject object;
      for (const TWireMember& member : type.members) {
        // A left-out member still takes its place as a nil value. Values are matched to
        // type.members by position, so skipping the entry would shift everything after it.
        object.members.push_back(
            member.optional && !withOptional ? TSoapValue{} : Sample(*member.type, withOptional));
      }
      return {std::move(object)};
    }
  }
  // Reached only for a kind the switch does not list. Without a default label, compilers can warn
  // when a new kind is added and forgotten here.
  return {};
}

// Covers each operation twice, with and without optional members, so a new table entry is tested
// without further code here.
TEST(DesktopAppJax2Test, EveryRequestAndReplyReadsBackAsSent) {
  const TSoapCodec codec(test::TestServiceSettings());
  for (const TSoapOperation& op : DesktopAppJax2Operations()) {
    for (bool withOptional : {true, false}) {
      std::vector<TSoapValue> args;
      for (const TWireType* type : op.args) args.push_back(Sample(*type, withOptional));
      const TSoapRequest request = codec.DecodeRequest(codec.EncodeRequest(op, args));
      // Compares addresses, not names: decoding must lead back to the very entry in the table. The
      // loop therefore has to take op by reference.
      EXPECT_EQ(request.operation, &op);
      EXPECT_TRUE(request.args == args) << op.name;

      // An operation without a result is sent and expected back as a nil value, so the empty reply
      // goes through the same comparison.
      const TSoapValue result = op.result ? Sample(*op.result, withOptional) : TSoapValue{};
      EXPECT_TRUE(codec.DecodeReply(op, codec.EncodeReply(op, result)) == result) << op.name;
    }
  }
}

TEST(DesktopAppJax2Test, ServiceSideReadsTypedArgumentsAndWritesTypedResults) {
  const TSoapCodec codec(test::TestServiceSettings());
  // Arguments are passed by position. The 9 is spelled as a 64-bit integer because the contract
  // declares that argument as long.
  const TSoapRequest request = codec.DecodeRequest(codec.Request(
      "pasteFilesDirs", "id", "cred", std::int64_t{9}, true, longArray{1, 2}, longArray{}));
  EXPECT_EQ(request.Arg<std::string>(0), "id");
  EXPECT_EQ(request.Arg<std::int64_t>(2), 9);
  EXPECT_TRUE(request.Arg<bool>(3));
  EXPECT_EQ(request.Arg<longArray>(4), (longArray{1, 2}));
  // An empty array has to come back as an empty array and not as an error for a missing argument.
  EXPECT_TRUE(request.Arg<longArray>(5).empty());
  // Reading does not convert: a long asked for as a 32-bit integer is refused, although 9 would
  // fit. Six arguments have the indexes 0 to 5, so index 6 is refused too.
  EXPECT_THROW(request.Arg<std::int32_t>(2), std::invalid_argument);
  EXPECT_THROW(request.Arg<std::string>(6), std::invalid_argument);

  fileUploadInfo info;
  info.fileId = 5;
  info.uploadUrl = "https://up.example/x";
  // The caller asks for an optional because a reply may carry no result at all; it is checked for
  // a value before its fields are read.
  const auto back = codec.Result<std::optional<fileUploadInfo>>(
      "simpleUploadStart", test::Ok(codec.Reply("simpleUploadStart", info)));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->fileId, 5);
  EXPECT_EQ(back->uploadUrl, "https://up.example/x");
  // A field the service never set must arrive as absent, not as an empty text.
  EXPECT_FALSE(back->message.has_value());
}

TEST(DesktopAppJax2Test, RequestWithMissingArgumentsOrUnknownOperation) {
  const TSoapCodec codec(test::TestServiceSettings());
  // Only arg1 is sent, and its name places it at index 1. The argument list still has the three
  // entries the operation declares, with nil at 0 and 2, so a handler can tell a missing argument
  // from one that was sent.
  const TSoapRequest request = codec.DecodeRequest(test::SoapMessage("getItems", "<arg1>c</arg1>"));
  ASSERT_EQ(request.args.size(), 3u);
  EXPECT_TRUE(request.args[0].IsNil());
  EXPECT_EQ(request.Arg<std::string>(1), "c");
  EXPECT_TRUE(request.args[2].IsNil());
  // A well-formed message naming an unknown operation counts as a parse error, where a direct
  // SoapOperation lookup reports an invalid argument.
  EXPECT_THROW(codec.DecodeRequest(test::SoapMessage("dropDatabase", "")), TSoapParseError);
}

}  // namespace
}  // namespace vexil
