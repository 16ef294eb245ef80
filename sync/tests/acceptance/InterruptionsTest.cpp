// A computer that dies in the middle of its work (kill -9, as a crash or a
// power cut ends it) takes its transfers up again from what it stored: the
// files end complete and byte-identical, none twice on the service, and no
// half-made file is left in a sync root.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/MessageDialog.h"
#include "sync/tests/acceptance/AcceptanceTest.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kMiB = 1 << 20;
// A line slow enough that the slowed posts or replies are still running when
// the computer is killed, some 40 s for a segment of a 24 MiB file.
constexpr const char* kSlowRate = "131072";

// The files a transfer that did not finish leaves in a sync root: the
// download's segment and joined files (in or named ".crvx") and part files.
std::vector<std::string> Leftovers(const fs::path& root) {
  std::vector<std::string> left;
  // The engine makes and removes files meanwhile: one that goes is passed over.
  std::error_code walking;
  for (fs::recursive_directory_iterator it(root, walking), end; !walking && it != end;
       it.increment(walking)) {
    std::error_code error;
    if (!it->is_regular_file(error)) continue;
    const std::string relative = it->path().lexically_relative(root).string();
    const std::string name = it->path().filename().string();
    if (name.ends_with(".crvx") || name.ends_with(".part") ||
        ("/" + relative).find("/.crvx/") != std::string::npos) {
      left.push_back(relative);
    }
  }
  return left;
}

// The bytes of the files in the roots' temporary folders: a download's
// segments as they arrive.
std::int64_t BytesInTemp(const fs::path& root) {
  std::int64_t bytes = 0;
  for (const std::string& file : Leftovers(root)) {
    std::error_code error;
    const auto size = fs::file_size(root / file, error);
    if (!error) bytes += static_cast<std::int64_t>(size);
  }
  return bytes;
}

class InterruptionTest : public AcceptanceTest {
 protected:
  // The next `times` posts of segments, or replies of file contents, at
  // the slow rate.
  void SlowDown(const std::string& operation, int times) {
    Service().Admin("/admin/fault", {{"operation", operation},
                                     {"kind", "slow"},
                                     {"times", std::to_string(times)},
                                     {"rate", kSlowRate}});
  }
  // The ids of the service's files that segments were posted to, in order.
  static std::vector<std::int64_t> UploadIds() {
    const std::string prefix = "/upload\t\t";
    std::vector<std::int64_t> ids;
    for (const std::string& entry : Service().Requests()) {
      if (!entry.starts_with(prefix)) continue;
      const std::int64_t id = std::stoll(entry.substr(prefix.size()));
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
  }
  // Bytes the service holds of the upload `id`; -1 once it is complete.
  static std::int64_t Received(std::int64_t id) {
    auto values = Service().Admin("/admin/received", {{"id", std::to_string(id)}});
    return values["inProgress"] == "1" ? std::stoll(values["bytes"]) : -1;
  }
  // An upload runs that holds at least `bytes` and is not complete.
  static bool UploadHolds(std::int64_t bytes) {
    for (const std::int64_t id : UploadIds()) {
      if (Received(id) >= bytes) return true;
    }
    return false;
  }

  // Bytes of file contents moved since the request log was cleared: the
  // bodies of segment posts, or the ranges asked of "/download".
  static std::int64_t BytesMoved(const std::string& operation) {
    std::int64_t bytes = 0;
    for (const std::string& entry : Service().Requests()) {
      const auto fields = Fields(entry);
      if (operation == "/upload" && fields[0] == "/upload") {
        bytes += std::stoll(fields[2].substr(fields[2].rfind(' ') + 1));
      } else if (operation == "/download" && fields[0].starts_with("/d") &&
                 fields[2].starts_with("bytes=")) {
        const std::string range = fields[2].substr(6);
        const std::size_t dash = range.find('-');
        bytes += std::stoll(range.substr(dash + 1)) - std::stoll(range.substr(0, dash)) + 1;
      }
    }
    return bytes;
  }
  static std::vector<std::string> Fields(const std::string& entry) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = entry.find('\t', from)) != std::string::npos; from = tab + 1) {
      fields.push_back(entry.substr(from, tab - from));
    }
    fields.push_back(entry.substr(from));
    fields.resize(3);
    return fields;
  }

  void ExpectNoLeftovers() {
    for (TSyncComputer* computer : {&alpha, &beta}) {
      EXPECT_EQ(Leftovers(computer->Root()), std::vector<std::string>{}) << computer->Name();
    }
  }
  // Every file of `made` is on the service exactly once, by its MD5.
  void ExpectEachOnce(const Tree& made) {
    const Tree service = ServiceNow();
    for (const auto& [path, entry] : made) {
      if (entry.kind != 'f') continue;
      EXPECT_EQ(PathsWithMd5(service, entry.md5).size(), 1u) << path;
    }
  }
};

// One large transfer cut by a kill of the computer that runs it.
struct CutTransfer {
  const char* name;
  const char* operation;  // slowed at the service
  bool killUploader;      // alpha (the uploader) or beta (the downloader)
};

TEST_F(InterruptionTest, ALargeTransferCutByAKillEndsByteIdenticalOnceTheComputerRestarts) {
  const CutTransfer cases[] = {
      {"upload", "/upload", true},
      {"download", "/download", false},
  };
  for (const CutTransfer& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("large/") + c.name + ".bin";
    const std::string content = ContentOf(path, static_cast<std::size_t>(24 * kMiB));
    alpha.Start();
    if (c.killUploader) beta.Start();
    ASSERT_TRUE(Converged());
    // Two of the five segments slow: the others are held when the kill comes.
    SlowDown(c.operation, 2);
    // Made beside the root and moved in whole, as a finished download lands.
    WriteFile(alpha.UserDir(), "made.tmp", content);
    fs::create_directories((alpha.Root() / path).parent_path());
    fs::rename(alpha.UserDir() / "made.tmp", alpha.Root() / path);
    const std::string md5 = alpha.Local().at(path).md5;
    TSyncComputer& killed = c.killUploader ? alpha : beta;
    if (c.killUploader) {
      ASSERT_TRUE(Eventually([&] { return UploadHolds(12 * kMiB); }, 120s));
    } else {
      ASSERT_TRUE(Converged());  // on the service; beta starts to download it
      beta.Start();
      ASSERT_TRUE(Eventually([&] { return BytesInTemp(beta.Root()) >= 12 * kMiB; }, 120s));
      ASSERT_FALSE(fs::exists(beta.Root() / path)) << "still downloading";
    }
    killed.Kill();
    Service().ClearFaults();
    Service().Admin("/admin/requests/clear");
    killed.Start();
    ASSERT_TRUE(Converged());
    EXPECT_LT(BytesMoved(c.operation), static_cast<std::int64_t>(content.size()))
        << "the restart takes up what was held, not the whole file again";
    const Tree service = ServiceNow();
    EXPECT_EQ(PathsWithMd5(service, md5).size(), 1u) << "no second server file";
    EXPECT_EQ(beta.Local()[path].md5, md5);
    ExpectNoLeftovers();
    alpha.Kill();
    beta.Kill();
  }
}

TEST_F(InterruptionTest, BothComputersKilledInTheMiddleOfASyncResumeWithoutDuplicatesOrLosses) {
  WriteFile(alpha.Root(), "base/keep.txt", "kept as it is");
  WriteFile(alpha.Root(), "base/rename me.txt", ContentOf("rename me", 3000));
  WriteFile(alpha.Root(), "base/edit me.txt", "the first version");
  WriteFile(alpha.Root(), "base/delete me.txt", ContentOf("delete me", 2000));
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged());
  alpha.AnswerAlways(mrYes);  // the deletion made on beta
  beta.AnswerAlways(mrYes);

  // Every post and some replies slow: the large files are still on their
  // way when the power goes.
  SlowDown("/upload", 100);
  SlowDown("/download", 2);
  for (int i = 0; i < 6; ++i) {
    const std::string name = "file " + std::to_string(i) + ".txt";
    WriteFile(alpha.Root(), "from alpha/" + name, ContentOf("alpha " + name, 1000 + i * 700));
    WriteFile(beta.Root(), "from beta/" + name, ContentOf("beta " + name, 900 + i * 500));
  }
  WriteFile(alpha.Root(), "from alpha/large.bin", ContentOf("alpha large", 12 << 20));
  WriteFile(beta.Root(), "from beta/large.bin", ContentOf("beta large", 8 << 20));
  fs::rename(alpha.Root() / "base/rename me.txt", alpha.Root() / "base/renamed.txt");
  WriteFile(alpha.Root(), "base/edit me.txt", "the second version, made on alpha");
  fs::remove(beta.Root() / "base/delete me.txt");
  Tree made = alpha.Local();
  made.merge(beta.Local());
  made.erase("base/delete me.txt");
  made.erase("base/rename me.txt");

  const auto onService = [&](const std::string& folder) {
    int found = 0;
    for (const auto& [path, entry] : ServiceNow()) found += path.starts_with(folder + "/");
    return found;
  };
  ASSERT_TRUE(Eventually(
      [&] { return onService("from alpha") >= 2 && onService("from beta") >= 2 && UploadHolds(0); },
      120s));
  alpha.Kill();
  beta.Kill();
  Service().ClearFaults();
  alpha.Start();
  beta.Start();
  ASSERT_TRUE(Converged());
  ExpectEachOnce(made);
  const Tree service = ServiceNow();
  EXPECT_FALSE(service.contains("base/delete me.txt"));
  EXPECT_FALSE(service.contains("base/rename me.txt"));
  EXPECT_EQ(service.at("base/renamed.txt").md5, made.at("base/renamed.txt").md5);
  EXPECT_EQ(service.at("base/edit me.txt").md5, made.at("base/edit me.txt").md5);
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace vexil::test
