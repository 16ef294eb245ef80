#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/MD5.h"

namespace vexil {

// The hash of a download's leading ranges, kept up with the ranges as their
// segment threads finish them, for the join: the joined file is made of the
// ranges in order, so the hash of the longest run of finished ranges from
// byte 0 is the state the join would reach by hashing them, and the join
// goes on from it instead of reading them back. The first range brings the
// hash its thread made while it wrote the range; a thread that finishes the
// range that follows the hashed ones hashes it (from its file, which the
// system still caches) and every finished range that follows on, so that
// the hash of a download whose ranges come in any order is whole soon after
// its last byte. The file's MD5 is the same: MD5 runs over the bytes in
// order.
//
// A range is kept for its segment file as that file stands when it is kept
// (device, inode, size and time of last change of its content), and the
// hash is good only while every file it covers still stands so: bytes
// written into one since, or another file under its name, leave the
// download without a hash, and the join reads its ranges back as before. A
// range kept again after the hash went past it (loaded once more) drops the
// download's hash too. Taking the hash removes the download's record. A few
// downloads are kept at most, the oldest dropped first, so downloads that
// never join leave little behind. Any thread; the hashing runs outside the
// lock, by one thread of a download at a time.

// Keeps the range of `download` (the name of its joined file) from `start`,
// `length` bytes in `segmentFile`, which must be closed with every byte
// written. `context` is the range's hash made as it was written, for the
// range from byte 0 only (nullptr otherwise). A file that cannot be
// examined, or a range without its hash from byte 0, keeps nothing.
void KeepFinishedRange(const std::string& download, const std::string& segmentFile,
                       std::int64_t start, std::int64_t length, const TMD5Context* context);

struct TLeadingRangeHash {
  TMD5Context context;
  // The bytes hashed: the ranges of `files`, which follow on from byte 0.
  std::int64_t length = 0;
  // The segment files of the hashed ranges, in their order in the file.
  std::vector<std::string> files;
};

// The hash of `download`'s leading ranges when each of their files is still
// the one it was kept for; the record is removed either way. Empty when
// none was kept or a file has changed. The join takes it before it renames
// the first range's file.
std::optional<TLeadingRangeHash> TakeLeadingRangeHash(const std::string& download);

}  // namespace vexil
