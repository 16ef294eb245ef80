/*
 * File-system work for setup: deleting and listing folder trees, moving files aside, MD5 digests,
 * and questions about drives, space and rights. Tree deletion first asks IsDeletableDir, then
 * empties the tree from the deepest level up, staying on the device of its root. Symbolic links
 * inside a tree are treated as entries and not followed. The drive and rights checks accept paths
 * that do not exist yet by judging the nearest existing ancestor. No state is kept between calls.
 */
#include "setup/SetupFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

#include "platform/System.h"
#include "setup/SetupPaths.h"

namespace vexil::setup {
namespace fs = std::filesystem;

namespace {

// "/a/b//" becomes "/a/b", while "/" stays as it is.
std::string WithoutDelimiter(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// The names in `dir`, sorted; empty when it cannot be listed.
std::vector<std::string> SortedNames(const std::string& dir, bool& complete) {
  std::vector<std::string> names;
  std::error_code failed;
  fs::directory_iterator it(dir, failed);
  // False when the folder cannot be opened or, below, when a later step fails; the names read up
  // to then are still returned. Callers that delete need this to tell an empty folder from an
  // unreadable one.
  complete = !failed;
  for (; !failed && it != fs::directory_iterator(); it.increment(failed)) {
    names.push_back(it->path().filename().string());
  }
  complete = complete && !failed;
  std::sort(names.begin(), names.end());
  return names;
}

// lstat does not follow links, so a link to a folder is no folder here and gets unlinked instead
// of entered. On success `info` also carries the device number that DeleteBelow compares.
bool IsRealDir(const std::string& path, struct stat& info) {
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Deletes one non-folder entry; gone already counts as deleted.
bool DeleteEntry(const std::string& dir, const std::string& path) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) {
    return true;
  }
  // A read-only folder keeps its entries: open it for its owner first.
  struct stat info {};
  // Adds write and search permission for the owner, then tries once more. The folder keeps the
  // widened mode.
  if (errno == EACCES && stat(dir.c_str(), &info) == 0 &&
      chmod(dir.c_str(), info.st_mode | S_IWUSR | S_IXUSR) == 0) {
    return unlink(path.c_str()) == 0 || errno == ENOENT;
  }
  return false;
}

// Deletes what lies below `dir` on its own file system; `onStuckFile` is
// asked about each file that stays.
template <typename OnStuck>
bool DeleteBelow(const std::string& dir, dev_t device, OnStuck onStuckFile) {
  bool complete = true;
  // One failure does not stop the walk: the recursive step below puts `all` last in its condition,
  // so siblings are still deleted after an earlier one has failed.
  bool all = true;
  for (const std::string& name : SortedNames(dir, complete)) {
    const std::string path = dir + "/" + name;
    struct stat info {};
    if (IsRealDir(path, info)) {
      // Another file system mounted below is never entered.
      all = info.st_dev == device && DeleteBelow(path, device, onStuckFile) &&
            (rmdir(path.c_str()) == 0 || errno == ENOENT) && all;
    } else if (!DeleteEntry(dir, path)) {
      onStuckFile(path);
      all = false;
    }
  }
  // An incomplete listing counts as failure too, since unseen entries may remain and the folder's
  // removal would fail.
  return complete && all;
}

template <typename OnStuck>
bool DeleteTree(const std::string& givenDir, bool removeDir, OnStuck onStuckFile) {
  if (!IsDeletableDir(givenDir)) {
    return false;
  }
  // The slash must go before the lstat below: "link/" would resolve to the link's target, whereas
  // "link" is seen as a link and refused.
  const std::string dir = WithoutDelimiter(givenDir);
  struct stat info {};
  if (!IsRealDir(dir, info)) {
    return false;
  }
  if (!DeleteBelow(dir, info.st_dev, onStuckFile)) {
    return false;
  }
  return !removeDir || rmdir(dir.c_str()) == 0;
}

// Lists each folder before the folders inside it; CollectDirTree relies on this order when it
// reverses the listing.
void CollectDirs(const std::string& dir, std::vector<std::string>& listing) {
  bool complete = true;
  for (const std::string& name : SortedNames(dir, complete)) {
    const std::string path = dir + "/" + name;
    struct stat info {};
    if (IsRealDir(path, info)) {
      listing.push_back(path);
      CollectDirs(path, listing);
    }
  }
}

// Each file goes to the front, so the list runs against the walk: files "a" and "b" end up as "b",
// "a", ahead of what the list already held. Links are listed as files.
void CollectFiles(const std::string& dir, std::list<std::string>& list) {
  bool complete = true;
  for (const std::string& name : SortedNames(dir, complete)) {
    const std::string path = dir + "/" + name;
    struct stat info {};
    if (IsRealDir(path, info)) {
      CollectFiles(path, list);
    } else if (lstat(path.c_str(), &info) == 0) {
      list.push_front(path);
    }
  }
}

}  // namespace

bool RenameToBak(const std::string& path, bool schedule, std::string& newPath) {
  for (int n = 1;; ++n) {
    // For "x" the names tried are "x.bak", "x.(2).bak", "x.(3).bak" and so on.
    newPath = n == 1 ? path + ".bak" : path + ".(" + std::to_string(n) + ").bak";
    // RENAME_NOREPLACE makes the test for a free name and the move one step, so an existing backup
    // is not overwritten.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0) {
      return !schedule || DeleteAtReboot(newPath, true);
    }
    // Only a taken name leads to the next number; other errors end the search at once, and the
    // bound ends it when the names up to 10001 are all taken.
    if (errno != EEXIST || n > 10000) {
      return false;
    }
  }
}

bool DeleteAtReboot(const std::string&, bool) {
  return false;
}

bool RenameAndDeleteAtReboot(const std::string& path) {
  std::string moved;
  RenameToBak(path, false, moved);
  return DeleteAtReboot(moved, true);
}

// The gate before a tree deletion: accepts absolute paths without "." or ".." parts, and refuses
// "/" itself.
bool IsDeletableDir(const std::string& givenDir) {
  const std::string dir = WithoutDelimiter(givenDir);
  if (dir.empty() || dir.front() != '/' || dir == "/") {
    return false;
  }
  for (const auto& part : fs::path(dir)) {
    if (part == "." || part == "..") {
      return false;
    }
  }
  struct stat self {};
  struct stat parent {};
  if (stat(dir.c_str(), &self) != 0) {
    return true;  // missing: the callers' own checks answer
  }
  const std::string up = fs::path(dir).parent_path().string();
  // A folder on another device than its parent, such as the root of a mounted disk, is refused; so
  // is one that is its own parent, as the root folder is.
  return stat(up.c_str(), &parent) == 0 && parent.st_dev == self.st_dev &&
         parent.st_ino != self.st_ino;
}

bool DeleteDirTree(const std::string& dir, bool removeDir) {
  return DeleteTree(dir, removeDir, [](const std::string&) {});
}

bool DeleteDirTreeOrDelay(const std::string& dir, bool removeDir) {
  return DeleteTree(dir, removeDir, [](const std::string& file) { RenameAndDeleteAtReboot(file); });
}

void RemoveDirOrDelay(const std::string& dir) {
  if (IsDeletableDir(dir)) {
    rmdir(WithoutDelimiter(dir).c_str());
  }
}

void CollectFilesRecursive(std::list<std::string>& list, const std::string& dir) {
  CollectFiles(WithoutDelimiter(dir), list);
}

void CollectDirTree(const std::string& givenDir, std::list<std::string>& list, bool includeRoot) {
  const std::string dir = WithoutDelimiter(givenDir);
  struct stat info {};
  if (!IsRealDir(dir, info)) {
    return;
  }
  std::vector<std::string> listing;
  CollectDirs(dir, listing);
  // Reversed, so inner folders come before their parents: "/r/a", "/r/a/b", "/r/c" is appended as
  // "/r/c", "/r/a/b", "/r/a", with the root last if wanted. Removing folders in list order thus
  // finds each one's subfolders already handled.
  list.insert(list.end(), listing.rbegin(), listing.rend());
  if (includeRoot) {
    list.push_back(dir);
  }
}

void CollectDirTreeAndRoot(const std::string& dir, std::list<std::string>& list) {
  CollectDirTree(dir, list, true);
}

TMD5Bytes MD5OfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("Cannot open " + path);
  }
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  std::vector<char> block(1 << 16);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last read usually comes up short and sets the fail state, yet its gcount bytes still
    // belong to the digest. An empty file adds zero bytes.
    EVP_DigestUpdate(context, block.data(), static_cast<std::size_t>(in.gcount()));
  }
  // bad() tells a real read error from the normal end of file. The throw waits until the context
  // is freed, which would otherwise leak.
  const bool failed = in.bad();
  TMD5Bytes digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest.data(), &length);
  EVP_MD_CTX_free(context);
  if (failed) {
    throw std::runtime_error("Cannot read " + path);
  }
  return digest;
}

// Upper-case hex, unlike FileSha256Hex: the byte 0x0a gives "0A". Comparisons with other hex text
// must allow for the case.
std::string MD5DigestToHex(const TMD5Bytes& digest) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

std::string GetFileMD5Hex(const std::string& path) {
  try {
    struct stat info {};
    // Only regular files go on to be read; opening a named pipe, for example, could block. An
    // empty answer stands for every failure.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      return {};
    }
    return MD5DigestToHex(MD5OfFile(path));
  } catch (...) {
    return {};
  }
}

bool IsDllOrOcx(const std::string& path) {
  // Only the last extension counts, in any case: "Tool.DLL" matches, "libx.so.1" does not, because
  // its extension is ".1".
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".dll" || ext == ".ocx" || ext == ".so";
}

namespace {

std::string NearestExisting(const std::string& path) {
  fs::path at = path;
  std::error_code failed;
  // Climbs one level at a time: with only "/opt" present, "/opt/x/y" gives "/opt". A relative path
  // with no existing part runs down to an empty text.
  while (!at.empty() && !fs::exists(at, failed)) {
    if (at == at.parent_path()) {
      return {};
    }
    at = at.parent_path();
  }
  return at.string();
}

// Network and user-space file systems are no fixed drives.
bool IsNetworkFileSystem(long type) {
  constexpr long kTypes[] = {
      0x6969 /* NFS */,      0xFF534D42 /* CIFS */, 0xFE534D42 /* SMB2 */, 0x517B /* SMB */,
      0x65735546 /* FUSE */, 0x564c /* NCP */,      0x47504653 /* GPFS */, 0x5346414F /* AFS */};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

bool IsRemovableDevice(dev_t device) {
  const std::string block =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  // A whole disk has the flag in its own sysfs folder. A partition such as 8:1 has none, so the
  // second candidate reads that of the disk above it. A device with neither counts as not
  // removable.
  for (const std::string& candidate : {block + "/removable", block + "/../removable"}) {
    std::ifstream in(candidate);
    char flag = '0';
    if (in >> flag) {
      return flag == '1';
    }
  }
  return false;
}

}  // namespace

bool IsFixedDrive(const std::string& path) {
  if (path.empty() || path.front() != '/') {
    return false;
  }
  const std::string existing = NearestExisting(path);
  struct statfs fileSystem {};
  struct stat info {};
  if (existing.empty() || statfs(existing.c_str(), &fileSystem) != 0 ||
      stat(existing.c_str(), &info) != 0) {
    return false;
  }
  return !IsNetworkFileSystem(static_cast<long>(fileSystem.f_type)) &&
         !IsRemovableDevice(info.st_dev);
}

std::int64_t GetFreeSpace(const std::string& path) {
  const auto free = FreeSpace(path);
  return free ? *free : -1;
}

bool HasEnoughSpace(const std::string& path) {
  // The limit is 50 * 1024 * 1024; exactly that much is not enough, and the -1 for an unknown
  // amount fails as well.
  return GetFreeSpace(path) > 52428800;
}

namespace {

bool MayWriteAt(const std::string& path) {
  const std::string existing = path.empty() ? std::string() : NearestExisting(path);
  // AT_EACCESS asks with the effective user, the one that later writes are checked against; the
  // default would ask with the real user.
  return !existing.empty() && faccessat(AT_FDCWD, existing.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

bool IsUserAdmin() {
  if (geteuid() == 0) {
    return true;
  }
  // Without root, both shared folders must be writable, or, where one does not exist yet, its
  // nearest existing ancestor.
  return MayWriteAt(Folders().progFiles) && MayWriteAt(Folders().appDataAll);
}

}  // namespace vexil::setup
