/*
 * Registers the service's plain HTTP routes, those that are not SOAP calls. Each route first
 * records the request, then lets ApplyScript answer in its place, and only then builds its own
 * reply. Most go through the `plain` wrapper for this; the usage ping and the analytics route do
 * it themselves because they record other values. Routes that need an account ask PlainCaller and
 * send its refusal as ordinary reply text.
 */
#include <httplib.h>

#include <charconv>

#include "localservice/LocalService.h"
#include "localservice/SoapCall.h"

namespace vexil {
namespace {

// The settings page: one "key=value" line per setting, LF-separated.
std::string SettingsPage(TServiceStore& store) {
  std::string page;
  for (const TDbRow& row :
       store.Db().Query("SELECT key, value FROM page_settings ORDER BY rowid")) {
    page += row.Text(0) + "=" + row.Text(1) + "\n";
  }
  return page;
}

// Looks among the query and form parameters first, then among multipart parts, so a route accepts
// any of these forms. A missing field gives an empty string, the same as an empty one.
std::string Field(const httplib::Request& req, const std::string& name) {
  if (req.has_param(name.c_str())) return req.get_param_value(name.c_str());
  if (req.has_file(name.c_str())) return req.get_file_value(name.c_str()).content;
  return {};
}

}  // namespace

// When no account is returned, callers send `refusal` to the client as the reply body.
std::optional<TServiceAccount> TLocalService::PlainCaller(const std::string& login,
                                                          const std::string& password,
                                                          std::string& refusal) {
  return IdentifiedAccount(store_, login, password, refusal);
}

void TLocalService::AddWebRoutes() {
  // Each plain call records itself and honours the fault script of its path.
  auto plain = [this](const std::string& key, auto body) {
    // `key` and `body` are captured by value because the handler stays with the server after
    // AddWebRoutes returns.
    return [this, key, body](const httplib::Request& req, httplib::Response& res) {
      // Recording comes before the script, so a call that is made to fail still shows up in the
      // log.
      Record({req.path, "", Field(req, "login")});
      if (ApplyScript(key, false, req, res)) return;
      body(req, res);
    };
  };
  // The installer's usage ping: recorded with its query as sent.
  server_->Get("/desktop_stats.jsp", [this](const httplib::Request& req, httplib::Response& res) {
    // Cuts the query from the raw target, since parsed parameters would be decoded:
    // "/desktop_stats.jsp?a=%20b" is recorded as "a=%20b".
    const std::size_t query = req.target.find('?');
    Record({req.path, "", query == std::string::npos ? "" : req.target.substr(query + 1)});
    if (ApplyScript("/desktop_stats.jsp", false, req, res)) return;
    res.set_content("OK", "text/plain");
  });
  // The analytics collection endpoint: each hit is recorded with the user
  // agent it came with (as its operation) and its body as sent.
  server_->Post("/collect", [this](const httplib::Request& req, httplib::Response& res) {
    Record({req.path, req.get_header_value("User-Agent"), req.body});
    if (ApplyScript("/collect", false, req, res)) return;
    res.set_content("", "text/plain");
  });
  server_->Get("/dev/ping.jsp", plain("/dev/ping.jsp", [](const auto&, auto& res) {
                 res.set_content("PONG", "text/plain");
               }));
  server_->Get("/dev/desktopapi.jsp", plain("/dev/desktopapi.jsp", [this](const auto&, auto& res) {
                 res.set_content(SettingsPage(store_), "text/plain");
               }));
  // The script key leaves out the folder number, so one script covers this call for all folders.
  server_->Post(R"(/rest/history/(\d+)/lastId)",
                plain("/rest/history", [this](const httplib::Request& req, auto& res) {
                  std::string refusal;
                  const auto account =
                      PlainCaller(Field(req, "login"), Field(req, "password"), refusal);
                  const std::string digits = req.matches[1];
                  std::int64_t dirId = 0;  // stays 0 for a number out of range
                  std::from_chars(digits.data(), digits.data() + digits.size(), dirId);
                  const auto dir = store_.Item(false, dirId);
                  // The refusal goes first, so a caller without an account learns nothing about
                  // the folder. A folder of another account gets the same "-1" as one that does
                  // not exist.
                  if (!account) {
                    res.set_content(refusal, "text/plain");
                  } else if (!dir || dir->accountId != account->id) {
                    res.set_content("-1", "text/plain");
                  } else {
                    res.set_content(std::to_string(store_.HistoryLastId(dirId)), "text/plain");
                  }
                }));
  // The download helper takes its values from the query or, in the POST
  // form, from the body, which keeps the credentials out of the address.
  const auto flink = plain("/downloadhelper/flink", [this](const httplib::Request& req, auto& res) {
    std::string refusal;
    if (!PlainCaller(Field(req, "login"), Field(req, "password"), refusal)) {
      res.set_content(refusal, "text/plain");
      return;
    }
    const std::string link = Field(req, "url");
    // The marker "/download/" is ten characters long, hence the `at + 10`: a link ending in
    // "/download/abc" leaves "abc". Without the marker the reply carries an empty url element.
    const std::size_t at = link.find("/download/");
    const std::string direct =
        at == std::string::npos ? "" : DirectLinkOf(BaseUrlOf(req), link.substr(at + 10));
    res.set_content("<response><url>" + direct + "</url></response>", "text/xml");
  });
  server_->Get("/downloadhelper/flink", flink);
  server_->Post("/downloadhelper/flink", flink);
  server_->Post("/dev/logsoaperror.jsp",
                plain("/dev/logsoaperror.jsp", [this](const httplib::Request& req, auto& res) {
                  std::string lines;
                  // Reads err0, err1 and so on up to the first missing number; given err0, err1
                  // and err3 it stores two lines. It tests for presence, not content, so an empty
                  // line does not end the list.
                  for (int i = 0; req.has_file(("err" + std::to_string(i)).c_str()) ||
                                  req.has_param(("err" + std::to_string(i)).c_str());
                       ++i) {
                    lines += Field(req, "err" + std::to_string(i)) + "\n";
                  }
                  store_.Db().Exec("INSERT INTO log_uploads (version, login, lines) VALUES (?,?,?)",
                                   {Field(req, "version"), Field(req, "login"), lines});
                  res.set_content("OK", "text/plain");
                }));
}

}  // namespace vexil
