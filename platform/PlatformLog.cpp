#include "platform/PlatformLog.h"

#include <cstdio>
#include <mutex>

namespace vexil {
namespace {

std::mutex g_sinkMutex;
PlatformLogSink g_sink;

}  // namespace

void SetPlatformLogSink(PlatformLogSink sink) {
  std::lock_guard lock(g_sinkMutex);
  g_sink = std::move(sink);
}

void PlatformLog(const std::string& method, const std::string& text) {
  PlatformLogSink sink;
  {
    std::lock_guard lock(g_sinkMutex);
    sink = g_sink;
  }
  if (sink) {
    sink(method, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", method.c_str(), text.c_str());
  }
}

}  // namespace vexil
