/*
 * Answers the file manager's questions to an overlay handler: whether an item gets the overlay,
 * which icon file to draw and at what priority. IsMemberOf puts the item through a row of tests on
 * the shared TShell and asks the database for the state only when all of them pass.
 */
#include "iconext/IconOverlayHandler.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/MyProcFiles.h"
#include "iconext/Shell.h"
#include "platform/Utf8.h"

namespace vexil::osmira {
namespace {

// The error_code overload returns false instead of throwing, so a path that is missing or cannot
// be examined is looked up as a file.
bool IsDirectory(const std::string& path) {
  std::error_code failed;
  return std::filesystem::is_directory(path, failed);
}

}  // namespace

HRESULT TIconOverlay::IsMemberOf(const char* path, std::uint32_t /*attributes*/) {
  try {
    if (!path) return S_FALSE;
    TShell& shell = GetShell();
    if (!shell.SyncOpen() || !shell.HasDB()) return S_FALSE;
    std::string item(path);
    const bool isFolder = IsDirectory(item);
    // The database keeps folders with a trailing slash, so "/home/Docs" has to be asked for as
    // "/home/Docs/".
    if (isFolder && (item.empty() || item.back() != '/')) item += '/';
    if (!shell.IsSyncFile(item)) return S_FALSE;
    // Every item is asked as a file: a hidden folder is no hidden file.
    if (TMyProc::IsFileHidden(item, true)) return S_FALSE;
    if (shell.IsTempFile(item)) return S_FALSE;
    return shell.GetPathState(item, isFolder) == FInfo.state ? S_OK : S_FALSE;
  } catch (const TOverlayLocked&) {
    // This clause has to precede the catch-all, which would turn a lock into a plain "no member".
    return E_FAIL;
  } catch (...) {
    return S_FALSE;
  }
}

HRESULT TIconOverlay::GetOverlayInfo(char* iconFile, int cchMax, int* /*index*/,
                                     std::uint32_t* flags) {
  try {
    if (!iconFile || !flags) return E_POINTER;
    if (cchMax <= 0) return E_INVALIDARG;
    const std::string icon = GetShell().ModulePath() + FInfo.iconFile;
    // The index stays as it is: the file's first icon.
    const std::string_view kept = Utf8FirstChars(icon, static_cast<std::size_t>(cchMax) - 1);
    std::memcpy(iconFile, kept.data(), kept.size());
    iconFile[kept.size()] = '\0';
    *flags = ISIOI_ICONFILE;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TIconOverlay::GetPriority(int* priority) {
  if (!priority) return E_POINTER;
  *priority = 0;
  return S_OK;
}

}  // namespace vexil::osmira
