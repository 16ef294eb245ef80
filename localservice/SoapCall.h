#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "localservice/ServiceStore.h"
#include "serverapi/ApiDataClasses.h"
#include "serverapi/SoapCodec.h"

namespace vexil {

// One SOAP request on its way through an operation of the service.
struct TSoapCall {
  TServiceStore& store;
  const TSoapRequest& request;
  std::string baseUrl;      // "http://host:port" as the caller reached the service
  TServiceAccount account;  // the identified caller (empty for operations without one)
  std::string compId;       // the caller's computer identity: name "||" volume MD5
  // The caller named an account without its password: only the account's
  // public facts are told.
  bool publicOnly = false;
  // The store's lock, held by the service for the whole call.
  std::unique_lock<std::recursive_mutex>* storeLock = nullptr;

  // An operation whose remaining work reads only content files (hashing a
  // range of a large file) lets the store go first, so that the other calls
  // and the content downloads do not wait for it.
  void LeaveStore() {
    if (storeLock != nullptr && storeLock->owns_lock()) storeLock->unlock();
  }

  template <class T>
  T Arg(std::size_t index) const {
    return request.Arg<T>(index);
  }
};

// An operation of the service: the reply value of the call, or a TSoapFault.
using TSoapHandler = std::function<TSoapValue(TSoapCall&)>;
using TSoapHandlers = std::map<std::string, TSoapHandler, std::less<>>;

// The operation groups; each adds its handlers.
void AddItemOperations(TSoapHandlers& handlers);
void AddAccountOperations(TSoapHandlers& handlers);
void AddHistoryOperations(TSoapHandlers& handlers);
void AddTransferOperations(TSoapHandlers& handlers);
void AddSharingOperations(TSoapHandlers& handlers);
void AddPropertyOperations(TSoapHandlers& handlers);
void AddSettingsOperations(TSoapHandlers& handlers);

// Fault texts the client reacts to.
inline constexpr const char* kLoginMismatch = "The Login and/or Password did not match our records";
inline constexpr const char* kUserInactive = "User inactive";
inline constexpr const char* kPermissionDenied = "Permission denied";
inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kAccessDenied = "Access denied";

[[noreturn]] void Refuse(const std::string& text);
// A file's direct link: its download address ("<id>/<name>" in `file`) with a
// query, the form from which clients derive the one without the name and
// the one with "&dd=" appended.
std::string DirectLinkOf(const std::string& baseUrl, const std::string& file);
// Refuses a name that cannot be an item's: empty, ".", "..", or with a
// path separator, a control character or text XML cannot carry.
void CheckName(const std::string& name);

// The account that the identification texts name ("login||computer||md5"
// or the bare login, and credentials ending with the password's "md5:"
// form), or nullopt with the fault text of the refusal in `refusal`. An
// inactive or banned account is refused too unless `evenIfInactive`.
std::optional<TServiceAccount> IdentifiedAccount(TServiceStore& store, const std::string& identity,
                                                 const std::string& credentials,
                                                 std::string& refusal, bool evenIfInactive = false);
// The computer part of an identity: everything after the first "||".
std::string ComputerOf(const std::string& identity);

// The item `id` as the caller may use it: a fault "File not found" when it
// does not exist, "Permission denied" when it is not the caller's.
TServiceItem CallerItem(TSoapCall& call, bool isFile, std::int64_t id);
// True when the caller owns the item or it lies in a folder shared with him.
bool MayUse(TSoapCall& call, const TServiceItem& item);

// A name that no other item of the item's folder has: `wanted`, else
// "name (2).ext", "name (3).ext"...
std::string FreeName(TSoapCall& call, const TServiceItem& item, const std::string& wanted);

// A stored older version of a file is known to the clients by an id of the
// file kind (versionFileId) above this base, so that it can be deleted as a
// file; its row in the versions table is that id less the base.
inline constexpr std::int64_t kVersionFileIdBase = 1'000'000'000'000;
inline bool IsVersionFileId(std::int64_t id) {
  return id > kVersionFileIdBase;
}
// Deletes the caller's stored version of that id; "File not found" for none.
TSoapValue DeleteStoredVersion(TSoapCall& call, std::int64_t versionFileId);

accountItem ToAccountItem(const TServiceItem& item, const std::string& baseUrl);
accountItemArray ToAccountItems(const std::vector<TServiceItem>& items, const std::string& baseUrl);
TXSDateTime DateOf(std::int64_t ms);

}  // namespace vexil
