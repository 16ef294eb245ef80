#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "foundation/Seam.h"
#include "model/SyncFolderRow.h"

namespace vexil {
namespace detail {
// Logs once per name that a work of the sync folders is not set.
void ReportEmptyWork(const char* name);
}  // namespace detail

// Runs the work installed in `seam`; without one it logs once and answers
// nothing (an empty optional for works with a result).
template <class F, class... A>
auto RunWork(const Seam<F>& seam, const char* name, A&&... args) {
  using R = decltype(std::declval<F&>()(std::forward<A>(args)...));
  const F fn = seam.Get();
  if constexpr (std::is_void_v<R>) {
    if (!fn) {
      detail::ReportEmptyWork(name);
      return;
    }
    fn(std::forward<A>(args)...);
  } else {
    if (!fn) {
      detail::ReportEmptyWork(name);
      return std::optional<R>();
    }
    return std::optional<R>(fn(std::forward<A>(args)...));
  }
}

}  // namespace vexil
