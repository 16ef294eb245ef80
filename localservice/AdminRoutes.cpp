/*
 * Lets a caller on the same machine set up and inspect the local service over plain HTTP:
 * accounts, items, shares, fault scripts, settings, the clock and the request log. AddAdminRoutes
 * first installs a gate that runs before routing, then the routes. A POST handler reads its
 * parameters through Param, Number and Flag, works on the store and returns TParams, which Lines
 * turns into text; an exception derived from std::exception becomes a 400 with its message. The
 * two GET routes write their text themselves, outside that wrapper. The request list and its
 * counters are shared state, used here under logMutex_.
 */
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "localservice/LocalService.h"
#include "localservice/SoapCall.h"
#include "localservice/Uploads.h"

namespace vexil {
namespace {

using TParams = std::map<std::string, std::string>;

// Admin replies: one "key=value" line per value.
std::string Lines(const TParams& values) {
  std::string text;
  // The lines come out sorted by key, because TParams is a std::map. Nothing is escaped here, so a
  // text that may hold a line break has to pass through TreeField first, as the descriptions in
  // SharingFacts do.
  for (const auto& [key, value] : values) text += key + "=" + value + "\n";
  return text;
}

std::string Param(const httplib::Request& req, const char* name, const std::string& fallback = "") {
  // The fallback replaces only an absent parameter; one that is given but empty comes back empty.
  return req.has_param(name) ? req.get_param_value(name) : fallback;
}

std::int64_t Number(const httplib::Request& req, const char* name, std::int64_t fallback = 0) {
  const std::string text = Param(req, name);
  // Unlike Param, this treats an empty value as absent. Text without a leading number makes
  // std::stoll throw, which the caller sees as a 400, while "12x" is read as 12.
  return text.empty() ? fallback : std::stoll(text);
}

bool Flag(const httplib::Request& req, const char* name, bool fallback) {
  const std::string text = Param(req, name);
  // A value other than "1" and "true" means false, whatever the fallback: "yes" switches off a
  // flag that is on by default.
  return text.empty() ? fallback : text == "1" || text == "true";
}

// Refuses an admin request with a message meant for the caller; the wrapper in AddAdminRoutes
// sends it as the body of a 400.
class TAdminError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TServiceAccount AccountOf(TServiceStore& store, const httplib::Request& req) {
  const auto account = store.FindAccount(Param(req, "login"));
  if (!account) throw TAdminError("no account " + Param(req, "login"));
  // The caller gets a copy. Changes to it reach the store only when it is handed back, as
  // UpdateAccount does.
  return *account;
}

TServiceItem ItemOf(TServiceStore& store, const httplib::Request& req) {
  // An id is looked up among files or among folders, as "file" says. Without that flag it is taken
  // for a folder's id, so requests about a file need file=1.
  const auto item = store.Item(Flag(req, "file", false), Number(req, "id"));
  if (!item) throw TAdminError("no such item");
  return *item;
}

TParams CreateAccount(TServiceStore& store, const httplib::Request& req) {
  TServiceAccount a;
  a.login = Param(req, "login");
  if (a.login.empty()) throw TAdminError("login missing");
  if (store.FindAccount(a.login)) throw TAdminError("account exists");
  a.password = Param(req, "password");
  a.email = Param(req, "email");
  a.name = Param(req, "name");
  a.premium = Flag(req, "premium", false);
  a.verified = Flag(req, "verified", true);
  a.active = Flag(req, "active", true);
  a.banned = Flag(req, "banned", false);
  // From here on the field itself is the fallback, so a missing parameter keeps the default that
  // TServiceAccount gives it.
  a.spaceLimit = Number(req, "spaceLimit", a.spaceLimit);
  a.maxFileSize = Number(req, "maxFileSize", a.maxFileSize);
  a.accountType = static_cast<std::int32_t>(Number(req, "accountType", a.accountType));
  a.expirationMs = Number(req, "expiration", a.expirationMs);
  // The id and the root folder in the reply are taken from the account the store returns, hence
  // the assignment.
  a = store.CreateAccount(a);
  return {{"id", std::to_string(a.id)}, {"root", std::to_string(a.rootId)}};
}

TParams UpdateAccount(TServiceStore& store, const httplib::Request& req) {
  // Starting from the stored account makes this a partial update: what the request leaves out
  // keeps its value. The login is the key of the lookup and cannot be changed here.
  TServiceAccount a = AccountOf(store, req);
  a.premium = Flag(req, "premium", a.premium);
  a.verified = Flag(req, "verified", a.verified);
  a.active = Flag(req, "active", a.active);
  a.banned = Flag(req, "banned", a.banned);
  a.spaceLimit = Number(req, "spaceLimit", a.spaceLimit);
  a.maxFileSize = Number(req, "maxFileSize", a.maxFileSize);
  a.ownedSizeLimit = Number(req, "ownedSizeLimit", a.ownedSizeLimit);
  // Tested by presence, so that an empty "name" clears the name; an empty number or flag would
  // leave the old value.
  if (req.has_param("name")) a.name = Param(req, "name");
  a.accountType = static_cast<std::int32_t>(Number(req, "accountType", a.accountType));
  a.expirationMs = Number(req, "expiration", a.expirationMs);
  store.UpdateAccount(a);
  return {{"id", std::to_string(a.id)}};
}

std::int64_t ParentOf(TServiceStore& store, const httplib::Request& req) {
  // The fallback is worked out before Number is called, so "login" must name an existing account
  // even when "parent" is given.
  return Number(req, "parent", AccountOf(store, req).rootId);
}

// An event that asks the clients to do something again, without a change of
// the item: in the folder "parent" (default: the item's own).
void PostEvent(TServiceStore& store, const httplib::Request& req, const TServiceItem& item,
               THistoryOp operation) {
  store.AddEvent(
      {0, item.isFile, item.id, operation, Number(req, "parent", item.parentId), 0, 0, "", 0});
}

// Changes as the web site makes them: no computer identity in the history;
// with "identity" (a caller's first argument, as the request log shows it)
// as that caller's computer made them through a window of its program.
TParams Change(TServiceStore& store, const httplib::Request& req) {
  const std::string op = Param(req, "op");
  const std::string computer = req.has_param("identity") ? ComputerOf(Param(req, "identity")) : "";
  // The item is looked up before the operation is examined, so a wrong id is reported as "no such
  // item" even if "op" is unknown as well.
  const TServiceItem item = ItemOf(store, req);
  // Only a copy replaces this with the id of a new item; the other operations answer with the id
  // they were given.
  std::int64_t id = item.id;
  if (op == "rename") {
    store.Rename(item.isFile, item.id, Param(req, "name"), computer);
  } else if (op == "move") {
    store.Move(item.isFile, item.id, Number(req, "to"), computer);
  } else if (op == "copy") {
    id = store.Copy(item.isFile, item.id, Number(req, "to"), computer);
  } else if (op == "delete") {
    store.Trash(item.isFile, item.id, computer);
  } else if (op == "restore") {
    store.Restore(item.isFile, item.id, computer);
  } else if (op == "deletefinal") {
    store.DeleteFinal(item.isFile, item.id, computer);
  } else if (op == "update" && item.isFile && req.has_param("content")) {
    // New bytes, as an upload on the web site brings them.
    const std::string content = Param(req, "content");
    // Size and MD5 are taken from the same string that is stored, so the recorded version
    // describes exactly these bytes. This branch has to stay ahead of the next one, whose
    // condition also holds when "content" is given.
    TUploads(store).StoreContent(item.id, content);
    store.UpdateFile(item.id, static_cast<std::int64_t>(content.size()), Md5Hex(content), computer);
  } else if (op == "update" && item.isFile) {
    // Only the record changes here, not the bytes held. A missing size is recorded as 0 and a
    // missing MD5 as empty.
    store.UpdateFile(item.id, Number(req, "size"), Param(req, "md5"), computer);
  } else if (op == "publisheronly" && item.isFile) {
    store.Db().Exec("UPDATE files SET publisher_only=1 WHERE id=?", {item.id});
  } else if (op == "reanalyse" || op == "repeatupload") {
    PostEvent(store, req, item,
              op == "reanalyse" ? THistoryOp::ReanalyseAccount : THistoryOp::RepeatUpload);
  } else {
    // A known operation that does not fit the item ends here too, such as "update" or
    // "publisheronly" for a folder.
    throw TAdminError("unknown change " + op);
  }
  return {{"id", std::to_string(id)}};
}

// A folder of the account "login" shared with "email" with "rights" ("read"
// or "write"), the invitation already accepted, as the web site leaves it.
TParams Share(TServiceStore& store, const httplib::Request& req) {
  const TServiceItem dir = ItemOf(store, req);
  const TServiceAccount owner = AccountOf(store, req);
  if (dir.isFile || dir.accountId != owner.id) throw TAdminError("not a folder of " + owner.login);
  // Anything but "write" becomes "read", so a mistyped value never grants more than reading.
  const std::string rights = Param(req, "rights", "read") == "write" ? "write" : "read";
  store.Db().Exec(
      "INSERT INTO invites (entity_id, entity_type, inviter_id, invited_email, message, status, "
      "rights, date) VALUES (?,0,?,?,'','ACCEPTED',?,?)",
      {dir.id, owner.id, Param(req, "email"), rights, NowMs()});
  // The flag is kept in the folder's own row, apart from the invitation; SharingFacts reports it
  // from there.
  store.Db().Exec("UPDATE dirs SET shared=1 WHERE id=?", {dir.id});
  return {};
}

// A photo's or song's facts as the web site reads them from the file, and
// when it was last downloaded (ms since the epoch).
TParams MediaFacts(TServiceStore& store, const httplib::Request& req) {
  const auto found = store.Item(true, Number(req, "id"));
  if (!found) throw TAdminError("no such file");
  const TServiceItem& file = *found;
  // The values go in by position, so their order must match the table's columns. A replaced row is
  // replaced whole: a fact left out of a second request turns into an empty text or 0 and does not
  // keep its earlier value.
  store.Db().Exec(
      "INSERT OR REPLACE INTO media_facts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      {file.id, Param(req, "make"), Param(req, "model"), Param(req, "dateTime"),
       Param(req, "width"), Param(req, "height"), Param(req, "title"), Param(req, "artist"),
       Param(req, "album"), Param(req, "genre"), Number(req, "year"), Number(req, "track"),
       Number(req, "bitrate"), Number(req, "sampleRate"), Number(req, "lastDownload")});
  if (req.has_param("downloads")) {
    store.Db().Exec("UPDATE files SET downloads=? WHERE id=?", {Number(req, "downloads"), file.id});
  }
  return {};
}

// A file of `generate` generated bytes (the same for the same "seed").
TParams CreateGeneratedFile(TServiceStore& store, const httplib::Request& req) {
  const std::int64_t size = Number(req, "generate");
  if (size < 0) throw TAdminError("bad size");
  // The file is created first because its content is stored under its id. Its MD5 is known only
  // once the bytes exist, so it starts empty and is then filled in for both the file and its
  // version; leaving out either update would make the two records disagree.
  const std::int64_t id = store.CreateFile(AccountOf(store, req).id, ParentOf(store, req),
                                           Param(req, "name"), size, "", "");
  const std::string md5 =
      TUploads(store).GenerateContent(id, size, static_cast<std::uint32_t>(Number(req, "seed")));
  store.Db().Exec("UPDATE files SET md5=? WHERE id=?", {md5, id});
  store.Db().Exec("UPDATE versions SET md5=? WHERE file_id=?", {md5, id});
  return {{"id", std::to_string(id)}, {"md5", md5}};
}

// A file made on the web site; with "content" its bytes are kept and give
// its size and MD5 unless those are given.
TParams CreateFile(TServiceStore& store, const httplib::Request& req) {
  if (req.has_param("generate")) return CreateGeneratedFile(store, req);
  const bool withContent = req.has_param("content");
  const std::string content = Param(req, "content");
  // Content "abc" gives size 3. With size=10 as well, the record says 10 while 3 bytes are stored,
  // so a record can be made that differs from its content.
  const std::int64_t size =
      Number(req, "size", withContent ? static_cast<std::int64_t>(content.size()) : 0);
  // An "md5" given empty stays empty, whereas an empty "size" falls back to the length of the
  // content.
  const std::string md5 = Param(req, "md5", withContent ? Md5Hex(content) : "");
  const std::int64_t id = store.CreateFile(AccountOf(store, req).id, ParentOf(store, req),
                                           Param(req, "name"), size, md5, "");
  if (withContent) TUploads(store).StoreContent(id, content);
  return {{"id", std::to_string(id)}};
}

// The MD5 and size of a file's last complete content, read from its file.
TParams ContentMd5(TServiceStore& store, const httplib::Request& req) {
  const auto path = TUploads(store).ContentFile(Number(req, "id"));
  if (!path) throw TAdminError("no content");
  // The size is that of the file on disk, not the recorded one, and the MD5 covers the same number
  // of bytes.
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(*path));
  return {{"md5", Md5HexOfFile(*path, 0, size)}, {"size", std::to_string(size)}};
}

// What an upload has received so far: the bytes of the ranges it holds, and
// whether it is still in progress.
TParams Received(TServiceStore& store, const httplib::Request& req) {
  TUploads uploads(store);
  const std::int64_t id = Number(req, "id");
  std::int64_t bytes = 0;
  // Gaps between ranges do not count: two ranges of 100 and 50 bytes give 150, wherever they lie
  // in the file.
  for (const TReceivedRange& range : uploads.Received(id)) bytes += range.length;
  return {{"bytes", std::to_string(bytes)}, {"inProgress", uploads.InProgress(id) ? "1" : "0"}};
}

TParams ScriptFault(TFaultScripts& faults, const httplib::Request& req) {
  const auto kind = TFaultScripts::KindOf(Param(req, "kind", "fault"));
  const std::string operation = Param(req, "operation");
  if (!kind || operation.empty()) throw TAdminError("bad fault script");
  // The operation is the name under which a handler takes its script, such as "/download",
  // "/preview" or "/upload". Without "times" the script is added for one use; "delay" is in
  // milliseconds.
  faults.Add(operation, {*kind, static_cast<int>(Number(req, "times", 1)), Param(req, "text"),
                         std::chrono::milliseconds(Number(req, "delay", 0)), Number(req, "bytes"),
                         Number(req, "rate")});
  return {};
}

// A name as one field of a tree line: the separators it may hold are
// percent-encoded, so every name survives the line format.
std::string TreeField(const std::string& name) {
  std::string field;
  for (const char c : name) {
    // The percent sign is encoded too, or a name that really contains "%09" could not be told from
    // one with a tab: the first becomes "%2509", the second "%09". The buffer holds the sign, two
    // hex digits and the closing zero.
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char code[4];
      std::snprintf(code, sizeof(code), "%%%02X", static_cast<unsigned char>(c));
      field += code;
    } else {
      field += c;
    }
  }
  return field;
}

// What sharing and properties hold for an item, as the web site shows
// them: a folder's share settings and description, a file's properties, and
// the invitations of either ("invite.<n>" = address, status, rights and
// message separated by tabs, in the order they were made).
TParams SharingFacts(TServiceStore& store, const httplib::Request& req) {
  const TServiceItem item = ItemOf(store, req);
  TParams facts;
  if (item.isFile) {
    // Taking row 0 unchecked rests on ItemOf, which has just found the item; the folder branch
    // does the same.
    const TDbRow row = store.Db().Query(
        "SELECT tags, description, publisher_only FROM files WHERE id=?", {item.id})[0];
    facts = {{"tags", TreeField(row.Text(0))},
             {"description", TreeField(row.Text(1))},
             {"publisherOnly", std::to_string(row.Int(2))}};
  } else {
    const TDbRow row = store.Db().Query(
        "SELECT share_mode, share_password, sub_domain, permission, description, shared FROM dirs "
        "WHERE id=?",
        {item.id})[0];
    facts = {{"shareMode", std::to_string(row.Int(0))}, {"password", TreeField(row.Text(1))},
             {"subDomain", TreeField(row.Text(2))},     {"permission", row.Text(3)},
             {"description", TreeField(row.Text(4))},   {"shared", std::to_string(row.Int(5))}};
  }
  int n = 0;
  // The type is part of the condition because a file and a folder may have the same id: 1 stands
  // for a file, 0 for a folder, as Share writes it.
  for (const TDbRow& row : store.Db().Query(
           "SELECT invited_email, status, rights, message FROM invites WHERE entity_id=? AND "
           "entity_type=? ORDER BY id",
           {item.id, std::int64_t{item.isFile ? 1 : 0}})) {
    char key[32];
    // Numbers start at 000 and are padded because the map sorts keys as text: "invite.002" stays
    // before "invite.010". The order of the invitations holds up to 999.
    std::snprintf(key, sizeof(key), "invite.%03d", n++);
    facts[key] = TreeField(row.Text(0)) + "\t" + row.Text(1) + "\t" + row.Text(2) + "\t" +
                 TreeField(row.Text(3));
  }
  return facts;
}

// One line per item below `dirId`: path relative to it ("/" between names),
// "d" or "f", size and MD5. A file's size and MD5 are those of the content
// the service holds, else the recorded ones; without `hashes` the MD5 is
// left empty and nothing is hashed.
void AddTreeLines(TServiceStore& store, std::int64_t dirId, const std::string& prefix, bool hashes,
                  std::string& text) {
  for (const TServiceItem& item : store.Children(dirId)) {
    const std::string path = prefix + TreeField(item.name);
    std::int64_t size = item.size;
    std::string md5 = hashes ? item.md5 : "";
    if (item.isFile) {
      if (const auto content = TUploads(store).ContentFile(item.id)) {
        size = static_cast<std::int64_t>(std::filesystem::file_size(*content));
        if (hashes) md5 = Md5HexOfFile(*content, 0, size);
      }
    }
    // The fifth field is the item's id. A folder has size 0 and an empty MD5, and its line comes
    // before those of its contents, for example "a" and then "a/b".
    text += path + "\t" + (item.isFile ? "f" : "d") + "\t" +
            std::to_string(item.isFile ? size : 0) + "\t" + (item.isFile ? md5 : "") + "\t" +
            std::to_string(item.id) + "\n";
    if (!item.isFile) AddTreeLines(store, item.id, path + "/", hashes, text);
  }
}

// "hashes=0" lists the tree without hashing its files.
std::string TreeText(TServiceStore& store, const httplib::Request& req) {
  const TServiceAccount account = AccountOf(store, req);
  std::string text;
  // The starting folder, by default the account's root, gets no line of its own.
  AddTreeLines(store, Number(req, "id", account.rootId), "", Param(req, "hashes") != "0", text);
  return text;
}

TParams SetValue(TServiceStore& store, const char* table, const httplib::Request& req) {
  const std::string key = Param(req, "key");
  if (key.empty()) throw TAdminError("key missing");
  // A table name cannot be bound as a parameter, so it is joined into the statement; it must
  // remain a constant from the code, as in both callers. Key and value are bound. An empty value
  // is stored as such and does not remove the entry.
  store.Db().Exec(std::string("INSERT INTO ") + table +
                      " VALUES (?,?) ON CONFLICT DO UPDATE SET value=excluded.value",
                  {key, Param(req, "value")});
  return {};
}

}  // namespace

void TLocalService::AddAdminRoutes() {
  // This runs before a route is chosen, so its checks cover GET and POST alike. Handled ends the
  // request with the reply set here; Unhandled passes it on to the routes.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Only this machine may use the admin path.
    if (req.path.rfind("/admin/", 0) == 0 && req.remote_addr != "127.0.0.1") {
      // The comparison is with the IPv4 loopback as text, so a caller that arrives over IPv6
      // loopback is refused as well.
      res.status = 403;
      res.set_content("Forbidden", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Bodies read whole are refused above maxBody before they are read; only
    // segment uploads stream theirs.
    const std::string length = req.get_header_value("Content-Length");
    if (req.path != "/upload" && !length.empty() &&
        std::strtoull(length.c_str(), nullptr, 10) > options_.maxBody) {
      res.status = 400;
      // The refused body has not been read. On a connection kept open, its bytes would be taken
      // for the start of the next request.
      res.set_header("Connection", "close");
      res.set_content("Bad Request", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto adminText = [this](const char* path,
                          std::function<std::string(const httplib::Request&)> body) {
    // The route holds its own copy of `body`, because it is called long after AddAdminRoutes has
    // returned.
    server_->Post(path, [body](const httplib::Request& req, httplib::Response& res) {
      try {
        res.set_content(body(req), "text/plain");
      } catch (const std::exception& error) {
        res.status = 400;
        res.set_content(error.what(), "text/plain");
      }
    });
  };
  auto admin = [adminText](const char* path, std::function<TParams(const httplib::Request&)> body) {
    adminText(path, [body](const httplib::Request& req) { return Lines(body(req)); });
  };
  admin("/admin/account", [this](const auto& req) { return CreateAccount(store_, req); });
  admin("/admin/account/update", [this](const auto& req) { return UpdateAccount(store_, req); });
  admin("/admin/folder", [this](const auto& req) {
    const std::int64_t id = store_.CreateFolder(AccountOf(store_, req).id, ParentOf(store_, req),
                                                Param(req, "name"), "");
    return TParams{{"id", std::to_string(id)}};
  });
  admin("/admin/file", [this](const auto& req) { return CreateFile(store_, req); });
  admin("/admin/segment", [this](const auto& req) {
    // This goes through TUploads::Receive like "/upload", but with the bytes in one parameter.
    // Refused bytes give a 400 here, where "/upload" answers with a refusal text.
    if (!TUploads(store_).Receive(Number(req, "id"), Number(req, "start"), Param(req, "content"))) {
      throw TAdminError("no upload takes these bytes");
    }
    return TParams{};
  });
  admin("/admin/change", [this](const auto& req) { return Change(store_, req); });
  admin("/admin/share", [this](const auto& req) { return Share(store_, req); });
  admin("/admin/sharing", [this](const auto& req) { return SharingFacts(store_, req); });
  admin("/admin/media", [this](const auto& req) { return MediaFacts(store_, req); });
  admin("/admin/content/md5", [this](const auto& req) { return ContentMd5(store_, req); });
  admin("/admin/received", [this](const auto& req) { return Received(store_, req); });
  admin("/admin/fault", [this](const auto& req) { return ScriptFault(faults_, req); });
  admin("/admin/release", [this](const auto&) {
    return TParams{{"released", std::to_string(held_.ReleaseAll())}};
  });
  admin("/admin/held", [this](const auto&) {
    return TParams{{"held", std::to_string(held_.Count())},
                   {"interims", std::to_string(held_.Interims())}};
  });
  admin("/admin/faults/clear", [this](const auto&) {
    faults_.Clear();
    return TParams{};
  });
  admin("/admin/setting",
        [this](const auto& req) { return SetValue(store_, "page_settings", req); });
  admin("/admin/settings/clear", [this](const auto&) {
    store_.Db().Exec("DELETE FROM page_settings");
    return TParams{};
  });
  admin("/admin/config", [this](const auto& req) { return SetValue(store_, "config", req); });
  admin("/admin/clock", [this](const auto& req) {
    // Without "advance" the clock moves by 0, so the request just reads the time.
    store_.AdvanceClock(Number(req, "advance"));
    return TParams{{"now", std::to_string(store_.Now())}};
  });
  admin("/admin/connections", [this](const auto&) {
    // The lock is for the two logged figures; accepted_ is read by its own load().
    std::lock_guard lock(logMutex_);
    return TParams{{"accepted", std::to_string(accepted_.load())},
                   {"logged", std::to_string(loggedConnections_)},
                   {"busiest", std::to_string(busiestConnection_)}};
  });
  // The tree is finished text in the order of the walk, so it bypasses Lines, which would sort it
  // by key.
  adminText("/admin/tree", [this](const auto& req) { return TreeText(store_, req); });
  admin("/admin/requests/clear", [this](const auto&) {
    std::lock_guard lock(logMutex_);
    requests_.clear();
    // The figures restart together with the list, while accepted_ goes on counting. With one lock
    // around all of it, a holder of logMutex_ never sees an emptied list beside old figures.
    loggedConnections_ = 0;
    busiestConnection_ = 0;
    ++logClears_;
    return TParams{};
  });
  server_->Get("/admin/requests", [this](const httplib::Request&, httplib::Response& res) {
    // Held until the text is built, so that the list cannot be cleared or grow during the loop.
    std::lock_guard lock(logMutex_);
    std::string text;
    for (const TServiceRequest& r : requests_) {
      text += r.path + "\t" + r.operation + "\t" + r.identity + "\n";
    }
    res.set_content(text, "text/plain");
  });
  server_->Get("/admin/logs", [this](const httplib::Request&, httplib::Response& res) {
    std::string text;
    for (const TDbRow& row : store_.Db().Query("SELECT version, login, lines FROM log_uploads")) {
      // The stored lines go out unchanged and no line break is added after them.
      text += "version=" + row.Text(0) + "\nlogin=" + row.Text(1) + "\n" + row.Text(2);
    }
    res.set_content(text, "text/plain");
  });
}

}  // namespace vexil
