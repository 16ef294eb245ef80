#include "localservice/LocalService.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "localservice/RawConnection.h"

namespace vexil {
namespace {

constexpr std::size_t kKeepAliveRequests = 1000;

// The requests of the log that the connection the worker serves has
// carried since the log was cleared the `tConnectionLog`th time.
thread_local std::int64_t tConnectionRequests = 0;
thread_local std::int64_t tConnectionLog = 0;

// The server's queue of accepted connections: each connection is one task,
// so the tasks it takes count the connections clients opened. Its workers
// are more than the library's default because a client that keeps its
// connections alive holds a worker for each while it is idle, as a real
// service's connections cost it nothing.
class TCountingQueue : public httplib::TaskQueue {
 public:
  static constexpr std::size_t kWorkers = 64;

  explicit TCountingQueue(std::atomic<std::int64_t>& accepted)
      : pool_(kWorkers), accepted_(accepted) {}
  void enqueue(std::function<void()> fn) override {
    accepted_.fetch_add(1);
    pool_.enqueue([fn = std::move(fn)] {
      tConnectionRequests = 0;
      fn();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::atomic<std::int64_t>& accepted_;
};

void SetReply(httplib::Response& res, const TServiceReply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, reply.contentType.c_str());
}

}  // namespace

std::string UploadRefusal(const std::string& reason) {
  return "<html><body><input type=\"hidden\" id=\"alert\" value=\"" + reason + "\"></body></html>";
}

std::string BaseUrlOf(const httplib::Request& req) {
  return "http://" + req.get_header_value("Host");
}

TLocalService::TLocalService(TLocalServiceOptions options)
    : options_(std::move(options)),
      store_(options_.dataFolder),
      soap_(store_, TSoapCodec()),
      server_(std::make_unique<httplib::Server>()) {
  // Segment bodies are streamed and may be longer; every other body is
  // held to maxBody before it is read (see AddAdminRoutes).
  server_->set_payload_max_length(std::max(options_.maxBody, options_.maxSegment));
  server_->new_task_queue = [this] { return new TCountingQueue(accepted_); };
  // A connection kept alive serves as many requests as a real service lets
  // it; an idle one is closed soon.
  server_->set_keep_alive_max_count(kKeepAliveRequests);
  server_->set_keep_alive_timeout(options_.keepAliveIdleSeconds);
  server_->set_read_timeout(options_.bodyReadSeconds, 0);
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
  listenEnded_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listenEnded_ = true;
  });
  return port_;
}

void TLocalService::Stop() {
  if (!thread_.joinable()) return;
  // A held request would keep its worker, and the stop waits for the workers.
  held_.EndAll();
  // The server ignores a stop that comes before it listens, and would then
  // listen for good.
  while (!server_->is_running() && !listenEnded_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server_->stop();
  // The server's workers wait out the idle time of the connections clients
  // keep before they see the stop; ended for reading, those connections end
  // at once, while replies being written still go out.
  TRawConnection::EndReadingAll(port_);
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
  if (tConnectionLog != logClears_) {
    tConnectionLog = logClears_;
    tConnectionRequests = 0;
  }
  if (tConnectionRequests++ == 0) ++loggedConnections_;
  busiestConnection_ = std::max(busiestConnection_, tConnectionRequests);
  requests_.push_back(std::move(request));
  while (requests_.size() > options_.requestLogSize) requests_.pop_front();
}

bool TLocalService::ApplyScript(const std::string& operation, bool soap,
                                const httplib::Request& req, httplib::Response& res) {
  const std::optional<TFaultScript> script = faults_.Take(operation);
  return script && Apply(*script, soap, req, res);
}

bool TLocalService::Apply(const TFaultScript& script, bool soap, const httplib::Request& req,
                          httplib::Response& res) {
  switch (script.kind) {
    case TFaultKind::Delay:
      std::this_thread::sleep_for(script.delay);
      return false;
    case TFaultKind::Hold:
      held_.Hold(req, script.delay);
      return false;
    case TFaultKind::Fault:
      if (soap) {
        SetReply(res, soap_.Fault(script.text));
      } else {
        res.set_content(script.text, "text/plain");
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
      TRawConnection(req).Close();
      return true;
    case TFaultKind::NoXml:
      res.set_content(script.text, script.text.empty() ? "text/xml" : "text/plain");
      return true;
    case TFaultKind::NoElement:
      res.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "text/xml");
      return true;
    case TFaultKind::Reply:
      res.set_content(script.text, "text/xml; charset=utf-8");
      return true;
    case TFaultKind::NotStored:
      res.set_content("<upload-result savedFilesOrChunks=\"0\"></upload-result>", "text/html");
      return true;
    case TFaultKind::Alert:
      res.set_content(UploadRefusal(script.text), "text/html");
      return true;
    case TFaultKind::Cause:
      res.set_content("<html><body><!-- cause=" + script.text + " --></body></html>", "text/html");
      return true;
    default:
      // The kinds that shape contents are the content route's.
      return false;
  }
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
