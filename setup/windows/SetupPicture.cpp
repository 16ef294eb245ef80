/*
 * Decodes a resource's bytes in one of three fixed formats and puts the picture in a label, which
 * is touched only after decoding succeeded.
 */
#include "setup/windows/SetupPicture.h"

#include <QPixmap>

#include "platform/Resources.h"

namespace vexil::setup {

QImage PictureFromBytes(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uchar*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  // QImage::fromData takes an int length, so bytes too many for an int are refused.
  if (bytes.empty() || static_cast<std::size_t>(size) != bytes.size()) return {};
  for (const char* format : {"BMP", "PNG", "JPG"}) {
    QImage picture = QImage::fromData(data, size, format);
    if (!picture.isNull()) return picture;
  }
  return {};
}

bool LoadImageFromResource(QLabel& image, const std::string& name) {
  const auto bytes = FindResource(name);
  if (!bytes) return false;
  const QImage picture = PictureFromBytes(*bytes);
  if (picture.isNull()) return false;
  image.setPixmap(QPixmap::fromImage(picture));
  return true;
}

}  // namespace vexil::setup
