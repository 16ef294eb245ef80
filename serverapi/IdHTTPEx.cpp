#include "serverapi/IdHTTPEx.h"

namespace vexil {

TIdHTTPEx::TIdHTTPEx() {
  timeouts.readMs = 30000;
  timeouts.connectMs = 60000;
  followRedirects = false;
  headers.emplace_back("Connection", "close");
}

}  // namespace vexil
