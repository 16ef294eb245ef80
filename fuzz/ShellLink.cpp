// Reading a Shell Link (.lnk) file.
#include "platform/ShellLink.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vexil::DecodeShellLink(vexil::fuzz::Bytes(data, size));
  return 0;
}
