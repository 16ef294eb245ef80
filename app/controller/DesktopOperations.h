#pragma once

#include <string>

#include "foundation/Desktop.h"

namespace vexil {

// The application state's operations that reach the layers above the
// foundation: the single-instance rule, the host override, the server
// settings load and the per-user folder. Their data lives in TDesktop.

// Where the program keeps "host.txt" and "params.txt": the folder of the
// executable.
std::string ExeFolder();

// The host override: the first non-empty line of "host.txt" in `exeDir`
// (trimmed) replaces Server, the second one sets Port; logs "API Server: "
// with the host (and ":" port). Lines that are no UTF-8 text are skipped
// (logged); a read error keeps what was read.
void ReadHostOverride(TDesktop& desktop, const std::string& exeDir);
// "host" or "host:port", as the addresses carry it.
std::string ServerWithPort(const TDesktop& desktop);

// The single-instance mutex of the program ("Sync_183CA2F8-...").
extern const char* const kInstanceMutexName;
// True when another instance runs (or the instance cannot be told, which
// counts the same, logged): the first registered sync folder is opened when
// it exists. False for the first instance, which then holds the mutex until
// ReleaseInstanceMutex (program unload).
bool CheckIfRun();
void ReleaseInstanceMutex() noexcept;

// The running version as the service tags it: major, minor and release run
// together ("123" for 1.2.3).
std::string VersionTag(const TProgramVersion& version);

// Loads the service's settings page once per run (any thread; a second
// caller waits for the first, then answers at once): the API and probe
// addresses, then up to 5 attempts 10 s apart behind the connection gate.
// True once loaded; false when the load gave up (the next call starts over).
// While the service announces maintenance, a call at least 10 s after the
// last load reads the page again, so the end of it is noticed.
bool GetWSDLType();
// Reads the keys of the settings page into the application state.
void ApplySettingsPage(TDesktop& desktop, const std::string& page);

// The folder name of an account's data: the login as one safe path
// component (no "/", NUL, "." or ".."; an e-mail login keeps its name).
std::string UserFolderName(const std::string& login);
// Removes `path` with its contents only when it lies inside `root` (compared
// by components); false (logged) otherwise or when the removal fails.
bool RemoveTreeInside(const std::string& path, const std::string& root);
// The per-user folder of the signed-in account, its "incompleted" folder
// emptied, the database object on its "sync.db" and the overlay holder.
// Main thread; failures are logged, never raised.
void SetUserPath();

}  // namespace vexil
