#pragma once

#include <cstdint>

namespace vexil {

// The system's messages the main window takes, with their classic numbers;
// their sources on this desktop are the window's own destruction, the stop
// signals, the application's activation and the login manager.
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
// The session may end: the window answers 1 (it may) and then stops.
inline constexpr std::uint32_t WM_QUERYENDSESSION = 0x0011;
// wParam 1 when the application became active, 0 when it lost activation.
inline constexpr std::uint32_t WM_ACTIVATEAPP = 0x001C;
// wParam the power event: the machine goes to sleep, or it woke up.
inline constexpr std::uint32_t WM_POWERBROADCAST = 0x0218;
inline constexpr std::uintptr_t PBT_APMQUERYSUSPEND = 0;
inline constexpr std::uintptr_t PBT_APMRESUMESUSPEND = 7;

}  // namespace vexil
