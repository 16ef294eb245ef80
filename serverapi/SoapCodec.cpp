/*
 * Translates operation calls, replies and faults between TSoapValue trees and SOAP envelopes,
 * guided by the TWireType of each argument and result. Writing runs from TEnvelope through
 * WriteTyped and WriteContent to ScalarText; reading runs from BodyElement through ThrowIfFault
 * and ReadContent to ParseScalar. Object members are held by their position in the type, and nil
 * marks a value that was absent. Names are written with prefixes bound to the configured
 * namespaces but are read by local name alone. EncodeRequest and DecodeReply serve the calling
 * side; DecodeRequest, EncodeReply and EncodeFault serve the answering side.
 */
#include "serverapi/SoapCodec.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <sstream>

#include "platform/Utf8.h"

namespace vexil {
namespace {

constexpr const char* kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kXsdNs = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";
// Text that is only blanks is a value too (a string of spaces), and a carriage
// return in a text, which the writer leaves as it is, must survive.
constexpr unsigned kParseOptions = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol;

// "NS1:item" and "item" both give "item". The prefix is the sender's choice, so comparing full
// names would reject valid messages.
std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The type test is needed because the parse options keep blank text between elements as nodes.
// When nothing matches, an empty node is returned; pugixml lets it be searched and read like an
// element without content, so lookups can be chained.
pugi::xml_node ChildByLocalName(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element && LocalName(child) == name) return child;
  }
  return {};
}

pugi::xml_node FirstElement(const pugi::xml_node& parent) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() == pugi::node_element) return child;
  }
  return {};
}

// These prefixes must match the declarations in TEnvelope: xsd is bound on the envelope, NS1 and
// NS2 on the operation element.
const char* Prefix(TWireNamespace ns) {
  switch (ns) {
    case TWireNamespace::Xsd:
      return "xsd";
    case TWireNamespace::Service:
      return "NS1";
    case TWireNamespace::Array:
      return "NS2";
  }
  return "";
}

std::string Qualified(TWireNamespace ns, std::string_view name) {
  return std::string(Prefix(ns)) + ":" + std::string(name);
}

// ---- Writing ----

bool IsXmlChar(char32_t c) {
  // The gaps leave out control characters other than tab, line feed and carriage return, the
  // surrogates D800 to DFFF, and FFFE and FFFF.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// `text` with every byte XML 1.0 cannot carry written as "\xNN": a fault
// that quotes what a request sent is still well-formed XML.
std::string XmlSafeText(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (NextCodePoint(text, pos, c) && IsXmlChar(c)) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    if (pos == start) pos = start + 1;  // a malformed byte: that byte alone
    // A character that decodes but is not allowed is escaped byte by byte: U+0001 becomes \x01,
    // and U+FFFE becomes \xEF\xBF\xBE.
    for (std::size_t i = start; i < pos; ++i) {
      // Four characters and the terminator fit in the eight bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escaped;
    }
  }
  return out;
}

}  // namespace

// Applies the same two tests as CheckedText but answers with a bool, for callers that want to know
// before they send. Empty text passes.
bool IsXmlText(std::string_view text) {
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < text.size()) {
    if (!NextCodePoint(text, pos, c) || !IsXmlChar(c)) return false;
  }
  return true;
}

namespace {

// Text goes out only as XML 1.0 can carry it; anything else would reach the
// service as something other than what was meant, or as no XML at all.
const std::string& CheckedText(const std::string& text) {
  std::size_t pos = 0;
  char32_t c = 0;
  while (pos < text.size()) {
    // Broken UTF-8 has no code point to name, so it gets its own message; a decoded but forbidden
    // character is reported by its number, such as U+0001.
    if (!NextCodePoint(text, pos, c)) {
      throw TSoapEncodeError("Not allowed in a request: text that is not valid UTF-8");
    }
    if (!IsXmlChar(c)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      throw TSoapEncodeError(std::string("Not allowed in a request: the character ") + code);
    }
  }
  // Returns its own argument, so the check can stand inside an expression; the reference is valid
  // only as long as the caller's string.
  return text;
}

std::string ScalarText(const TWireType& type, const TSoapValue& value) {
  switch (type.kind) {
    case TWireKind::String:
    case TWireKind::Enum:
      return CheckedText(value.As<std::string>());
    case TWireKind::Long:
      return std::to_string(value.As<std::int64_t>());
    case TWireKind::Int:
      return std::to_string(value.As<std::int32_t>());
    case TWireKind::Boolean:
      return value.As<bool>() ? "true" : "false";
    case TWireKind::Float: {
      char text[32];
      // Gives the shortest text that reads back as the same float, with a point in every locale:
      // 0.1f is written "0.1". to_chars adds no terminator, so the string is cut at result.ptr.
      const auto result = std::to_chars(text, text + sizeof text, value.As<float>());
      return std::string(text, result.ptr);
    }
    case TWireKind::DateTime:
      return FormatDateTime(value.As<TXSDateTime>());
    case TWireKind::Base64:
      return EncodeBase64(value.As<TByteDynArray>());
    case TWireKind::Array:
    case TWireKind::Object:
      break;
  }
  // WriteContent handles arrays and objects itself, so arriving here is a programming error, not
  // bad data.
  throw std::logic_error("not a scalar wire type");
}

// The text of a member that is always written but was given no value.
const char* ZeroText(TWireKind kind) {
  switch (kind) {
    case TWireKind::Long:
    case TWireKind::Int:
    case TWireKind::Float:
      return "0";
    case TWireKind::Boolean:
      return "false";
    default:
      return "";
  }
}

void WriteContent(pugi::xml_node element, const TWireType& type, const TSoapValue& value) {
  // Nil is settled before the kind is looked at, so the branches below can read the value as its
  // type. An array item that is nil still gets its element and keeps its place.
  if (value.IsNil()) {
    element.append_attribute("xsi:nil") = "true";
    return;
  }
  if (type.kind == TWireKind::Array) {
    // Array items carry the prefix of the array type's namespace, while object members further
    // down are written without one.
    const std::string itemName = Qualified(type.ns, "item");
    for (const TSoapValue& item : value.As<TSoapArray>().items) {
      WriteContent(element.append_child(itemName.c_str()), *type.item, item);
    }
  } else if (type.kind == TWireKind::Object) {
    const auto& members = value.As<TSoapObject>().members;
    for (std::size_t i = 0; i < type.members.size(); ++i) {
      const TWireMember& member = type.members[i];
      // A value with fewer members than its type is accepted; the rest count as unassigned.
      const bool assigned = i < members.size() && !members[i].IsNil();
      // An unassigned optional member is left out entirely. A required one is still written, with
      // its zero text: an unset Int goes out as 0 and an unset Boolean as false.
      if (!assigned && member.optional) continue;
      pugi::xml_node child = element.append_child(std::string(member.name).c_str());
      if (assigned) {
        WriteContent(child, *member.type, members[i]);
      } else {
        child.text() = ZeroText(member.type->kind);
      }
    }
  } else {
    element.text() = ScalarText(type, value).c_str();
  }
}

// An argument or result element: unqualified, tagged with its type.
void WriteTyped(pugi::xml_node parent, std::string_view name, const TWireType& type,
                const TSoapValue& value) {
  // pugixml takes terminated strings, which a string_view does not promise, hence the copy.
  pugi::xml_node element = parent.append_child(std::string(name).c_str());
  // The type goes out as prefix and name, for example "xsd:long". The attribute is written even
  // when the value is nil.
  element.append_attribute("xsi:type") = Qualified(type.ns, type.name).c_str();
  WriteContent(element, type, value);
}

class TEnvelope {
 public:
  TEnvelope() {
    // The declaration must be the first node, since XML allows nothing before it.
    pugi::xml_node declaration = doc_.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node envelope = doc_.append_child("SOAP-ENV:Envelope");
    // The prefixes used in the rest of the document are bound here, except NS1 and NS2, which
    // depend on the settings and are bound further down.
    envelope.append_attribute("xmlns:SOAP-ENV") = kEnvelopeNs;
    envelope.append_attribute("xmlns:xsd") = kXsdNs;
    envelope.append_attribute("xmlns:xsi") = kXsiNs;
    envelope.append_attribute("xmlns:SOAP-ENC") = kEncodingNs;
    body_ = envelope.append_child("SOAP-ENV:Body");
  }

  pugi::xml_node Body() const { return body_; }

  // The operation element (or its response) in the service namespace.
  pugi::xml_node Operation(const std::string& name, const TServiceSettings& settings) {
    // The element uses NS1 in its own name; XML lets a declaration on the same element cover that.
    pugi::xml_node element = body_.append_child(("NS1:" + name).c_str());
    element.append_attribute("xmlns:NS1") = settings.serviceNamespace.c_str();
    element.append_attribute("xmlns:NS2") = settings.arrayNamespace.c_str();
    element.append_attribute("SOAP-ENV:encodingStyle") = kEncodingNs;
    return element;
  }

  // A carriage return goes out as a reference: an XML reader turns a raw
  // one into a line feed. The raw form has no line breaks of its own, so
  // every one in it comes from a value.
  std::string Text() const {
    std::ostringstream out;
    doc_.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    std::string text = out.str();
    // The search resumes where the replacement begins. The inserted text holds no carriage return,
    // so the loop moves on and ends.
    for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at)) {
      text.replace(at, 1, "&#13;");
    }
    return text;
  }

 private:
  // `body_` and the nodes handed out by Body and Operation are handles into this tree, so they
  // must not outlive the envelope.
  pugi::xml_document doc_;
  pugi::xml_node body_;
};

// ---- Reading ----

[[noreturn]] void ThrowBadValue(std::string_view text, const TWireType& type,
                                const std::string& path) {
  throw TSoapParseError("'" + std::string(text) + "' is not a valid " + std::string(type.name) +
                        " value (" + path + ")");
}

std::string_view Trimmed(std::string_view text) {
  // Once a character that is not blank is found, the search from the end must succeed too, so the
  // length cannot underflow.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

template <class T>
TSoapValue ParseNumber(std::string_view raw, const TWireType& type, const std::string& path) {
  const std::string_view text = Trimmed(raw);
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one number. " 42 " gives 42, but "42x" stops early and is refused, and
  // "2147483648" is out of range for an Int. The message quotes the untrimmed text.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    ThrowBadValue(raw, type, path);
  }
  return {value};
}

TSoapValue ParseScalar(std::string_view text, const TWireType& type, const std::string& path) {
  switch (type.kind) {
    case TWireKind::String:
      // Strings are not trimmed: blanks at either end belong to the value, unlike in numbers,
      // booleans and enum names.
      return {std::string(text)};
    case TWireKind::Long:
      return ParseNumber<std::int64_t>(text, type, path);
    case TWireKind::Int:
      return ParseNumber<std::int32_t>(text, type, path);
    case TWireKind::Float:
      return ParseNumber<float>(text, type, path);
    case TWireKind::Boolean: {
      const std::string_view word = Trimmed(text);
      if (word == "true" || word == "1") return {true};
      if (word == "false" || word == "0") return {false};
      ThrowBadValue(text, type, path);
    }
    case TWireKind::Enum: {
      const std::string_view name = Trimmed(text);
      // Only names listed in the type pass, so an unknown enum value fails here with its path
      // instead of reaching the conversion to a C++ type.
      if (std::find(type.enumNames.begin(), type.enumNames.end(), name) == type.enumNames.end()) {
        ThrowBadValue(text, type, path);
      }
      return {std::string(name)};
    }
    default:
      break;
  }
  // Only DateTime and Base64 should get this far, because ReadContent handles arrays and objects.
  // Their parsers do not know the path, so their error is replaced by one that names it.
  try {
    if (type.kind == TWireKind::DateTime) return {ParseDateTime(Trimmed(text))};
    return {DecodeBase64(text)};
  } catch (const TSoapParseError&) {
    ThrowBadValue(text, type, path);
  }
}

bool IsNilElement(const pugi::xml_node& element) {
  for (pugi::xml_attribute attribute : element.attributes()) {
    const std::string_view name = attribute.name();
    // The prefix may be whatever the sender bound, so "nil", "xsi:nil" and "i:nil" all count. The
    // length test keeps the substr start in range.
    if (name == "nil" || (name.size() > 4 && name.substr(name.size() - 4) == ":nil")) {
      return attribute.as_bool();
    }
  }
  return false;
}

TSoapValue ReadContent(const pugi::xml_node& element, const TWireType& type,
                       const std::string& path) {
  // Checked first, so that a nil number or date is not parsed as empty text and refused.
  if (IsNilElement(element)) return {};
  if (type.kind == TWireKind::Array) {
    TSoapArray array;
    for (pugi::xml_node child : element.children()) {
      if (child.type() != pugi::node_element || LocalName(child) != "item") continue;
      // Built before the item is added, so counting starts at 1: a bad member in the second item
      // is reported under "return/item[2]/" and its name.
      const std::string itemPath = path + "/item[" + std::to_string(array.items.size() + 1) + "]";
      array.items.push_back(ReadContent(child, *type.item, itemPath));
    }
    return {std::move(array)};
  }
  if (type.kind == TWireKind::Object) {
    TSoapObject object;
    // Every member starts as nil and stays so if its element does not come; CheckReplyMembers
    // later finds absent required members this way.
    object.members.resize(type.members.size());
    for (pugi::xml_node child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      // Elements may come in another order than the type lists them. An unknown element matches
      // nothing and is ignored, and a repeated one replaces the value read before.
      for (std::size_t i = 0; i < type.members.size(); ++i) {
        const TWireMember& member = type.members[i];
        if (member.name != LocalName(child)) continue;
        object.members[i] = ReadContent(child, *member.type, path + "/" + std::string(member.name));
        break;
      }
    }
    return {std::move(object)};
  }
  return ParseScalar(element.text().get(), type, path);
}

// The first element inside the SOAP body of `text`.
pugi::xml_node BodyElement(pugi::xml_document& doc, std::string_view text) {
  // The document belongs to the caller because the returned node points into it; a local one here
  // would leave that node dangling.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  // Tested before the general failure so that an empty body keeps its own message.
  if (parsed.status == pugi::status_no_document_element) throw TSoapParseError(kNoTopLevelElement);
  if (!parsed) {
    throw TSoapParseError(std::string("The SOAP message is not XML: ") + parsed.description() +
                          " at offset " + std::to_string(parsed.offset));
  }
  const pugi::xml_node envelope = doc.document_element();
  if (LocalName(envelope) != "Envelope") {
    throw TSoapParseError("The message is not a SOAP envelope: <" + std::string(envelope.name()) +
                          ">");
  }
  // With no Body, the inner lookup gives an empty node and FirstElement finds nothing in it, so
  // the one test below covers both a missing and an empty Body.
  const pugi::xml_node element = FirstElement(ChildByLocalName(envelope, "Body"));
  if (!element) throw TSoapParseError("The SOAP message has no body element");
  return element;
}

std::optional<ApiException> ReadFaultDetail(const pugi::xml_node& fault) {
  // The element inside `detail` is read as kApiException whatever its name is.
  const pugi::xml_node bean = FirstElement(ChildByLocalName(fault, "detail"));
  if (!bean) return std::nullopt;
  try {
    ApiException detail;
    FromValue(ReadContent(bean, kApiException, "detail"), detail);
    return detail;
  } catch (const TSoapParseError&) {
    return std::nullopt;  // an unreadable detail must not hide the fault text
  }
}

void ThrowIfFault(const pugi::xml_node& element) {
  // For an element other than a fault this simply returns, and the caller goes on with the same
  // element.
  if (LocalName(element) != "Fault") return;
  throw TSoapFault(ChildByLocalName(element, "faultstring").text().get(),
                   ChildByLocalName(element, "faultcode").text().get(), ReadFaultDetail(element));
}

// Kinds whose absent result cannot stand for an empty value.
bool NeedsValue(TWireKind kind) {
  // A string, array or object result that is absent can be passed on as nil; a number or a boolean
  // has no such reading, so DecodeReply refuses it.
  return kind == TWireKind::Long || kind == TWireKind::Int || kind == TWireKind::Boolean ||
         kind == TWireKind::Float;
}

// A page or a plain text instead of a SOAP message.
bool IsTextContent(std::string type) {
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Comparing only the start lets parameters such as "; charset=utf-8" follow, and "text/xml" is
  // not caught.
  return type.starts_with("text/html") || type.starts_with("text/plain");
}

}  // namespace

namespace codec_detail {

void ThrowMismatch(const TSoapOperation& operation) {
  // invalid_argument marks a mistake in the calling code, apart from TSoapParseError, which tells
  // of a bad message.
  throw std::invalid_argument("Arguments or result do not match the SOAP operation " +
                              std::string(operation.name));
}

}  // namespace codec_detail

// The codec keeps its own settings, so a later SetServiceSettings does not reach a codec that
// already exists.
TSoapCodec::TSoapCodec(TServiceSettings settings) : settings_(std::move(settings)) {}

std::string TSoapCodec::EncodeRequest(const TSoapOperation& operation,
                                      std::span<const TSoapValue> args) const {
  // Arguments are paired with their types by index below, so the counts must agree before the
  // loop.
  if (args.size() != operation.args.size()) codec_detail::ThrowMismatch(operation);
  TEnvelope envelope;
  pugi::xml_node element = envelope.Operation(std::string(operation.name), settings_);
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Arguments are named by position, arg0, arg1 and so on, the same names DecodeRequest looks
    // up.
    WriteTyped(element, "arg" + std::to_string(i), *operation.args[i], args[i]);
  }
  return envelope.Text();
}

TSoapValue TSoapCodec::DecodeReply(const TSoapOperation& operation, std::string_view body) const {
  pugi::xml_document doc;
  const pugi::xml_node element = BodyElement(doc, body);
  // A fault must be looked for first: its element would otherwise fail the name test below, and
  // the service's own error text would be lost.
  ThrowIfFault(element);
  const std::string expected = std::string(operation.name) + "Response";
  if (LocalName(element) != expected) {
    throw TSoapParseError("Expected the element " + expected + ", got " +
                          std::string(element.name()));
  }
  if (!operation.result) return {};
  const pugi::xml_node result = ChildByLocalName(element, "return");
  // `value` stays nil both when "return" is absent and when it is marked nil, so the test below
  // treats the two alike.
  TSoapValue value;
  if (result) value = ReadContent(result, *operation.result, "return");
  if (value.IsNil() && NeedsValue(operation.result->kind)) {
    throw TSoapParseError("The reply of " + std::string(operation.name) + " has no result");
  }
  return value;
}

TSoapValue TSoapCodec::DecodeReply(const TSoapOperation& operation,
                                   const TSoapHttpReply& reply) const {
  if (reply.status < 200 || reply.status > 299) {
    try {
      pugi::xml_document doc;
      // A fault in the body tells more than the status, so a 500 carrying one raises TSoapFault. A
      // 502 with an HTML page fails to parse as an envelope and ends as TSoapHttpError.
      ThrowIfFault(BodyElement(doc, reply.body));
    } catch (const TSoapParseError&) {
      // not a fault: the status tells what went wrong
    }
    throw TSoapHttpError(reply.status, reply.reason);
  }
  // A success status can still carry a web page, for example from a proxy; naming the content type
  // is clearer than the XML error that would follow.
  if (IsTextContent(reply.contentType)) {
    throw TSoapTransportError("Received content of invalid Content-Type setting: " +
                              reply.contentType);
  }
  return DecodeReply(operation, reply.body);
}

TSoapRequest TSoapCodec::DecodeRequest(std::string_view body) const {
  pugi::xml_document doc;
  const pugi::xml_node element = BodyElement(doc, body);
  TSoapRequest request;
  request.operation = FindSoapOperation(LocalName(element));
  if (!request.operation) {
    throw TSoapParseError("Unknown SOAP operation " + std::string(LocalName(element)));
  }
  for (std::size_t i = 0; i < request.operation->args.size(); ++i) {
    const std::string name = "arg" + std::to_string(i);
    const pugi::xml_node arg = ChildByLocalName(element, name);
    // An argument that was not sent becomes nil instead of being skipped, so the list has the
    // operation's full length and later arguments keep their index.
    request.args.push_back(arg ? ReadContent(arg, *request.operation->args[i], name)
                               : TSoapValue{});
  }
  return request;
}

std::string TSoapCodec::EncodeReply(const TSoapOperation& operation,
                                    const TSoapValue& result) const {
  TEnvelope envelope;
  pugi::xml_node element = envelope.Operation(std::string(operation.name) + "Response", settings_);
  // A nil result is written by leaving out "return", which DecodeReply reads as nil again, or
  // refuses for a number or a boolean.
  if (operation.result && !result.IsNil()) WriteTyped(element, "return", *operation.result, result);
  return envelope.Text();
}

std::string TSoapCodec::EncodeFault(const TSoapFault& fault) const {
  TEnvelope envelope;
  pugi::xml_node element = envelope.Body().append_child("SOAP-ENV:Fault");
  const std::string code = fault.faultCode.empty() ? "SOAP-ENV:Server" : fault.faultCode;
  // Fault texts are escaped rather than checked as request texts are, so forbidden characters in
  // the message cannot stop the fault from being reported.
  element.append_child("faultcode").text() = XmlSafeText(code).c_str();
  element.append_child("faultstring").text() = XmlSafeText(fault.what()).c_str();
  if (fault.detail) {
    pugi::xml_node bean = element.append_child("detail").append_child("NS1:ApiException");
    // A fault has no operation element, where NS1 is otherwise bound, so the prefix must be
    // declared on the detail itself.
    bean.append_attribute("xmlns:NS1") = settings_.serviceNamespace.c_str();
    WriteContent(bean, kApiException, ToValue(*fault.detail));
  }
  return envelope.Text();
}

}  // namespace vexil
