#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "setup/7zxa/ArchiveHandler.h"

// The archive component of the installer: file-level operations on a 7z
// archive through the extraction plug-in (a module with the export
// "CreateObject", ArchiveHandler.h). It owns the loaded plug-in and the
// plug-in's archive object; its streams and callbacks live as long as the
// plug-in holds them. One thread uses a component at a time (the install
// thread); the cancel request may come from the component's own events.
//
// Extraction never writes outside the extraction folder and never through a
// symbolic link: a stored name that is absolute or has "." or ".."
// segments, or a folder on the way that is a link, is not extracted. A file
// is written under a temporary name beside its target and takes the
// target's name only once its data is whole and the plug-in reported the
// item sound; otherwise nothing is left of it. The stored time becomes the
// file's modification time; the stored Unix mode gives the permissions
// (never writable by group or others), the read-only attribute takes the
// write bits away.
namespace vexil::setup {

// The plug-in cannot be loaded or has no "CreateObject".
class ESevenZip : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Error codes of the component (ErrCode) and their messages.
enum TSevenZipError : int {
  kSzSuccess = 0,
  kSzFileNotFound = 1,
  kSzDataError = 2,
  kSzCRCError = 3,
  kSzUnsupportedMethod = 4,
  kSzIndexOutOfRange = 5,
  kSzUserCanceled = 6,
  kSzNoSFXArchive = 7,
  kSzSFXModuleNotFound = 8,
  kSzCouldNotCreateSFX = 9,
  kSzNoFilesToAdd = 10,
  kSzCouldNotCreateFile = 11,
};
const char* SevenZipErrorMessage(int errCode);

struct TExtractOptions {
  bool noPath = false;     // ExtractNoPath: file-name parts only
  bool overwrite = false;  // ExtractOverwrite
};

class TSevenZipEx {
 public:
  // Loads `libFileName` and asks it for the archive reader, the writer and
  // the property setter of the 7z class; raises ESevenZip when the module
  // or its "CreateObject" cannot be loaded.
  explicit TSevenZipEx(const std::string& libFileName);
  ~TSevenZipEx();
  TSevenZipEx(const TSevenZipEx&) = delete;
  TSevenZipEx& operator=(const TSevenZipEx&) = delete;

  std::string SZFileName;   // the archive
  std::string ExtrBaseDir;  // the folder to extract into
  std::string Password;
  TExtractOptions ExtractOptions;
  // For extraction: item indices in decimal or item names; List fills it
  // with the item names (folders with a trailing "/").
  std::vector<std::string> Files;

  std::function<void(const std::string& file, std::int64_t posArc, std::int64_t posFile)>
      OnProgress;
  std::function<void(std::int64_t maxProgress)> OnPreProgress;
  std::function<void(int errCode, const std::string& message, const std::string& file)> OnMessage;
  std::function<void(const std::string& file, std::int64_t size)> OnExtractfile;
  std::function<void(int index, std::string& name)> OnSetExtractName;
  std::function<void(const std::string& file, bool& overwrite)> OnExtractOverwrite;
  std::function<void(const std::string& file, int index, std::int64_t size, std::uint32_t attrib,
                     std::int64_t fileTime)>
      OnListfile;

  int ErrCode() const { return FErrCode; }
  int LastError() const { return FLastError; }
  bool IsSFX() const { return FIsSFX; }
  std::int64_t SFXOffset() const { return FSFXOffset; }
  int NumberOfFiles() const { return FNumberOfFiles; }
  // Bytes the plug-in has read from the archive so far.
  std::uint64_t ArchiveBytesRead() const { return FBytesRead; }

  // The index of the item whose whole stored name equals `name` without
  // regard to case, -1 when none does (ErrCode kSzFileNotFound when the
  // archive could not be opened, kSzNoSFXArchive for an ".exe" without
  // archive data).
  int GetIndexByFilename(const std::string& name);
  // Extracts (or with `test` checks) the items of Files, all items when it
  // is empty; `newFileName` renames a single listed item. The plug-in's
  // answer, -1 when the archive cannot be used.
  int Extract(bool test, const std::string& newFileName = {});
  // Whether the last Extract wrote every item it was to write whole, each
  // with the plug-in's word that its data was sound.
  bool LastExtractWhole() const { return FLastExtractWhole; }
  // Fills Files with the item names and raises OnListfile per item; the
  // number of items, -1 on error.
  int List();
  // Asks the running operation to stop.
  void Cancel() { FMainCancel = true; }
  // For an ".exe" archive: whether it holds 7z data (at its start or in the
  // 81,920 bytes from 65,536), which sets IsSFX and SFXOffset.
  bool SFXCheck(const std::string& fileName);

 private:
  friend class TMyArchiveExtractCallback;
  friend class TMyStreamReader;

  // The reader opened on the archive; false (ErrCode set, OnMessage
  // raised) when it cannot be.
  bool OpenArchive();
  void CloseArchive();
  void Unload();
  void Fail(int errCode, const std::string& file);
  std::string ItemPath(std::uint32_t index);
  std::uint64_t ItemNumber(std::uint32_t index, std::uint32_t propID);

  void* FLib = nullptr;
  sevenzip::TCreateObjectFunc FCreateObject = nullptr;
  sevenzip::IInArchive* FInA = nullptr;
  sevenzip::IOutArchive* FOutA = nullptr;
  sevenzip::ISetProperties* FSp = nullptr;
  int FErrCode = 0;
  int FLastError = 0;
  bool FIsSFX = false;
  std::int64_t FSFXOffset = 0;
  int FNumberOfFiles = -1;
  bool FMainCancel = false;
  bool FLastExtractWhole = false;
  std::uint64_t FBytesRead = 0;
};

}  // namespace vexil::setup
