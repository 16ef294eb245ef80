#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the shell extension learns about the client from outside, and all it
// reads besides overlay.db: whether the client runs (its single-instance
// mutex and its main window) and which folders it synchronises (the registry
// list the client keeps). Nothing here writes. Any thread may call.
namespace vexil::osmira {

inline constexpr const char* kClientMutex = "Sync_183CA2F8-008E-4897-A4C3-B46E9BF98233";
inline constexpr const char* kClientWindowClass = "TfMain";
inline constexpr const char* kClientWindowCaption = "Vexil";
// HKEY_CURRENT_USER: one text value per sync folder.
inline constexpr const char* kFolderPathKey = "SOFTWARE\\Vexil\\FolderPath";
// The sync-folder list is read again on the first lookup after this long.
inline constexpr std::int32_t kSyncFolderReloadMs = 5000;

// The client runs: its mutex is held and its main window answers. A mutex
// without a window (start-up, shut-down) does not count.
bool IsClientRunning();

// Whether the path lies in one of the sync folders; a folder is passed with
// its trailing "/". The list comes from the registry key, read in its order
// without creating or writing anything, and is read again on the first
// lookup more than 5000 ms (the program's clock, 32-bit milliseconds) after
// the last reading. A missing or unreadable key lists nothing; a value that
// is not text ends the reading there (that lookup answers false, the folders
// before it serve until the next reading). False on any failure.
bool IsUnderSyncFolder(const std::string& APath);

// Reads the sync-folder list from the registry key in its order, as the
// lookup above does (waiting for a busy registry file as every reading of it
// does): false when a value that is not text ended the reading, with the
// folders before it in `folders`. `faulted`, when given, tells whether the
// registry file refused the reading (held locked beyond that wait, damaged):
// then `folders` is no list at all. Reads nothing else and keeps no list.
bool ReadSyncFolders(std::vector<std::string>& folders, bool* faulted = nullptr);

// The prefix test, byte for byte: APath starts with AFolder followed by "/"
// (added unless AFolder ends with it). An empty or relative folder holds
// nothing.
bool IsPathInFolder(const std::string& AFolder, const std::string& APath);

// Drops the list, which is read again on the next lookup at least 5000 ms
// from tick 0: the state of a freshly loaded module (its unload calls it).
void ForgetSyncFolders();

}  // namespace vexil::osmira
