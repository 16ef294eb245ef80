// Edits that keep a file's size reach the service: the size cannot tell
// them, and the file's time tells them only when it moved on by more than
// the second the comparison allows, so the content's MD5 decides.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sync/tests/acceptance/AcceptanceTest.h"
#include "tests/support/Eventually.h"
#include "tests/support/TransferProgress.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Overwrites `bytes` at `offset` without truncating, as dd conv=notrunc does.
void WriteInPlace(const fs::path& path, off_t offset, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

// Writes `content` over the whole file, as `printf ... > file` does; with
// `when`, the file's time is set to it (shifted) before the close that the
// folder monitor sees.
void Rewrite(const fs::path& file, const std::string& content,
             const struct timespec* when = nullptr, std::chrono::milliseconds shift = {}) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0) << file;
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  if (when) {
    struct timespec times[2] = {{0, UTIME_OMIT}, *when};
    times[1].tv_nsec += shift.count() * 1000000L;
    times[1].tv_sec += times[1].tv_nsec / 1000000000L;
    times[1].tv_nsec %= 1000000000L;
    EXPECT_EQ(::futimens(fd, times), 0) << file;
  }
  ::close(fd);
}

struct timespec TimeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mtim;
}

// A file as first synced, and the edit that keeps its size.
struct SameSizeEdit {
  const char* name;
  std::string first;
  std::function<void(const fs::path& file)> edit;
};

const std::vector<SameSizeEdit>& Edits() {
  static const std::vector<SameSizeEdit> edits = {
      {"truncate and write.txt", "cat", [](const fs::path& file) { Rewrite(file, "dog"); }},
      {"in place.bin", ContentOf("in place", 64 * 1024),
       [](const fs::path& file) { WriteInPlace(file, 8192, std::string(4096, 'Z')); }},
      {"time set back.txt", "the first words",
       [](const fs::path& file) {
         const struct timespec before = TimeOf(file);
         Rewrite(file, "the other words", &before);
       }},
      {"same second.txt", "first version",
       [](const fs::path& file) {
         const struct timespec before = TimeOf(file);
         Rewrite(file, "other version", &before, 400ms);
       }},
      // Names that differ only by case, and one in decomposed form: each
      // edit is told on its own file.
      {"Pet.txt", "cat", [](const fs::path& file) { Rewrite(file, "cow"); }},
      {"pet.txt", "dog", [](const fs::path& file) { Rewrite(file, "pig"); }},
      {"Cafe\xCC\x81.txt", "espresso", [](const fs::path& file) { Rewrite(file, "ristrett"); }},
  };
  return edits;
}

TEST_F(AcceptanceTest, EditsThatKeepTheSizeAreUploaded) {
  for (const SameSizeEdit& edit : Edits()) WriteFile(alpha.Root(), edit.name, edit.first);
  alpha.Start();
  ASSERT_TRUE(Converged());
  const Tree before = ServiceNow();
  for (const SameSizeEdit& edit : Edits()) edit.edit(alpha.Root() / edit.name);
  ASSERT_TRUE(Converged());
  const Tree after = ServiceNow();
  for (const SameSizeEdit& edit : Edits()) {
    SCOPED_TRACE(edit.name);
    EXPECT_EQ(after.at(edit.name).size, before.at(edit.name).size);
    EXPECT_NE(after.at(edit.name).md5, before.at(edit.name).md5) << "the edit was uploaded";
  }
}

// A large file rewritten while its first upload runs: the service ends with
// the bytes it has now, as one file. The upload under way made that file
// already, so the change follows it as an update, never as a second upload
// as new (which would leave two files of that name there).
struct RewriteDuringUpload {
  const char* name;
  std::string second;  // what the file holds afterwards
  // A shorter file cannot complete the upload begun: it is cancelled on the
  // service and starts again as new.
  bool oneUploadAsNew;
};

TEST_F(AcceptanceTest, AFileRewrittenDuringItsFirstUploadEndsOnceWithItsLastBytes) {
  const std::size_t size = 12u << 20;
  const std::string first = ContentOf("first", size);
  const RewriteDuringUpload cases[] = {
      {"same size.bin", ContentOf("second", size), true},
      {"same bytes.bin", first, true},
      {"other size.bin", ContentOf("second", size / 2), false},
  };
  alpha.Start();
  ASSERT_TRUE(Converged());
  for (const RewriteDuringUpload& c : cases) {
    SCOPED_TRACE(c.name);
    Service().Admin("/admin/requests/clear");
    // One segment post goes slowly: the upload is under way at the rewrite.
    Service().Admin("/admin/fault",
                    {{"operation", "/upload"}, {"kind", "slow"}, {"rate", "1048576"}});
    WriteFile(alpha.Root(), c.name, first);
    ASSERT_TRUE(Eventually([&] { return !UploadIds(Service()).empty(); }, 60s, 10ms))
        << alpha.Status();
    WriteFile(alpha.Root(), c.name, c.second);
    const std::string expected = alpha.Local().at(c.name).md5;
    ASSERT_TRUE(Converged(300s)) << alpha.Log();
    EXPECT_EQ(ServiceNow().at(c.name).md5, expected);
    if (!c.oneUploadAsNew) continue;
    const std::vector<std::string> requests = Service().Requests();
    EXPECT_EQ(Calls(requests, "simpleUploadStarts") + Calls(requests, "simpleUploadStart") +
                  Calls(requests, "uploadStartFile"),
              1u)
        << alpha.Log();
  }
}

}  // namespace
}  // namespace vexil::test
