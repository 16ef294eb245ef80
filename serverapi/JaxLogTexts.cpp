/*
 * Builds the method names and parameter texts for log entries of failed operations, and tests what
 * kind of failure an exception is. MethodWithId and AttemptWith return functions, so their text is
 * built when a failure is logged.
 */
#include "serverapi/JaxLogTexts.h"

#include <string_view>

#include "serverapi/SoapErrors.h"

namespace vexil {

std::function<std::string(const std::exception&)> MethodWithId(const std::string& name,
                                                               const char* key, std::int64_t id) {
  // `key` is captured as a pointer and must outlive the returned function, as a literal does;
  // `name` is copied.
  return [name, key, id](const std::exception& E) {
    std::string method = "TMyWebJax." + name;
    if (IsSoapFault(E)) method += "(" + std::string(key) + "=" + std::to_string(id) + ")";
    return method;
  };
}

std::function<std::string(int)> AttemptWith(const std::string& suffix) {
  return [suffix](int attempt) { return "attempt=" + std::to_string(attempt) + suffix; };
}

std::string IdsLastToFirst(std::span<const std::int64_t> ids) {
  std::string text;
  // The ids 1, 2, 3 give "3;2;1;", and an empty span gives an empty text.
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) text += std::to_string(*id) + ";";
  return text;
}

bool IsSoapFault(const std::exception& E) {
  // The pointer form of the cast answers null for another type instead of throwing.
  return dynamic_cast<const TSoapFault*>(&E) != nullptr;
}

bool HasText(const std::exception& E, const char* text) {
  return std::string_view(E.what()).find(text) != std::string_view::npos;
}

}  // namespace vexil
