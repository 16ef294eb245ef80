#pragma once

#include <span>
#include <string_view>

#include "serverapi/ApiDataClasses.h"

namespace vexil {

// One operation of the SOAP interface `DesktopAppJax2`: its name (sent
// exactly so), the types of its arguments "arg0", "arg1", ... in order, and
// the type of its "return" element (nullptr for an operation without one).
struct TSoapOperation {
  std::string_view name;
  std::span<const TWireType* const> args;
  const TWireType* result;
};

// Every operation of the interface. The client's codec and the stand-in
// service both walk this table, so they agree on every wire form.
std::span<const TSoapOperation> DesktopAppJax2Operations();

// The operation of that name (case-sensitive), or nullptr.
const TSoapOperation* FindSoapOperation(std::string_view name);

// The operation of that name; an unknown name is a fault of the caller
// (std::invalid_argument).
const TSoapOperation& SoapOperation(std::string_view name);

}  // namespace vexil
