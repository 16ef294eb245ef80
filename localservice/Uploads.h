#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "localservice/ServiceStore.h"

namespace vexil {

// A byte range an upload has received.
struct TReceivedRange {
  std::int64_t start = 0;
  std::int64_t length = 0;
};

// Uploads in progress. The id of an upload is the id of the file that gets
// the bytes: a new file that stays incomplete until every byte arrived, or
// an existing file whose new version replaces it then. Contents live in
// "content/" of the data folder.
class TUploads {
 public:
  explicit TUploads(TServiceStore& store) : store_(store) {}

  std::int64_t StartNew(std::int64_t accountId, std::int64_t dirId, const std::string& name,
                        std::int64_t size, const std::string& compId);
  std::int64_t StartUpdate(std::int64_t fileId, std::int64_t size, const std::string& compId);
  bool InProgress(std::int64_t fileId);

  // Stores bytes at `start`; the upload completes once every byte arrived.
  // False when no upload of `fileId` runs or the bytes lie outside it.
  bool Receive(std::int64_t fileId, std::int64_t start, const std::string& bytes);
  std::vector<TReceivedRange> Received(std::int64_t fileId);
  // True when exactly this range was received before.
  bool Holds(std::int64_t fileId, std::int64_t start, std::int64_t length);
  // The complete content of a file, or nullopt when the service has none.
  std::optional<std::string> Content(std::int64_t fileId);
  // Completes an upload that has all its bytes (one of no bytes at once);
  // otherwise the reason it cannot.
  std::string Finish(std::int64_t fileId);
  void Cancel(std::int64_t fileId);

  // Lower-case hex MD5 of the bytes `from` to `to` (inclusive) of the file
  // as far as it arrived; empty for a range outside it.
  std::string RangeMd5(std::int64_t fileId, std::int64_t from, std::int64_t to);

  // The complete content of a file made with its bytes at once.
  void StoreContent(std::int64_t fileId, const std::string& bytes);

 private:
  std::filesystem::path ContentPath(std::int64_t fileId, bool partial) const;
  std::int64_t UploadSize(std::int64_t fileId);
  bool AllReceived(std::int64_t fileId, std::int64_t size);
  void Complete(std::int64_t fileId);

  TServiceStore& store_;
};

}  // namespace vexil
