#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "serverapi/ApiDataClasses.h"
#include "serverapi/HTTPRIOEx.h"

namespace vexil {

// Replies read strictly: a nil object or array item stays nil (the
// converters tell "no answer" apart), and an object that lacks a member its
// class always carries is an unreadable reply, never a half-filled object.

// The items of an array reply; nullopt for a nil array.
template <class T>
using TReplyItems = std::optional<std::vector<std::optional<T>>>;

// TSoapParseError naming the first member of `type` (or of a nested object
// or array item) that a present object lacks. Nil values pass.
void CheckReplyMembers(const TSoapValue& value, const TWireType& type, std::string_view operation);

template <class T>
std::optional<T> ReplyObject(const TSoapValue& value, std::string_view operation) {
  if (value.IsNil()) return std::nullopt;
  CheckReplyMembers(value, WireTypeOf<T>(), operation);
  T out{};
  FromValue(value, out);
  return out;
}

template <class T>
TReplyItems<T> ReplyItems(const TSoapValue& value, std::string_view operation) {
  if (value.IsNil()) return std::nullopt;
  std::vector<std::optional<T>> items;
  for (const TSoapValue& item : value.As<TSoapArray>().items) {
    items.push_back(ReplyObject<T>(item, operation));
  }
  return items;
}

// Calls `operation` and reads its object or array reply strictly.
template <class T, class... A>
std::optional<T> CallForObject(THTTPRIOEx& web, std::string_view operation, const A&... args) {
  return ReplyObject<T>(web.CallValue(operation, args...), operation);
}
template <class T, class... A>
TReplyItems<T> CallForItems(THTTPRIOEx& web, std::string_view operation, const A&... args) {
  return ReplyItems<T>(web.CallValue(operation, args...), operation);
}

}  // namespace vexil
