#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vexil::test {

class LocalServiceLauncher;

// What the end-to-end tests see of transfers under way, from outside the
// client: the files a download or upload keeps in a sync root, and what the
// stand-in service has received or sent.

// The files a transfer that did not finish leaves in a sync root: the
// download's segment and joined files (in or named ".crvx") and part files,
// relative to the root.
std::vector<std::string> TransferLeftovers(const std::filesystem::path& root);
// The bytes of those files: a download's segments as they arrive.
std::int64_t BytesInTransferFiles(const std::filesystem::path& root);

// A line slow enough that the slowed posts or replies are still running when
// the client is killed, some 40 s for a segment of a 24 MiB file.
inline constexpr const char* kSlowRate = "131072";
// The next `times` segment posts ("/upload") or replies of file contents
// ("/download") at the slow rate.
void SlowDown(LocalServiceLauncher& service, const std::string& operation, int times);

// The ids of the service's files that segments were posted to since the
// request log was cleared, in order.
std::vector<std::int64_t> UploadIds(LocalServiceLauncher& service);
// An upload runs that holds at least `bytes` and is not complete.
bool UploadHolds(LocalServiceLauncher& service, std::int64_t bytes);
// Bytes of file contents moved since the request log was cleared: the
// bodies of segment posts ("/upload"), or the ranges asked of "/download".
std::int64_t BytesMoved(LocalServiceLauncher& service, const std::string& operation);

}  // namespace vexil::test
