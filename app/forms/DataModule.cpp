#include "app/forms/DataModule.h"

#include <memory>

#include "app/controls/ImageList.h"

namespace vexil {
namespace {

std::unique_ptr<TdmMain> gDataModule;

QImage Picture(const QString& path) {
  return QImage(":/vexil/pictures/" + path).convertToFormat(QImage::Format_ARGB32);
}

// A list of the pictures folder/0.png ... folder/<count - 1>.png; a number
// without a picture stays empty.
void Fill(TImageList& list, const QString& folder, int count) {
  for (int i = 0; i < count; ++i) list.Add(Picture(QStringLiteral("%1/%2.png").arg(folder).arg(i)));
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
  Fill(*ilItems, "items", 76);
}

TdmMain& DataModule() {
  if (!gDataModule) gDataModule = std::make_unique<TdmMain>();
  return *gDataModule;
}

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
