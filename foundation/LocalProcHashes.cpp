#include "foundation/LocalProcHashes.h"

#include "foundation/MyProcCredentials.h"

namespace vexil::TLocalProc {

std::string GetStringMD5(const std::string& S) {
  // The UTF-8 bytes, as the helper object hashes texts: names in other
  // scripts must not collide in the "?" of a 7-bit conversion.
  return TMyProc::GetStringMD5(S);
}

}  // namespace vexil::TLocalProc
