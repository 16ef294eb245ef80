#pragma once

#include <chrono>
#include <cstdint>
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
  Hold,       // waits until the admin path lets it go (at most `delay`, when
              // given), then answers normally
  Drop,       // closes the connection without a reply
  NoXml,      // HTTP 200 whose body is the given text (empty: no XML at all)
  NoElement,  // HTTP 200, an XML reply without any element
  Reply,      // HTTP 200 with the given text as an XML reply, for replies the
              // service itself would not write
  // Replies of file contents ("/download"):
  Short206,       // 206 stating the asked range, with only `bytes` of it
  Whole200,       // 200 with the whole file, whatever range was asked
  NoLength,       // 200 without a length; the body is the given text
  Http416,        // 416 Requested Range Not Satisfiable
  Moved,          // "302 Moved Temporarily" to the given text
  DropAfter,      // the reply as asked, cut after `bytes` bytes of its body
  StallAfter,     // the reply as asked, silent after `bytes` bytes for `delay`
  Slow,           // the reply as asked, sent at `rate` bytes per second (of
                  // "/upload": the body read at that rate)
  NoDisposition,  // the reply as asked, of the given content type and
                  // without Content-Disposition
  Overlong,       // the reply as asked followed by `bytes` more bytes (none
                  // given: bytes without end), stating the given text as its
                  // length (none: no length)
  Gzip,           // the reply as asked, gzip-encoded, of its encoded length
  // Replies of segment uploads ("/upload"), after the body was read:
  NotStored,  // "<upload-result" without a stored marker
  Alert,      // the refusal page with the given text in its alert field
  Cause,      // a page with the "<!-- cause=" comment of the given text
};

struct TFaultScript {
  TFaultKind kind = TFaultKind::Fault;
  int times = 1;  // requests it still applies to
  std::string text;
  std::chrono::milliseconds delay{0};
  std::int64_t bytes = 0;  // body bytes before a cut or a stall
  std::int64_t rate = 0;   // bytes per second of a slow body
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
  // True for the kinds that shape a reply of file contents.
  static bool ShapesContent(TFaultKind kind);

 private:
  std::mutex mutex_;
  std::map<std::string, std::deque<TFaultScript>> scripts_;
};

}  // namespace vexil
