/*
 * Turns analytics reports into form-encoded text without sending anything. A TGA keeps the base
 * parameters and the filter from its construction; Event asks the filter first, and each kind of
 * hit then goes through Payload, which encodes the values. The methods are const and change no
 * shared state.
 */
#include "app/stats/GAHit.h"

#include <algorithm>

#include "foundation/CaseFold.h"

namespace vexil {
namespace {

// Plain ASCII ranges, so the answer does not depend on the locale.
bool Unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_' || c == '~';
}

}  // namespace

std::string_view CategoryName(TGACategory) {
  return "Event";
}

std::string_view ActionName(TGAAction action) {
  switch (action) {
    case TGAAction::gaaFileOperation:
      return "File operation";
    case TGAAction::gaaAccount:
      return "Account";
    case TGAAction::gaaApplication:
      return "Application";
    case TGAAction::gaaFeature:
      return "Feature";
    case TGAAction::gaaForm:
      return "Form";
  }
  return "";
}

std::string PercentEncode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(value.size());
  for (const char c : value) {
    // Without the cast a signed char from 0x80 up would give a negative index into kHex. Byte 0xC3
    // gives "%C3", a space "%20".
    const auto byte = static_cast<unsigned char>(c);
    if (Unreserved(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

TGAFilter::TGAFilter(std::string_view text) {
  std::string compact;
  for (const char c : text) {
    // Blanks go first, so parentheses with blanks around them are still found at the ends.
    if (c != ' ') compact += c;
  }
  if (compact.size() >= 2 && compact.front() == '(' && compact.back() == ')') {
    compact = compact.substr(1, compact.size() - 2);
  }
  if (compact.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t comma = compact.find(',', start);
    // At the last entry comma is npos, and the oversized count makes substr take the rest. "(Form,
    // ,Account)" gives "Form" and "Account"; the empty entry between them is skipped.
    const std::string entry = compact.substr(start, comma - start);
    if (!entry.empty()) entries_.push_back(entry);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

bool TGAFilter::IsAllowed(std::string_view text) const {
  return std::none_of(entries_.begin(), entries_.end(),
                      [&](const std::string& entry) { return SameText(entry, text); });
}

TGA::TGA(const TBase& base)
    : base_{{"v", "1"},           {"tid", base.trackingId}, {"cid", base.clientId},
            {"an", base.appName}, {"av", base.appVersion},  {"ul", base.userLanguage}},
      filter_(base.filter) {}

std::string TGA::Event(const std::string& category, const std::string& action,
                       const std::string& label, int value, const std::string& dimension1) const {
  // One match among the three texts holds the event back; value and dimension1 are not tested. The
  // empty result is the sign for "no hit", since a built payload starts with the base parameters.
  if (!filter_.IsAllowed(category) || !filter_.IsAllowed(action) || !filter_.IsAllowed(label)) {
    return {};
  }
  TGAParams hit = {{"t", "event"},
                   {"ec", category},
                   {"ea", action},
                   {"el", label},
                   {"ev", std::to_string(value)}};
  if (!dimension1.empty()) hit.emplace_back("cd1", dimension1);
  return Payload(hit);
}

std::string TGA::Exception(const std::string& description, bool fatal) const {
  return Payload({{"t", "exception"}, {"exd", description}, {"exf", fatal ? "1" : "0"}});
}

std::string TGA::Session(bool start) const {
  return Payload({{"t", "event"}, {"sc", start ? "start" : "end"}});
}

std::string TGA::Payload(const TGAParams& hit) const {
  std::string payload;
  // Base parameters come first, so a payload starts "v=1&tid=". Names are written as they are and
  // must need no encoding.
  for (const TGAParams* params : {&base_, &hit}) {
    for (const auto& [name, value] : *params) {
      if (!payload.empty()) payload += '&';
      payload += name + "=" + PercentEncode(value);
    }
  }
  return payload;
}

}  // namespace vexil
