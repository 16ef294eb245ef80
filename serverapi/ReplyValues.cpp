/*
 * Walks a decoded value side by side with its wire type and throws at the first required member
 * that is nil. It recurses into array items and nested objects, so ReplyObject fills its result
 * only after the whole tree has passed.
 */
#include "serverapi/ReplyValues.h"

#include <string>

#include "serverapi/SoapErrors.h"

namespace vexil {

void CheckReplyMembers(const TSoapValue& value, const TWireType& type, std::string_view operation) {
  if (value.IsNil()) return;
  if (type.kind == TWireKind::Array && type.item) {
    for (const TSoapValue& item : value.As<TSoapArray>().items) {
      CheckReplyMembers(item, *type.item, operation);
    }
    return;
  }
  if (type.kind != TWireKind::Object) return;
  const auto& members = value.As<TSoapObject>().members;
  for (std::size_t i = 0; i < type.members.size(); ++i) {
    const TWireMember& member = type.members[i];
    // Members are matched by position; a list shorter than the type's counts as lacking the rest.
    const bool present = i < members.size() && !members[i].IsNil();
    if (!present && !member.optional) {
      throw TSoapParseError("The reply of " + std::string(operation) + " lacks the member " +
                            std::string(member.name) + " of " + std::string(type.name));
    }
    if (present) CheckReplyMembers(members[i], *member.type, operation);
  }
}

}  // namespace vexil
