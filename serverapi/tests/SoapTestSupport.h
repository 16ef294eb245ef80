#pragma once

#include <string>

#include "serverapi/SoapCodec.h"

namespace vexil::test {

// Namespaces of the tests' own, so that a form taken from the defaults
// instead of the settings shows.
inline TServiceSettings TestServiceSettings() {
  TServiceSettings settings;
  settings.serviceNamespace = "urn:test:service/";
  settings.arrayNamespace = "urn:test:array";
  settings.apiHost = "api.test.example";
  return settings;
}

inline constexpr const char* kEnvelopeOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>";
inline constexpr const char* kEnvelopeClose = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// The opening tag of an operation (or response) element with the test
// namespaces.
inline std::string OperationOpen(const std::string& name) {
  return "<NS1:" + name +
         " xmlns:NS1=\"urn:test:service/\" xmlns:NS2=\"urn:test:array\" "
         "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";
}

// A whole SOAP message whose body holds `operation` with `content`.
inline std::string SoapMessage(const std::string& operation, const std::string& content) {
  return kEnvelopeOpen + OperationOpen(operation) + content + "</NS1:" + operation + ">" +
         kEnvelopeClose;
}

// A reply as a service other than ours might write it: its own prefixes,
// no type attributes.
inline std::string ForeignReply(const std::string& operation, const std::string& content) {
  return "<?xml version='1.0' encoding='UTF-8'?>"
         "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
         "<ns2:" +
         operation + "Response xmlns:ns2=\"urn:other/\">" + content + "</ns2:" + operation +
         "Response></S:Body></S:Envelope>";
}

inline TSoapHttpReply Ok(std::string body) {
  return {200, "OK", "text/xml; charset=utf-8", std::move(body)};
}

}  // namespace vexil::test
