#pragma once

#include <string>
#include <vector>

namespace vexil {

// Starts a program (looked up on PATH) with an argument vector, never through
// a shell, and reaps it when it ends; true when it started.
bool StartProgram(const std::vector<std::string>& argv);

// The file that StartProgram runs for `name`: the first executable file of
// that name in a folder of PATH (a name with a "/" is that file); empty when
// there is none.
std::string FindProgram(const std::string& name);

// Opens a URL, file or folder with the desktop's handler: `xdg-open <target>`,
// the target passed unchanged as one argument. Empty targets start nothing.
bool OpenWithDesktop(const std::string& target);

// Asks the running file manager (the session bus's org.freedesktop.FileManager1)
// to show the folder of `path` with the item selected; false when no file
// manager answers within a few seconds or no session bus is there.
bool ShowItemInFileManager(const std::string& path);

// Asks the file manager (as ShowItemInFileManager) to open a window on
// `folder`; false when none answers within a few seconds.
bool ShowFolderInFileManager(const std::string& folder);

// The local folders the running file manager's windows show (its
// OpenLocations), as paths; none when no file manager answers.
std::vector<std::string> FileManagerOpenFolders();

// Whether a file manager holds org.freedesktop.FileManager1 on the session
// bus (answering with its windows or as a service without any). Asked so
// that the bus does not start a file manager to answer; false without a
// session bus or when none answers within a few seconds.
bool FileManagerRuns();

}  // namespace vexil
