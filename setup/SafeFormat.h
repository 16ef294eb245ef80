#pragma once

#include <initializer_list>
#include <string>

#include "foundation/Format.h"

namespace vexil::setup {

// The formatted text, or the format itself when it does not fit its
// arguments (a translated text with a stray "%" shows as it stands).
inline std::string SafeFormat(const std::string& format, std::initializer_list<TFormatArg> args) {
  try {
    return Format(format, args);
  } catch (...) {
    return format;
  }
}

}  // namespace vexil::setup
