// The file rules of the helper object that the shell extension shares with
// the program: they use nothing of the program's state.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "foundation/CaseFold.h"
#include "foundation/FileTypes.h"
#include "foundation/MyProcFiles.h"
#include "platform/PlatformLog.h"

namespace vexil::TMyProc {

namespace {

// The names are compared in their folded (upper-case) form, so every pattern
// below is written that way.
constexpr std::string_view kTempExt = ".CRVX";
constexpr std::string_view kTempFolder = ".crvx";  // the folder test keeps its case

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.starts_with(prefix);
}
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.ends_with(suffix);
}
bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

bool IsWholeNumber(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

size_t CodePoints(std::string_view s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool InTempFolder(const std::string& directory) {
  const std::filesystem::path dir(directory);
  return std::any_of(dir.begin(), dir.end(),
                     [](const std::filesystem::path& part) { return part == kTempFolder; });
}

// Browser downloads that keep a random 7-character tag before ".partial".
// The tag is counted in the name as given: folding may change its length.
bool IsTaggedPartial(std::string_view name, std::string_view folded) {
  constexpr std::string_view kPartial = ".PARTIAL";
  const std::string_view ext = ExtractFileExt(name);
  if (ExtractFileExt(folded) != kPartial || ext.size() != kPartial.size()) {
    return false;
  }
  return CodePoints(ExtractFileExt(name.substr(0, name.size() - ext.size()))) == 8;
}

bool IsAbletonTemp(std::string_view folded) {
  constexpr std::string_view kPrefix = "ABLETONTMP-";
  return StartsWith(folded, kPrefix) && ExtractFileExt(folded).empty() &&
         IsWholeNumber(folded.substr(kPrefix.size()));
}

}  // namespace

bool CheckIfTempFile(const std::string& name, const std::string& directory) {
  bool result = false;
  try {
    const std::string folded = CaseFold(name);
    const std::string_view ext = ExtractFileExt(folded);
    result = ext == ".DS_STORE" || EndsWith(folded, kTempExt);
    result = result || InTempFolder(directory);
    result = result || StartsWith(folded, "~$");
    // A "~" anywhere also covers the backups of spreadsheets ("book.xlsx~1.tmp").
    result = result || (Contains(folded, "~") && EndsWith(folded, ".TMP"));
    result = result || (StartsWith(folded, "FSA") && EndsWith(folded, ".TMP"));
    result = result || folded == "THUMBS.DB" || folded == "DESKTOP.INI";
    // The premium link entry, and the internet shortcut earlier versions wrote.
    result = result || folded == "100DI DEVAVAD.DESKTOP" || folded == "100DI DEVAVAD.URL";
    result = result || folded == "GETTING STARTED WITH VEXIL.LNK";
    result = result || ext == ".PART" || ext == ".CRDOWNLOAD";
    result = result || IsAbletonTemp(folded) || IsTaggedPartial(name, folded);
  } catch (const std::exception& e) {
    PlatformLog("TMyProc.CheckIfTempFile", e.what());
  }
  return result;
}

bool IsFileHidden(const std::string& FileName, bool IsFile) {
  try {
    if (FileName.empty()) {
      return false;
    }
    std::filesystem::path path = std::filesystem::absolute(FileName).lexically_normal();
    if (!path.has_filename()) {
      path = path.parent_path();
    }
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status) ||
        std::filesystem::is_directory(status) == IsFile) {
      return false;
    }
    return path.filename().string().starts_with('.');
  } catch (const std::exception& e) {
    PlatformLog("TMyProc.IsFileHidden", FileName + ": " + e.what());
  }
  return false;
}

}  // namespace vexil::TMyProc
