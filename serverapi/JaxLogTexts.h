#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>

namespace vexil {

// Pieces of the log entries of failed server operations.

// The method name "TMyWebJax.<name>", followed by "(<key>=<id>)" when the
// failure is a fault of the service.
std::function<std::string(const std::exception&)> MethodWithId(const std::string& name,
                                                               const char* key, std::int64_t id);
// "attempt=N" followed by `suffix`.
std::function<std::string(int)> AttemptWith(const std::string& suffix);
// The ids from the last to the first, each followed by ";".
std::string IdsLastToFirst(std::span<const std::int64_t> ids);
bool IsSoapFault(const std::exception& E);
bool HasText(const std::exception& E, const char* text);

}  // namespace vexil
