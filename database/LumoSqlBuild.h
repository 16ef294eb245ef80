#pragma once

// The SQLite wrapper is built twice from its sources: for the program, and
// with VEXIL_LUMO_SHELL for the shell extension, a module that the file
// manager loads into its own process. The extension's build
// - keeps no log: what the program's build logs, it drops;
// - reports an SQL error only to the connection's handler, which alone may
//   raise (for a constraint violation);
// - does not raise when a file cannot be opened (the connection stays closed);
// - raises its own TDBException, since the program's exception classes
//   belong to the program's state;
// - keys its pool of managers by the full path;
// - answers "upper" of an empty text with NULL;
// - rolls back a transaction still open when a connection closes.
// It lives in namespace vexil::osmira, so that one test program can hold both
// builds. A source compiled for one build must not include a header compiled
// for the other.

#include <string>
#include <utility>

#ifdef VEXIL_LUMO_SHELL
#include <stdexcept>
#define VEXIL_LUMO_NAMESPACE vexil::osmira
#else
#include "foundation/Exceptions.h"
#define VEXIL_LUMO_NAMESPACE vexil
#endif

namespace VEXIL_LUMO_NAMESPACE {

#ifdef VEXIL_LUMO_SHELL
inline constexpr bool kShellBuild = true;
// A misuse of the wrapper (closed connection, unknown parameter, failed
// preparation); the message is one of the wrapper's texts.
class TDBException : public std::runtime_error {
 public:
  explicit TDBException(const std::string& message) : std::runtime_error(message) {}
};
#else
inline constexpr bool kShellBuild = false;
#endif

// The text of a statement used while its connection is closed.
inline constexpr const char* kLinkedDBInactive =
    kShellBuild ? "Linked DB not active" : "Linked DB is not active";

// What the wrapper writes to the program's log; nothing in the extension.
namespace lumo {

#ifdef VEXIL_LUMO_SHELL
inline void LogText(const std::string&) {}
inline void LogDbg(const std::string&) {}
inline void LogError(const std::string&, const std::string&) {}
inline void LogCurrent(const std::string&) noexcept {}
#else
void LogText(const std::string& text);
void LogDbg(const std::string& text);
// A TDBException with `message`, logged under `context`.
void LogError(const std::string& context, const std::string& message);
// The exception being handled, logged under `context`; never raises.
void LogCurrent(const std::string& context) noexcept;
#endif

// Runs `body`; when it raises, the exception is logged under `context` and
// `neutral` answers instead.
template <class R, class F>
R Guarded(const char* context, R neutral, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    LogCurrent(context);
    return neutral;
  }
}

}  // namespace lumo
}  // namespace VEXIL_LUMO_NAMESPACE
