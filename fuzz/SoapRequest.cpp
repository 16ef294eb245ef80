// The stand-in service's reading of a SOAP request, and the fault that
// quotes what it could not read: that reply must still be XML.
#include <exception>

#include "fuzz/FuzzSupport.h"
#include "serverapi/SoapCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const vexil::TSoapCodec codec;
  try {
    codec.DecodeRequest(vexil::fuzz::Bytes(data, size));
  } catch (const std::exception& error) {
    const std::string fault = codec.EncodeFault(vexil::TSoapFault(error.what()));
    if (!vexil::IsXmlText(fault)) std::abort();
  }
  const std::string quoted = codec.EncodeFault(
      vexil::TSoapFault("Invalid name: " + std::string(vexil::fuzz::Bytes(data, size))));
  if (!vexil::IsXmlText(quoted)) std::abort();
  return 0;
}
