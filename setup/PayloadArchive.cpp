/*
 * Extracts payload items by way of a plug-in that is written out, checked and loaded anew for each
 * call. Both public entry points go through WritePlugin, which hands back a descriptor rather than
 * a path, and load the module through that descriptor's "/proc/self/fd" name, so what was hashed
 * is also what is loaded. TSevenZipEx then reads the archive. Exceptions end here: callers see a
 * result code or false.
 */
#include "setup/PayloadArchive.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "setup/SetupPaths.h"
#include "setup/SetupResources.h"
#include "setup/SevenZipEx.h"

namespace vexil::setup {
namespace {

// Strips line ends and blanks from the end only, so a digest text that closes with a newline still
// compares equal to the bare hex.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

// The plug-in written anew and opened as written: its descriptor, or -1
// with the result code to answer.
int WritePlugin(const std::string& lib, const std::string& resName, std::uint8_t& failure) {
  if (!ResourceToFile(resName, lib)) {
    failure = kPayloadNoPlugin;
    return -1;
  }
  // From here on each failure, be it the open, the file check or the digest, answers with this one
  // code; only an unwritable plug-in has its own.
  failure = kPayloadException;
  const int fd = open(lib.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  std::string expected;
  // The checks use the descriptor, not the path, so renaming or replacing the file at that path
  // afterwards changes nothing. On success the caller owns the descriptor and must close it.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      !ResourceToStream(resName + "_SHA256", expected) || Trimmed(expected) != FileSha256Hex(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::string FileSha256Hex(int fd) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    // pread with its own offset leaves the descriptor's file position untouched.
    const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(got));
    offset += got;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // High half of the byte first: 0xA7 gives "a7", and the 32 bytes of a SHA-256 give 64
  // characters.
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

bool PayloadReadable(const std::string& archive, const std::string& libDir,
                     const std::string& libResName) {
  try {
    std::uint8_t failure = kPayloadException;
    const int fd = WritePlugin(WithDelimiter(libDir) + kPluginFileName, libResName, failure);
    if (fd < 0) return false;
    std::unique_ptr<TSevenZipEx> sz;
    try {
      sz = std::make_unique<TSevenZipEx>("/proc/self/fd/" + std::to_string(fd));
    } catch (...) {
      close(fd);
      return false;
    }
    // The descriptor is needed only until the constructor has loaded the module; the catch above
    // closes it on the failing path.
    close(fd);
    sz->SZFileName = archive;
    return sz->List() > 0;
  } catch (...) {
    return false;
  }
}

std::uint8_t ExtractPayloadItem(
    const std::string& archive, const std::string& libDir, const std::string& targetDir,
    const std::string& itemName, std::string newFileName, const std::string& libResName,
    std::function<void(const std::string&, std::int64_t, std::int64_t)> onProgress,
    std::function<void(std::int64_t)> onPreProgress) {
  try {
    std::uint8_t failure = kPayloadException;
    const int fd = WritePlugin(WithDelimiter(libDir) + kPluginFileName, libResName, failure);
    if (fd < 0) return failure;
    // The module loaded is the very file that was checked.
    std::unique_ptr<TSevenZipEx> sz;
    try {
      sz = std::make_unique<TSevenZipEx>("/proc/self/fd/" + std::to_string(fd));
    } catch (...) {
      close(fd);
      throw;
    }
    close(fd);
    sz->OnProgress = std::move(onProgress);
    sz->OnPreProgress = std::move(onPreProgress);
    sz->SZFileName = archive;
    // Trailing slashes go, but a lone "/" stays: "/opt/app//" becomes "/opt/app".
    std::string base = targetDir;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    sz->ExtrBaseDir = base;
    sz->ExtractOptions.overwrite = true;
    if (!itemName.empty()) {
      sz->Files.clear();
      const int index = sz->GetIndexByFilename(itemName);
      if (index < 0) {
        // An archive that cannot be read is a failure, not a missing item.
        return sz->ErrCode() == kSzFileNotFound ? kPayloadNotExtracted : kPayloadItemMissing;
      }
      // The item is selected by its index as decimal text, so index 3 is passed as "3". With an
      // empty item name this block is skipped and no selection is made.
      sz->Files.push_back(std::to_string(index));
      if (newFileName == itemName) newFileName.clear();
    }
    const int answer = sz->Extract(false, newFileName);
    // Both must hold: an answer that is not negative, and the last item written whole.
    return answer >= 0 && sz->LastExtractWhole() ? kPayloadExtracted : kPayloadNotExtracted;
  } catch (...) {
    return kPayloadException;
  }
}

}  // namespace vexil::setup
