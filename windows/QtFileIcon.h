#pragma once

#include <QImage>

#include <string>

namespace vexil {

struct TFileType;

// The size the windows show a file's icon at, in their 64-pixel place.
inline constexpr int kFileIconSize = 48;

// The picture of a file of that name as the desktop shows it: the icon of
// its MIME type (found by the name) in the desktop's icon theme, else the
// theme's icon of the type's group, drawn for `Size` pixels (or the theme's
// largest below); where the theme has neither, the program's own picture of
// the file type (the data module's file-icon list, entry 0 without a type).
// Main thread.
QImage FileIconPicture(const std::string& FileName, const TFileType* Type, int Size);

// A folder's picture as the desktop shows it: the icon theme's folder, or
// its shared folder for a shared one, at `Size`; where the theme has none,
// the program's own (the data module's 32-pixel item list, 0 or 1).
QImage FolderIconPicture(bool Shared, int Size);

}  // namespace vexil
