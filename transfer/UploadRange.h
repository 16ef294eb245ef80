#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/Stream.h"
#include "transfer/MD5.h"

namespace vexil {

// One byte range of a local file as one post sends it: its bytes are read
// from the file as the request asks for them, never held whole, and hashed
// in the same pass, so a post of any length costs one block of memory.
//
// A post that reads the range again (the next post of the segment) must
// find the bytes the earlier one sent: the range's MD5 is kept from the
// first whole reading and a reading that ends with another one fails,
// and so does one that finds the file changed since it was opened (another
// size, time of change or file under its name). A range of a changed file
// is never taken for the file that the upload's whole-file MD5 describes.
//
// Each block goes through the file layer's fault hook ("read" step) before
// it is read. A failure raises TUploadException with the text a failed
// reading of a range has (Errors.getSegment), or Errors.fileInLoadUpdated
// for a changed file; Failed() then tells it from a failure of the post.
// One thread at a time (the segment thread; the HTTP layer's reads run on
// it).
class TUploadRange {
 public:
  // Takes `file`, opened on `path`, for the bytes start..finish (both
  // included); `knownMD5` is the range's MD5 as an earlier post of the
  // segment read it whole (empty when none did). Raises as a reading does
  // when the file is shorter than the range.
  TUploadRange(std::unique_ptr<TFileStream> file, const std::string& path, std::int64_t start,
               std::int64_t finish, std::string knownMD5);

  std::int64_t Length() const { return finish_ - start_ + 1; }
  // A new reading from the range's first byte.
  void Rewind();
  // The next bytes of the range, at most `max` and at least one while any
  // are left; 0 at the end of the range.
  std::size_t Read(char* buffer, std::size_t max);
  // After a post: raises when the file changed while it was read, or when
  // the range read whole now differs from the one read before.
  void CheckUnchanged();
  // A reading or CheckUnchanged failed (and raised).
  bool Failed() const { return failed_; }
  // The MD5 of the range as first read whole; empty before.
  const std::string& MD5() const { return md5_; }

 private:
  struct TIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const TIdentity& other) const;
  };
  static TIdentity IdentityOf(const std::string& path);
  [[noreturn]] void Fail(const char* textKey);

  std::unique_ptr<TFileStream> file_;
  std::string path_;
  std::int64_t start_;
  std::int64_t finish_;
  TIdentity opened_;
  TMD5Context context_;
  std::int64_t read_ = 0;
  std::string md5_;
  bool failed_ = false;
};

}  // namespace vexil
