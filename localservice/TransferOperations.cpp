/*
 * Starts, follows, finishes and cancels uploads, and takes the clients' reports about finished
 * transfers. The handlers check the caller's rights, the names and the limits, then leave the
 * upload's state to a TUploads made over the store for each call. A start returns a file id, which
 * the client uses in the upload address and in the later calls about the same upload. Uploads by
 * form go another way: createUploadSessionKey stores a key for a folder, and getUploadFormUrl
 * turns that key into an address.
 */
#include <cstdlib>
#include <string>

#include "localservice/SoapCall.h"
#include "localservice/Uploads.h"

namespace vexil {
namespace {

constexpr const char* kNoFreeSpace = "Specified folder doesn't have enough free space";
constexpr const char* kNoDirectory = "Specified directory does not exists";
constexpr const char* kTooManyFiles = "User maximum files count exceeded";
constexpr const char* kTooManyInFolder = "Number of files in folder limit exceeded";
constexpr const char* kUploadedElsewhere = "File is being uploaded from another computer";

// A report about one of the caller's files or folders: checked, then taken.
TSoapValue Report(TSoapCall& call, bool isFile) {
  // The item itself is not needed; the call is made for its faults on a missing item or one the
  // caller may not use.
  CallerItem(call, isFile, call.Arg<std::int64_t>(2));
  return {};
}

std::int64_t FreeSpace(TSoapCall& call) {
  // Can be negative when more is used than the limit allows: a limit of 100 with 105 used gives
  // -5, and then even an empty new file is refused.
  return call.account.spaceLimit - call.store.UsedSpace(call.account.id);
}

// The address segments are posted to; the client appends the file id and
// the first byte as further query values.
std::string UploadUrl(TSoapCall& call, std::int64_t fileId) {
  // For file 42 the path and query are "/upload?dc=1&file=42"; the query is already open, so
  // further values are joined with "&".
  return call.baseUrl + "/upload?dc=1&file=" + std::to_string(fileId);
}

// A file-count limit of the account, set through the admin path as the
// config value "account.<id>.<name>"; 0 for none.
std::int64_t FileLimit(TSoapCall& call, const std::string& name) {
  const auto rows =
      call.store.Db().Query("SELECT value FROM config WHERE name=?",
                            {"account." + std::to_string(call.account.id) + "." + name});
  // A value that is not a number reads as 0 and so sets no limit, just like a missing row; the
  // callers ignore negative values too.
  return rows.empty() ? 0 : std::atoll(rows[0].Text(0).c_str());
}

void CheckFileCounts(TSoapCall& call, std::int64_t dirId) {
  const std::int64_t total = FileLimit(call, "maxFiles");
  // The new file is not counted yet, hence ">=": with a limit of 100, a count of 99 lets it in and
  // 100 refuses it. Removed files do not count.
  if (total > 0 &&
      call.store.Db().Scalar("SELECT COUNT(*) FROM files WHERE account_id=? AND removed=0",
                             {call.account.id}) >= total) {
    Refuse(kTooManyFiles);
  }
  const std::int64_t inFolder = FileLimit(call, "maxFilesInFolder");
  // Counts only files lying directly in the folder, not those in its subfolders.
  if (inFolder > 0 &&
      call.store.Db().Scalar("SELECT COUNT(*) FROM files WHERE parent_id=? AND removed=0",
                             {dirId}) >= inFolder) {
    Refuse(kTooManyInFolder);
  }
}

// Starts the upload of a new file into one of the caller's folders.
std::int64_t StartNew(TSoapCall& call, std::int64_t dirId, const std::string& name,
                      std::int64_t size) {
  const auto found = call.store.Item(false, dirId);
  // Tested before CallerItem, which would answer a missing folder with "File not found" and would
  // let a removed one pass.
  if (!found || found->removed) Refuse(kNoDirectory);
  const TServiceItem dir = CallerItem(call, false, dirId);
  CheckName(name);
  CheckFileCounts(call, dir.id);
  // A negative size is refused with the same text as one that does not fit; a size exactly equal
  // to the free space is accepted.
  if (size < 0 || size > FreeSpace(call)) Refuse(kNoFreeSpace);
  return TUploads(call.store).StartNew(dir.accountId, dir.id, name, size, call.compId);
}

fileUploadInfo InfoOf(TSoapCall& call, std::int64_t fileId) {
  fileUploadInfo info;
  info.fileId = fileId;
  info.freeSpace = FreeSpace(call);
  info.maxFileSize = call.account.maxFileSize;
  info.message = "";
  info.uploadUrl = UploadUrl(call, fileId);
  return info;
}

// One answer per file in the order asked; a refused file gets an answer
// without a file id or an address, carrying the refusal as its message.
TSoapValue StartMany(TSoapCall& call) {
  TSoapArray answers;
  for (const fileUploadParam& param : call.Arg<fileUploadParamArray>(2)) {
    try {
      // A missing file name becomes an empty one, which CheckName refuses, so that entry gets a
      // refusal as its answer.
      const std::int64_t id =
          StartNew(call, param.dirId, param.fileName.value_or(""), param.fullSize);
      answers.items.push_back(ToValue(InfoOf(call, id)));
    } catch (const TSoapFault& refusal) {
      // Only faults are turned into an answer, so the files after this one are still tried.
      // Another exception leaves the loop and fails the whole call.
      fileUploadInfo refused;
      refused.fileId = 0;
      refused.freeSpace = FreeSpace(call);
      refused.maxFileSize = call.account.maxFileSize;
      refused.message = std::string(refusal.what());
      refused.uploadUrl = "";
      answers.items.push_back(ToValue(refused));
    }
  }
  return {std::move(answers)};
}

TSoapValue StartUpdate(TSoapCall& call) {
  const TServiceItem file = CallerItem(call, true, call.Arg<std::int64_t>(2));
  const std::int64_t size = call.Arg<std::int64_t>(4);
  // Only the growth has to fit: with 10 free, a file of 100 may become 110 but not 111. The test
  // for a negative size comes first, as such a size would otherwise look like a shrinking file.
  if (size < 0 || size - file.size > FreeSpace(call)) Refuse(kNoFreeSpace);
  const std::int64_t id = TUploads(call.store).StartUpdate(file.id, size, call.compId);
  // An id of 0 is how TUploads::StartUpdate reports that it did not start; compId tells it which
  // computer is asking.
  if (id == 0) Refuse(kUploadedElsewhere);
  return ToValue(id);
}

TSoapValue Cancel(TSoapCall& call) {
  const std::int64_t id = call.Arg<std::int64_t>(2);
  const auto file = call.store.Item(true, id);
  TUploads uploads(call.store);
  // CallerItem is not used here because this operation has its own refusal texts. A file with no
  // upload in progress is answered like a missing one.
  if (!file || !uploads.InProgress(id)) Refuse("uploadCancelFile no file");
  // Stricter than MayUse: an invitation to the file or its folder is not enough to cancel.
  if (file->accountId != call.account.id) Refuse("uploadCancelFile notUserFileOwner");
  uploads.Cancel(id);
  return {};
}

TSoapValue Resumable(TSoapCall& call) {
  const TServiceItem file = CallerItem(call, true, call.Arg<std::int64_t>(2));
  resumableEntityArray ranges;
  for (const TReceivedRange& range : TUploads(call.store).Received(file.id)) {
    // The fields are filled by position, length before start; swapped, they would still compile.
    // With nothing received the client gets an empty list.
    ranges.push_back({range.length, range.start});
  }
  return ToValue(ranges);
}

TSoapValue SegmentMd5(TSoapCall& call) {
  const TServiceItem file = CallerItem(call, true, call.Arg<std::int64_t>(2));
  // Must come after CallerItem, which reads the store and needs the lock. From here on other calls
  // may change the store, so only the content file is to be read; `file` is a copy and stays
  // valid.
  call.LeaveStore();
  const std::string md5 =
      TUploads(call.store).RangeMd5(file.id, call.Arg<std::int64_t>(3), call.Arg<std::int64_t>(4));
  // An empty text is how RangeMd5 reports a range it cannot hash.
  if (md5.empty()) Refuse("Segment out of range");
  return ToValue(md5);
}

TSoapValue SessionKey(TSoapCall& call) {
  const TServiceItem dir = CallerItem(call, false, call.Arg<std::int64_t>(2));
  const std::string key = Md5Hex(std::to_string(dir.id) + ":" + std::to_string(NowMs()) + ":" +
                                 std::to_string(call.account.id));
  // This row ties the key to its folder, and FormUrl looks for it. The caller's right to the
  // folder is checked here because FormUrl runs without an identified caller.
  call.store.Db().Exec("INSERT INTO config VALUES (?,?)",
                       {"session." + key, std::to_string(dir.id)});
  // The bodies posted under the key are this computer's (see TUploads::Receive).
  call.store.Db().Exec("INSERT INTO config VALUES (?,?)",
                       {"session." + key + ".computer", call.compId});
  return ToValue(key);
}

TSoapValue FormUrl(TSoapCall& call) {
  const std::string key = call.Arg<std::string>(1);
  // TakesNoIdentification lists this operation, so call.account is empty and the key alone is
  // checked.
  if (call.store.Db().Query("SELECT 1 FROM config WHERE name=?", {"session." + key}).empty()) {
    Refuse("Invalid session key");
  }
  return ToValue(call.baseUrl + "/upload?session=" + key);
}

}  // namespace

// The calls around transfers. The bytes themselves travel outside SOAP.
void AddTransferOperations(TSoapHandlers& h) {
  h["downloadFinished"] = [](TSoapCall& c) { return Report(c, true); };
  h["syncFinished"] = [](TSoapCall& c) { return Report(c, true); };
  h["markSynchronized"] = [](TSoapCall& c) { return Report(c, false); };
  h["getNewFileDataCenter"] = [](TSoapCall&) { return ToValue(std::int64_t{1}); };
  h["uploadStartFile"] = [](TSoapCall& c) {
    return ToValue(
        StartNew(c, c.Arg<std::int64_t>(2), c.Arg<std::string>(3), c.Arg<std::int64_t>(4)));
  };
  h["simpleUploadStart"] = [](TSoapCall& c) {
    // StartNew runs before the body of InfoOf, so the free space in the answer is measured after
    // the upload has been started.
    return ToValue(InfoOf(
        c, StartNew(c, c.Arg<std::int64_t>(2), c.Arg<std::string>(3), c.Arg<std::int64_t>(4))));
  };
  h["simpleUploadStarts"] = StartMany;
  h["uploadStartFileUpdate"] = StartUpdate;
  h["uploadStartedFileExists"] = [](TSoapCall& c) {
    const std::int64_t id = c.Arg<std::int64_t>(2);
    const auto file = c.store.Item(true, id);
    // A missing file, or one the caller may not use, gives false instead of a fault; the test of
    // `file` must stay first, since MayUse dereferences it.
    return ToValue(file && MayUse(c, *file) && TUploads(c.store).InProgress(id));
  };
  h["uploadFinishFile"] = [](TSoapCall& c) {
    const TServiceItem file = CallerItem(c, true, c.Arg<std::int64_t>(2));
    return ToValue(TUploads(c.store).Finish(file.id));
  };
  h["uploadCancelFile"] = Cancel;
  h["getResumableInfo"] = Resumable;
  h["getMd5OfFileSegment"] = SegmentMd5;
  h["createUploadSessionKey"] = SessionKey;
  h["getUploadFormUrl"] = FormUrl;
  // Contents are not known by their SHA-1 here: every file is uploaded.
  h["checkCreateFile"] = [](TSoapCall&) { return ToValue(std::int64_t{0}); };
}

}  // namespace vexil
