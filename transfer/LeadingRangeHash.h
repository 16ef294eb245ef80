#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "transfer/MD5.h"

namespace vexil {

// The hash of a download's first range (from byte 0), made by its segment
// thread while the range was written, kept for the join: the joined file
// begins with that range's file (taken by a rename), so the join's hash goes
// on from this state instead of reading the range back. The file's MD5 is
// the same: MD5 runs over the bytes in order, and the state after the first
// range is the one the join would reach by hashing it.
//
// A hash is kept for one segment file as that file stands when it is kept
// (device, inode, size and time of last change of its content), and it is
// good only for a file that still stands so:
// bytes written into it since, or another file under its name, get no hash
// and the join reads the range back as before. Taking a hash removes it. A
// few hashes are kept at most, the oldest dropped first, so a download that
// never joins leaves little behind. Any thread; one lock.

// Keeps `context`, the hash of the first `length` bytes of `segmentFile`,
// which must be closed with every byte written. A file that cannot be
// examined keeps nothing.
void KeepLeadingRangeHash(const std::string& segmentFile, const TMD5Context& context,
                          std::int64_t length);

struct TLeadingRangeHash {
  TMD5Context context;
  std::int64_t length = 0;
};

// The hash kept for `segmentFile` when the file is still the one it was
// kept for; removed either way. Empty when none was kept or the file has
// changed. The join takes it before it renames the file.
std::optional<TLeadingRangeHash> TakeLeadingRangeHash(const std::string& segmentFile);

}  // namespace vexil
