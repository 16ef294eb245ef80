#pragma once

#include <string>

#include "localservice/SoapCall.h"
#include "serverapi/SoapCodec.h"

namespace vexil {

// An HTTP reply of the service.
struct TServiceReply {
  int status = 200;
  std::string contentType = "text/xml; charset=utf-8";
  std::string body;
};

// The SOAP interface of the stand-in service: reads a request with the
// client's own codec, checks the caller's identification and runs the
// operation. Faults travel as SOAP faults with HTTP 500.
class TSoapService {
 public:
  TSoapService(TServiceStore& store, TSoapCodec codec);

  // Reads the request; a request that cannot be read gives the fault reply
  // in `reply` and false.
  bool Decode(const std::string& body, TSoapRequest& request, TServiceReply& reply) const;
  TServiceReply Run(const TSoapRequest& request, const std::string& baseUrl);
  TServiceReply Fault(const std::string& text, const std::string& code = "") const;

  const TSoapCodec& Codec() const { return codec_; }

  // True for the operations whose first two arguments are not the caller's
  // identification.
  static bool TakesNoIdentification(std::string_view operation);

 private:
  // Fills the caller of `call` from its identification texts or refuses.
  void Identify(TSoapCall& call) const;

  TServiceStore& store_;
  TSoapCodec codec_;
  TSoapHandlers handlers_;
};

}  // namespace vexil
