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
// A file changed while its range is sent (another size, time of change or
// file under its name, or a range read again that gives another MD5 than
// the first whole reading) does not end the post: it sends the bytes it
// finds, as a copy of the range taken at the post's start would have sent
// the bytes found then, and Changed() tells it afterwards. The upload's
// whole-file check decides what such a file becomes (the sync engine's
// update follows an upload as new whose file changed while it went).
//
// Each block goes through the file layer's fault hook ("read") before it
// is read. A read the disk refuses raises TUploadException with the text a
// failed reading of a range has (Errors.getSegment), and Failed() answers
// true: the range cannot be sent. A file that ends before the range, when
// it is opened (CheckWhole) or while it is read, raises the same text and
// Cut() answers true: it may be cut for good, or being written anew and not
// whole yet. One thread at a time (the segment thread; the HTTP layer's
// reads run on it).
class TUploadRange {
 public:
  // Takes `file`, opened on `path`, for the bytes start..finish (both
  // included); `knownMD5` is the range's MD5 as an earlier post of the
  // segment read it whole (empty when none did).
  TUploadRange(std::unique_ptr<TFileStream> file, const std::string& path, std::int64_t start,
               std::int64_t finish, std::string knownMD5);

  std::int64_t Length() const { return finish_ - start_ + 1; }
  // Raises when the file was shorter than the range when it was opened.
  void CheckWhole();
  // A new reading from the range's first byte.
  void Rewind();
  // The next bytes of the range, at most `max` and at least one while any
  // are left; 0 at the end of the range.
  std::size_t Read(char* buffer, std::size_t max);
  // After a post: the file changed since the range was opened, or the
  // range read whole differs from its first whole reading.
  bool Changed() const;
  // A reading failed for good (and raised).
  bool Failed() const { return failed_; }
  // The file ended before the range (and a reading or CheckWhole raised).
  bool Cut() const { return cut_; }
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
  bool cut_ = false;
  bool rereadDiffers_ = false;
};

}  // namespace vexil
