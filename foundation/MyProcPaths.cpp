/*
 * Works out local paths, online folder paths and service links, almost wholly as text. ToPath
 * joins parts and hands the result to ExtFileName, which brings it into normal form; the
 * special-folder tests build their candidates that way and compare them in folded case. Folder
 * lookup, install source and link decoding come from functions that the program sets, and an unset
 * one counts as an unknown answer. The steps that use them, like the special-folder tests, run
 * inside CatchAndLog with a fallback value for failures.
 */
#include "foundation/MyProcPaths.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <span>
#include <stdexcept>

#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Seam.h"

namespace vexil::TMyProc {

namespace {

// Serves local paths and links alike; only the online path in GetCorvanePath is joined with a
// different character.
constexpr char kDelim = '/';

// The static inside the function is built on the first call, so a setter that runs early in
// start-up still finds it constructed. The two holders below work the same way.
Seam<TFolderLookup>& FolderLookup() {
  static Seam<TFolderLookup> seam("FolderLookup");
  return seam;
}
Seam<TInstallSourceReader>& InstallSourceReader() {
  static Seam<TInstallSourceReader> seam("InstallSourceReader");
  return seam;
}
Seam<TDecodeId>& DecodeId() {
  static Seam<TDecodeId> seam("DecodeId");
  return seam;
}

// substr shortens the count to what is there, so a text shorter than the prefix simply compares
// unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The size test must come first: without it the subtraction would wrap around and substr would
// throw.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// An empty text becomes "/", so callers for whom empty has a meaning of its own test for it first.
std::string WithTrailingDelim(std::string_view path) {
  std::string result(path);
  if (!EndsWith(result, "/")) {
    result += kDelim;
  }
  return result;
}

// Takes off one delimiter at most: "a//" gives "a/" and "/" gives an empty view. The result points
// into the caller's text.
std::string_view WithoutTrailingDelim(std::string_view path) {
  if (EndsWith(path, "/")) {
    path.remove_suffix(1);
  }
  return path;
}

std::string_view AfterLast(std::string_view text, char c) {
  const size_t pos = text.rfind(c);
  return pos == std::string_view::npos ? text : text.substr(pos + 1);
}

std::string_view BeforeFirst(std::string_view text, char c) {
  return text.substr(0, text.find(c));
}

// Case-insensitive prefix and suffix tests compare a piece of the same byte
// length, as the folded forms of the two may differ in length.
bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsWithText(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

// The whole text must be the number: "", "12a", " 12", "+12" and values beyond 64 bits all throw.
// DecodeURL relies on the throw to end in its fallback.
int64_t ToInt64(std::string_view text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

// The special folder that `directory` is (or lies in, with `andSubDirs`)
// directly under `root`.
std::optional<TAdvDirectory> FindAdvancedDir(std::string_view directory, std::string_view root,
                                             bool andSubDirs) {
  // Both sides end in "/" so that the prefix test respects whole components: "/S/AB2/" does not
  // start with "/S/AB/". Only the candidate is normalised by ToPath, so the directory has to
  // arrive without doubled "/" or ".." parts.
  const std::string folder = WithTrailingDelim(CaseFold(directory));
  const std::string upperRoot = CaseFold(root);
  const auto& names = AdvDirectoryNamesUpper();
  for (int i = 0; i < kAdvDirectoryCount; ++i) {
    const std::string candidate = WithTrailingDelim(ToPath(upperRoot, names[i]));
    if (andSubDirs ? StartsWith(folder, candidate) : folder == candidate) {
      // The index is the enum value, so the name table must keep the order of TAdvDirectory.
      return static_cast<TAdvDirectory>(i);
    }
  }
  return std::nullopt;
}

}  // namespace

// ---- Local paths ----

namespace {

// An absolute path with no empty, "." or ".." part is its own normal form:
// most paths the program builds are, and they need no trip through
// std::filesystem (its splitting shows in every per-file loop).
bool IsNormalAbsolute(std::string_view path) {
  if (path.empty() || path.front() != kDelim) return false;
  // For "/a/b/" the parts are "a" and "b"; start then equals the size and the loop ends, so the
  // trailing "/" passes. In "//a" the first part is empty and the path is refused.
  size_t start = 1;
  while (start < path.size()) {
    const size_t end = std::min(path.find(kDelim, start), path.size());
    const std::string_view part = path.substr(start, end - start);
    const bool last = end == path.size();
    // An empty part is a doubled delimiter; only the trailing one is kept.
    if ((part.empty() && !last) || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string ExtFileName(std::string_view FileName) {
  if (FileName.empty()) {
    return "";
  }
  if (IsNormalAbsolute(FileName)) return std::string(FileName);
  std::filesystem::path path{std::string(FileName)};
  // If the current directory can't be read, the path stays relative and is still normalised below.
  if (path.is_relative()) {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error) {
      path = current / path;
    }
  }
  // Works on the text alone, without following links on the disk: "/a/b/../c//d" gives "/a/c/d". A
  // path ending in ".." comes out with a trailing "/", as "/a/b/.." gives "/a/".
  return path.lexically_normal().string();
}

std::string ToPath(std::string_view directory, std::string_view name) {
  if (directory.empty()) {
    return ExtFileName(name);
  }
  // The name is appended as text, so one that starts with "/" still lands below the directory:
  // "/a" and "/b" give "/a//b", which ExtFileName turns into "/a/b".
  return ExtFileName(WithTrailingDelim(directory) + std::string(name));
}

std::string ItemPath(std::string_view directory, std::string_view name) {
  // An absolute name needs no folder, so it goes on to ToPath even when the directory is empty.
  if (directory.empty() && (name.empty() || name.front() != kDelim)) return std::string(name);
  return ToPath(directory, name);
}

std::string MyExtractFileDir(std::string_view FileName) {
  // Linux files have no named streams and ":" is an ordinary character, so
  // the folder part is everything before the last "/" (the root keeps it).
  const size_t pos = FileName.rfind(kDelim);
  if (pos == std::string_view::npos) {
    return "";
  }
  // "/a/b.txt" gives "/a", "/b.txt" gives "/", and "/a/" gives "/a".
  return std::string(FileName.substr(0, pos == 0 ? 1 : pos));
}

bool PathIsAtOrBelow(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The loops above stop at one character, so the root stays "/" and isn't mistaken for an empty
  // folder.
  if (folder.empty() || path.substr(0, folder.size()) != folder) return false;
  // After an equal prefix the next character decides. The root needs its own case, since it
  // already ends in the delimiter: in "/x" the character at index 1 is "x".
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

// "/a/b/" gives "b"; the root gives an empty name.
std::string ExtractDirName(std::string_view DirPath) {
  return std::string(AfterLast(WithoutTrailingDelim(DirPath), kDelim));
}

// newExt brings its own dot, and an empty one just strips the extension. "/a.b/c" with ".txt"
// gives "/a.b/c.txt", because the dot belongs to a folder. A leading dot counts as an extension,
// so "/a/.x" with ".txt" gives "/a/.txt".
std::string ChangeFileExt(std::string_view fileName, std::string_view newExt) {
  const size_t dot = fileName.rfind('.');
  const size_t delim = fileName.rfind(kDelim);
  const bool hasExt =
      dot != std::string_view::npos && (delim == std::string_view::npos || dot > delim);
  return std::string(hasExt ? fileName.substr(0, dot) : fileName) + std::string(newExt);
}

std::string GetCorvanePath(int64_t dirId) {
  return CatchAndLog("TMyProc.GetCorvanePath", std::string(), [&] {
    // The function is copied once, so a SetFolderLookup during the walk doesn't change the rest of
    // it.
    const TFolderLookup lookup = FolderLookup().Get();
    std::string path;
    // A repeated id would be a loop in the account's tree: the chain ends there.
    std::set<int64_t> seen;
    // Climbs from the folder to its parents and puts each name in front. If 7 is "b" under 3, and
    // 3 is "a" under an unknown id, the path grows from "b" to "a\b" and stops there. With no
    // lookup set the loop never runs.
    for (int64_t id = dirId; lookup && seen.insert(id).second;) {
      const std::optional<TCorvaneFolder> folder = lookup(id);
      if (!folder) {
        break;
      }
      path = path.empty() ? folder->name : folder->name + "\\" + path;
      id = folder->parentId;
    }
    return path;
  });
}

void SetFolderLookup(TFolderLookup lookup) {
  FolderLookup().Set(std::move(lookup));
}

bool CheckIfAdvancedDir(std::string_view directory) {
  return CatchAndLog("TMyProc.CheckIfAdvancedDir2", false, [&] {
    // Only the last component counts here, so a folder with a special name matches wherever it
    // lies.
    const std::string last = CaseFold(ExtractDirName(directory));
    for (const std::string& name : AdvDirectoryNamesUpper()) {
      if (last == name) {
        return true;
      }
    }
    return false;
  });
}

bool CheckIfAdvancedDir(std::string_view directory, std::string_view syncFolderRoot,
                        bool AAndSubDirOfAdv) {
  // AAndSubDirOfAdv has no effect on this branch: a subfolder of a special folder isn't recognised
  // without a root.
  if (syncFolderRoot.empty()) {
    return CheckIfAdvancedDir(directory);
  }
  return CatchAndLog("TMyProc.CheckIfAdvancedDir1", false, [&] {
    return FindAdvancedDir(directory, syncFolderRoot, AAndSubDirOfAdv).has_value();
  });
}

bool GetAdvancedDir(std::string_view directory, std::string_view syncFolderRoot,
                    TAdvDirectory& AAdvDirectory) {
  if (syncFolderRoot.empty()) {
    return false;
  }
  return CatchAndLog("TMyProc.GetAdvancedDir", false, [&] {
    const std::optional<TAdvDirectory> found = FindAdvancedDir(directory, syncFolderRoot, false);
    // AAdvDirectory is written only on a match; otherwise the caller's value stays.
    if (found) {
      AAdvDirectory = *found;
    }
    return found.has_value();
  });
}

// ---- Links ----

std::string GetClearURL(std::string_view url) {
  return std::string(BeforeFirst(url, '?'));
}

std::string GetServerFromURL(std::string_view url, bool AllwaysHTTP, std::string_view AddSuffix) {
  std::string_view scheme;
  const size_t schemeEnd = url.find("://");
  if (schemeEnd != std::string_view::npos) {
    scheme = url.substr(0, schemeEnd + 3);
    url.remove_prefix(schemeEnd + 3);
  }
  const std::string_view host = BeforeFirst(url, kDelim);
  return std::string(AllwaysHTTP ? "http://" : scheme) + std::string(host) + std::string(AddSuffix);
}

std::string SetLastDelimInURL(std::string_view url, bool ADoIt) {
  // Without this an empty link would turn into "/".
  if (url.empty()) {
    return "";
  }
  return ADoIt ? WithTrailingDelim(url) : std::string(WithoutTrailingDelim(url));
}

// Copies the ending of the model link: a trailing "/" there adds one here, none there removes it.
// An empty model leaves the link as it is.
std::string SetLastDelimInURL(std::string_view url, std::string_view AMakeAsInURL) {
  if (url.empty() || AMakeAsInURL.empty()) {
    return std::string(url);
  }
  return SetLastDelimInURL(url, EndsWith(AMakeAsInURL, "/"));
}

std::string ExtractFileNameFromURL(std::string_view Url) {
  return std::string(BeforeFirst(AfterLast(Url, kDelim), '?'));
}

std::string GetLinkEnd(std::string_view Addr) {
  const size_t schemeEnd = Addr.find("://");
  if (schemeEnd == std::string_view::npos) {
    return std::string(Addr);
  }
  // The search starts three characters on, past "://", so the slashes of the scheme aren't taken
  // for the path.
  const size_t pathStart = Addr.find(kDelim, schemeEnd + 3);
  return pathStart == std::string_view::npos ? "" : std::string(Addr.substr(pathStart));
}

// Changes the first "https:" wherever it stands and only in lower case, unlike NoHTTPPrefix, which
// looks at the start without regard to case.
std::string NoHTTPS(std::string_view url) {
  std::string result(url);
  const size_t pos = result.find("https:");
  if (pos != std::string::npos) {
    result.replace(pos, 6, "http:");
  }
  return result;
}

std::string NoHTTPPrefix(std::string_view url) {
  for (const std::string_view prefix : {"http://", "https://"}) {
    if (StartsWithText(url, prefix)) {
      return std::string(url.substr(prefix.size()));
    }
  }
  return std::string(url);
}

// The domain is compared as plain text, so it must include the dot if that is to go too: "me.site"
// without ".site" gives "me".
std::string NoDomain(std::string_view url, std::string_view domain) {
  if (!domain.empty() && EndsWithText(url, domain)) {
    url.remove_suffix(domain.size());
  }
  return std::string(url);
}

std::string AddURLRef(std::string_view url) {
  return CatchAndLog("TMyProc.AddURLRef", std::string(url), [&] {
    const TInstallSourceReader reader = InstallSourceReader().Get();
    const std::string source = reader ? reader() : "";
    // The key is joined with "?", so the link has to come without a query. Any other source, or
    // none, leaves it unchanged.
    return source == "adwords" ? std::string(url) + "?ref=" + source : std::string(url);
  });
}

void SetInstallSourceReader(TInstallSourceReader reader) {
  InstallSourceReader().Set(std::move(reader));
}

bool DecodeURL(std::string_view url, bool IsFile, int64_t& AID, std::string& ACode,
               std::string& AName) {
  static constexpr std::string_view kFileKinds[] = {"/file/",  "/download/", "/photo/",
                                                    "/audio/", "/mp3/",      "/video/",
                                                    "/img/",   "/preview/",  "/document/"};
  static constexpr std::string_view kFolderKinds[] = {"/dir/", "/folder/"};
  return CatchAndLog("TMyProc.GetFileId", false, [&] {
    std::string_view rest;
    bool found = false;
    // The order of the list decides, not the position in the link: the first kind found anywhere
    // wins. For ".../file/Ab1/doc_online.html" the rest is "Ab1/doc_online.html".
    for (const std::string_view kind : IsFile ? std::span<const std::string_view>(kFileKinds)
                                              : std::span<const std::string_view>(kFolderKinds)) {
      const size_t pos = url.find(kind);
      if (pos != std::string_view::npos) {
        rest = url.substr(pos + kind.size());
        found = true;
        break;
      }
    }
    if (!found) {
      return false;
    }
    const size_t slash = rest.find(kDelim);
    const std::string linkCode(rest.substr(0, slash));
    // AName is set before the server is asked, so it may be filled even when the result is false.
    // A link with no name part leaves it untouched.
    if (slash != std::string_view::npos) {
      std::string_view name = rest.substr(slash + 1);
      // Cutting at ".htm" covers ".html" as well: "doc_online.html" becomes "doc_online", and then
      // "doc" once the seven characters of "_online" go.
      name = name.substr(0, name.find(".htm"));
      if (EndsWith(name, "_online")) {
        name.remove_suffix(7);
      }
      AName = std::string(name);
    }
    const TDecodeId decode = DecodeId().Get();
    const std::string answer = decode ? decode(linkCode) : "";
    // An answer without "/" means an unknown code, which also covers an unset decoder.
    const size_t idEnd = answer.find(kDelim);
    if (idEnd == std::string::npos) {
      return false;
    }
    // "15/xyz" gives the id 15 and the code "xyz". An id that is no number throws before either
    // output is written.
    AID = ToInt64(std::string_view(answer).substr(0, idEnd));
    ACode = answer.substr(idEnd + 1);
    return true;
  });
}

int64_t GetFileId(std::string_view url) {
  int64_t id = 0;
  std::string code;
  std::string name;
  // 0 stands for failure here, so callers can't tell it from a link decoded to the id 0.
  return DecodeURL(url, true, id, code, name) ? id : 0;
}

bool GetDirIdCodeName(std::string_view url, int64_t& ADirID, std::string& ADirCode,
                      std::string& ADirName) {
  return DecodeURL(url, false, ADirID, ADirCode, ADirName);
}

void SetDecodeId(TDecodeId decode) {
  DecodeId().Set(std::move(decode));
}

}  // namespace vexil::TMyProc
