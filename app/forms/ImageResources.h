#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>

#include <string>

class QObject;

namespace vexil {

// The picture library "Ismay.rcc" beside the program: a binary resource
// file whose entries are named as ImageResourceNames.h builds them. One
// object is one load: the file is registered under a root of its own for
// the object's life and unregistered at its end, so a load inside another
// takes away only its own registration. A missing file, or one that is no
// resource file, is a library that holds nothing. A resource that is no
// picture of its format counts as missing; the first such of a load is
// logged. Main thread.
class TImageLibrary {
 public:
  explicit TImageLibrary(const std::string& Path);
  ~TImageLibrary();
  TImageLibrary(const TImageLibrary&) = delete;
  TImageLibrary& operator=(const TImageLibrary&) = delete;

  bool Loaded() const { return FLoaded; }
  bool Has(const std::string& Name) const;
  // The resource's bytes; empty when missing.
  QByteArray Data(const std::string& Name) const;
  // The resource as a picture of the format ("PNG", "ICO", "BMP", "JPG");
  // null when missing or not readable as one.
  QImage Picture(const std::string& Name, const char* Format) const;
  // The resource as an icon with every size it holds; null as above.
  QIcon Icon(const std::string& Name, const char* Format) const;

 private:
  QString PathOf(const std::string& Name) const;
  void ReportUnreadable(const std::string& Name) const;

  QString FFile;
  QString FRoot;
  bool FLoaded = false;
  mutable bool FReported = false;
};

// Where the program keeps its picture library: "Ismay.rcc" in the
// program's folder, unless SetImageLibraryPath gave another place.
std::string ImageLibraryPath();
// Moves the library for the windows made from now on (tests show a window
// with and without it); empty goes back to the program's folder.
void SetImageLibraryPath(const std::string& Path);

// Fills one component from the library by its kind: an image list with
// alpha takes each entry's PNG, else its ICO; a plain list its ICO (unset
// blend and background colours become white); a button its glyph from the
// PNG, else the BMP; a PNG button (TsCustomPNGButton) its looks, up, hot
// and down, from the PNG; a picture (TImage) the PNG, else the JPG, else
// the BMP. With Grow a list walks on past its end until an entry is missing;
// without Grow it walks its own entries and a missing one keeps its
// picture. Anything else, and a library that is not loaded, changes
// nothing.
void LoadComponentImages(const TImageLibrary& Module, const std::string& FormName,
                         QObject* Component, bool Grow);
// The text "_" + FormName + "_" + Key; false, with Text unchanged, when the
// library has none.
bool LoadTextResource(const TImageLibrary& Module, const std::string& FormName,
                      const std::string& Key, std::string& Text);
// The named PNG picture; null when missing.
QImage LoadPngResource(const TImageLibrary& Module, const std::string& Name);
// The application's icon from the library's "_APPICON" when the library at
// that path holds one; else the program's own icon stays. Called before
// any window exists.
void LoadAppIcon(const std::string& LibraryPath);

}  // namespace vexil
