#include "windows/QtFileIcon.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>

#include "app/controls/ImageList.h"
#include "app/forms/DataModule.h"
#include "foundation/FileTypes.h"

namespace vexil {

QImage FileIconPicture(const std::string& FileName, const TFileType* Type, int Size) {
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(FileName),
                                                         QMimeDatabase::MatchExtension);
  for (const QString& name : {mime.iconName(), mime.genericIconName()}) {
    if (name.isEmpty() || !QIcon::hasThemeIcon(name)) continue;
    const QImage picture = QIcon::fromTheme(name).pixmap(Size, Size).toImage();
    if (!picture.isNull()) return picture;
  }
  return DataModule().AIL_Files->Image(Type != nullptr ? static_cast<int>(Type->TrayFileIcon) : 0);
}

}  // namespace vexil
