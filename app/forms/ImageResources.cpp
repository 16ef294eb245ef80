/*
 * Registers a binary resource file with Qt for the life of one object and reads pictures, icons
 * and texts out of it by name. LoadComponentImages finds out a component's kind, builds the
 * resource names from the form, the class name and the object name, and hands over the first
 * picture that can be read. A file that did not register answers each lookup as missing, so
 * components keep the pictures they had. Has, Data and Picture build on one another, and a
 * resource that exists but can't be decoded is logged once per object.
 */
#include "app/forms/ImageResources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QResource>
#include <QToolButton>

#include <algorithm>
#include <atomic>

#include "app/controls/Image.h"
#include "app/controls/ImageList.h"
#include "app/controls/PNGButton.h"
#include "app/forms/ImageResourceNames.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"

namespace vexil {
namespace {

// Each load registers under a root of its own.
std::atomic<int> gNextRoot{1};

// The answer becomes part of the resource name, so these strings must match the library's entries,
// not the C++ classes of the buttons.
std::string ClassNameOf(const QAbstractButton* button) {
  return dynamic_cast<const QToolButton*>(button) ? "TsSpeedButton" : "TsBitBtn";
}

void LoadImageList(const TImageLibrary& library, const std::string& form, TImageList& list,
                   bool grow) {
  const bool alpha = list.Kind() == TImageList::TKind::ikAlpha;
  if (!alpha) {
    // Fills in just the colours that are unset; a colour chosen earlier stays.
    if (!list.BlendColor) list.BlendColor = QColor(Qt::white);
    if (!list.BkColor) list.BkColor = QColor(Qt::white);
  }
  const std::string name = list.objectName().toStdString();
  WalkImageList(list.Count(), grow, [&](int index) {
    QImage picture;
    if (alpha) {
      picture =
          library.Picture(ImageListResourceName(form, list.ClassName(), name, index, "PNG"), "PNG");
    }
    // Reached by a plain list at once, and by an alpha list when its PNG is missing or unreadable.
    if (picture.isNull()) {
      picture =
          library.Picture(ImageListResourceName(form, list.ClassName(), name, index, "ICO"), "ICO");
    }
    // With Grow this false ends the walk; without Grow the entry is left alone and the next index
    // follows.
    if (picture.isNull()) return false;
    list.Put(index, picture.convertToFormat(QImage::Format_ARGB32));
    return true;
  });
}

// The first of the formats the library holds a picture of.
QImage FirstPicture(const TImageLibrary& library, const std::string& form,
                    const std::string& className, const std::string& part,
                    std::initializer_list<const char*> formats) {
  for (const char* format : formats) {
    QImage picture = library.Picture(ComponentResourceName(form, className, part, format), format);
    if (!picture.isNull()) return picture;
  }
  return {};
}

}  // namespace

TImageLibrary::TImageLibrary(const std::string& Path) {
  FFile = QString::fromStdString(Path);
  FRoot = QStringLiteral("/vexil-library-%1").arg(gNextRoot.fetch_add(1));
  // The file check comes first, so a missing path or a folder is never passed to registerResource.
  // The result decides whether the destructor has something to unregister.
  FLoaded = QFileInfo(FFile).isFile() && QResource::registerResource(FFile, FRoot);
}

TImageLibrary::~TImageLibrary() {
  // Needs the same file and root as the registration, which is why both are kept as fields.
  if (FLoaded) QResource::unregisterResource(FFile, FRoot);
}

QString TImageLibrary::PathOf(const std::string& Name) const {
  // The leading ":" sends Qt to its resource system instead of the disk; the first load's entries,
  // for example, lie under ":/vexil-library-1/".
  return ":" + FRoot + "/" + QString::fromStdString(Name);
}

bool TImageLibrary::Has(const std::string& Name) const {
  return FLoaded && QFileInfo::exists(PathOf(Name));
}

QByteArray TImageLibrary::Data(const std::string& Name) const {
  if (!FLoaded) return {};
  QFile file(PathOf(Name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void TImageLibrary::ReportUnreadable(const std::string& Name) const {
  if (FReported) return;
  FReported = true;
  if (TLog* log = gLog.Get()) {
    log->AddText("The picture library's resource " + Name + " is no picture",
                 "TImageLibrary.Picture", false);
  }
}

QImage TImageLibrary::Picture(const std::string& Name, const char* Format) const {
  // A missing resource returns here without a log entry; just one that exists and fails to decode
  // is reported.
  if (!Has(Name)) return {};
  QImage picture = QImage::fromData(Data(Name), Format);
  if (picture.isNull()) ReportUnreadable(Name);
  return picture;
}

QIcon TImageLibrary::Icon(const std::string& Name, const char* Format) const {
  if (!Has(Name)) return {};
  QByteArray data = Data(Name);
  // The buffer reads from `data` without owning it, so `data` has to outlive both buffer and
  // reader.
  QBuffer buffer(&data);
  QImageReader reader(&buffer, Format);
  QIcon icon;
  // A reader may give 0 when it can't tell the count, so at least one read is tried. The first
  // image needs no jump.
  const int count = std::max(1, reader.imageCount());
  for (int index = 0; index < count; ++index) {
    if (index > 0 && !reader.jumpToImage(index)) break;
    const QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  }
  if (icon.isNull()) ReportUnreadable(Name);
  return icon;
}

namespace {
// Read and written on the main thread only.
std::string& LibraryPathOverride() {
  static std::string path;
  return path;
}
}  // namespace

std::string ImageLibraryPath() {
  if (!LibraryPathOverride().empty()) return LibraryPathOverride();
  return (QCoreApplication::applicationDirPath() + "/Ismay.rcc").toStdString();
}

void SetImageLibraryPath(const std::string& Path) {
  LibraryPathOverride() = Path;
}

void LoadComponentImages(const TImageLibrary& Module, const std::string& FormName,
                         QObject* Component, bool Grow) {
  if (!Module.Loaded() || Component == nullptr) return;
  const std::string part = Component->objectName().toStdString();
  if (auto* list = dynamic_cast<TImageList*>(Component)) {
    LoadImageList(Module, FormName, *list, Grow);
  } else if (auto* button = dynamic_cast<QAbstractButton*>(Component)) {
    const QImage glyph = FirstPicture(Module, FormName, ClassNameOf(button), part, {"PNG", "BMP"});
    if (!glyph.isNull()) button->setIcon(QIcon(QPixmap::fromImage(glyph)));
  } else if (auto* pngButton = dynamic_cast<TsCustomPNGButton*>(Component)) {
    const QImage looks = FirstPicture(Module, FormName, "TsCustomPNGButton", part, {"PNG"});
    if (!looks.isNull()) {
      // One picture serves three looks; the button's disabled look is not set here.
      pngButton->SetPngImgUp(looks);
      pngButton->SetPngImgHot(looks);
      pngButton->SetPngImgDown(looks);
    }
  } else if (auto* image = dynamic_cast<TImage*>(Component)) {
    // A picture without one takes the bitmap as well.
    const QImage picture = FirstPicture(Module, FormName, "TImage", part, {"PNG", "JPG", "BMP"});
    if (!picture.isNull()) image->SetPicture(picture);
  }
}

bool LoadTextResource(const TImageLibrary& Module, const std::string& FormName,
                      const std::string& Key, std::string& Text) {
  const std::string name = TextResourceName(FormName, Key);
  // Asking first tells a missing text from an empty one, since Data gives empty bytes for both.
  if (!Module.Has(name)) return false;
  Text = Module.Data(name).toStdString();
  return true;
}

QImage LoadPngResource(const TImageLibrary& Module, const std::string& Name) {
  return Module.Picture(Name, "PNG");
}

void LoadAppIcon(const std::string& LibraryPath) {
  // The registration ends with this function; the icon outlives it because its pixmaps are already
  // decoded.
  const TImageLibrary library(LibraryPath);
  const QIcon icon = library.Icon(kAppIconResource, "ICO");
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

}  // namespace vexil
