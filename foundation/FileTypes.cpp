/*
 * Turns a fixed table of extensions into the list of file types the program asks for descriptions,
 * icons and media kinds. The constructor of TFileTypesList copies each row into an object owned by
 * Types_ and then indexes the objects by folded extension in TypesByExt_. GetTypeByExt answers
 * from that index, and GetAllTypes sorts the media extensions into buckets by kind and first
 * character. Descriptions are read from the text table during construction, so the language must
 * be loaded before the list is built.
 */
#include "foundation/FileTypes.h"

#include <exception>

#include "foundation/CaseFold.h"
#include "foundation/TextTable.h"
#include "platform/PlatformLog.h"

namespace vexil {

// Starts null, so a list has to be assigned before anything is looked up through it.
TFileTypesList* FileTypesList = nullptr;

namespace {

struct TFileTypeRow {
  const char* ext;
  const char* textKey;  // key in the text group "Common"; nullptr keeps the default
  // Must be set whenever textKey is, because CommonText falls back to it; with a null textKey it
  // is not read.
  const char* english;
  int idIcon16;
  int idIconPlay;
  TFileGlobalType globalType;
  TTrayFileIcon trayFileIcon;
};

// Entry 0 is what an unknown extension gets.
constexpr TFileTypeRow kRows[] = {
    {"", nullptr, nullptr, 4, -1, fgtNone, 0},
    {"folder", nullptr, nullptr, 0, -1, fgtNone, 1},
    {"shared_folder", nullptr, nullptr, 1, -1, fgtNone, 1},
    {"openfoldersharedicon", nullptr, nullptr, 2, -1, fgtNone, 1},
    {"root", nullptr, nullptr, 3, -1, fgtNone, 1},
    {"file", nullptr, nullptr, 4, -1, fgtNone, 0},
    {"file_public", nullptr, nullptr, 5, -1, fgtNone, 0},
    {"generic", nullptr, nullptr, 6, -1, fgtNone, 0},
    {".3gp", nullptr, nullptr, 20, -1, fgtVideo, 29},
    {".avi", "videoClip", "Video Clip", 7, -1, fgtVideo, 29},
    {".bmp", "windowsBitmap", "Windows Bitmap", 8, 69, fgtPhoto, 20},
    {".doc", "document", "Document", 9, -1, fgtNone, 7},
    {".docx", "document", "Document", 9, -1, fgtNone, 7},
    {".eml", nullptr, nullptr, 10, -1, fgtNone, 0},
    {".exe", "program1", "Program", 11, -1, fgtNone, 8},
    {".fla", nullptr, nullptr, 12, -1, fgtNone, 9},
    {".flv", nullptr, nullptr, 12, -1, fgtNone, 9},
    {".gif", "gifImage", "GIF Image", 13, 69, fgtPhoto, 20},
    {".htm", "htmlFile", "HTML File", 14, -1, fgtNone, 11},
    {".html", "htmlFile", "HTML File", 15, -1, fgtNone, 11},
    {".ini", "iniFile", "Initialization File", 16, -1, fgtNone, 6},
    {".jpeg", "jpegImage", "JPEG Image", 17, 69, fgtPhoto, 20},
    {".jpg", "jpegImage", "JPEG Image", 17, 69, fgtPhoto, 20},
    {".m4a", nullptr, nullptr, 4, -1, fgtNone, 17},
    {".mdb", nullptr, nullptr, 18, -1, fgtNone, 15},
    {".mid", nullptr, nullptr, 19, -1, fgtNone, 17},
    {".midi", nullptr, nullptr, 19, -1, fgtNone, 17},
    {".mov", nullptr, nullptr, 20, -1, fgtVideo, 29},
    {".mp3", "mpegAudioStream", "MPEG Audio Stream", 21, 68, fgtAudio, 17},
    {".mpeg", "mpegMovie", "MPEG Movie", 22, -1, fgtVideo, 29},
    {".mpg", "mpegVideoFile", "MPEG Video File", 23, -1, fgtVideo, 29},
    {".nfo", nullptr, nullptr, 24, -1, fgtNone, 26},
    {".ogg", nullptr, nullptr, 25, -1, fgtVideo, 29},
    {".pdf", nullptr, nullptr, 26, -1, fgtNone, 18},
    {".png", nullptr, nullptr, 27, 69, fgtPhoto, 20},
    {".pps", nullptr, nullptr, 28, -1, fgtNone, 22},
    {".ppsx", nullptr, nullptr, 28, -1, fgtNone, 22},
    {".ppt", nullptr, nullptr, 29, -1, fgtNone, 22},
    {".pptx", nullptr, nullptr, 29, -1, fgtNone, 22},
    {".psd", nullptr, nullptr, 30, -1, fgtNone, 19},
    {".ra", nullptr, nullptr, 31, -1, fgtNone, 17},
    {".ram", nullptr, nullptr, 32, -1, fgtNone, 17},
    {".rar", nullptr, nullptr, 33, -1, fgtNone, 4},
    {".rm", nullptr, nullptr, 34, -1, fgtNone, 29},
    {".rmvb", nullptr, nullptr, 35, -1, fgtNone, 29},
    {".rtf", "richTextFormat", "Rich Text Format", 36, -1, fgtNone, 7},
    {".swf", "shockwaveFlash", "Shockwave Flash", 37, -1, fgtNone, 9},
    {".tar", nullptr, nullptr, 4, -1, fgtNone, 4},
    {".tif", nullptr, nullptr, 38, -1, fgtPhoto, 10},
    {".tiff", nullptr, nullptr, 39, -1, fgtPhoto, 10},
    {".txt", "textFile", "Text File", 40, -1, fgtNone, 26},
    {".wav", "waveSoundFormat", "Microsoft Wave Sound Format", 41, -1, fgtAudio, 17},
    {".wma", "audioVideoFile", "Windows Audio Video File", 42, -1, fgtAudio, 17},
    {".wmv", "mediaVideoFile", "Windows Media Video File", 43, -1, fgtVideo, 29},
    {".xls", nullptr, nullptr, 44, -1, fgtNone, 25},
    {".xlsx", nullptr, nullptr, 44, -1, fgtNone, 25},
    {".zip", "zipFile", "ZIP File", 45, -1, fgtNone, 4},
};

// One bucket for other characters, ten for digits and 26 for letters: 1 + 10 + 26 = 37. BucketOf
// must stay within 0 to 36.
constexpr int kBucketCount = 37;

// The text table's text when it has one (a loaded language), else English.
std::string CommonText(const char* key, const char* english) {
  std::string text = TranslatedText("Common", key);
  return text.empty() ? english : text;
}

// Expects a lower-case letter: '3' gives 4, 'a' gives 11 and 'z' gives 36, while a capital would
// land in bucket 0 with the other characters.
int BucketOf(char c) {
  if (c >= '0' && c <= '9') {
    return 1 + (c - '0');
  }
  if (c >= 'a' && c <= 'z') {
    return 11 + (c - 'a');
  }
  return 0;
}

// Independent of the locale; bytes outside A to Z pass unchanged.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// The general description, which rows without a textKey keep.
TFileType::TFileType() : description(CommonText("file1", "File")) {}

TFileTypesList::TFileTypesList() {
  for (const TFileTypeRow& row : kRows) {
    auto type = std::make_unique<TFileType>();
    type->ext = row.ext;
    if (row.textKey != nullptr) {
      type->description = CommonText(row.textKey, row.english);
    }
    type->idIcon16 = row.idIcon16;
    type->idIconPlay = row.idIconPlay;
    type->globalType = row.globalType;
    type->TrayFileIcon = row.trayFileIcon;
    // The row order is kept, so the entry for unknown extensions stays at the front, where
    // GetTypeByExt takes it from.
    Types_.push_back(std::move(type));
  }
  for (const auto& type : Types_) {
    // The index holds plain pointers to objects owned by Types_, so an entry removed there would
    // leave a dangling pointer here. If two rows folded to the same key, emplace would keep the
    // first.
    TypesByExt_.emplace(CaseFold(type->ext), type.get());
  }
}

// The extension is given with its dot, as in ".pdf"; "pdf" matches no row. The argument is folded
// like the keys were. The result is not null and belongs to the list, so it must not be used after
// the list is gone.
const TFileType* TFileTypesList::GetTypeByExt(std::string_view ext) const {
  try {
    const auto found = TypesByExt_.find(CaseFold(ext));
    if (found != TypesByExt_.end()) {
      return found->second;
    }
  } catch (const std::exception& e) {
    // A failure while folding or searching is logged and then treated like an unknown extension.
    PlatformLog("TFileTypesList.GetTypeByExt", e.what());
  }
  return Types_.front().get();
}

void TFileTypesList::GetAllTypes(TSearchExts& ASearchExts) const {
  for (auto& kind : ASearchExts) {
    // Throws away what the caller's lists held, so a repeated call does not append the extensions
    // twice.
    kind.assign(kBucketCount, std::string());
  }
  for (const auto& type : Types_) {
    const std::string& ext = type->ext;
    // Leaves out types without a media kind and names that are not extensions, such as "folder".
    // The size test must come before ext[1] is read below.
    if (type->globalType == fgtNone || ext.size() < 2 || ext[0] != '.') {
      continue;
    }
    // The kind selects the list and the character after the dot the bucket: ".jpeg" and ".jpg"
    // both go to photo bucket 11 + 9 = 20, which then holds ".jpeg:.jpg:". The closing colon lets
    // a search for ".tif:" pass over ".tiff:".
    ASearchExts[type->globalType][BucketOf(AsciiLower(ext[1]))] += ext + ":";
  }
}

// The message must not be null, since it is appended to a std::string.
void detail::ReportSetFileTypesError(const char* message) {
  PlatformLog("<no>", std::string("SetFileTypes: ") + message);
}

}  // namespace vexil
