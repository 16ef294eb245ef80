// The sharing and invitation operations of the wrapper.
#include "foundation/CaseFold.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "model/LocalProcNames.h"
#include "serverapi/ConnectionGate.h"
#include "serverapi/MyWebJax.h"
#include "serverapi/ObjectConverters.h"
#include "serverapi/ReplyValues.h"
#include "serverapi/ResponseConverters.h"

namespace vexil {
namespace {

// Sends the sharing and invitation calls to the service through Execute and turns the replies into
// client records or result texts. Each lambda given to Execute writes to a local of its method, so
// the value set before the call is what the caller gets when no attempt answers, such as a null
// list, 255 or -1. Changes that return text use an empty string for success. Their failure text
// comes from hooks set on the operation, which capture the same locals by reference and therefore
// have to be in place before Execute runs.
constexpr int kMaxAttempts = 5;

// The client's status for a known wire status; `status` unchanged otherwise.
void TakeStatus(const std::optional<sharedEntityInviteStatus>& wire,
                eSharedEntityInviteStatus& status) {
  // A missing wire status becomes -1, which fails the range test below and leaves `status` as the
  // caller had it.
  const int ordinal = wire ? static_cast<int>(*wire) : -1;
  // The cast goes by position, so both enums must keep the same order up to seisPending. A wire
  // value beyond seisPending is ignored instead of becoming an invalid client status.
  if (ordinal >= 0 && ordinal <= static_cast<int>(eSharedEntityInviteStatus::seisPending)) {
    status = static_cast<eSharedEntityInviteStatus>(ordinal);
  }
}

// Gives 1 for write, 0 for read and 255 for any other text. Callers pass "" for missing rights, so
// absent and unknown rights both end as 255.
std::uint8_t AccessOf(const std::string& rights) {
  if (SameText(rights, "write")) return 1;
  if (SameText(rights, "read")) return 0;
  return 255;
}

// An operation whose log entries carry `addOn` instead of the attempt.
TJaxOperation WithAddOn(const char* name, TEndPolicy policy, std::string addOn) {
  TJaxOperation op(name, policy);
  // The closure owns its copy of the text, so the operation can be returned and used after the
  // parameter is gone.
  op.addOn = [addOn = std::move(addOn)](int) { return addOn; };
  return op;
}

// Counts an operation's failures to tell the end of its attempts from a
// stop on a final fault.
struct TFailureCount {
  // Goes up once per run of the beforeLog hook and is not reset, so one TFailureCount serves one
  // Execute.
  int failures = 0;
  // Set by the onStop hook. It keeps a fault that ended the operation from being reported as
  // attempts running out.
  bool stopped = false;

  // Hooks the counting into `op`; `onFailure` runs on each failure first.
  void Attach(TJaxOperation& op, std::function<void(std::exception&)> onFailure = {}) {
    // Replaces any beforeLog set earlier; extra work on a failure belongs in `onFailure`. The hook
    // holds `this`, so the counter must stay at its address until Execute has returned.
    op.beforeLog = [this, onFailure](std::exception& E) {
      ++failures;
      if (onFailure) onFailure(E);
      return false;
    };
    // The earlier onStop is kept and called after the flag is set. A caller with its own onStop
    // must therefore assign it before Attach, since a later assignment would drop the flag.
    auto stop = op.onStop;
    op.onStop = [this, stop](std::exception& E) {
      stopped = true;
      if (stop) stop(E);
    };
  }
  // Five failures without a stop give true. Four failures followed by a success give false, and so
  // does a stop on the third failure.
  bool Exhausted() const { return !stopped && failures >= kMaxAttempts; }
};

}  // namespace

void TMyWebJax::ConvertToMySharedInvite(const sharedInvite* reply, RSharedInvite& invite) {
  if (!reply) {
    // ID -1 marks a record without an answer. The other fields keep what the record held before,
    // so ID has to be checked first.
    invite.ID = -1;
    return;
  }
  invite.ID = reply->id;
  invite.InviterUserID = reply->inviterUserId;
  invite.EntityID = reply->entityId;
  invite.InvitedEmail = reply->invitedEmail.value_or("");
  invite.message = reply->message.value_or("");
  invite.EntityType = static_cast<eEntityType>(reply->entityType);
  invite.InviterEmail = reply->inviterEmail.value_or("");
  // The name becomes a folder or file name on this computer.
  const std::string name = reply->name.value_or("");
  // Fills invite.Name with the checked form of the name. A true result is treated as a changed
  // name and logged with both spellings, because the folder here then differs from the name the
  // inviter sees.
  if (TLocalProc::ValidateShortFileName(name, invite.Name)) {
    Log().AddDbgText("Share \"" + name + "\" renamed to " + invite.Name, "<no>");
  }
  // An absent or unknown status keeps the value already in the record.
  TakeStatus(reply->status, invite.Status);
  // Without a time in the reply InviteTime is left alone, not cleared.
  if (reply->inviteTime) invite.InviteTime = ServerDateTime(*reply->inviteTime);
  invite.Active = reply->active;
}

void TMyWebJax::ConvertToMyInvitedMember(const invitedMember* reply, RInvitedMember& member) {
  if (!reply) {
    // An empty email marks a member without an answer; status and Access are not touched.
    member.email.clear();
    return;
  }
  member.email = reply->invitedEmail.value_or("");
  TakeStatus(reply->status, member.status);
  // Access is always written, unlike the status above: missing rights overwrite it with 255.
  member.Access = AccessOf(reply->userRights.value_or(""));
}

namespace {

// The records of an invitation reply; nil for an empty one.
template <class R, class W>
std::unique_ptr<std::vector<R>> RecordsOf(const TReplyItems<W>& reply,
                                          void (*convert)(const W*, R&)) {
  // A missing reply and an empty one both give nullptr, so a list that is not null holds at least
  // one record, and callers cannot tell the two cases apart.
  if (!reply || reply->empty()) return nullptr;
  auto records = std::make_unique<std::vector<R>>();
  records->reserve(reply->size());
  // An absent item still adds a record, which the converter marks through its null branch. A reply
  // of three items with the second absent gives three records, the second with ID -1 or an empty
  // email.
  for (const std::optional<W>& item : *reply) {
    convert(item ? &*item : nullptr, records->emplace_back());
  }
  return records;
}

}  // namespace

// ---- Invitation lists ----

TMyWebJax::TInviteList TMyWebJax::findActiveInvitesForDirectory(std::int64_t DirID) {
  TInviteList result;
  Execute(WithAddOn("findActiveInvitesForDirectory", TEndPolicy::epQuiet,
                    "DirID=" + std::to_string(DirID)),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            // Assigned only after both the call and the conversion have succeeded, so a failed
            // attempt leaves no partly filled list.
            result = RecordsOf(CallForItems<sharedInvite>(web, "findActiveInvitesForDirectory",
                                                          ids.identity, ids.credentials, DirID),
                               ConvertToMySharedInvite);
          });
  return result;
}

TMyWebJax::TInviteList TMyWebJax::findActiveInvitesForFile(std::int64_t FileID) {
  TInviteList result;
  Execute(WithAddOn("findActiveInvitesForFile", TEndPolicy::epQuiet,
                    "FileID=" + std::to_string(FileID)),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            result = RecordsOf(CallForItems<sharedInvite>(web, "findActiveInvitesForFile",
                                                          ids.identity, ids.credentials, FileID),
                               ConvertToMySharedInvite);
          });
  return result;
}

TMyWebJax::TInviteList TMyWebJax::getActiveInvitesForUser() {
  TInviteList result;
  TJaxOperation op = WithAddOn("getActiveInvitesForUser", TEndPolicy::epQuiet, "");
  op.methodName = [](const std::exception&) { return "TMyWebJax.getActiveInvitesForUSer"; };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = RecordsOf(
        CallForItems<sharedInvite>(web, "getActiveInvitesForUser", ids.identity, ids.credentials),
        ConvertToMySharedInvite);
  });
  return result;
}

TMyWebJax::TInviteList TMyWebJax::getSharedDirsByInvitedEmail() {
  TInviteList result;
  TJaxOperation op = WithAddOn("getSharedDirsByInvitedEmail", TEndPolicy::epQuiet, "");
  // The ids passed to the lambda then come from EmailIdentification instead of the operation's
  // default identification.
  op.identify = EmailIdentification;
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = RecordsOf(CallForItems<sharedInvite>(web, "getSharedDirsByInvitedEmail", ids.identity,
                                                  ids.credentials),
                       ConvertToMySharedInvite);
  });
  return result;
}

TMyWebJax::TInviteList TMyWebJax::getInActiveSharedInvitesForDir() {
  return nullptr;
}

TMyWebJax::TMemberList TMyWebJax::findInvitedMembersForDirectory(std::int64_t DirID) {
  // An id of zero or below is answered here without a request.
  if (DirID <= 0) return nullptr;
  TMemberList result;
  Execute(WithAddOn("findInvitedMembersForDirectory", TEndPolicy::epQuiet, ""),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            result = RecordsOf(CallForItems<invitedMember>(web, "findInvitedMembersForDirectory",
                                                           ids.identity, ids.credentials, DirID),
                               ConvertToMyInvitedMember);
          });
  return result;
}

// ---- Sharing and invitation changes ----

// A change without a reply value whose final fault is the answer for the
// user; with `everyFailure` each failure's text is kept, so attempts that
// all fail never read as success.
std::string TMyWebJax::ChangeText(const char* name, TEndPolicy policy, bool everyFailure,
                                  const TAttempt& call) {
  // Empty means success to the callers, so each failure that must be seen has to put a text here.
  std::string result;
  TJaxOperation op(name, policy);
  // Runs when a fault ends the operation, and its text becomes the answer with either value of
  // `everyFailure`.
  op.onStop = [&](std::exception& E) { result = E.what(); };
  if (everyFailure) {
    // Keeps the latest failure's text, so something is left to return even if onStop never runs.
    // Returning false leaves the handling of the failure to Execute.
    op.beforeLog = [&](std::exception& E) {
      result = E.what();
      return false;
    };
  }
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    call(web, ids);
    // Removes the text of earlier failed attempts. If attempts one and two fail and the third
    // succeeds, the result goes from the second failure's text back to empty.
    result.clear();
  });
  return result;
}

std::string TMyWebJax::startSharingForDir(const std::vector<std::string>& EmailList,
                                          const std::string& CustomInviteMessage,
                                          std::int64_t DirID) {
  // With `everyFailure` true, attempts that all fail return the last failure's text instead of an
  // empty string.
  return ChangeText("startSharingForDir", TEndPolicy::epQuiet, true,
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      web.Call<void>("startSharingForDir", ids.identity, ids.credentials, EmailList,
                                     CustomInviteMessage, DirID);
                    });
}

std::string TMyWebJax::startSharingForDirEx(const std::vector<std::string>& EmailList,
                                            const std::string& CustomInviteMessage,
                                            std::int64_t DirID, std::uint8_t Access) {
  // Only 1 asks for write access. Any other value, including the 255 that AccessOf gives for
  // unknown rights, is sent as "read".
  const std::string rights = Access == 1 ? "write" : "read";
  return ChangeText("startSharingForDirEx", TEndPolicy::epQuiet, true,
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      web.Call<void>("startSharingForDirEx", ids.identity, ids.credentials,
                                     EmailList, CustomInviteMessage, DirID, rights);
                    });
}

std::string TMyWebJax::startSharingForFile(const std::vector<std::string>& EmailList,
                                           const std::string& CustomInviteMessage,
                                           std::int64_t FileID) {
  return ChangeText("startSharingForFile", TEndPolicy::epQuiet, true,
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      web.Call<void>("startSharingForFile", ids.identity, ids.credentials,
                                     EmailList, CustomInviteMessage, FileID);
                    });
}

std::string TMyWebJax::unInviteDirectory(const std::vector<std::string>& Email,
                                         std::int64_t DirID) {
  // With `everyFailure` false only onStop supplies a text; the failures before it are not kept.
  return ChangeText("unInviteDirectory", TEndPolicy::epRaise, false,
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      web.Call<void>("unInviteDirectory", ids.identity, ids.credentials, Email,
                                     DirID);
                    });
}

std::string TMyWebJax::unInviteDirectoryForAll(std::int64_t DirID) {
  return ChangeText("unInviteDirectoryForAll", TEndPolicy::epQuiet, false,
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      web.Call<void>("unInviteDirectoryForAll", ids.identity, ids.credentials,
                                     DirID);
                    });
}

std::string TMyWebJax::unInviteFile(const std::string&, std::int64_t) {
  CheckAllConnectionFlags(1, ApiAddr(), true, true, false);
  return {};
}

std::string TMyWebJax::unInviteFileForAll(std::int64_t) {
  return {};
}

std::string TMyWebJax::acceptInviteForDirectory(std::int64_t InviteID) {
  return ChangeText("acceptInviteForDirectory", TEndPolicy::epQuiet, false,
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      web.Call<void>("acceptInviteForDirectory", ids.identity, ids.credentials,
                                     InviteID);
                    });
}

std::string TMyWebJax::acceptInviteForFile(std::int64_t InviteID) {
  return ChangeText("acceptInviteForFile", TEndPolicy::epQuiet, false,
                    [&](THTTPRIOEx& web, const TIdentification& ids) {
                      web.Call<void>("acceptInviteForFile", ids.identity, ids.credentials,
                                     InviteID);
                    });
}

// ---- Folder permissions and sharing properties ----

std::unique_ptr<TFolderProperties> TMyWebJax::getFolderPermissions(std::int64_t dirId) {
  if (dirId <= 0) return nullptr;
  std::unique_ptr<TFolderProperties> result;
  TJaxOperation op("getFolderPermissions", TEndPolicy::epLog);
  // Puts the attempt number beside the folder, for example "attempt=2;DirID=7", where WithAddOn
  // would leave the attempt out.
  op.addOn = [dirId](int attempt) {
    return "attempt=" + std::to_string(attempt) + ";DirID=" + std::to_string(dirId);
  };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = ResponseToMyPermissions(CallForObject<dirPermissionsInfo>(
        web, "getFolderPermissions", ids.identity, ids.credentials, dirId));
    // The folder id is taken from the argument, not from the converted reply. The converter can
    // return null, hence the test.
    if (result) result->FolderID = dirId;
  });
  return result;
}

std::string TMyWebJax::setFolderPermissions(std::int64_t dirId,
                                            const TFolderProperties& mySFProperties) {
  std::string result;
  TJaxOperation op("setFolderPermissions", TEndPolicy::epLog);
  TFailureCount count;
  // "Error" is a placeholder set on each failure. It remains the answer when a final fault stops
  // the operation, while a later success clears it.
  count.Attach(op, [&](std::exception&) { result = "Error"; });
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    web.Call<void>("setFolderPermissions", ids.identity, ids.credentials, dirId,
                   ConvertFromMyPermissions(mySFProperties));
    result.clear();
  });
  // Checked after Execute, when the count is complete. Success leaves the text empty, a stop
  // leaves "Error", and five failures without a stop replace it with the longer text.
  if (count.Exhausted()) {
    result = "Cannot execute setFolderPermissions. Please, see logs for more details";
  }
  return result;
}

std::unique_ptr<TFolderProperties> TMyWebJax::getFolderSharingProperties(std::int64_t dirId) {
  std::unique_ptr<TFolderProperties> result;
  Execute(TJaxOperation("getFolderSharingProperties", TEndPolicy::epLog),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            // The service answers with a list of properties, which the converter folds into one
            // object.
            result = ResponseToMyProperties(CallForItems<sharedFolderProperties>(
                web, "getFolderSharingProperties", ids.identity, ids.credentials, dirId));
            if (result) result->FolderID = dirId;
          });
  return result;
}

std::string TMyWebJax::setFolderSharingProperties(std::int64_t dirId,
                                                  const TFolderProperties& mySFProperties) {
  std::string result;
  TJaxOperation op("setFolderSharingProperties", TEndPolicy::epLog);
  TFailureCount count;
  // Keeps the failure's own text, so after a final fault the caller reads the reason and not a
  // general message.
  count.Attach(op, [&](std::exception& E) { result = E.what(); });
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    // The service's own text is the result here and overwrites the text of any failed attempt
    // before it.
    result = web.Call<std::string>("setFolderSharingProperties", ids.identity, ids.credentials,
                                   dirId, ConvertFromMyProperties(mySFProperties));
  });
  if (count.Exhausted())
    result = TranslatedText("Errors", "Execute") + " setFolderSharingProperties";
  return result;
}

bool TMyWebJax::setInvitesPermissions(std::int64_t dirId,
                                      const std::vector<RInvitedMember>* AList) {
  // A null list is refused without a request, while an empty one is still sent.
  if (!AList) return false;
  // So named in its log entries and its end text.
  return Execute(TJaxOperation("SetInvitesPermissions", TEndPolicy::epLog),
                 [&](THTTPRIOEx& web, const TIdentification& ids) {
                   web.Call<void>("setInvitesPermissions", ids.identity, ids.credentials, dirId,
                                  ConvertFromMyInvitedMember(*AList));
                 });
}

std::uint8_t TMyWebJax::getInvitePermission(std::int64_t dirId) {
  // The answer is 0 for read, 1 for write, 2 for a refusal, and 255 when nothing usable was
  // learned.
  std::uint8_t result = 255;
  TJaxOperation op("getInvitePermission", TEndPolicy::epLog);
  // A refusal stays the answer whatever later attempts meet.
  op.beforeLog = [&](std::exception& E) {
    // Matches the exact wording and case of the message; a refusal phrased in another way leaves
    // the result as it is.
    if (std::string_view(E.what()).find("Access denied") != std::string_view::npos) result = 2;
    return false;
  };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    const std::uint8_t access = AccessOf(
        web.Call<std::string>("getInvitePermission", ids.identity, ids.credentials, dirId));
    // An unknown text does not overwrite the result, so a 2 from an earlier refused attempt
    // survives it. A clear "read" or "write" does replace it.
    if (access != 255) result = access;
  });
  return result;
}

std::string TMyWebJax::checkSubdomain(std::int64_t dirId, const std::string& subdomainName) {
  std::string result;
  TJaxOperation op("checkSubdomain", TEndPolicy::epLog);
  // Has to come before Attach, which wraps this hook; set afterwards it would replace the
  // counter's hook and a stop would go unnoticed.
  op.onStop = [&](std::exception& E) { result = E.what(); };
  TFailureCount count;
  count.Attach(op);
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = web.Call<std::string>("checkSubdomain", ids.identity, ids.credentials, dirId,
                                   subdomainName);
  });
  // Only attempts that ran out get this general text. After a stop the fault's own text stays.
  if (count.Exhausted()) {
    result = "Cannot execute checkSubdomain. Please, see logs for more details";
  }
  return result;
}

std::int64_t TMyWebJax::getSharedDirSize(std::int64_t FolderID) {
  // -1 stands for an unknown size, which keeps it apart from an empty folder's 0.
  std::int64_t result = -1;
  Execute(TJaxOperation("getSharedDirSize", TEndPolicy::epQuiet), [&](THTTPRIOEx& web,
                                                                      const TIdentification& ids) {
    result = web.Call<std::int64_t>("getSharedDirSize", ids.identity, ids.credentials, FolderID);
  });
  return result;
}

}  // namespace vexil
