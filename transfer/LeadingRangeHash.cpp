#include "transfer/LeadingRangeHash.h"

#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/LocalDisk.h"
#include "platform/Stream.h"

namespace vexil {
namespace {

// More downloads than this do not join at once: the engine runs at most 48
// file threads, most of them with a first range still loading.
constexpr std::size_t kKept = 64;
constexpr std::int64_t kBlock = 1 << 20;

struct TFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  bool operator==(const TFileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

std::optional<TFileIdentity> IdentityOf(const std::string& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return std::nullopt;
  return TFileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

struct TRangeFile {
  std::string file;
  TFileIdentity identity;
  std::int64_t length = 0;
};

struct TDownloadHash {
  std::string download;
  TMD5Context context;
  std::int64_t hashed = 0;
  std::vector<TRangeFile> covered;
  // Finished ranges after a gap, by their first byte.
  std::map<std::int64_t, TRangeFile> waiting;
  // The first range was kept with its hash: `hashed` bytes from 0 are.
  bool started = false;
  // A thread is hashing a range of it (outside the lock).
  bool hashing = false;
  // A range changed under the hash: the record only waits to be taken.
  bool broken = false;
};

std::mutex gLock;
// A list: a record stays in place while a thread hashes for it outside the
// lock, whatever else is erased (and it is erased only when none does).
std::list<TDownloadHash>& Kept() {
  static std::list<TDownloadHash> kept;
  return kept;
}

// Under gLock.
std::list<TDownloadHash>::iterator Find(const std::string& download) {
  std::list<TDownloadHash>& kept = Kept();
  return std::find_if(kept.begin(), kept.end(),
                      [&](const TDownloadHash& d) { return d.download == download; });
}

// Hashes `range` on from `context`; false when its file cannot be read
// whole or changed while it was read.
bool HashRange(TMD5Context& context, const TRangeFile& range) {
  try {
    TFileStream file(range.file, TFileMode::fmOpenRead | TFileMode::fmShareDenyWrite, 0,
                     LocalDisk::Open);
    std::vector<char> block(static_cast<std::size_t>(std::min(kBlock, range.length)));
    for (std::int64_t done = 0; done < range.length;) {
      const std::int64_t want = std::min<std::int64_t>(range.length - done, block.size());
      const std::int64_t got = file.ReadAt(block.data(), want, done);
      if (got <= 0) return false;
      UpdateMD5Context(context, block.data(), static_cast<std::size_t>(got));
      done += got;
    }
  } catch (const EStreamError&) {
    return false;
  }
  return IdentityOf(range.file) == range.identity;
}

// Hashes the waiting ranges of the record that follow on from its hash, as
// long as there are any, unless another thread does; gLock is held on
// entry and on return.
void HashOn(std::unique_lock<std::mutex>& lock, std::list<TDownloadHash>::iterator it) {
  if (it->hashing || it->broken) return;
  it->hashing = true;
  while (true) {
    auto next = it->waiting.find(it->hashed);
    if (next == it->waiting.end()) break;
    TRangeFile range = std::move(next->second);
    it->waiting.erase(next);
    TMD5Context context = it->context;
    lock.unlock();
    const bool hashed = HashRange(context, range);
    lock.lock();
    if (!hashed) {
      it->broken = true;
      break;
    }
    it->context = context;
    it->hashed += range.length;
    it->covered.push_back(std::move(range));
  }
  it->hashing = false;
}

}  // namespace

void KeepFinishedRange(const std::string& download, const std::string& segmentFile,
                       std::int64_t start, std::int64_t length, const TMD5Context* context) {
  const std::optional<TFileIdentity> identity = IdentityOf(segmentFile);
  std::unique_lock lock(gLock);
  std::list<TDownloadHash>& kept = Kept();
  auto it = Find(download);
  // The first range again: loaded once more, so what was kept is old. The
  // ranges that finished before the first one wait in the record.
  if (start == 0 && it != kept.end() && it->started && !it->hashing) {
    kept.erase(it);
    it = kept.end();
  }
  if (it == kept.end()) {
    while (kept.size() >= kKept) {
      const auto idle =
          std::find_if(kept.begin(), kept.end(), [](const TDownloadHash& d) { return !d.hashing; });
      if (idle == kept.end()) return;
      kept.erase(idle);
    }
    it = kept.insert(kept.end(), TDownloadHash{});
    it->download = download;
  }
  if (it->broken) return;
  if (!identity || identity->size != length || (start == 0) == (context == nullptr) ||
      (start == 0 && it->started) || (it->started && start < it->hashed) ||
      it->waiting.count(start) != 0) {
    // Loaded again, or not as it was planned: the hash cannot vouch for it.
    it->broken = true;
    return;
  }
  if (start == 0) {
    it->started = true;
    it->context = *context;
    it->hashed = length;
    it->covered.push_back({segmentFile, *identity, length});
  } else {
    it->waiting.emplace(start, TRangeFile{segmentFile, *identity, length});
  }
  if (it->started) HashOn(lock, it);
}

std::optional<TLeadingRangeHash> TakeLeadingRangeHash(const std::string& download) {
  std::optional<TDownloadHash> record;
  {
    std::lock_guard lock(gLock);
    auto it = Find(download);
    if (it == Kept().end()) return std::nullopt;
    if (it->hashing) {
      // Its segment threads have not all ended: no hash to vouch for.
      it->broken = true;
      return std::nullopt;
    }
    record = std::move(*it);
    Kept().erase(it);
  }
  if (record->broken || !record->started) return std::nullopt;
  TLeadingRangeHash hash{record->context, record->hashed, {}};
  for (const TRangeFile& range : record->covered) {
    if (IdentityOf(range.file) != range.identity) return std::nullopt;
    hash.files.push_back(range.file);
  }
  return hash;
}

}  // namespace vexil
