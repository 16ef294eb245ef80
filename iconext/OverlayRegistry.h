#pragma once

// Where the overlay handlers are listed for the file manager, in
// HKEY_LOCAL_MACHINE: one key per handler below the identifiers' key, named
// "VexilIconOverlay" and the handler's description, whose default value is
// the handler's class id; the class's key in HKEY_CLASSES_ROOT names the
// module that serves it.
namespace vexil::osmira {

inline constexpr const char* kOverlayIdentifiersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
inline constexpr const char* kApprovedKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
inline constexpr const char* kIdentifierPrefix = "VexilIconOverlay";
inline constexpr const char* kApprovedText = "Vexil Icon Overlay Shell Extension";

}  // namespace vexil::osmira
