#pragma once

#include <string>

namespace vexil {

// Opens a URL, file or folder with the desktop's opener (OpenWithDesktop of
// platform/). When the opener cannot be started the user is told in the
// program's error box, captioned `Captions.<CaptionKey>`: `Errors.<TextKey>`,
// the target, and, when no xdg-open is installed, a note that names the
// package that brings it. Any thread; never throws. True when the
// opener started.
bool OpenOnDesktop(const std::string& Target, const char* CaptionKey, const char* TextKey);

// Whether the desktop's opener is installed: xdg-open found on PATH as
// OpenWithDesktop starts it. Any thread.
bool DesktopOpenerInstalled();

// The note that tells a user the opener is missing: the package that
// brings it and the command that installs it. It belongs to the desktop,
// not to the program, and has no translations.
const char* DesktopOpenerMissingNote();

}  // namespace vexil
