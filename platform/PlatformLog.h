#pragma once

#include <functional>
#include <string>

namespace vexil {

// The platform layer sits below the program's log; it reports through this
// sink, which the log installs when it starts. Without a sink lines go to stderr.
using PlatformLogSink = std::function<void(const std::string& method, const std::string& text)>;

void SetPlatformLogSink(PlatformLogSink sink);
void PlatformLog(const std::string& method, const std::string& text);

}  // namespace vexil
