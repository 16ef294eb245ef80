#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>

namespace vexil {

class TImageList;

// The program's own pictures, compiled into the program: the picture
// lists the windows share and the pictures the picture library may
// replace (the tray icons, the program's icon).
//
// The data module's lists: AIL_Files, the 31 file-type icons of the tray
// window (picture i for the file type's tray icon number i); ilLoad, the
// frames of the busy animation; ilItems, the item pictures of the menus
// (64 open folder, 73 share, 75 verify, 21 error; the entries between
// them are empty); ilItems32, the 32-pixel item pictures (0 a folder, 1 a
// shared folder). Made once at start, before any window. Main thread.
class TdmMain : public QObject {
 public:
  static constexpr int kFileIcons = 31;
  static constexpr int kLoadFrames = 12;

  TdmMain();

  TImageList* AIL_Files = nullptr;
  TImageList* ilLoad = nullptr;
  TImageList* ilItems = nullptr;
  TImageList* ilItems32 = nullptr;
};

// The one data module, made on first use; FreeDataModule frees it.
TdmMain& DataModule();
void FreeDataModule();

// The program's own picture of a tray icon number (101...106); null for
// another number.
QImage ProgramTrayPicture(int IconNumber);
// The program's own icon.
QIcon ProgramIcon();

}  // namespace vexil
