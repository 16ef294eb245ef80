#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Constants.h"

namespace vexil {

// What GetCorvanePath needs to know of a folder of the online account.
struct TCorvaneFolder {
  std::string name;
  int64_t parentId = 0;
};

namespace TMyProc {

// ---- Local paths ----

// The absolute, normalised form of a path ("." and ".." resolved, repeated
// "/" joined; relative paths are taken from the current directory). A
// trailing "/" is kept; the empty text stays empty.
std::string ExtFileName(std::string_view FileName);
// directory, a "/" unless it ends with one, then name (name alone for an
// empty directory), through ExtFileName.
std::string ToPath(std::string_view directory, std::string_view name);
// The path of an item named `name` in the folder `directory`. An item whose
// folder is not known (an empty directory) has no place on the disk: a
// relative name is answered as it stands, never taken from the working
// folder, so that the file layer refuses every step on it.
std::string ItemPath(std::string_view directory, std::string_view name);
// The folder part of a path.
std::string MyExtractFileDir(std::string_view FileName);
// True when `path` is `folder` or lies below it, compared by whole components
// and exactly (a trailing "/" on either ignored): "/a/Sync2" is not below
// "/a/Sync". False for an empty folder.
bool PathIsAtOrBelow(std::string_view path, std::string_view folder);
// The last component of a folder path, a trailing "/" ignored.
std::string ExtractDirName(std::string_view DirPath);
// fileName without its extension (from the last "." after the last "/"),
// then newExt.
std::string ChangeFileExt(std::string_view fileName, std::string_view newExt);

// The path of an online folder as its chain of folder names joined by "\";
// empty when the account does not know the folder.
std::string GetCorvanePath(int64_t dirId);
// Where GetCorvanePath looks folders up (the signed-in account's item list);
// until one is set no folder is known.
using TFolderLookup = std::function<std::optional<TCorvaneFolder>(int64_t id)>;
void SetFolderLookup(TFolderLookup lookup);

// True when the last component of the folder path is one of the special
// folder names (without regard to case).
bool CheckIfAdvancedDir(std::string_view directory);
// True when the folder is one of the special folders directly under the sync
// folder's local root, or with AAndSubDirOfAdv anywhere inside one. An empty
// root (no sync folder) leaves the decision to the one-argument form.
bool CheckIfAdvancedDir(std::string_view directory, std::string_view syncFolderRoot,
                        bool AAndSubDirOfAdv);
// The special folder that the folder is, directly under the sync folder's
// root; false for no match or no root.
bool GetAdvancedDir(std::string_view directory, std::string_view syncFolderRoot,
                    TAdvDirectory& AAdvDirectory);

// ---- Links ----

std::string GetClearURL(std::string_view url);
std::string GetServerFromURL(std::string_view url, bool AllwaysHTTP, std::string_view AddSuffix);
std::string SetLastDelimInURL(std::string_view url, bool ADoIt);
std::string SetLastDelimInURL(std::string_view url, std::string_view AMakeAsInURL);
// Keeps a literal second argument from turning into the Boolean form.
inline std::string SetLastDelimInURL(std::string_view url, const char* AMakeAsInURL) {
  return SetLastDelimInURL(url, std::string_view(AMakeAsInURL));
}
std::string ExtractFileNameFromURL(std::string_view Url);
// From the first "/" after the host to the end; the whole text without "://".
std::string GetLinkEnd(std::string_view Addr);
std::string NoHTTPS(std::string_view url);
std::string NoHTTPPrefix(std::string_view url);
std::string NoDomain(std::string_view url, std::string_view domain);

// A page of the service with the referral key of the recorded install source.
std::string AddURLRef(std::string_view url);
// Where AddURLRef reads the install source that the installer recorded;
// until one is set there is none.
using TInstallSourceReader = std::function<std::string()>;
void SetInstallSourceReader(TInstallSourceReader reader);

// Turns a public file (IsFile) or folder link of the service into the item's
// id and access code, asking the server; AName gets the name the link shows.
bool DecodeURL(std::string_view url, bool IsFile, int64_t& AID, std::string& ACode,
               std::string& AName);
int64_t GetFileId(std::string_view url);
bool GetDirIdCodeName(std::string_view url, int64_t& ADirID, std::string& ADirCode,
                      std::string& ADirName);
// The server's decoding of a link code: "<id>/<access code>", empty when it
// does not know the code. Until one is set every code is unknown.
using TDecodeId = std::function<std::string(const std::string& linkCode)>;
void SetDecodeId(TDecodeId decode);

}  // namespace TMyProc
}  // namespace vexil
