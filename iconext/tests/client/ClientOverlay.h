#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The client's side of what the shell extension reads, for the extension's
// tests, through the client's own code: overlay.db written by its writers
// and judged by its reading rule, and the registry list of sync folders.
// Built with the program's SQLite wrapper, so its header names none of it.
namespace vexil::test {

class TClientOverlay {
 public:
  // overlay.db at `dbFile`, built as the client builds it, with a sync
  // controller that has one sync folder at `syncRoot` (an existing folder).
  TClientOverlay(const std::string& dbFile, const std::string& syncRoot);
  ~TClientOverlay();
  TClientOverlay(const TClientOverlay&) = delete;
  TClientOverlay& operator=(const TClientOverlay&) = delete;

  // Being transferred (with every folder above it up to the root) / done.
  void AddUpdating(const std::string& path);
  void RemoveUpdating(const std::string& path);
  void AddError(const std::string& path, const std::string& hint);
  void AddExcluded(const std::string& path);
  void RemoveExcluded(const std::string& path);
  // "Active" = "false": not connected; "UpdateAll" = "true": everything is
  // being synchronised.
  void SetSwitch(const std::string& key, const std::string& value);
  void Exec(const std::string& sql);

  // The client's reading rule for a path in the stored form: the ordinal of
  // its state (0 none, 1 excluded, 2 in sync, 3 being transferred, 4 error).
  int ReadingRule(const std::string& path, bool isFolder);

  // Closes the client's connections to the file (the client stopped).
  void Close();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// The client's registry list of sync folders (HKEY_CURRENT_USER), written
// with the client's own code.
void SetSyncFolderPath(const std::string& path, std::int64_t id);
void ClearSyncFolderPaths();

}  // namespace vexil::test
