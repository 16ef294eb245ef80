#include <httplib.h>

#include <chrono>
#include <map>

#include "localservice/LocalService.h"
#include "localservice/Uploads.h"

namespace vexil {
namespace {

using TParams = std::map<std::string, std::string>;

// Admin replies: one "key=value" line per value.
std::string Lines(const TParams& values) {
  std::string text;
  for (const auto& [key, value] : values) text += key + "=" + value + "\n";
  return text;
}

std::string Param(const httplib::Request& req, const char* name, const std::string& fallback = "") {
  return req.has_param(name) ? req.get_param_value(name) : fallback;
}

std::int64_t Number(const httplib::Request& req, const char* name, std::int64_t fallback = 0) {
  const std::string text = Param(req, name);
  return text.empty() ? fallback : std::stoll(text);
}

bool Flag(const httplib::Request& req, const char* name, bool fallback) {
  const std::string text = Param(req, name);
  return text.empty() ? fallback : text == "1" || text == "true";
}

class TAdminError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TServiceAccount AccountOf(TServiceStore& store, const httplib::Request& req) {
  const auto account = store.FindAccount(Param(req, "login"));
  if (!account) throw TAdminError("no account " + Param(req, "login"));
  return *account;
}

TServiceItem ItemOf(TServiceStore& store, const httplib::Request& req) {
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
  a.spaceLimit = Number(req, "spaceLimit", a.spaceLimit);
  a.maxFileSize = Number(req, "maxFileSize", a.maxFileSize);
  a = store.CreateAccount(a);
  return {{"id", std::to_string(a.id)}, {"root", std::to_string(a.rootId)}};
}

TParams UpdateAccount(TServiceStore& store, const httplib::Request& req) {
  TServiceAccount a = AccountOf(store, req);
  a.premium = Flag(req, "premium", a.premium);
  a.verified = Flag(req, "verified", a.verified);
  a.active = Flag(req, "active", a.active);
  a.banned = Flag(req, "banned", a.banned);
  a.spaceLimit = Number(req, "spaceLimit", a.spaceLimit);
  a.maxFileSize = Number(req, "maxFileSize", a.maxFileSize);
  store.UpdateAccount(a);
  return {{"id", std::to_string(a.id)}};
}

std::int64_t ParentOf(TServiceStore& store, const httplib::Request& req) {
  return Number(req, "parent", AccountOf(store, req).rootId);
}

// Changes as the web site makes them: no computer identity in the history.
TParams Change(TServiceStore& store, const httplib::Request& req) {
  const std::string op = Param(req, "op");
  const TServiceItem item = ItemOf(store, req);
  std::int64_t id = item.id;
  if (op == "rename") {
    store.Rename(item.isFile, item.id, Param(req, "name"), "");
  } else if (op == "move") {
    store.Move(item.isFile, item.id, Number(req, "to"), "");
  } else if (op == "copy") {
    id = store.Copy(item.isFile, item.id, Number(req, "to"), "");
  } else if (op == "delete") {
    store.Trash(item.isFile, item.id, "");
  } else if (op == "restore") {
    store.Restore(item.isFile, item.id, "");
  } else if (op == "deletefinal") {
    store.DeleteFinal(item.isFile, item.id, "");
  } else if (op == "update" && item.isFile) {
    store.UpdateFile(item.id, Number(req, "size"), Param(req, "md5"), "");
  } else {
    throw TAdminError("unknown change " + op);
  }
  return {{"id", std::to_string(id)}};
}

// A file made on the web site; with "content" its bytes are kept and give
// its size and MD5 unless those are given.
TParams CreateFile(TServiceStore& store, const httplib::Request& req) {
  const bool withContent = req.has_param("content");
  const std::string content = Param(req, "content");
  const std::int64_t size =
      Number(req, "size", withContent ? static_cast<std::int64_t>(content.size()) : 0);
  const std::string md5 = Param(req, "md5", withContent ? Md5Hex(content) : "");
  const std::int64_t id = store.CreateFile(AccountOf(store, req).id, ParentOf(store, req),
                                           Param(req, "name"), size, md5, "");
  if (withContent) TUploads(store).StoreContent(id, content);
  return {{"id", std::to_string(id)}};
}

TParams ScriptFault(TFaultScripts& faults, const httplib::Request& req) {
  const auto kind = TFaultScripts::KindOf(Param(req, "kind", "fault"));
  const std::string operation = Param(req, "operation");
  if (!kind || operation.empty()) throw TAdminError("bad fault script");
  faults.Add(operation, {*kind, static_cast<int>(Number(req, "times", 1)), Param(req, "text"),
                         std::chrono::milliseconds(Number(req, "delay", 0))});
  return {};
}

TParams SetValue(TServiceStore& store, const char* table, const httplib::Request& req) {
  const std::string key = Param(req, "key");
  if (key.empty()) throw TAdminError("key missing");
  store.Db().Exec(std::string("INSERT INTO ") + table +
                      " VALUES (?,?) ON CONFLICT DO UPDATE SET value=excluded.value",
                  {key, Param(req, "value")});
  return {};
}

}  // namespace

void TLocalService::AddAdminRoutes() {
  // Only this machine may use the admin path.
  server_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/admin/", 0) != 0 || req.remote_addr == "127.0.0.1") {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    res.status = 403;
    res.set_content("Forbidden", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  auto admin = [this](const char* path, std::function<TParams(const httplib::Request&)> body) {
    server_->Post(path, [body](const httplib::Request& req, httplib::Response& res) {
      try {
        res.set_content(Lines(body(req)), "text/plain");
      } catch (const std::exception& error) {
        res.status = 400;
        res.set_content(error.what(), "text/plain");
      }
    });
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
    if (!TUploads(store_).Receive(Number(req, "id"), Number(req, "start"), Param(req, "content"))) {
      throw TAdminError("no upload takes these bytes");
    }
    return TParams{};
  });
  admin("/admin/change", [this](const auto& req) { return Change(store_, req); });
  admin("/admin/fault", [this](const auto& req) { return ScriptFault(faults_, req); });
  admin("/admin/faults/clear", [this](const auto&) {
    faults_.Clear();
    return TParams{};
  });
  admin("/admin/setting",
        [this](const auto& req) { return SetValue(store_, "page_settings", req); });
  admin("/admin/config", [this](const auto& req) { return SetValue(store_, "config", req); });
  admin("/admin/requests/clear", [this](const auto&) {
    std::lock_guard lock(logMutex_);
    requests_.clear();
    return TParams{};
  });
  server_->Get("/admin/requests", [this](const httplib::Request&, httplib::Response& res) {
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
      text += "version=" + row.Text(0) + "\nlogin=" + row.Text(1) + "\n" + row.Text(2);
    }
    res.set_content(text, "text/plain");
  });
}

}  // namespace vexil
