/*
 * Judges transfers from two outside views: the temporary files found in a sync root, and the
 * request log and admin calls of the local service. The log helpers read tab separated entries
 * whose third field holds either an upload's id and body size or a download's byte range. The
 * upload ids found in the log are then used to ask the service how much of each upload it holds.
 */
#include "tests/support/TransferProgress.h"

#include <algorithm>
#include <system_error>

#include "tests/support/LocalServiceLauncher.h"

namespace vexil::test {
namespace fs = std::filesystem;
namespace {

// A request log entry's path, operation and identity.
std::vector<std::string> Fields(const std::string& entry) {
  // Splits at the tabs and always returns three fields, so callers may index 0 to 2 unchecked. A
  // short entry is padded with empty strings and a longer one loses its extra fields.
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t tab; (tab = entry.find('\t', from)) != std::string::npos; from = tab + 1) {
    fields.push_back(entry.substr(from, tab - from));
  }
  fields.push_back(entry.substr(from));
  fields.resize(3);
  return fields;
}

// Bytes the service holds of the upload `id`; -1 once it is complete.
std::int64_t Received(LocalServiceLauncher& service, std::int64_t id) {
  // The -1 for an upload not in progress is below any byte count asked for, so a finished upload
  // does not pass as one that holds enough.
  auto values = service.Admin("/admin/received", {{"id", std::to_string(id)}});
  return values["inProgress"] == "1" ? std::stoll(values["bytes"]) : -1;
}

}  // namespace

std::vector<std::string> TransferLeftovers(const fs::path& root) {
  std::vector<std::string> left;
  // The engine makes and removes files meanwhile: one that goes is passed over.
  std::error_code walking;
  for (fs::recursive_directory_iterator it(root, walking), end; !walking && it != end;
       it.increment(walking)) {
    std::error_code error;
    if (!it->is_regular_file(error)) continue;
    const std::string relative = it->path().lexically_relative(root).string();
    const std::string name = it->path().filename().string();
    // The slash put in front lets a folder at the top of the root match too: ".crvx/a" becomes
    // "/.crvx/a".
    if (name.ends_with(".crvx") || name.ends_with(".part") ||
        ("/" + relative).find("/.crvx/") != std::string::npos) {
      left.push_back(relative);
    }
  }
  return left;
}

std::int64_t BytesInTransferFiles(const fs::path& root) {
  std::int64_t bytes = 0;
  for (const std::string& file : TransferLeftovers(root)) {
    std::error_code error;
    const auto size = fs::file_size(root / file, error);
    // A file removed or renamed since the walk gives an error here and counts as nothing.
    if (!error) bytes += static_cast<std::int64_t>(size);
  }
  return bytes;
}

void SlowDown(LocalServiceLauncher& service, const std::string& operation, int times) {
  service.Admin("/admin/fault", {{"operation", operation},
                                 {"kind", "slow"},
                                 {"times", std::to_string(times)},
                                 {"rate", kSlowRate}});
}

std::vector<std::int64_t> UploadIds(LocalServiceLauncher& service) {
  const std::string prefix = "/upload\t\t";
  std::vector<std::int64_t> ids;
  for (const std::string& entry : service.Requests()) {
    if (!entry.starts_with(prefix)) continue;
    // The number parse stops at the first character that is no digit, so "7 4096" yields 7.
    // Several segments of one file give its id once, at the place of its first post.
    const std::int64_t id = std::stoll(entry.substr(prefix.size()));
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

bool UploadHolds(LocalServiceLauncher& service, std::int64_t bytes) {
  for (const std::int64_t id : UploadIds(service)) {
    if (Received(service, id) >= bytes) return true;
  }
  return false;
}

std::int64_t BytesMoved(LocalServiceLauncher& service, const std::string& operation) {
  std::int64_t bytes = 0;
  for (const std::string& entry : service.Requests()) {
    const auto fields = Fields(entry);
    if (operation == "/upload" && fields[0] == "/upload") {
      // The body size follows the last space of the field: "7 4096" adds 4096.
      bytes += std::stoll(fields[2].substr(fields[2].rfind(' ') + 1));
    } else if (operation == "/download" && fields[0].starts_with("/d") &&
               fields[2].starts_with("bytes=")) {
      // Both ends of a range are included, hence the one added: "bytes=100-199" counts as 100
      // bytes.
      const std::string range = fields[2].substr(6);
      const std::size_t dash = range.find('-');
      bytes += std::stoll(range.substr(dash + 1)) - std::stoll(range.substr(0, dash)) + 1;
    }
  }
  return bytes;
}

}  // namespace vexil::test
