#include "platform/PlatformLog.h"

#include <cstdio>
#include <mutex>

namespace vexil {
namespace {

std::mutex g_sinkMutex;

// Made on first use: a module may install its sink while its statics are
// still being made.
PlatformLogSink& Sink() {
  static PlatformLogSink sink;
  return sink;
}

}  // namespace

void SetPlatformLogSink(PlatformLogSink sink) {
  std::lock_guard lock(g_sinkMutex);
  Sink() = std::move(sink);
}

void PlatformLog(const std::string& method, const std::string& text) {
  PlatformLogSink sink;
  {
    std::lock_guard lock(g_sinkMutex);
    sink = Sink();
  }
  if (sink) {
    sink(method, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", method.c_str(), text.c_str());
  }
}

}  // namespace vexil
