/*
 * Loads the program's pictures from its Qt resources, paints two folder pictures itself and
 * gathers them in image lists held by one shared module. The first DataModule call builds the
 * module with all its lists, and later calls return the same one until FreeDataModule. The tray
 * pictures and the program icon are read on request and do not need the module.
 */
#include "app/forms/DataModule.h"

#include <memory>

#include <QPainter>
#include <QPainterPath>

#include "app/controls/ImageList.h"

namespace vexil {
namespace {

std::unique_ptr<TdmMain> gDataModule;

// A path with no picture behind it gives a null image, which stays null through the conversion.
QImage Picture(const QString& path) {
  return QImage(":/vexil/pictures/" + path).convertToFormat(QImage::Format_ARGB32);
}

// A list of the pictures folder/0.png ... folder/<count - 1>.png; a number
// without a picture stays empty.
void Fill(TImageList& list, const QString& folder, int count) {
  // Adds for missing pictures too, so that the index always equals the number in the file name:
  // 5.png is entry 5 even if 4.png is absent.
  for (int i = 0; i < count; ++i) list.Add(Picture(QStringLiteral("%1/%2.png").arg(folder).arg(i)));
}

// A 32-pixel folder, drawn; a shared one carries a round badge with two
// linked rings in its lower right corner.
QImage FolderPicture(bool shared) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xB0, 0x84, 0x1E), 1));
  p.setBrush(QColor(0xF2, 0xC2, 0x4E));
  // The half coordinates put the 1-pixel outline on whole pixels: a line at 2.5 covers the pixel
  // from 2 to 3.
  QPainterPath back;
  back.moveTo(2.5, 8.5);
  back.lineTo(11.5, 8.5);
  back.lineTo(14.5, 5.5);
  back.lineTo(29.5, 5.5);
  back.lineTo(29.5, 26.5);
  back.lineTo(2.5, 26.5);
  back.closeSubpath();
  p.drawPath(back);
  p.setBrush(QColor(0xFB, 0xD8, 0x72));
  p.drawRect(QRectF(2.5, 11.5, 27, 15));
  if (shared) {
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0x2E, 0x7D, 0x32));
    p.drawEllipse(QRectF(17, 17, 14, 14));
    // Without a fill the rings stay open. They span 19.5 to 25 and 23 to 28.5, so they overlap by
    // 2 pixels and look linked.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(19.5, 21.5, 5.5, 5.5));
    p.drawEllipse(QRectF(23, 21.5, 5.5, 5.5));
  }
  return image;
}

}  // namespace

TdmMain::TdmMain() {
  setObjectName("dmMain");
  using K = TImageList::TKind;
  AIL_Files = new TImageList("AIL_Files", K::ikAlpha, QSize(32, 32), this);
  ilLoad = new TImageList("ilLoad", K::ikAlpha, QSize(50, 50), this);
  ilItems = new TImageList("ilItems", K::ikAlpha, QSize(16, 16), this);
  Fill(*AIL_Files, "files", kFileIcons);
  Fill(*ilLoad, "load", kLoadFrames);
  // 76 entries make 75 the last valid index.
  Fill(*ilItems, "items", 76);
  ilItems32 = new TImageList("ilItems32", K::ikAlpha, QSize(32, 32), this);
  // The order sets the indexes: 0 is the plain folder, 1 the shared one.
  ilItems32->Add(FolderPicture(false));
  ilItems32->Add(FolderPicture(true));
}

TdmMain& DataModule() {
  if (!gDataModule) gDataModule = std::make_unique<TdmMain>();
  return *gDataModule;
}

// References and list pointers taken from DataModule() are invalid after this; a further call
// would build a new module.
void FreeDataModule() {
  gDataModule.reset();
}

QImage ProgramTrayPicture(int IconNumber) {
  if (IconNumber < 101 || IconNumber > 106) return {};
  return Picture(QStringLiteral("tray/%1.png").arg(IconNumber));
}

QIcon ProgramIcon() {
  return QIcon(":/vexil/pictures/vexil.png");
}

}  // namespace vexil
