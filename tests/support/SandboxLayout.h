#pragma once

#include <utility>

namespace vexil::test {

// Where a sandbox puts each folder the program finds through the
// environment: the variable and the path below the sandbox's root. The
// tests' Sandbox and the test host's own sandbox lay them out alike.
inline constexpr std::pair<const char*, const char*> kSandboxLayout[] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_DATA_HOME", "home/.local/share"},
    {"XDG_CACHE_HOME", "home/.cache"},
    {"XDG_STATE_HOME", "home/.local/state"},
    {"XDG_RUNTIME_DIR", "run"},
    {"TMPDIR", "tmp"},
    {"VEXIL_MACHINE_DIR", "machine"},
};

}  // namespace vexil::test
