// The operations of the wrapper around uploads, downloads and sync reports.
#include "database/DB.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "serverapi/Account.h"
#include "serverapi/JaxCalls.h"
#include "serverapi/JaxLogTexts.h"
#include "serverapi/MyWeb.h"
#include "serverapi/ResponseConverters.h"

namespace vexil {
namespace {

// Carries the service calls that start, finish, cancel and check uploads, and the reports on
// downloads and syncs. An operation is built first, with Transfer for the transfer gate or Report
// for calls without a reply value, then given hooks that decide which failures end it, and then
// run by Execute or ExecuteFor. ExecuteFor also takes the value to return when no attempt answers.
// A batch start writes its answers to the local database instead of returning them, and finishing
// an upload may use a separate binding to the upload server.
TJaxOperation Transfer(const char* name, TEndPolicy policy = TEndPolicy::epRaise) {
  return TJaxOperation(name, policy, TGateKind::gkTransfer);
}

// A report without a reply value, for which an empty reply is done.
TJaxOperation Report(const char* name) {
  // No gate kind is named, so unlike Transfer operations these run under the constructor's default
  // gate.
  TJaxOperation op(name, TEndPolicy::epLog);
  op.voidReply = true;
  return op;
}

// A binding of its own to the upload server; nil (logged) when it fails.
std::shared_ptr<THTTPRIOEx> BindUploadServer(const std::string& address) {
  // A failure to bind is logged and becomes nullptr here; the caller turns that into an exception
  // of its own so the attempt counts as failed.
  try {
    auto node = GetDesktopAppJax2(false, address, nullptr, false);
    // The server named the upload host with https: it is never downgraded.
    if (address.starts_with("https://")) node->SetURL(address);
    return node;
  } catch (const std::exception& E) {
    Log().AddException("TMyWebJax.uploadFinishFile(GetDesktopAppJax2)", E, "", true);
    return nullptr;
  }
}

// The answers of a batch start as upload-info rows, each matched by its
// position to the file asked for; false when none was stored.
bool StoreUploadStarts(std::span<const TFileUploadParam> files,
                       const TReplyItems<fileUploadInfo>& replies) {
  // False makes SimpleUploadStarts throw, which sends the batch again.
  if (!replies) return false;
  const std::shared_ptr<TSQLiteDB> db = GlobalDB();
  const char* name = "TMyWebJax.SimpleUploadStarts";
  // One transaction covers the whole batch. Both ways out of the loop end it with the same name
  // and list.
  db->BeginTransaction(name, TTableList::tlConfig, TSQLBeginTransactionType::btImmediate);
  bool stored = false;
  try {
    // Bounded by both lengths: three files with two replies store at most two rows, and surplus
    // replies are ignored.
    for (std::size_t i = 0; i < replies->size() && i < files.size(); ++i) {
      const auto& reply = (*replies)[i];
      // The index still advances past a missing answer, so the rest stay matched. With the second
      // of three answers absent, files 0 and 2 are stored under their own names.
      if (!reply) continue;
      TFileUploadInfoEx info;
      info.UploadParam.DirId = files[i].DirId;
      info.UploadParam.FileName = files[i].FileName;
      info.UploadParam.FullSize = files[i].FullSize;
      info.fileId = reply->fileId;
      info.freeSpace = reply->freeSpace;
      info.maxFileSize = reply->maxFileSize;
      info.message_ = reply->message.value_or("");
      info.uploadUrl = reply->uploadUrl.value_or("");
      // The task id comes from the request, not the reply, and links the stored row to the task
      // that asked for it.
      info.DTaskId = files[i].DTaskID;
      // AddItem must stay on the left of ||. With `stored` first, the short circuit would skip
      // every insert after the first successful one.
      stored = db->AddItem(TTableList::tlFileUploadInfo, &info) || stored;
    }
  } catch (...) {
    // Ends the transaction before the exception travels on, so it is not left open.
    db->EndTransaction(name, TTableList::tlConfig);
    throw;
  }
  db->EndTransaction(name, TTableList::tlConfig);
  return stored;
}

}  // namespace

std::string UploadFinishAddress(const std::string& uploadURL, const std::string& apiAddr) {
  // A URL without a scheme gives an empty address, which tells uploadFinishFile to use the
  // connection it already has.
  if (uploadURL.find("://") == std::string::npos) return {};
  return TMyProc::GetServerFromURL(uploadURL, false, TMyProc::GetLinkEnd(apiAddr));
}

std::int64_t TMyWebJax::getNewFileDataCenter() {
  return ExecuteFor(Transfer("getNewFileDataCenter"), std::int64_t{0},
                    [](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::int64_t>(web, ids, "getNewFileDataCenter");
                    });
}

std::int64_t TMyWebJax::uploadStartFile(std::int64_t dirID, const std::string& name,
                                        std::int64_t fullSize) {
  return ExecuteFor(Transfer("uploadStartFile"), std::int64_t{0},
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::int64_t>(web, ids, "uploadStartFile", dirID, name, fullSize);
                    });
}

std::int64_t TMyWebJax::uploadStartFileUpdate(std::int64_t updateFileId, const std::string& name,
                                              std::int64_t fullSize) {
  // Without a valid file to update, 0 is returned and no request is sent.
  if (updateFileId <= 0) return 0;
  TJaxOperation op = Transfer("uploadStartFileUpdate");
  op.raisePermissionDenied = true;
  // True ends the operation, so a 500 answer is not tried again.
  op.afterLog = [](std::exception& E) { return HasText(E, "500 Internal Server Error"); };
  return ExecuteFor(op, std::int64_t{0}, [&](THTTPRIOEx& web, const TIdentification& ids) {
    return Ask<std::int64_t>(web, ids, "uploadStartFileUpdate", updateFileId, name, fullSize);
  });
}

std::string TMyWebJax::createUploadSessionKey(std::int64_t dirID) {
  return ExecuteFor(Transfer("createUploadSessionKey"), std::string(),
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::string>(web, ids, "createUploadSessionKey", dirID);
                    });
}

std::string TMyWebJax::getUploadFormUrl(int dataCenterID, const std::string& sessionKey) {
  TJaxOperation op = Transfer("getUploadFormUrl");
  // The call carries no identity or credentials, only the session key.
  op.identify = nullptr;
  return ExecuteFor(op, std::string(), [&](THTTPRIOEx& web, const TIdentification&) {
    // The braces fix the argument to 32 bits and reject a narrowing conversion at compile time.
    return web.Call<std::string>("getUploadFormUrl", std::int32_t{dataCenterID}, sessionKey);
  });
}

std::string TMyWebJax::uploadFinishFile(const std::string& uploadURL, std::int64_t fileId,
                                        const std::string& md5) {
  // This text is what the caller reads if no attempt brings an answer, so a failure never looks
  // like an empty reply.
  std::string result = "Cannot execute uploadFinishFile";
  const std::string address = UploadFinishAddress(uploadURL, ApiAddr());
  TJaxOperation op = Transfer("uploadFinishFile", TEndPolicy::epLog);
  op.gateContext = address;
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    // Owns the separate binding for the length of the attempt. It is declared outside the branch
    // because `target` is a plain pointer and would dangle if the binding ended there.
    std::shared_ptr<THTTPRIOEx> upload;
    THTTPRIOEx* target = &web;
    if (!address.empty()) {
      // Bound anew on each attempt, so a retry does not reuse a connection that has just failed.
      upload = BindUploadServer(address);
      // Throwing hands the failed binding to the operation's normal failure handling; falling
      // through would send the finish call to the wrong server.
      if (!upload) throw TUploadException("web2 is nil");
      target = upload.get();
    }
    result = Ask<std::string>(*target, ids, "uploadFinishFile", fileId, md5);
  });
  return result;
}

bool TMyWebJax::uploadCancelFile(std::int64_t fileId) {
  TJaxOperation op = Report("uploadCancelFile");
  // Faults that a repetition cannot change end the operation.
  op.beforeLog = [](std::exception& E) {
    return HasText(E, "java.lang.reflect.UndeclaredThrowableException") ||
           HasText(E, "500 Internal Server Error");
  };
  // These refusals also end the operation, but from the hook that follows logging, whereas the two
  // faults above end it from the one before.
  op.afterLog = [](std::exception& E) {
    return HasText(E, "uploadCancelFile no file") ||
           HasText(E, "uploadCancelFile notUserFileOwner");
  };
  return Execute(op, OneId("uploadCancelFile", fileId));
}

bool TMyWebJax::uploadStartedFileExists(std::int64_t fileId) {
  if (fileId <= 0) return false;
  return ExecuteFor(Transfer("uploadStartedFileExists", TEndPolicy::epLog), false,
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<bool>(web, ids, "uploadStartedFileExists", fileId);
                    });
}

bool TMyWebJax::SimpleUploadStarts(std::span<const TFileUploadParam> AFilesUploadParams) {
  if (AFilesUploadParams.empty()) return false;
  fileUploadParamArray request;
  for (const TFileUploadParam& file : AFilesUploadParams) {
    // Keeps the order of the files, because StoreUploadStarts pairs answers with files by
    // position.
    request.push_back({file.DirId, file.FileName, file.FullSize});
  }
  TJaxOperation op = Transfer("SimpleUploadStarts");
  op.guardGate = true;
  return ExecuteFor(op, false, [&](THTTPRIOEx& web, const TIdentification& ids) {
    const auto replies = AskItems<fileUploadInfo>(web, ids, "simpleUploadStarts", request);
    // Stands before the store so that, if it throws, nothing from this reply reaches the database.
    CheckExit(true, true);
    // A reply without any usable answer is sent again.
    if (!StoreUploadStarts(AFilesUploadParams, replies)) throw TMyException("Empty response");
    // One stored row is enough for true; a file whose answer was absent has no row and is not
    // reported here.
    return true;
  });
}

std::unique_ptr<TFileUploadInfo> TMyWebJax::simpleUploadStart(std::int64_t dirId,
                                                              const std::string& fileName,
                                                              std::int64_t fullSize) {
  TJaxOperation op = Transfer("simpleUploadStart", TEndPolicy::epLog);
  op.afterLog = [dirId](std::exception& E) -> bool {
    // Passes the failure text and the folder to the limit status on each failure. The false that
    // follows leaves the decision about another attempt to the normal handling.
    Account().LimitStatus->RaiseRefusal(E.what(), dirId);
    return false;
  };
  return ExecuteFor(
      op, std::unique_ptr<TFileUploadInfo>(), [&](THTTPRIOEx& web, const TIdentification& ids) {
        const auto reply =
            AskObject<fileUploadInfo>(web, ids, "simpleUploadStart", dirId, fileName, fullSize);
        // An empty reply is returned as nullptr and not thrown, so it does not count as a failed
        // attempt.
        return reply ? ConvertToMyFileUploadInfo(&*reply) : nullptr;
      });
}

std::int64_t TMyWebJax::checkCreateFile(const std::string& name_, std::int64_t dirId,
                                        const TByteDynArray& sha1, std::int64_t size) {
  return ExecuteFor(Transfer("checkCreateFile"), std::int64_t{0},
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      return Ask<std::int64_t>(web, ids, "checkCreateFile", name_, dirId, sha1,
                                               size);
                    });
}

std::unique_ptr<TMyOwnedList<TSegment>> TMyWebJax::getResumableInfo(std::int64_t fileId,
                                                                    std::int64_t fileSize) {
  TJaxOperation op("getResumableInfo", TEndPolicy::epLog);
  op.guardGate = true;
  // Without the application state nothing can be retried.
  op.afterLog = [](std::exception& E) {
    // While the application state exists, false lets the attempts go on as usual.
    if (gDesktop.Get() != nullptr) return false;
    Log().AddException("TMyWebJax.getResumableInfo", E, "Desktop = nil", true);
    return true;
  };
  return ExecuteFor(op, std::unique_ptr<TMyOwnedList<TSegment>>(),
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      // The file size is not sent to the service; only the conversion into
                      // segments uses it.
                      return ConvertResumeToMyList(
                          AskItems<resumableEntity>(web, ids, "getResumableInfo", fileId), fileId,
                          fileSize);
                    });
}

std::string TMyWebJax::GetSegmentMD5(std::int64_t FileID, std::int64_t SegmentOffset,
                                     std::int64_t SegmentSize) {
  // The server takes the last byte of the range, inclusive.
  const std::int64_t last = SegmentOffset + SegmentSize - 1;
  return ExecuteFor(TJaxOperation("GetSegmentMD5", TEndPolicy::epLog), std::string(),
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      // The service knows this call under another name than the one the operation
                      // is logged with.
                      return Ask<std::string>(web, ids, "getMd5OfFileSegment", FileID,
                                              SegmentOffset, last);
                    });
}

bool TMyWebJax::downloadFinished(std::int64_t fileId) {
  return Execute(Report("downloadFinished"), OneId("downloadFinished", fileId));
}

bool TMyWebJax::syncFinished(std::int64_t fileId) {
  // Without a valid id there is nothing to report, so the answer is true and the caller does not
  // see a failure.
  if (fileId <= 0) return true;
  TJaxOperation op = Report("syncFinished");
  // A final refusal means there is nothing left to report.
  bool refused = false;
  // Set only when a fault ends the operation, not when the attempts simply run out.
  op.onStop = [&](std::exception&) { refused = true; };
  // True therefore means delivered or finally refused; false means the report did not get through
  // and neither outcome is known.
  return Execute(op, OneId("syncFinished", fileId)) || refused;
}

bool TMyWebJax::markSynchronized(std::int64_t dirId) {
  return Execute(Report("markSynchronized"), OneId("markSynchronized", dirId));
}

}  // namespace vexil
