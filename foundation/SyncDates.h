#pragma once

#include <cmath>

#include "foundation/DateTime.h"

namespace vexil {

// Dates are equal while the whole seconds between them are at most one
// (counted from whole milliseconds, so that 2 s stored as days stays 2 s):
// the rule by which a synced file's date is compared with the server's, in
// the analysis and before an update is uploaded.
inline bool DatesEqual(TDateTime a, TDateTime b) {
  const long long ms = std::llround(std::fabs(a - b) * 86400000.0);
  return ms / 1000 <= 1;
}

}  // namespace vexil
