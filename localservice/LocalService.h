#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localservice/FaultScripts.h"
#include "localservice/ServiceStore.h"
#include "localservice/SoapService.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vexil {

struct TLocalServiceOptions {
  std::filesystem::path dataFolder;
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::size_t maxBody = 8u << 20;
};

// One request as the service saw it, for the tests' request log.
struct TServiceRequest {
  std::string path;
  std::string operation;  // SOAP operation, empty for plain HTTP
  std::string identity;   // first identification text or "login" field
};

// The stand-in of the remote service: SOAP interface, ping and settings
// pages, history and download-helper calls, log upload, segment uploads
// (POST "/upload?...&resumableFileId=&resumableFirstByte=") and file
// contents ("/download/<id>/...", "/direct/<id>/...", with ranges), and the
// admin path through which tests create data, make web-site changes and
// script faults.
//
// Admin path (127.0.0.1 only; POST with form fields, replies "key=value"
// lines, 400 with the reason when refused):
//   /admin/account        login, password (plain or "md5:" form), email, name,
//                         premium, verified, active, banned, spaceLimit,
//                         maxFileSize -> id, root
//   /admin/account/update login and any of the flags and limits above
//   /admin/folder         login, parent (default: the root), name -> id
//   /admin/file           login, parent, name, size, md5, content (its bytes;
//                         give size and MD5 when those are not given) -> id
//   /admin/segment        id, start, content: bytes received by an upload
//   /admin/change         op (rename, move, copy, delete, restore,
//                         deletefinal, update), file (1 for a file), id,
//                         name, to, size, md5 -> id; history without a
//                         computer, as the web site makes them
//   /admin/fault          operation, kind (fault, http500, http404, delay,
//                         drop, noxml, noelement, reply: text as the XML
//                         reply), times, text, delay (ms); operation is
//                         a SOAP name or one of "/dev/ping.jsp",
//                         "/dev/desktopapi.jsp", "/rest/history",
//                         "/downloadhelper/flink", "/dev/logsoaperror.jsp",
//                         "/upload", "/download" (also "/direct")
//   /admin/faults/clear, /admin/requests/clear
//   /admin/setting        key, value: a line of "/dev/desktopapi.jsp"
//   /admin/config         key, value: e.g. "tool.<agent>.<key>.version"
// GET /admin/requests (path, operation, identity per line), /admin/logs.
class TLocalService {
 public:
  explicit TLocalService(TLocalServiceOptions options);
  ~TLocalService();
  TLocalService(const TLocalService&) = delete;
  TLocalService& operator=(const TLocalService&) = delete;

  // Binds and serves on a thread of its own; returns the port.
  int Start();
  void Stop();
  int Port() const { return port_; }

  TServiceStore& Store() { return store_; }
  TFaultScripts& Faults() { return faults_; }

 private:
  void AddRoutes();
  void AddAdminRoutes();
  void AddWebRoutes();
  void AddContentRoutes();
  void ServeSoap(const httplib::Request& req, httplib::Response& res);
  // Applies the fault script of `operation`, if any; true when it produced
  // the reply (or dropped the connection).
  bool ApplyScript(const std::string& operation, bool soap, const httplib::Request& req,
                   httplib::Response& res);
  void Record(TServiceRequest request);
  // The account named by a plain HTTP call's "login" and "password" values,
  // or the sign-in text of the refusal in `refusal`.
  std::optional<TServiceAccount> PlainCaller(const std::string& login, const std::string& password,
                                             std::string& refusal);

  TLocalServiceOptions options_;
  TServiceStore store_;
  TSoapService soap_;
  TFaultScripts faults_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex logMutex_;
  std::vector<TServiceRequest> requests_;
};

// The base address of the service as the request reached it.
std::string BaseUrlOf(const httplib::Request& req);

}  // namespace vexil
