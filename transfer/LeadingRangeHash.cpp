#include "transfer/LeadingRangeHash.h"

#include <sys/stat.h>

#include <deque>
#include <mutex>

namespace vexil {
namespace {

// More downloads than this do not join at once: the engine runs at most 48
// file threads, most of them with a first range still loading.
constexpr std::size_t kKept = 64;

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

struct TKept {
  std::string segmentFile;
  TFileIdentity identity;
  TLeadingRangeHash hash;
};

std::mutex gLock;
std::deque<TKept>& Kept() {
  static std::deque<TKept> kept;
  return kept;
}

// The entry of `segmentFile` taken out, if any. Under gLock.
std::optional<TKept> TakeOut(const std::string& segmentFile) {
  std::deque<TKept>& kept = Kept();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->segmentFile != segmentFile) continue;
    TKept entry = std::move(*it);
    kept.erase(it);
    return entry;
  }
  return std::nullopt;
}

}  // namespace

void KeepLeadingRangeHash(const std::string& segmentFile, const TMD5Context& context,
                          std::int64_t length) {
  const std::optional<TFileIdentity> identity = IdentityOf(segmentFile);
  std::lock_guard lock(gLock);
  TakeOut(segmentFile);
  if (!identity || identity->size != length) return;
  std::deque<TKept>& kept = Kept();
  if (kept.size() == kKept) kept.pop_front();
  kept.push_back({segmentFile, *identity, {context, length}});
}

std::optional<TLeadingRangeHash> TakeLeadingRangeHash(const std::string& segmentFile) {
  std::optional<TKept> entry;
  {
    std::lock_guard lock(gLock);
    entry = TakeOut(segmentFile);
  }
  if (!entry || IdentityOf(segmentFile) != entry->identity) return std::nullopt;
  return std::move(entry->hash);
}

}  // namespace vexil
