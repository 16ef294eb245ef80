// The client's reading of a SOAP reply: the first byte picks the operation
// (and so the result type), the rest is the reply body.
#include <exception>

#include "fuzz/FuzzSupport.h"
#include "serverapi/SoapCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const vexil::TSoapCodec codec;
  const auto operations = vexil::DesktopAppJax2Operations();
  const vexil::TSoapOperation& operation = operations[data[0] % operations.size()];
  const vexil::TSoapHttpReply reply{200, "", "text/xml; charset=utf-8",
                                    std::string(vexil::fuzz::Bytes(data + 1, size - 1))};
  try {
    codec.DecodeReply(operation, reply);
  } catch (const std::exception&) {
  }
  return 0;
}
