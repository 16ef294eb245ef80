#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vexil {

// What a scripted failure does to a request.
enum class TFaultKind {
  Fault,      // a SOAP fault with the given text
  Http500,    // HTTP 500 without a SOAP fault
  Http404,    // HTTP 404
  Delay,      // waits, then answers normally
  Drop,       // closes the connection without a reply
  NoXml,      // HTTP 200 whose body is the given text (empty: no XML at all)
  NoElement,  // HTTP 200, an XML reply without any element
  Reply,      // HTTP 200 with the given text as an XML reply, for replies the
              // service itself would not write
};

struct TFaultScript {
  TFaultKind kind = TFaultKind::Fault;
  int times = 1;  // requests it still applies to
  std::string text;
  std::chrono::milliseconds delay{0};
};

// Failures scripted per operation (a SOAP operation name or a plain HTTP
// path): each applies to the next `times` requests of its operation, in the
// order scripted, and then clears.
class TFaultScripts {
 public:
  void Add(const std::string& operation, TFaultScript script);
  // The script that applies to this request of `operation`, counted off.
  std::optional<TFaultScript> Take(const std::string& operation);
  void Clear();

  // "fault", "http500", ... (nullopt for an unknown name).
  static std::optional<TFaultKind> KindOf(const std::string& name);

 private:
  std::mutex mutex_;
  std::map<std::string, std::deque<TFaultScript>> scripts_;
};

}  // namespace vexil
