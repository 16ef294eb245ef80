#pragma once

#include <string>

namespace vexil::TMyProc {

// True for a file that the client never synchronizes: its own working files
// (".crvx" names and everything in a ".crvx" folder), office and editor
// temporaries, system files and downloads in progress. `name` is the file's
// name, `directory` the folder that holds it.
bool CheckIfTempFile(const std::string& name, const std::string& directory);

// Whether an existing file (IsFile) or folder is hidden; a missing one is not.
bool IsFileHidden(const std::string& FileName, bool IsFile);

// Whether a name typed for a new or renamed online item may be used; shows
// an error box and answers false when not.
bool IsNameAllowed(const std::string& name);

}  // namespace vexil::TMyProc
