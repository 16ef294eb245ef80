/*
 * Unpacks a zip archive with minizip in two passes: the first collects and checks the entry names,
 * so a refused name stops the work before the disk is touched, and the second walks the entries in
 * the same order and writes folders and files. minizip keeps one current entry per handle, and the
 * helpers work on whichever entry the last go-to call left there.
 */
#include "platform/Zip.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace vexil {
namespace fs = std::filesystem;
namespace {

struct Closer {
  void operator()(void* file) const { unzClose(file); }
};
using ZipFile = std::unique_ptr<void, Closer>;

std::string CurrentName(unzFile zip) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return {};
  }
  // The first call asked only for the sizes. For a 5-byte name the second is given room for 6, so
  // that the closing zero minizip adds lands on the string's own terminator.
  std::string name(info.size_filename, '\0');
  unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size() + 1), nullptr, 0,
                          nullptr, 0);
  return name;
}

// Every entry name, or an error naming the first unsafe one.
bool ListEntries(unzFile zip, std::vector<std::string>& names, std::string& error) {
  for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
    std::string name = CurrentName(zip);
    if (!IsSafeZipEntry(name)) {
      error = "Unsafe entry in archive: " + name;
      return false;
    }
    names.push_back(std::move(name));
  }
  return true;
}

bool ExtractCurrent(unzFile zip, const fs::path& target, std::string& error) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    error = "Cannot read " + target.string() + " from the archive";
    return false;
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  char buffer[64 * 1024];
  int got = 0;
  // The read gives the byte count, 0 at the entry's end and a negative value on an error, so got
  // still tells the two ends apart after the loop.
  while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
    out.write(buffer, got);
  }
  // minizip compares the checksum on closing, once the entry was read to its end.
  const bool crcOk = unzCloseCurrentFile(zip) == UNZ_OK;
  if (got < 0 || !crcOk || !out) {
    error = "Cannot extract " + target.string();
    return false;
  }
  return true;
}

}  // namespace

// Both slashes part a name, as Unzip turns backslashes into slashes: "a\..\b" is refused, "a..b"
// passes.
bool IsSafeZipEntry(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\' ||
      (name.size() >= 2 && name[1] == ':')) {
    return false;
  }
  std::string part;
  // Runs one step past the end, so that a last part without a slash, as in "a/..", is checked too.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (part == "..") {
        return false;
      }
      part.clear();
    } else if (name[i] == '\0') {
      // System calls would end the path at a zero byte and see another name than the one checked
      // here.
      return false;
    } else {
      part += name[i];
    }
  }
  return true;
}

bool Unzip(const std::string& from, const std::string& toPath, std::string& error) {
  ZipFile zip(unzOpen64(from.c_str()));
  if (!zip) {
    error = "Cannot open archive " + from;
    return false;
  }
  std::vector<std::string> names;
  if (!ListEntries(zip.get(), names, error)) {
    return false;
  }
  std::error_code failed;
  int at = unzGoToFirstFile(zip.get());
  for (const auto& name : names) {
    // Checked before an entry is used, so the end code after the last entry is no error.
    if (at != UNZ_OK) {
      error = "Cannot read archive " + from;
      return false;
    }
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const fs::path target = fs::path(toPath) / slashed;
    if (slashed.back() == '/') {
      fs::create_directories(target, failed);
    } else {
      fs::create_directories(target.parent_path(), failed);
      if (!ExtractCurrent(zip.get(), target, error)) {
        return false;
      }
    }
    if (failed) {
      error = "Cannot create " + target.string() + ": " + failed.message();
      return false;
    }
    at = unzGoToNextFile(zip.get());
  }
  return true;
}

}  // namespace vexil
