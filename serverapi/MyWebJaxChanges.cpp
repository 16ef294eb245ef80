// The operations of the wrapper that change items on the server.
#include "foundation/CaseFold.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/TextTable.h"
#include "serverapi/Account.h"
#include "serverapi/JaxCalls.h"
#include "serverapi/JaxLogTexts.h"
#include "serverapi/ResponseConverters.h"

namespace vexil {
namespace {

// A change whose "Permission denied" reaches the caller, so that it can
// tell a refusal from a failure.
TJaxOperation Refusable(const char* name) {
  TJaxOperation op(name);
  op.raisePermissionDenied = true;
  return op;
}

// A change without a reply value, for which an empty reply is done.
TJaxOperation Void(TJaxOperation op) {
  op.voidReply = true;
  return op;
}

// The id list is made anew for each attempt.
auto ManyIds(const char* operation, std::span<const std::int64_t> list) {
  // The lambda copies the span, not the ids behind it, so the caller's array must stay alive until
  // Execute has returned.
  return [=](THTTPRIOEx& web, const TIdentification& ids) {
    Ask<void>(web, ids, operation, ToLongArray(list));
  };
}

// A rename that is done when the server answers the item's own id.
auto SameIdAnswered(const char* operation, std::int64_t id, const std::string& newName) {
  // The new name is captured by reference while the operation and id are copied, so the lambda
  // must be used up before the caller's string goes away. Renaming item 7 yields true when the
  // answer is 7 and false for another number.
  return [=, &newName](THTTPRIOEx& web, const TIdentification& ids) {
    return Ask<std::int64_t>(web, ids, operation, id, newName) == id;
  };
}

// Hands back the name the server answers instead of comparing ids, so the caller can take over a
// name that differs from the one it asked for.
auto NameAnswered(const char* operation, std::int64_t id, const std::string& newName) {
  return [=, &newName](THTTPRIOEx& web, const TIdentification& ids) {
    return Ask<std::string>(web, ids, operation, id, newName);
  };
}

}  // namespace

// The result is the server's answer for the new folder. A parent id of 0 or below returns 0
// without a request, and 0 is also the value passed for a failed operation.
std::int64_t TMyWebJax::createNewFolder(std::int64_t dirID, const std::string& folderName) {
  if (dirID <= 0) return 0;
  TJaxOperation op = Refusable("createNewFolder");
  op.methodName = MethodWithId("createNewFolder", "dirID", dirID);
  op.afterLog = [](std::exception& E) -> bool {
    if (!HasText(E, "Max folders count reached")) return false;
    // The flag is set before the throw, because nothing after the throw would run. Other failures
    // have already left through the return false above and leave the limit status untouched.
    Account().LimitStatus->OverFolderCountLimit = true;
    throw TFoldersLimitException();
  };
  return ExecuteFor(op, std::int64_t{0}, [&](THTTPRIOEx& web, const TIdentification& ids) {
    return Ask<std::int64_t>(web, ids, "createNewFolder", dirID, folderName);
  });
}

// An id of 0 or below counts as renamed without a request, so true does not prove that the server
// was asked.
bool TMyWebJax::renameFile(std::int64_t fileID, const std::string& newName) {
  if (fileID <= 0) return true;
  return ExecuteFor(Refusable("renameFile"), false, SameIdAnswered("renameFile", fileID, newName));
}

bool TMyWebJax::renameFolder(std::int64_t dirID, const std::string& newName) {
  if (dirID <= 0) return true;
  return ExecuteFor(Refusable("renameFolder"), false,
                    SameIdAnswered("renameFolder", dirID, newName));
}

std::string TMyWebJax::renameFileEx(std::int64_t fileID, const std::string& newName) {
  // A file the server does not know yet keeps the new name locally.
  if (fileID <= 0) return newName;
  return ExecuteFor(Refusable("renameFileEx"), std::string(),
                    NameAnswered("renameFileEx", fileID, newName));
}

// An id of 0 or below gives an empty string here, whereas renameFileEx hands back the new name.
std::string TMyWebJax::renameFolderEx(std::int64_t dirID, const std::string& newName) {
  if (dirID <= 0) return {};
  return ExecuteFor(Refusable("renameFolderEx"), std::string(),
                    NameAnswered("renameFolderEx", dirID, newName));
}

std::string TMyWebJax::pasteFilesDirs(std::int64_t toFolderId, bool makeCopy,
                                      std::span<const std::int64_t> fileIds,
                                      std::span<const std::int64_t> dirIds) {
  // This text is the result when Execute returns without either lambda having run. The wording
  // follows makeCopy: true picks the copy message, false the move message.
  std::string result = TranslatedText("Errors", makeCopy ? "copyItemsOnSite" : "moveItemsOnSite");
  TJaxOperation op = Refusable("pasteFilesDirs");
  // The ids are put into text once, before the first attempt, so every log entry of this operation
  // names the same items.
  op.addOn = AttemptWith(";toFolderID=" + std::to_string(toFolderId) + ";fileids=" +
                         IdsLastToFirst(fileIds) + ";dirIDs=" + IdsLastToFirst(dirIds));
  // The caller shows the server's own text.
  op.beforeLog = [&](std::exception& E) {
    result = E.what();
    return false;
  };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    // A successful attempt overwrites the text that an earlier failed attempt left in result. The
    // arrays are built inside the lambda, so each attempt sends fresh ones.
    result = Ask<std::string>(web, ids, "pasteFilesDirs", toFolderId, makeCopy,
                              ToLongArray(fileIds), ToLongArray(dirIds));
  });
  return result;
}

bool TMyWebJax::deleteFile(std::int64_t fileID) {
  return Execute(Void(Refusable("deleteFile")), OneId("deleteFile", fileID));
}

// Deleting one file that the server no longer has counts as success. With one id and the answer
// "no dir", gone becomes true and so does the result; with two ids the same answer leaves gone
// false and the result is that of Execute.
bool TMyWebJax::deleteFiles(std::span<const std::int64_t> FileIDs) {
  TJaxOperation op = Void(Refusable("deleteFiles"));
  // The server's answer for a single file that is already gone.
  bool gone = false;
  // Each failure sets gone again, so an earlier attempt's verdict does not survive a different
  // later failure.
  op.beforeLog = [&](std::exception& E) {
    gone = FileIDs.size() == 1 && SameText(E.what(), "no dir");
    return gone;
  };
  // Execute must stay on the left: the hook sets gone while Execute runs, so reading gone first
  // would always find false.
  return Execute(op, ManyIds("deleteFiles", FileIDs)) || gone;
}

bool TMyWebJax::deleteFolder(std::int64_t dirID) {
  TJaxOperation op = Void(Refusable("deleteFolder"));
  op.addOn = AttemptWith(";DirID=" + std::to_string(dirID));
  return Execute(op, OneId("deleteFolder", dirID));
}

bool TMyWebJax::deleteFolders(std::span<const std::int64_t> DirIDs) {
  TJaxOperation op = Void(Refusable("deleteFolders"));
  // The name is chosen when a failure is logged: the id list appears only for a SOAP fault, and
  // other failures get the bare method name. The list is moved into the lambda's own copy, so the
  // hook does not depend on the caller's span.
  op.methodName = [list = IdsLastToFirst(DirIDs)](const std::exception& E) {
    return IsSoapFault(E) ? "TMyWebJax.deleteFolders(" + list + ")"
                          : std::string("TMyWebJax.deleteFolders");
  };
  return Execute(op, ManyIds("deleteFolders", DirIDs));
}

// Neither Void nor Refusable is applied, so this operation sets neither voidReply nor
// raisePermissionDenied, unlike deleteFile.
bool TMyWebJax::deleteFileFinal(std::int64_t fileID) {
  return Execute(TJaxOperation("deleteFileFinal", TEndPolicy::epLog),
                 OneId("deleteFileFinal", fileID));
}

bool TMyWebJax::deleteFolderFinal(std::int64_t dirID) {
  return Execute(TJaxOperation("deleteFolderFinal", TEndPolicy::epLog),
                 OneId("deleteFolderFinal", dirID));
}

// An id of 0 or below returns true at once, without a request. The list form below makes no such
// check and passes its ids on as they are.
bool TMyWebJax::restoreFile(std::int64_t fileID) {
  if (fileID <= 0) return true;
  return Execute(Void(TJaxOperation("restoreFile", TEndPolicy::epLog)),
                 OneId("restoreFile", fileID));
}

bool TMyWebJax::restoreFiles(std::span<const std::int64_t> fileIDs) {
  return Execute(Void(TJaxOperation("restoreFiles", TEndPolicy::epLog)),
                 ManyIds("restoreFiles", fileIDs));
}

bool TMyWebJax::restoreFolder(std::int64_t DirID) {
  TJaxOperation op("restoreFolder", TEndPolicy::epQuiet);
  // This add-on ignores the attempt number, so the entries for repeated attempts look alike. The
  // id is captured by value.
  op.addOn = [DirID](int) { return "DirID=" + std::to_string(DirID); };
  return Execute(op, OneId("restoreFolder", DirID));
}

bool TMyWebJax::restoreFolders(std::span<const std::int64_t> folderIDs) {
  TJaxOperation op = Void(TJaxOperation("restoreFolders", TEndPolicy::epLog));
  op.addOn = AttemptWith(";folderIDs=" + IdsLastToFirst(folderIDs));
  return Execute(op, ManyIds("restoreFolders", folderIDs));
}

int TMyWebJax::emptyRecycleBin(bool& isError) {
  TJaxOperation op("emptyRecycleBin", TEndPolicy::epLogFlag);
  // The operation keeps the address of the caller's flag. A result of 0 can be the server's answer
  // or the value for a failure, so callers need the flag to tell them apart.
  op.isError = &isError;
  return ExecuteFor(op, 0, [](THTTPRIOEx& web, const TIdentification& ids) {
    return Ask<std::int32_t>(web, ids, "emptyRecycleBin");
  });
}

std::int64_t TMyWebJax::addToFavorites(std::int64_t fileId) {
  // The value passed for a failed call is 1, not 0 or -1, so code that tests the result must not
  // take 1 for a plain success. removeFromFavorites follows the same convention.
  return ExecuteFor(TJaxOperation("addToFavorites", TEndPolicy::epLog), std::int64_t{1},
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::int64_t>(web, ids, "addToFavorites", fileId);
                    });
}

std::int64_t TMyWebJax::removeFromFavorites(std::int64_t fileId) {
  return ExecuteFor(TJaxOperation("removeFromFavorites", TEndPolicy::epLog), std::int64_t{1},
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::int64_t>(web, ids, "removeFromFavorites", fileId);
                    });
}

std::string TMyWebJax::addToMyAccount(std::int64_t dirId, const std::string& link) {
  // A failed call yields the text "0" rather than an empty string, so a test for emptiness does
  // not detect it.
  return ExecuteFor(TJaxOperation("addToMyAccount", TEndPolicy::epLog), std::string("0"),
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::string>(web, ids, "addToMyAccount", dirId, link);
                    });
}

}  // namespace vexil
