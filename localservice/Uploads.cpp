/*
 * Keeps resumable uploads: their state lives in the `files` and `segments` tables, their bytes in
 * a ".part" file named after the file id. StartNew or StartUpdate marks the row incomplete.
 * Receive then checks a range under the database lock, writes it without the lock, and takes the
 * lock again to record the range. When the recorded ranges cover the announced size, Complete
 * renames the part to the final content file and publishes it, as a new file or as a new version.
 * Finish completes an upload on request, and Cancel drops it.
 */
#include "localservice/Uploads.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <vector>

namespace vexil {
namespace {

// Writes blocks at their place in a file.
class TPlacedWriter {
 public:
  // There is no O_CREAT, so the file must exist already; PreparePart makes it. A failed open
  // leaves `fd_` negative, which Write reports as false, even for an empty block.
  TPlacedWriter(const std::filesystem::path& path, std::int64_t at)
      : fd_(open(path.c_str(), O_WRONLY | O_CLOEXEC)), at_(at) {}
  ~TPlacedWriter() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  TPlacedWriter(const TPlacedWriter&) = delete;
  TPlacedWriter& operator=(const TPlacedWriter&) = delete;

  bool Write(const char* data, std::size_t size) {
    // pwrite may take fewer bytes than asked, so the rest is sent again from the advanced offset.
    // A result of 0 counts as a failure, since retrying it could loop forever. The offset is
    // passed with each call, so writers of other ranges do not disturb this one.
    while (fd_ >= 0 && size > 0) {
      const ssize_t n = pwrite(fd_, data, size, at_);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
      at_ += n;
    }
    return fd_ >= 0;
  }

 private:
  int fd_;
  off_t at_;
};

}  // namespace

std::filesystem::path TUploads::ContentPath(std::int64_t fileId, bool partial) const {
  return store_.DataFolder() / "content" / (std::to_string(fileId) + (partial ? ".part" : ""));
}

// Inserts the row with incomplete=1 and version=0. Complete reads version 0 as "never published",
// and Cancel deletes a row only in that state. The size is stored twice because upload_size is
// what the range checks use.
std::int64_t TUploads::StartNew(std::int64_t accountId, std::int64_t dirId, const std::string& name,
                                std::int64_t size, const std::string& compId) {
  // The file is announced when its bytes are complete, not now.
  const std::int64_t id = store_.Db().Exec(
      "INSERT INTO files (account_id, parent_id, name, size, md5, date, incomplete, upload_size, "
      "upload_comp, upload_at, version) VALUES (?,?,?,?,'',?,1,?,?,?,0)",
      {accountId, dirId, name, size, NowMs(), size, compId, store_.Now()});
  return id;
}

// Returns 0 when another computer's upload of this file is still active. The same computer may
// restart at any time, and another may take over once the idle time exceeds the limit: with a
// limit of 1000, an idle time of 1000 is refused and 1001 is accepted.
std::int64_t TUploads::StartUpdate(std::int64_t fileId, std::int64_t size,
                                   const std::string& compId) {
  std::lock_guard lock(store_.Db().Mutex());
  if (InProgress(fileId)) {
    // Taking the first row relies on InProgress having just found it under the same lock.
    const TDbRow running =
        store_.Db().Query("SELECT upload_comp, upload_at FROM files WHERE id=?", {fileId})[0];
    const std::int64_t idle = store_.Now() - running.Int(1);
    if (running.Text(0) != compId && idle <= store_.ConfigNumber("upload.idleMs", kIdleLimitMs)) {
      return 0;
    }
  }
  // Ranges of the earlier attempt must go, or AllReceived would count them towards the new upload.
  // The published content is a separate file and stays readable meanwhile.
  store_.Db().Exec("DELETE FROM segments WHERE file_id=?", {fileId});
  store_.Db().Exec(
      "UPDATE files SET incomplete=1, upload_size=?, upload_comp=?, upload_at=? WHERE id=?",
      {size, compId, store_.Now(), fileId});
  std::filesystem::remove(ContentPath(fileId, true));
  return fileId;
}

bool TUploads::InProgress(std::int64_t fileId) {
  return store_.Db().Scalar("SELECT incomplete FROM files WHERE id=?", {fileId}) == 1;
}

std::int64_t TUploads::UploadSize(std::int64_t fileId) {
  return store_.Db().Scalar("SELECT upload_size FROM files WHERE id=?", {fileId});
}

// Checks a range and readies the part file for it. With a size of 10, start 8 and length 2 pass,
// while length 3 ends at 11 and is refused. An empty `sender` skips the check that the upload
// belongs to that computer.
bool TUploads::PreparePart(std::int64_t fileId, std::int64_t start, std::int64_t length,
                           const std::string& sender) {
  std::lock_guard lock(store_.Db().Mutex());
  const std::int64_t size = UploadSize(fileId);
  if (!InProgress(fileId) || start < 0 || length < 0 || start + length > size) return false;
  if (!sender.empty() &&
      store_.Db().Query("SELECT upload_comp FROM files WHERE id=?", {fileId})[0].Text(0) !=
          sender) {
    return false;
  }
  const std::filesystem::path part = ContentPath(fileId, true);
  std::filesystem::create_directories(part.parent_path());
  if (!std::filesystem::exists(part)) std::ofstream(part, std::ios::binary).close();
  // The part gets its full size before any range is written, so ranges can arrive in any order;
  // gaps read as zeros until filled.
  if (std::filesystem::file_size(part) != static_cast<std::uintmax_t>(size)) {
    std::filesystem::resize_file(part, static_cast<std::uintmax_t>(size));
  }
  Touch(fileId);
  return true;
}

// Restarts the idle time that StartUpdate measures before it lets another computer take over.
void TUploads::Touch(std::int64_t fileId) {
  store_.Db().Exec("UPDATE files SET upload_at=? WHERE id=?", {store_.Now(), fileId});
}

bool TUploads::Receive(std::int64_t fileId, std::int64_t start, std::int64_t length,
                       const TBodyReader& read, const std::string& sender) {
  if (!PreparePart(fileId, start, length, sender)) return false;
  // Bodies of different ranges are written side by side, outside the lock.
  std::int64_t received = 0;
  bool placed = true;
  TPlacedWriter writer(ContentPath(fileId, true), start);
  // A body that cannot be placed is still read to its end: the reply must
  // follow it, or the client hears a reset instead of the refusal.
  const bool whole = read([&](const char* data, std::size_t size) {
    // The count includes the current block, so a block that crosses the end of the range is not
    // written at all. With length 10 and two blocks of 6, the second makes 12, is skipped, and the
    // call fails.
    received += static_cast<std::int64_t>(size);
    placed = placed && received <= length && writer.Write(data, size);
    return true;
  });
  // A short or failed body may leave bytes in the part, but no segment is recorded, so the range
  // still counts as missing and has to be sent again.
  if (!whole || !placed || received != length) return false;
  std::lock_guard lock(store_.Db().Mutex());
  // Completed meanwhile by another copy of the same bytes: nothing to add.
  if (!InProgress(fileId)) return true;
  store_.Db().Exec("INSERT INTO segments VALUES (?,?,?)", {fileId, start, length});
  Touch(fileId);  // a long body counts from its end, not only from its start
  // The lock is held since the InProgress check, so of several receivers finishing together just
  // one completes the upload.
  if (AllReceived(fileId, UploadSize(fileId))) Complete(fileId);
  return true;
}

bool TUploads::Receive(std::int64_t fileId, std::int64_t start, const std::string& bytes) {
  return Receive(
      fileId, start, static_cast<std::int64_t>(bytes.size()),
      [&bytes](const TBlockReceiver& receive) { return receive(bytes.data(), bytes.size()); });
}

// The order by start matters: AllReceived finds gaps in a single pass over this list.
std::vector<TReceivedRange> TUploads::Received(std::int64_t fileId) {
  std::vector<TReceivedRange> ranges;
  for (const TDbRow& row : store_.Db().Query(
           "SELECT start, length FROM segments WHERE file_id=? ORDER BY start", {fileId})) {
    ranges.push_back({row.Int(0), row.Int(1)});
  }
  return ranges;
}

// Complete, StartUpdate and Cancel delete the segment rows, so after any of them earlier ranges
// are no longer held.
bool TUploads::Holds(std::int64_t fileId, std::int64_t start, std::int64_t length) {
  return store_.Db().Scalar(
             "SELECT COUNT(*) FROM segments WHERE file_id=? AND start=? AND length=?",
             {fileId, start, length}) > 0;
}

// While an update is running this still gives the previous content, because the new bytes gather
// under the ".part" name.
std::optional<std::filesystem::path> TUploads::ContentFile(std::int64_t fileId) {
  std::filesystem::path path = ContentPath(fileId, false);
  if (!std::filesystem::exists(path)) return std::nullopt;
  return path;
}

// Walks the ranges by start and tracks how far the bytes reach without a gap. For size 10, the
// ranges 0+4, 2+6 and 8+2 move `covered` to 4, 8 and 10. Without the middle one, 8 lies beyond 4
// and the answer is false. Overlaps and repeats do no harm, and size 0 needs no range.
bool TUploads::AllReceived(std::int64_t fileId, std::int64_t size) {
  std::int64_t covered = 0;
  for (const TReceivedRange& range : Received(fileId)) {
    if (range.start > covered) return false;
    covered = std::max(covered, range.start + range.length);
  }
  return covered >= size;
}

// Callers hold the database lock and have checked that all the bytes arrived.
void TUploads::Complete(std::int64_t fileId) {
  const std::filesystem::path part = ContentPath(fileId, true);
  std::filesystem::create_directories(part.parent_path());
  // An upload of no bytes can finish without a Receive, so there may be no part yet; the rename
  // needs one.
  if (!std::filesystem::exists(part)) std::ofstream(part, std::ios::binary).close();
  std::filesystem::rename(part, ContentPath(fileId, false));
  const std::filesystem::path content = ContentPath(fileId, false);
  const std::string md5 =
      Md5HexOfFile(content, 0, static_cast<std::int64_t>(std::filesystem::file_size(content)));
  // Read before the row changes: version 0 here tells a new file from an update.
  const auto rows =
      store_.Db().Query("SELECT upload_size, upload_comp, version FROM files WHERE id=?", {fileId});
  const std::int64_t size = rows[0].Int(0);
  const std::string compId = rows[0].Text(1);
  store_.Db().Exec("DELETE FROM segments WHERE file_id=?", {fileId});
  store_.Db().Exec("UPDATE files SET incomplete=0 WHERE id=?", {fileId});
  if (rows[0].Int(2) == 0) {
    // A new file: it exists from now on.
    store_.Db().Exec("UPDATE files SET md5=?, version=1 WHERE id=?", {md5, fileId});
    store_.Db().Exec(
        "INSERT INTO versions (file_id, version, name, size, md5, date) SELECT id, 1, name, size, "
        "md5, date FROM files WHERE id=?",
        {fileId});
    const auto file = store_.Item(true, fileId);
    store_.AddEvent({0, true, fileId, THistoryOp::New, file->parentId, 0, 0, compId, 0});
  } else {
    // The row kept its old version until now; the store gets the announced size and the MD5 of the
    // bytes on disk.
    store_.UpdateFile(fileId, size, md5, compId);
  }
}

// Returns an empty string on success, otherwise the reason. An upload of size 0 needs this call,
// as no range has to arrive for it.
std::string TUploads::Finish(std::int64_t fileId) {
  std::lock_guard lock(store_.Db().Mutex());
  if (!InProgress(fileId)) return "No upload of file " + std::to_string(fileId);
  if (!AllReceived(fileId, UploadSize(fileId))) return "Not all the parts uploaded";
  Complete(fileId);
  return "";
}

void TUploads::Cancel(std::int64_t fileId) {
  std::lock_guard lock(store_.Db().Mutex());
  store_.Db().Exec("DELETE FROM segments WHERE file_id=?", {fileId});
  std::filesystem::remove(ContentPath(fileId, true));
  // A new file goes with its upload; an existing one keeps its version.
  store_.Db().Exec("DELETE FROM files WHERE id=? AND incomplete=1 AND version=0", {fileId});
  // This must follow the delete, which matches on incomplete=1; clearing the flag first would
  // leave an unpublished new file behind.
  store_.Db().Exec("UPDATE files SET incomplete=0 WHERE id=?", {fileId});
}

// Both ends are inclusive, so 0 to 9 hashes ten bytes and 4 to 4 hashes one. A running upload is
// read from its part, anything else from the final content.
std::string TUploads::RangeMd5(std::int64_t fileId, std::int64_t from, std::int64_t to) {
  const std::filesystem::path path = ContentPath(fileId, InProgress(fileId));
  std::error_code error;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
  if (error || from < 0 || to < from || to >= size) return "";
  return Md5HexOfFile(path, from, to - from + 1);
}

void TUploads::StoreContent(std::int64_t fileId, const std::string& bytes) {
  const std::filesystem::path path = ContentPath(fileId, false);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The same seed and size give the same bytes, since the generator's sequence is fixed by the C++
// standard. One draw is spent per byte, and blocks of 1 MiB keep memory use flat for large sizes.
std::string TUploads::GenerateContent(std::int64_t fileId, std::int64_t size, std::uint32_t seed) {
  const std::filesystem::path path = ContentPath(fileId, false);
  std::filesystem::create_directories(path.parent_path());
  {
    // The inner scope closes the stream, so buffered bytes reach the file before it is hashed.
    std::ofstream out(path, std::ios::binary);
    std::mt19937 bytes(seed);
    std::vector<char> block(1 << 20);
    for (std::int64_t left = size; left > 0;) {
      const auto n = std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size()));
      for (std::int64_t i = 0; i < n; ++i) block[i] = static_cast<char>(bytes());
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  return Md5HexOfFile(path, 0, size);
}

}  // namespace vexil
