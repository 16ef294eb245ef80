/*
 * Serves the sharing of folders and files: invitations by e-mail, the rights that follow from
 * them, and public folders opened by link code and password. An invitation is a row that starts as
 * WAITING, may become ACCEPTED, and is marked UNINVITED instead of being deleted. Share mode,
 * password and sub-domain are kept on the folder's own row. Handlers that change a folder's
 * settings or invite others first establish that the caller owns the item, and record a history
 * event after the database change. Rights inside a folder come from ownership or from an accepted
 * invitation to it or to a folder above it.
 */
#include <strings.h>

#include <cctype>

#include <string>
#include <vector>

#include "localservice/SoapCall.h"

namespace vexil {
namespace {

// These values are stored in invites.entity_type, and several queries write the folder value as a
// literal 0, so the numbers must not change.
enum TEntity : std::int64_t { kDirEntity = 0, kFileEntity = 1 };

// Invites reads these columns by position, so a change of order here needs the same change there.
// The inner join drops an invitation whose inviter has no account row. The text ends in a space so
// that a WHERE clause can follow directly.
constexpr const char* kInviteColumns =
    "SELECT invites.id, entity_id, entity_type, inviter_id, invited_email, message, status, "
    "rights, date, accounts.email FROM invites JOIN accounts ON accounts.id=inviter_id ";

// Turns a stored status into its enum value by its position in the wire type's name list, which
// relies on the names standing in enumerator order. A name that is not in the list becomes
// PENDING.
sharedEntityInviteStatus StatusOf(const std::string& name) {
  const TWireType& type = WireTypeOf<sharedEntityInviteStatus>();
  for (std::size_t i = 0; i < type.enumNames.size(); ++i) {
    if (type.enumNames[i] == name) return static_cast<sharedEntityInviteStatus>(i);
  }
  return sharedEntityInviteStatus::PENDING;
}

// `where` is joined into the SQL as it stands, so callers pass fixed text with placeholders and
// hand over the values in `params`.
sharedInviteArray Invites(TSoapCall& call, const std::string& where,
                          std::initializer_list<TDbValue> params) {
  sharedInviteArray invites;
  for (const TDbRow& row :
       call.store.Db().Query(kInviteColumns + where + " ORDER BY invites.id", params)) {
    sharedInvite invite;
    invite.id = row.Int(0);
    invite.entityId = row.Int(1);
    invite.entityType = static_cast<std::int32_t>(row.Int(2));
    invite.inviterUserId = row.Int(3);
    invite.invitedEmail = row.Text(4);
    invite.message = row.Text(5);
    invite.status = StatusOf(row.Text(6));
    invite.active = row.Text(6) != "UNINVITED";
    invite.inviteTime = DateOf(row.Int(8));
    invite.inviterEmail = row.Text(9);
    // Files and folders have separate id spaces, so the entity type must choose where to look. If
    // the item no longer exists, the invitation is still listed, without a name.
    const auto entity = call.store.Item(row.Int(2) == kFileEntity, row.Int(1));
    if (entity) invite.name = entity->name;
    invites.push_back(std::move(invite));
  }
  return invites;
}

// The caller's own folder or file; sharing it is the owner's business.
TServiceItem OwnEntity(TSoapCall& call, bool isFile, std::int64_t id) {
  const TServiceItem item = CallerItem(call, isFile, id);
  // Being able to reach the item through CallerItem does not settle who owns it, so the account
  // ids are compared as well.
  if (item.accountId != call.account.id) Refuse(kPermissionDenied);
  return item;
}

// The braces fill THistoryEvent by position and must follow its field order. The event id, both
// source ids and the date are passed as 0.
void Event(TSoapCall& call, const TServiceItem& item, THistoryOp op) {
  call.store.AddEvent({0, item.isFile, item.id, op, item.parentId, 0, 0, call.compId, 0});
}

TSoapValue StartSharing(TSoapCall& call, bool isFile, const std::string& rights) {
  const TServiceItem item = OwnEntity(call, isFile, call.Arg<std::int64_t>(4));
  const stringArray emails = call.Arg<stringArray>(2);
  if (emails.empty()) Refuse("No e-mail to invite");
  // All addresses are checked before the first insert, so one without an "@" leaves no invitations
  // behind for the others.
  for (const std::string& email : emails) {
    if (email.find('@') == std::string::npos) Refuse("Invalid e-mail: " + email);
  }
  for (const std::string& email : emails) {
    call.store.Db().Exec(
        "INSERT INTO invites (entity_id, entity_type, inviter_id, invited_email, message, status, "
        "rights, date) VALUES (?,?,?,?,?,'WAITING',?,?)",
        {item.id, std::int64_t{isFile ? kFileEntity : kDirEntity}, call.account.id, email,
         call.Arg<std::string>(3), rights, NowMs()});
  }
  if (!isFile) call.store.Db().Exec("UPDATE dirs SET shared=1 WHERE id=?", {item.id});
  // One event covers the whole call, however many addresses were invited.
  Event(call, item, THistoryOp::Invite);
  return {};
}

// A member may withdraw his own invitation only (he leaves the folder).
bool OnlyOwnInvitation(TSoapCall& call, const stringArray* emails) {
  // A null list stands for everybody's invitations and an empty one names nobody; neither is a
  // member leaving, so Uninvite then asks for the owner.
  if (!emails || emails->empty()) return false;
  for (const std::string& email : *emails) {
    // E-mails compare without ASCII case, as the invitations table does.
    if (strcasecmp(email.c_str(), call.account.email.c_str()) != 0) return false;
  }
  return true;
}

// With a list, the folder id is argument 3, after the addresses; a null `emails` means all
// invitations, and the id is then argument 2. A member who names only himself needs just
// CallerItem, but a list with one other address in it needs the owner.
TSoapValue Uninvite(TSoapCall& call, const stringArray* emails) {
  const std::int64_t id = call.Arg<std::int64_t>(emails ? 3 : 2);
  const TServiceItem dir =
      OnlyOwnInvitation(call, emails) ? CallerItem(call, false, id) : OwnEntity(call, false, id);
  const std::string base =
      "UPDATE invites SET status='UNINVITED' WHERE entity_type=0 AND entity_id=?";
  if (!emails) {
    call.store.Db().Exec(base, {dir.id});
  } else {
    for (const std::string& email : *emails) {
      call.store.Db().Exec(base + " AND invited_email=?", {dir.id, email});
    }
  }
  Event(call, dir, THistoryOp::UnInvite);
  return {};
}

// The invitation must match in id, entity type and the caller's e-mail, so an id alone does not
// let someone accept another person's invitation. A withdrawn one is not found and cannot be
// revived this way.
TSoapValue Accept(TSoapCall& call, std::int64_t entityType) {
  const std::int64_t id = call.Arg<std::int64_t>(2);
  const auto rows = call.store.Db().Query(
      "SELECT entity_id FROM invites WHERE id=? AND entity_type=? AND invited_email=? AND "
      "status<>'UNINVITED'",
      {id, entityType, call.account.email});
  if (rows.empty()) Refuse("No such invitation");
  call.store.Db().Exec("UPDATE invites SET status='ACCEPTED' WHERE id=?", {id});
  const auto entity = call.store.Item(entityType == kFileEntity, rows[0].Int(0));
  // The invitation is accepted even if its item is gone; only the event, which needs the item's
  // data, is then left out.
  if (entity) Event(call, *entity, THistoryOp::AcceptedInvite);
  return {};
}

// "write" or "read" for a member of the folder, "" when he is none.
std::string RightsOf(TSoapCall& call, const TServiceItem& dir) {
  if (dir.accountId == call.account.id) return "write";
  for (const TDbRow& row : call.store.Db().Query(
           "SELECT entity_id, rights FROM invites WHERE entity_type=0 AND invited_email=? AND "
           "status='ACCEPTED'",
           {call.account.email})) {
    // An invitation reaches down the tree: one accepted for folder 5 also gives its rights in a
    // folder 8 that lies below 5. Invitations still waiting give none.
    if (call.store.IsWithin(dir.id, row.Int(0))) return row.Text(1);
  }
  return "";
}

// The permission in the answer is the caller's own right as RightsOf works it out, not the
// `permission` column that SetPermissions writes. `invited` is true for waiting as well as
// accepted invitations.
TSoapValue Permissions(TSoapCall& call) {
  const TServiceItem dir = CallerItem(call, false, call.Arg<std::int64_t>(2));
  const auto rows = call.store.Db().Query(
      "SELECT share_mode, share_password, sub_domain, (SELECT COUNT(*) FROM invites WHERE "
      "entity_type=0 AND entity_id=dirs.id AND status<>'UNINVITED') FROM dirs WHERE id=?",
      {dir.id});
  dirPermissionsInfo info;
  info.shareMode = static_cast<std::int32_t>(rows[0].Int(0));
  info.password = rows[0].Text(1);
  info.subDomain = rows[0].Text(2);
  info.invited = rows[0].Int(3) > 0;
  info.permission = RightsOf(call, dir);
  return ToValue(info);
}

// A sub-domain is one label of a host name: letters, digits and inner
// hyphens.
bool IsHostLabel(const std::string& name) {
  // 63 characters is the DNS limit for one label. "my-files" passes, while "-files", "files-" and
  // "my.files" do not.
  if (name.empty() || name.size() > 63 || name.front() == '-' || name.back() == '-') return false;
  for (const char c : name) {
    // The cast is needed because passing a negative char to isalnum is undefined behaviour.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

// An empty name means no sub-domain and passes both checks, so many folders can be without one.
// The folder itself is left out of the search so that saving its present name again succeeds. Case
// is ignored, as it is in host names.
void CheckSubdomainFree(TSoapCall& call, std::int64_t dirId, const std::string& name) {
  if (!name.empty() && !IsHostLabel(name)) Refuse("Invalid subdomain name: " + name);
  if (!name.empty() && call.store.Db().Scalar(
                           "SELECT COUNT(*) FROM dirs WHERE sub_domain=? COLLATE NOCASE AND id<>?",
                           {name, dirId}) > 0) {
    Refuse("Subdomain " + name + " is already taken");
  }
}

TSoapValue SetPermissions(TSoapCall& call) {
  const TServiceItem dir = OwnEntity(call, false, call.Arg<std::int64_t>(2));
  const auto info = call.Arg<dirPermissionsInfo>(3);
  CheckSubdomainFree(call, dir.id, info.subDomain.value_or(""));
  // The call replaces the settings as a whole: a missing password or sub-domain is stored as
  // empty, and a missing permission as "read". Share mode 1 is the public mode PublicAccess looks
  // for, and `shared` is derived from it.
  call.store.Db().Exec(
      "UPDATE dirs SET share_mode=?, share_password=?, sub_domain=?, permission=?, shared=? "
      "WHERE id=?",
      {std::int64_t{info.shareMode}, info.password.value_or(""), info.subDomain.value_or(""),
       info.permission.value_or("read"), std::int64_t{info.shareMode == 1}, dir.id});
  Event(call, dir, THistoryOp::PermissionUpdate);
  return {};
}

// The folder's settings, then what the account may use.
TSoapValue SharingProperties(TSoapCall& call) {
  const TServiceItem dir = CallerItem(call, false, call.Arg<std::int64_t>(2));
  const auto rows = call.store.Db().Query(
      "SELECT share_mode, share_password, sub_domain FROM dirs WHERE id=?", {dir.id});
  const bool write = RightsOf(call, dir) == "write";
  sharedFolderProperties folder;
  folder.sharedMode = static_cast<std::int32_t>(rows[0].Int(0));
  folder.shared = folder.sharedMode == 1;
  folder.password = rows[0].Text(1);
  folder.subdomainName = rows[0].Text(2);
  // One answer sets all four: the owner and members with "write" get every right, others get none.
  folder.createSubFolders = folder.delete_ = folder.updateFiles = folder.upload = write;
  // The copy is taken once the common values are filled in, so the two entries differ only in
  // `subdomainAllowed`, which is set on the second.
  sharedFolderProperties allowed = folder;
  allowed.subdomainAllowed = call.account.premium;
  return ToValue(sharedFolderPropertiesArray{folder, allowed});
}

TSoapValue SetSharingProperties(TSoapCall& call) {
  const TServiceItem dir = OwnEntity(call, false, call.Arg<std::int64_t>(2));
  const auto props = call.Arg<sharedFolderProperties>(3);
  // When the request does not allow a sub-domain, the empty name is stored, which removes the one
  // the folder had. Share mode and the shared flag are left as they are.
  const std::string subdomain = props.subdomainAllowed ? props.subdomainName.value_or("") : "";
  CheckSubdomainFree(call, dir.id, subdomain);
  call.store.Db().Exec("UPDATE dirs SET share_password=?, sub_domain=? WHERE id=?",
                       {props.password.value_or(""), subdomain, dir.id});
  Event(call, dir, THistoryOp::PermissionUpdate);
  return ToValue(std::string());
}

// Rights change per address, with "read" where none are sent. An address without an invitation to
// this folder matches no row and is passed over.
TSoapValue SetInvitesPermissions(TSoapCall& call) {
  const TServiceItem dir = OwnEntity(call, false, call.Arg<std::int64_t>(2));
  for (const invitedMember& member : call.Arg<invitedMemberArray>(3)) {
    call.store.Db().Exec(
        "UPDATE invites SET rights=? WHERE entity_type=0 AND entity_id=? AND invited_email=?",
        {member.userRights.value_or("read"), dir.id, member.invitedEmail.value_or("")});
  }
  Event(call, dir, THistoryOp::InvitePermissionUpdate);
  return {};
}

// Lists waiting and accepted invitations alike, in the order of their ids; withdrawn ones are left
// out.
TSoapValue Members(TSoapCall& call) {
  const TServiceItem dir = CallerItem(call, false, call.Arg<std::int64_t>(2));
  invitedMemberArray members;
  for (const TDbRow& row : call.store.Db().Query(
           "SELECT invited_email, status, rights FROM invites WHERE entity_type=0 AND "
           "entity_id=? AND status<>'UNINVITED' ORDER BY id",
           {dir.id})) {
    invitedMember member;
    member.invitedEmail = row.Text(0);
    member.status = StatusOf(row.Text(1));
    member.userRights = row.Text(2);
    members.push_back(std::move(member));
  }
  return ToValue(members);
}

// Finds the folder without CallerItem and lets RightsOf decide: an unknown id gives kFileNotFound,
// and a caller with no accepted invitation gets kAccessDenied. The lines after each Refuse rely on
// it not returning.
TSoapValue InvitePermission(TSoapCall& call) {
  const auto dir = call.store.Item(false, call.Arg<std::int64_t>(2));
  if (!dir) Refuse(kFileNotFound);
  const std::string rights = RightsOf(call, *dir);
  if (rights.empty()) Refuse(kAccessDenied);
  return ToValue(rights);
}

// Folder 0 is the caller's root, as the account's size check asks for it.
TSoapValue SharedSize(TSoapCall& call) {
  const std::int64_t id = call.Arg<std::int64_t>(2);
  const TServiceItem dir = CallerItem(call, false, id == 0 ? call.account.rootId : id);
  // Gathers the folder and all folders below it, then adds up their files outside the recycle bin:
  // 100 bytes in the folder and 50 in a subfolder give 150. UNION drops ids already gathered, so
  // the recursion ends even if parent links formed a loop.
  return ToValue(call.store.Db().Scalar(
      "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION SELECT dirs.id FROM dirs JOIN sub ON "
      "dirs.parent_id=sub.id) SELECT SUM(size) FROM files WHERE removed=0 AND parent_id IN sub",
      {dir.id}));
}

TSoapValue ActiveInvites(TSoapCall& call, bool isFile) {
  const TServiceItem item = OwnEntity(call, isFile, call.Arg<std::int64_t>(2));
  return ToValue(Invites(call, "WHERE entity_type=? AND entity_id=? AND status<>'UNINVITED'",
                         {std::int64_t{isFile ? kFileEntity : kDirEntity}, item.id}));
}

// A public folder as its link gives it: the link code is the folder's
// decimal id. 0: open to the caller, 1: wrong password, 2: not public.
std::int32_t PublicAccess(TSoapCall& call) {
  const std::int64_t id = call.Arg<std::int64_t>(2);
  // The lookup goes to the store directly because a public folder is open to callers who are
  // neither owner nor invited.
  const auto dir = call.store.Item(false, id);
  if (!dir || dir->removed) Refuse("NoSuchDirException: no folder " + std::to_string(id));
  const auto rows =
      call.store.Db().Query("SELECT share_mode, share_password FROM dirs WHERE id=?", {id});
  // The code is compared as text: folder 12 opens with "12", while "012" gives 2. This comes
  // before the password check, so 1 is returned only for a public folder with the right code.
  if (rows[0].Int(0) != 1 || call.Arg<std::string>(3) != std::to_string(id)) return 2;
  const std::string password = rows[0].Text(1);
  // A folder without a password gives 0 whatever the caller sent as one.
  return password.empty() || password == call.Arg<std::string>(4) ? 0 : 1;
}

}  // namespace

void AddSharingOperations(TSoapHandlers& h) {
  h["checkSharedDirAccess"] = [](TSoapCall& c) { return ToValue(PublicAccess(c)); };
  // Takes the same arguments 2 to 4 as checkSharedDirAccess, since PublicAccess reads them again
  // here. Wrong password and not public both end in kAccessDenied.
  h["getSharedDirItems"] = [](TSoapCall& c) {
    if (PublicAccess(c) != 0) Refuse(kAccessDenied);
    return ToValue(ToAccountItems(c.store.Children(c.Arg<std::int64_t>(2)), c.baseUrl));
  };
  h["startSharingForDir"] = [](TSoapCall& c) { return StartSharing(c, false, "read"); };
  h["startSharingForFile"] = [](TSoapCall& c) { return StartSharing(c, true, "read"); };
  h["startSharingForDirEx"] = [](TSoapCall& c) {
    const std::string rights = c.Arg<std::string>(5);
    // Anything other than exactly "write" becomes "read", so an unknown word grants the lesser
    // right.
    return StartSharing(c, false, rights == "write" ? "write" : "read");
  };
  h["findActiveInvitesForDirectory"] = [](TSoapCall& c) { return ActiveInvites(c, false); };
  h["findActiveInvitesForFile"] = [](TSoapCall& c) { return ActiveInvites(c, true); };
  // Covers files and folders together, but only invitations the caller has not yet accepted; the
  // next handler keeps to folders and includes the accepted ones.
  h["getActiveInvitesForUser"] = [](TSoapCall& c) {
    return ToValue(Invites(c, "WHERE invited_email=? AND status='WAITING'", {c.account.email}));
  };
  h["getSharedDirsByInvitedEmail"] = [](TSoapCall& c) {
    return ToValue(Invites(c, "WHERE entity_type=0 AND invited_email=? AND status<>'UNINVITED'",
                           {c.account.email}));
  };
  h["findInvitedMembersForDirectory"] = Members;
  h["unInviteDirectory"] = [](TSoapCall& c) {
    const stringArray emails = c.Arg<stringArray>(2);
    // The pointer, even to an empty list, tells Uninvite that addresses were sent; the null in the
    // next handler means everyone.
    return Uninvite(c, &emails);
  };
  h["unInviteDirectoryForAll"] = [](TSoapCall& c) { return Uninvite(c, nullptr); };
  h["acceptInviteForDirectory"] = [](TSoapCall& c) { return Accept(c, kDirEntity); };
  h["acceptInviteForFile"] = [](TSoapCall& c) { return Accept(c, kFileEntity); };
  h["getFolderPermissions"] = Permissions;
  h["setFolderPermissions"] = SetPermissions;
  h["getFolderSharingProperties"] = SharingProperties;
  h["setFolderSharingProperties"] = SetSharingProperties;
  h["setInvitesPermissions"] = SetInvitesPermissions;
  h["getInvitePermission"] = InvitePermission;
  h["checkSubdomain"] = [](TSoapCall& c) {
    // Called only for its refusal when the caller does not own the folder. An empty string as the
    // answer means the name can be used.
    OwnEntity(c, false, c.Arg<std::int64_t>(2));
    CheckSubdomainFree(c, c.Arg<std::int64_t>(2), c.Arg<std::string>(3));
    return ToValue(std::string());
  };
  h["getSharedDirSize"] = SharedSize;
}

}  // namespace vexil
