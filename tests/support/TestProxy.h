#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <httplib.h>

#include "tests/support/LoopbackServer.h"

namespace vexil::test {

// A small HTTP proxy of the test on 127.0.0.1: takes requests in the
// proxy's form ("GET http://host:port/path") and, by its mode, forwards
// them to their server and hands back the reply, answers with a body that
// is no reply of that server, or stays silent. With an expected
// Proxy-Authorization value it answers 407 to every request without it.
// Records each request's target and the Proxy-Authorization it carried.
class TestProxy {
 public:
  enum class Mode { Forward, Garbage, Stall };

  explicit TestProxy(Mode mode = Mode::Forward, std::string authorization = {})
      : mode_(mode), authorization_(std::move(authorization)), server_([this](httplib::Server& s) {
          s.Get(".*",
                [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
        }) {}

  int Port() const { return server_.Port(); }
  void SetMode(Mode mode) { mode_ = mode; }
  // "target\tProxy-Authorization" of each request so far.
  std::vector<std::string> Requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    const std::string seen = req.get_header_value("Proxy-Authorization");
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back(req.target + "\t" + seen);
    }
    if (!authorization_.empty() && seen != authorization_) {
      res.status = 407;
      res.set_header("Proxy-Authenticate", "Basic realm=\"test proxy\"");
      return;
    }
    switch (mode_.load()) {
      case Mode::Stall:
        server_.HoldUntilStopping();
        return;
      case Mode::Garbage:
        res.set_content("\x01\x02 no reply of that server", "application/octet-stream");
        return;
      case Mode::Forward:
        Forward(req, res);
        return;
    }
  }
  // The request sent on to the server its target names.
  static void Forward(const httplib::Request& req, httplib::Response& res) {
    const std::string& target = req.target;
    const std::size_t hostStart = target.find("://");
    if (hostStart == std::string::npos) {
      res.status = 400;
      return;
    }
    const std::size_t pathStart = target.find('/', hostStart + 3);
    const std::string origin = target.substr(0, pathStart);
    const std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
    httplib::Client client(origin);
    const auto reply = client.Get(path);
    if (!reply) {
      res.status = 502;
      return;
    }
    res.status = reply->status;
    res.set_content(reply->body, reply->get_header_value("Content-Type"));
  }

  std::atomic<Mode> mode_;
  const std::string authorization_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  LoopbackServer server_;
};

}  // namespace vexil::test
