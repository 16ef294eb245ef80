// The operations of the wrapper that list and look up items of the account.
#include <string_view>

#include "database/DB.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "serverapi/JaxCalls.h"
#include "serverapi/JaxLogTexts.h"
#include "serverapi/ResponseConverters.h"

namespace vexil {
namespace {

using TItemList = TMyWebJax::TItemList;

// Joins the two steps the listing operations share: ask for the items, then convert the reply into
// the program's own list. Extra arguments follow the operation name in the order the server
// operation takes them.
template <class... A>
TItemList ListItems(THTTPRIOEx& web, const TIdentification& ids, const char* operation,
                    const A&... args) {
  return ResponseToMyItems(AskItems<accountItem>(web, ids, operation, args...));
}

// A reply without an object is passed to the converter as a null pointer. Otherwise the pointer
// refers to the local reply, so it is valid only until this function returns.
template <class... A>
TOwnedRef<TMyItem> OneItem(THTTPRIOEx& web, const TIdentification& ids, const char* operation,
                           const A&... args) {
  const auto reply = AskObject<accountItem>(web, ids, operation, args...);
  return ConvertToMyItem(reply ? &*reply : nullptr);
}

// Why a folder could not be listed: 1 it does not exist, 2 a security
// refusal, 3 permission denied, 0 anything else.
int ListingErrorOf(const std::exception& E) {
  // The order of the tests matters, since the first match wins: a text holding both
  // "SecurityException" and "Permission denied" gives 2, not 3.
  if (HasText(E, "NoSuchDirException")) return 1;
  if (HasText(E, "SecurityException")) return 2;
  if (HasText(E, "Permission denied")) return 3;
  return 0;
}

// Replaces the cached descriptions of one reply; false (logged) when the
// program stops, the account signs out or the database fails.
bool StoreDescriptions(const TReplyItems<accountItem>& items, bool isFile, const char* step) {
  try {
    // The check stands inside the try block so that its exception ends here as a logged false.
    // Outside it, the exception would reach ExecuteFor and count as a failure of the request. It
    // comes before the write so that nothing is stored after a stop or sign-out.
    CheckExit(true, true);
    ResponseToBase(*GlobalDB(), items, isFile);
    return true;
  } catch (const std::exception& E) {
    Log().AddException("TMyWebJax.GetItemInfos", E, step, true);
    return false;
  }
}

// The operation keeps the address of the flag, so the flag must outlive it. The callers pass on
// their own caller's variable, which does.
TJaxOperation Flagged(const char* name, bool& isError) {
  TJaxOperation op(name, TEndPolicy::epLogFlag);
  op.isError = &isError;
  return op;
}

}  // namespace

// Takes no id, as the account's root follows from the identification alone. An empty reference is
// what a failure leaves.
TOwnedRef<TMyItem> TMyWebJax::getRoot() {
  return ExecuteFor(
      TJaxOperation("getRoot"), TOwnedRef<TMyItem>(),
      [](THTTPRIOEx& web, const TIdentification& ids) { return OneItem(web, ids, "getRoot"); });
}

TItemList TMyWebJax::getAllFolders() {
  return ExecuteFor(TJaxOperation("getAllFolders"), TItemList(),
                    [](THTTPRIOEx& web, const TIdentification& ids) {
                      return ListItems(web, ids, "getAllFolders");
                    });
}

// errorCode is -1 when no failure was classified, and otherwise holds the code of ListingErrorOf.
// An id of 0 or below gives a null list with -1 and no request, so a null list with -1 is not a
// server refusal.
TItemList TMyWebJax::getItems(std::int64_t dirID, int& errorCode) {
  errorCode = -1;
  if (dirID <= 0) return nullptr;
  TJaxOperation op("getItems", TEndPolicy::epLog);
  op.endText = TranslatedText("Errors", "Execute") + " getItems";
  op.methodName = MethodWithId("getItems", "dirID", dirID);
  // The hook only records the code and returns false. A reply text with "NoSuchDirException" sets
  // 1, and since 1 is above 0 lastAttempt then ends the attempts; an unrecognised text sets 0 and
  // does not end them.
  op.beforeLog = [&](std::exception& E) {
    errorCode = ListingErrorOf(E);
    return false;
  };
  // A missing folder or a refusal does not change with the next attempt.
  op.lastAttempt = [](const std::exception& E) { return ListingErrorOf(E) > 0; };
  return ExecuteFor(op, TItemList(), [&](THTTPRIOEx& web, const TIdentification& ids) {
    TItemList items = ListItems(web, ids, "getItems", dirID);
    errorCode = -1;  // an earlier attempt may have failed
    return items;
  });
}

TOwnedRef<TMyItem> TMyWebJax::getItemInfo(std::int64_t itemID, bool isFile, bool& isError) {
  // Cleared before the id check, so that an id of 0 or below returns null without looking like a
  // failure.
  isError = false;
  if (itemID <= 0) return nullptr;
  TJaxOperation op = Flagged("getItemInfo", isError);
  op.addOn = AttemptWith(";ItemID=" + std::to_string(itemID));
  // The exact text is the server's answer for a missing item, not a failure.
  op.beforeLog = [](std::exception& E) { return std::string_view(E.what()) == "File not found"; };
  return ExecuteFor(op, TOwnedRef<TMyItem>(), [&](THTTPRIOEx& web, const TIdentification& ids) {
    // The server operation expects the opposite flag: for a file isFile is true and false is sent,
    // for a folder true is sent.
    return OneItem(web, ids, "getItemInfo", itemID, !isFile);
  });
}

// Fetches and stores the files first and the folders second. The && stops at the first false, so
// the folders are not even requested when the file rows could not be stored. True therefore means
// that both halves were written. A storage failure returns false as an ordinary value, whereas a
// failed request throws out of the lambda.
bool TMyWebJax::GetItemInfos(std::span<const std::int64_t> FileIDs,
                             std::span<const std::int64_t> DirIDs) {
  // Both lists are converted once, before the first attempt, and the lambda reuses them by
  // reference.
  const longArray files = ToLongArray(FileIDs);
  const longArray dirs = ToLongArray(DirIDs);
  TJaxOperation op("GetItemInfos", TEndPolicy::epLog, TGateKind::gkTransfer);
  op.guardGate = true;
  // The file rows stay written when the folders cannot be stored.
  return ExecuteFor(op, false, [&](THTTPRIOEx& web, const TIdentification& ids) {
    return StoreDescriptions(AskItems<accountItem>(web, ids, "getFiles", files), true,
                             "ResponseToBase(first)") &&
           StoreDescriptions(AskItems<accountItem>(web, ids, "getDirs", dirs), false,
                             "ResponseToBase(second)");
  });
}

TOwnedRef<TMyItem> TMyWebJax::getFileInfo(std::int64_t fileID, bool& isError) {
  return ExecuteFor(Flagged("getFileInfo", isError), TOwnedRef<TMyItem>(),
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return OneItem(web, ids, "getFileInfo", fileID);
                    });
}

// A null list alone does not tell why there is nothing to show; callers read isError along with
// it.
TItemList TMyWebJax::getRecycleBinItems(bool& isError) {
  return ExecuteFor(Flagged("getRecycleBinItems", isError), TItemList(),
                    [](THTTPRIOEx& web, const TIdentification& ids) {
                      return ListItems(web, ids, "getRecycleBinItems");
                    });
}

TItemList TMyWebJax::getFavorites(bool& isError) {
  return ExecuteFor(Flagged("getFavorites", isError), TItemList(),
                    [](THTTPRIOEx& web, const TIdentification& ids) {
                      return ListItems(web, ids, "getFavorites");
                    });
}

// The folder is opened with its code and password in addition to the account's identification, in
// the order dirID, dirCode, dirPassword. Both texts have the same type, so swapping them would
// still compile.
TItemList TMyWebJax::getSharedDirItems(std::int64_t dirID, const std::string& dirCode,
                                       const std::string& dirPassword, bool& isError) {
  return ExecuteFor(Flagged("getSharedDirItems", isError), TItemList(),
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return ListItems(web, ids, "getSharedDirItems", dirID, dirCode, dirPassword);
                    });
}

int TMyWebJax::checkSharedDirAccess(std::int64_t dirID, const std::string& dirCode,
                                    const std::string& dirPassword) {
  TJaxOperation op("checkSharedDirAccess", TEndPolicy::epQuiet);
  op.addOn = [](int attempt) { return "attempt = " + std::to_string(attempt); };
  // 99 is the value passed for a failed operation; any other number comes from the server. A
  // caller must therefore test for 99 before reading the result as an access answer.
  return ExecuteFor(op, 99, [&](THTTPRIOEx& web, const TIdentification& ids) {
    return Ask<std::int32_t>(web, ids, "checkSharedDirAccess", dirID, dirCode, dirPassword);
  });
}

// An empty string stands for a failed call, as no separate flag is offered.
std::string TMyWebJax::decodeId(const std::string& encodedId) {
  return ExecuteFor(TJaxOperation("decodeId", TEndPolicy::epLog), std::string(),
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::string>(web, ids, "decodeId", encodedId);
                    });
}

std::string TMyWebJax::getDirectLink(const std::string& link) {
  // An empty link is answered with an empty string without a request.
  if (link.empty()) return {};
  return ExecuteFor(TJaxOperation("getDirectLink"), std::string(),
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::string>(web, ids, "getDirectLink", link);
                    });
}

// The form with a file id sends no request and gives an empty string for every id; only the form
// with a link asks the server.
std::string TMyWebJax::getDirectLink(std::int64_t /*FileID*/) {
  return {};
}

std::string TMyWebJax::getFileDownloadLink(std::int64_t fileID) {
  // An id of 0 or below has no download link to ask for, so the result is empty without a request.
  // getPreviewLink makes no such check and sends whatever id it gets.
  if (fileID <= 0) return {};
  return ExecuteFor(TJaxOperation("getFileDownloadLink"), std::string(),
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::string>(web, ids, "getFileDownloadLink", fileID);
                    });
}

std::string TMyWebJax::getPreviewLink(std::int64_t fileId) {
  return ExecuteFor(TJaxOperation("getPreviewLink", TEndPolicy::epLog), std::string(),
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::string>(web, ids, "getPreviewLink", fileId);
                    });
}

}  // namespace vexil
