#include "localservice/LocalService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <stdexcept>
#include <thread>

namespace vexil {
namespace {

// Closes the connection of `req` under the server's feet, so the client
// gets no reply at all: the server finds the socket by its peer address.
void DropConnection(const httplib::Request& req) {
  const long limit = std::min(sysconf(_SC_OPEN_MAX), 65536L);
  for (int fd = 0; fd < limit; ++fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET || ntohs(peer.sin_port) != req.remote_port) {
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
    if (req.remote_addr == text) {
      shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

void SetReply(httplib::Response& res, const TServiceReply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, reply.contentType.c_str());
}

}  // namespace

std::string BaseUrlOf(const httplib::Request& req) {
  return "http://" + req.get_header_value("Host");
}

TLocalService::TLocalService(TLocalServiceOptions options)
    : options_(std::move(options)),
      store_(options_.dataFolder),
      soap_(store_, TSoapCodec()),
      server_(std::make_unique<httplib::Server>()) {
  server_->set_payload_max_length(options_.maxBody);
  AddRoutes();
}

TLocalService::~TLocalService() {
  Stop();
}

int TLocalService::Start() {
  port_ = options_.port == 0
              ? server_->bind_to_any_port(options_.host)
              : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
  if (port_ <= 0) throw std::runtime_error("cannot listen on " + options_.host);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return port_;
}

void TLocalService::Stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

void TLocalService::AddRoutes() {
  // An oversized body is refused as a bad request, like any unreadable one.
  // Replies that carry their own body are left alone.
  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413) res.status = 400;
    res.set_content(res.status == 400 ? "Bad Request" : "Error " + std::to_string(res.status),
                    "text/plain");
  });
  server_->Post(R"(/jax\d*/DesktopApp)", [this](const httplib::Request& req,
                                                httplib::Response& res) { ServeSoap(req, res); });
  AddWebRoutes();
  AddContentRoutes();
  AddAdminRoutes();
}

void TLocalService::Record(TServiceRequest request) {
  std::lock_guard lock(logMutex_);
  requests_.push_back(std::move(request));
}

bool TLocalService::ApplyScript(const std::string& operation, bool soap,
                                const httplib::Request& req, httplib::Response& res) {
  const std::optional<TFaultScript> script = faults_.Take(operation);
  if (!script) return false;
  switch (script->kind) {
    case TFaultKind::Delay:
      std::this_thread::sleep_for(script->delay);
      return false;
    case TFaultKind::Fault:
      if (soap) {
        SetReply(res, soap_.Fault(script->text));
      } else {
        res.set_content(script->text, "text/plain");
      }
      return true;
    case TFaultKind::Http500:
      res.status = 500;
      res.set_content("<html><body>Internal Server Error</body></html>", "text/html");
      return true;
    case TFaultKind::Http404:
      res.status = 404;
      res.set_content("<html><body>Not Found</body></html>", "text/html");
      return true;
    case TFaultKind::Drop:
      DropConnection(req);
      return true;
    case TFaultKind::NoXml:
      res.set_content(script->text, script->text.empty() ? "text/xml" : "text/plain");
      return true;
    case TFaultKind::NoElement:
      res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "text/xml");
      return true;
    case TFaultKind::Reply:
      res.set_content(script->text, "text/xml; charset=utf-8");
      return true;
  }
  return false;
}

void TLocalService::ServeSoap(const httplib::Request& req, httplib::Response& res) {
  TSoapRequest request;
  TServiceReply reply;
  if (!soap_.Decode(req.body, request, reply)) {
    Record({req.path, "", ""});
    SetReply(res, reply);
    return;
  }
  const std::string name(request.operation->name);
  std::string identity;
  if (!request.args.empty()) {
    if (const auto* text = std::get_if<std::string>(&request.args[0].data)) identity = *text;
  }
  Record({req.path, name, identity});
  if (ApplyScript(name, true, req, res)) return;
  SetReply(res, soap_.Run(request, BaseUrlOf(req)));
}

}  // namespace vexil
