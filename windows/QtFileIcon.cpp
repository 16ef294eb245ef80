/*
 * Finds a picture for a file or folder by asking the desktop's icon theme first and the data
 * module's image lists last.
 */
#include "windows/QtFileIcon.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>

#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "foundation/FileTypes.h"

namespace vexil {

namespace {

// The first of the icon theme's pictures of these names; null when it has
// none of them.
QImage ThemePicture(std::initializer_list<QString> names, int size) {
  for (const QString& name : names) {
    if (name.isEmpty() || !QIcon::hasThemeIcon(name)) continue;
    const QImage picture = QIcon::fromTheme(name).pixmap(size, size).toImage();
    // A theme may list an icon and still yield no pixels; then the next name is tried.
    if (!picture.isNull()) return picture;
  }
  return {};
}

}  // namespace

QImage FileIconPicture(const std::string& FileName, const TFileType* Type, int Size) {
  // Matching by extension reads no contents, so the file needn't exist: "a.png" gives "image-png",
  // then "image-x-generic".
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(FileName),
                                                         QMimeDatabase::MatchExtension);
  const QImage themed = ThemePicture({mime.iconName(), mime.genericIconName()}, Size);
  if (!themed.isNull()) return themed;
  // Size isn't applied to the program's own picture.
  return DataModule().AIL_Files->Image(Type != nullptr ? static_cast<int>(Type->TrayFileIcon) : 0);
}

QImage FolderIconPicture(bool Shared, int Size) {
  const QImage themed = ThemePicture({Shared ? "folder-publicshare" : "folder"}, Size);
  if (!themed.isNull()) return themed;
  return DataModule().ilItems32->Image(Shared ? 1 : 0);
}

}  // namespace vexil
