/*
 * Serves the bytes of a file range block by block and hashes them on the way. The constructor
 * records the file's identity, Read moves read_ forward and feeds the MD5 context, and Changed
 * weighs identity and hash once the post is over. Rewind has to come before the first Read of a
 * pass, because it starts the MD5 context.
 */
#include "transfer/UploadRange.h"

#include <sys/stat.h>

#include <algorithm>

#include "foundation/Exceptions.h"
#include "foundation/LocalDisk.h"
#include "foundation/TextTable.h"

namespace vexil {

bool TUploadRange::TIdentity::operator==(const TIdentity& other) const {
  const auto same = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  return device == other.device && inode == other.inode && size == other.size &&
         same(modified, other.modified) && same(changed, other.changed);
}

TUploadRange::TIdentity TUploadRange::IdentityOf(const std::string& path) {
  struct stat info {};
  // A failed stat gives a zero identity, whose size of 0 makes the constructor mark the range as
  // cut.
  if (stat(path.c_str(), &info) != 0) return {};
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// finish_ is itself part of the range, so a finish_ of 99 needs a size of at least 100, and a size
// of 99 sets cut_.
TUploadRange::TUploadRange(std::unique_ptr<TFileStream> file, const std::string& path,
                           std::int64_t start, std::int64_t finish, std::string knownMD5)
    : file_(std::move(file)),
      path_(path),
      start_(start),
      finish_(finish),
      opened_(IdentityOf(path)),
      md5_(std::move(knownMD5)),
      cut_(opened_.size <= finish_) {}

void TUploadRange::CheckWhole() {
  if (cut_) throw TUploadException(ErrorsText("getSegment"));
}

void TUploadRange::Fail(const char* textKey) {
  failed_ = true;
  throw TUploadException(ErrorsText(textKey));
}

void TUploadRange::Rewind() {
  read_ = 0;
  InitMD5Context(context_);
}

std::size_t TUploadRange::Read(char* buffer, std::size_t max) {
  const std::int64_t left = Length() - read_;
  if (left <= 0 || max == 0) return 0;
  if (LocalDisk::Fault("read", path_) != 0) Fail("getSegment");
  const std::int64_t want = std::min<std::int64_t>(left, static_cast<std::int64_t>(max));
  std::int64_t got = 0;
  try {
    got = file_->ReadAt(buffer, want, start_ + read_);
  } catch (const EReadError&) {
    Fail("getSegment");
  }
  // The file ends before the range: cut since it was opened, or written
  // anew and not whole yet. This post cannot be made of it.
  if (got <= 0) {
    cut_ = true;
    CheckWhole();
  }
  UpdateMD5Context(context_, buffer, static_cast<std::size_t>(got));
  read_ += got;
  // Reached once per pass, since later calls return 0 at the top; the context is not finished
  // twice.
  if (read_ == Length()) {
    const std::string md5 = MD5DigestToHex(FinalMD5Context(context_));
    if (md5_.empty()) {
      md5_ = md5;
    } else if (md5 != md5_) {
      rereadDiffers_ = true;
    }
  }
  return static_cast<std::size_t>(got);
}

bool TUploadRange::Changed() const {
  return rereadDiffers_ || !(IdentityOf(path_) == opened_);
}

}  // namespace vexil
