#pragma once

#include <optional>
#include <string_view>

namespace vexil {

// The named resources linked into the running program: files that a
// program's build carries in its executable (vexil_resources in
// cmake/Vexil.cmake), found by name without regard to ASCII case. The
// table is filled before main and only read afterwards.

// The bytes of the resource; nothing when the program carries none of that name.
std::optional<std::string_view> FindResource(std::string_view name);

// Adds one resource to the table; made by the generated code only.
struct TResourceRegistration {
  TResourceRegistration(const char* name, const unsigned char* begin, const unsigned char* end);
};

}  // namespace vexil
