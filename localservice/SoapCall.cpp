/*
 * Shared checks and conversions for the operation handlers: they find the account behind the
 * identification texts, fetch items the caller may use, choose free names and turn stored items
 * into reply objects. TSoapService::Identify settles the account before a handler runs; CallerItem
 * then fetches an item from the store and puts it to MayUse. A failed check ends in Refuse, whose
 * exception Run turns into the fault reply, whereas IdentifiedAccount hands its refusal text back.
 */
#include "localservice/SoapCall.h"

#include <algorithm>

namespace vexil {

void Refuse(const std::string& text) {
  throw TSoapFault(text);
}

std::string DirectLinkOf(const std::string& baseUrl, const std::string& file) {
  return baseUrl + "/download/" + file + "?direct=1";
}

void CheckName(const std::string& name) {
  // Without the cast, bytes from 128 up, as in UTF-8 letters, would be negative where char is
  // signed and count as control characters.
  const bool control = std::any_of(name.begin(), name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 32; });
  if (name.empty() || name == "." || name == ".." || control || !IsXmlText(name) ||
      name.find_first_of("/\\") != std::string::npos) {
    Refuse("Invalid name: " + name);
  }
}

std::string ComputerOf(const std::string& identity) {
  const std::size_t split = identity.find("||");
  return split == std::string::npos ? "" : identity.substr(split + 2);
}

std::optional<TServiceAccount> IdentifiedAccount(TServiceStore& store, const std::string& identity,
                                                 const std::string& credentials,
                                                 std::string& refusal, bool evenIfInactive) {
  // "bob||PC||abc" gives the login "bob"; without "||" find returns npos and the whole text is the
  // login.
  const std::string login = identity.substr(0, identity.find("||"));
  const auto account = login.empty() ? std::nullopt : store.FindAccount(login);
  if (!account || !credentials.ends_with(account->password)) {
    refusal = kLoginMismatch;
    return std::nullopt;
  }
  // Looked at only after the credentials matched, so a failed login gets kLoginMismatch whatever
  // the account's state.
  if (!evenIfInactive && (!account->active || account->banned)) {
    refusal = kUserInactive;
    return std::nullopt;
  }
  return account;
}

bool MayUse(TSoapCall& call, const TServiceItem& item) {
  if (item.accountId == call.account.id) return true;
  // Folder invitations are tested from a folder: a file starts at its parent, a folder at itself.
  const std::int64_t dirId = item.isFile ? item.parentId : item.id;
  // Accepted invitations to a folder open it and all below; to a file, that file.
  for (const TDbRow& row :
       call.store.Db().Query("SELECT entity_id, entity_type FROM invites WHERE invited_email=? AND "
                             "status='ACCEPTED'",
                             {call.account.email})) {
    const bool toFile = row.Int(1) == 1;
    if (toFile && item.isFile && row.Int(0) == item.id) return true;
    if (!toFile && call.store.IsWithin(dirId, row.Int(0))) return true;
  }
  return false;
}

TServiceItem CallerItem(TSoapCall& call, bool isFile, std::int64_t id) {
  const auto item = call.store.Item(isFile, id);
  // Refuse does not return, so the optional holds an item below. The item's removed flag is not
  // tested here; StartNew does that itself.
  if (!item) Refuse(kFileNotFound);
  if (!MayUse(call, *item)) Refuse(kPermissionDenied);
  return *item;
}

std::string FreeName(TSoapCall& call, const TServiceItem& item, const std::string& wanted) {
  const std::int64_t fileId = item.isFile ? item.id : 0;
  const std::int64_t dirId = item.isFile ? 0 : item.id;
  if (!call.store.NameTaken(item.parentId, wanted, fileId, dirId)) return wanted;
  const std::size_t dot = item.isFile ? wanted.rfind('.') : std::string::npos;
  // Only the last dot of a file name splits it: "a.tar.gz" becomes "a.tar (2).gz". A leading dot
  // does not count, so ".profile" becomes ".profile (2)", and a folder "v1.2" becomes "v1.2 (2)".
  const std::string stem = dot == std::string::npos || dot == 0 ? wanted : wanted.substr(0, dot);
  const std::string ext = stem.size() == wanted.size() ? "" : wanted.substr(dot);
  for (int n = 2;; ++n) {
    const std::string name = stem + " (" + std::to_string(n) + ")" + ext;
    if (!call.store.NameTaken(item.parentId, name, fileId, dirId)) return name;
  }
}

TXSDateTime DateOf(std::int64_t ms) {
  return TXSDateTime(std::chrono::milliseconds(ms));
}

accountItem ToAccountItem(const TServiceItem& item, const std::string& baseUrl) {
  accountItem out;
  out.date = DateOf(item.dateMs);
  out.directory = !item.isFile;
  out.empty = item.empty;
  out.incomplete = item.incomplete;
  out.id = item.id;
  out.name = item.name;
  out.parentId = item.parentId;
  out.removed = item.removed;
  out.shared = item.shared;
  out.size = item.size;
  out.version = item.version;
  if (item.isFile) {
    out.md5 = item.md5;
    out.downloadLink = baseUrl + "/download/" + std::to_string(item.id) + "/" + item.name;
  } else {
    out.downloadLink = baseUrl + "/folder/" + std::to_string(item.id) + "/" + item.name;
  }
  return out;
}

accountItemArray ToAccountItems(const std::vector<TServiceItem>& items,
                                const std::string& baseUrl) {
  accountItemArray out;
  for (const TServiceItem& item : items) out.push_back(ToAccountItem(item, baseUrl));
  return out;
}

}  // namespace vexil
