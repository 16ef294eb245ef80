#include "localservice/Uploads.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vexil {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::filesystem::path TUploads::ContentPath(std::int64_t fileId, bool partial) const {
  return store_.DataFolder() / "content" / (std::to_string(fileId) + (partial ? ".part" : ""));
}

std::int64_t TUploads::StartNew(std::int64_t accountId, std::int64_t dirId, const std::string& name,
                                std::int64_t size, const std::string& compId) {
  // The file is announced when its bytes are complete, not now.
  const std::int64_t id = store_.Db().Exec(
      "INSERT INTO files (account_id, parent_id, name, size, md5, date, incomplete, upload_size, "
      "upload_comp, version) VALUES (?,?,?,?,'',?,1,?,?,0)",
      {accountId, dirId, name, size, NowMs(), size, compId});
  return id;
}

std::int64_t TUploads::StartUpdate(std::int64_t fileId, std::int64_t size,
                                   const std::string& compId) {
  store_.Db().Exec("DELETE FROM segments WHERE file_id=?", {fileId});
  store_.Db().Exec("UPDATE files SET incomplete=1, upload_size=?, upload_comp=? WHERE id=?",
                   {size, compId, fileId});
  std::filesystem::remove(ContentPath(fileId, true));
  return fileId;
}

bool TUploads::InProgress(std::int64_t fileId) {
  return store_.Db().Scalar("SELECT incomplete FROM files WHERE id=?", {fileId}) == 1;
}

std::int64_t TUploads::UploadSize(std::int64_t fileId) {
  return store_.Db().Scalar("SELECT upload_size FROM files WHERE id=?", {fileId});
}

bool TUploads::Receive(std::int64_t fileId, std::int64_t start, const std::string& bytes) {
  std::lock_guard lock(store_.Db().Mutex());
  const std::int64_t size = UploadSize(fileId);
  const auto length = static_cast<std::int64_t>(bytes.size());
  if (!InProgress(fileId) || start < 0 || start + length > size) return false;
  const std::filesystem::path part = ContentPath(fileId, true);
  std::filesystem::create_directories(part.parent_path());
  if (!std::filesystem::exists(part)) std::ofstream(part, std::ios::binary).close();
  std::filesystem::resize_file(part, static_cast<std::uintmax_t>(size));
  std::fstream out(part, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(start);
  out.write(bytes.data(), length);
  out.close();
  store_.Db().Exec("INSERT INTO segments VALUES (?,?,?)", {fileId, start, length});
  if (AllReceived(fileId, size)) Complete(fileId);
  return true;
}

std::vector<TReceivedRange> TUploads::Received(std::int64_t fileId) {
  std::vector<TReceivedRange> ranges;
  for (const TDbRow& row : store_.Db().Query(
           "SELECT start, length FROM segments WHERE file_id=? ORDER BY start", {fileId})) {
    ranges.push_back({row.Int(0), row.Int(1)});
  }
  return ranges;
}

bool TUploads::Holds(std::int64_t fileId, std::int64_t start, std::int64_t length) {
  return store_.Db().Scalar(
             "SELECT COUNT(*) FROM segments WHERE file_id=? AND start=? AND length=?",
             {fileId, start, length}) > 0;
}

std::optional<std::string> TUploads::Content(std::int64_t fileId) {
  const std::filesystem::path path = ContentPath(fileId, false);
  if (InProgress(fileId) || !std::filesystem::exists(path)) return std::nullopt;
  return ReadFile(path);
}

bool TUploads::AllReceived(std::int64_t fileId, std::int64_t size) {
  std::int64_t covered = 0;
  for (const TReceivedRange& range : Received(fileId)) {
    if (range.start > covered) return false;
    covered = std::max(covered, range.start + range.length);
  }
  return covered >= size;
}

void TUploads::Complete(std::int64_t fileId) {
  const std::filesystem::path part = ContentPath(fileId, true);
  std::filesystem::create_directories(part.parent_path());
  if (!std::filesystem::exists(part)) std::ofstream(part, std::ios::binary).close();
  std::filesystem::rename(part, ContentPath(fileId, false));
  const std::string md5 = Md5Hex(ReadFile(ContentPath(fileId, false)));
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
    store_.UpdateFile(fileId, size, md5, compId);
  }
}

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
  store_.Db().Exec("UPDATE files SET incomplete=0 WHERE id=?", {fileId});
}

std::string TUploads::RangeMd5(std::int64_t fileId, std::int64_t from, std::int64_t to) {
  const bool partial = InProgress(fileId);
  const std::string content = ReadFile(ContentPath(fileId, partial));
  if (from < 0 || to < from || to >= static_cast<std::int64_t>(content.size())) return "";
  return Md5Hex(
      content.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1)));
}

void TUploads::StoreContent(std::int64_t fileId, const std::string& bytes) {
  const std::filesystem::path path = ContentPath(fileId, false);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vexil
