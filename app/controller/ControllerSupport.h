#pragma once

#include <string>

#include "foundation/BuildSettings.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"

namespace vexil {

// Logs the exception being handled under `method`, once the log exists.
inline void LogAt(const char* method) {
  if (gLog.Get()) LogCaught(method);
}

// The text without blanks and line breaks at either end.
inline std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The service's payment page on the web site.
inline std::string PaymentPage() {
  return std::string(build::kWebSite) + "/payment.jsp";
}

}  // namespace vexil
