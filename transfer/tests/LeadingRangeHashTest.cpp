#include "transfer/LeadingRangeHash.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;

TMD5Context ContextOf(const std::string& bytes) {
  TMD5Context context;
  InitMD5Context(context);
  UpdateMD5Context(context, bytes.data(), bytes.size());
  return context;
}

std::string Hex(TMD5Context context) {
  return MD5DigestToHex(FinalMD5Context(context));
}

class LeadingRangeHashTest : public test::SandboxTest {
 protected:
  // A download of `ranges` ranges of `size` bytes each (each range's bytes
  // its own), in segment files named after the range.
  struct TDownload {
    std::string name;
    std::string bytes;
    std::vector<std::string> files;
    std::int64_t size;
  };
  TDownload Download(const std::string& name, int ranges, std::int64_t size) {
    TDownload d{(sandbox.Root() / (name + ".crvx")).string(), "", {}, size};
    for (int i = 0; i < ranges; ++i) {
      const std::string range(static_cast<std::size_t>(size), static_cast<char>('a' + i));
      d.bytes += range;
      d.files.push_back(sandbox.WriteFile(name + std::to_string(i) + ".seg", range).string());
    }
    return d;
  }
  // Keeps range `i` as its segment thread does once it holds it whole.
  static void Keep(const TDownload& d, int i) {
    const std::string first = d.bytes.substr(0, static_cast<std::size_t>(d.size));
    const TMD5Context context = ContextOf(first);
    KeepFinishedRange(d.name, d.files[static_cast<std::size_t>(i)], i * d.size, d.size,
                      i == 0 ? &context : nullptr);
  }
};

// A kept hash is good for its file as it stood when kept, once.
TEST_F(LeadingRangeHashTest, AHashIsTakenOnceAndOnlyForTheFileItWasKeptFor) {
  const std::string bytes(70000, 'a');
  const struct {
    const char* name;
    std::int64_t keptLength;
    std::function<void(const fs::path&)> afterwards;
    bool taken;
  } cases[] = {
      {"untouched", 70000, [](const fs::path&) {}, true},
      {"kept with another length", 69999, [](const fs::path&) {}, false},
      {"grown", 70000, [](const fs::path& f) { std::ofstream(f, std::ios::app) << "b"; }, false},
      {"rewritten with a later date", 70000,
       [](const fs::path& f) {
         struct stat info {};
         ASSERT_EQ(stat(f.c_str(), &info), 0);
         const timespec times[2] = {info.st_atim, {info.st_mtim.tv_sec + 1, info.st_mtim.tv_nsec}};
         ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
       },
       false},
      {"replaced under its name", 70000,
       [&](const fs::path& f) {
         const fs::path other = f.string() + ".new";
         std::ofstream(other, std::ios::binary) << std::string(bytes.size(), 'c');
         fs::rename(other, f);
       },
       false},
      {"removed", 70000, [](const fs::path& f) { fs::remove(f); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = sandbox.WriteFile("range.seg", bytes);
    const TMD5Context context = ContextOf(bytes);
    KeepFinishedRange("join.crvx", file.string(), 0, c.keptLength, &context);
    c.afterwards(file);
    const auto taken = TakeLeadingRangeHash("join.crvx");
    ASSERT_EQ(taken.has_value(), c.taken);
    if (taken) {
      EXPECT_EQ(taken->length, 70000);
      EXPECT_EQ(Hex(taken->context), Hex(ContextOf(bytes)));
      EXPECT_EQ(taken->files, std::vector<std::string>{file.string()});
    }
    EXPECT_FALSE(TakeLeadingRangeHash("join.crvx")) << "taking removes it";
  }
}

TEST_F(LeadingRangeHashTest, AFirstRangeKeptAgainHoldsOnlyItsLastHashAndTheOldestGoFirst) {
  const fs::path file = sandbox.WriteFile("range.seg", "abc");
  const TMD5Context old = ContextOf("xyz"), last = ContextOf("abc");
  KeepFinishedRange("join.crvx", file.string(), 0, 3, &old);
  KeepFinishedRange("join.crvx", file.string(), 0, 3, &last);
  auto taken = TakeLeadingRangeHash("join.crvx");
  ASSERT_TRUE(taken);
  EXPECT_EQ(Hex(taken->context), Hex(ContextOf("abc")));
  EXPECT_FALSE(TakeLeadingRangeHash("join.crvx"));

  constexpr int kMany = 65;  // one more than are kept
  for (int i = 0; i < kMany; ++i) {
    const std::string name = "range" + std::to_string(i) + ".seg";
    KeepFinishedRange(name + ".crvx", sandbox.WriteFile(name, "abc").string(), 0, 3, &last);
  }
  EXPECT_FALSE(TakeLeadingRangeHash("range0.seg.crvx"));
  for (int i = 1; i < kMany; ++i)
    EXPECT_TRUE(TakeLeadingRangeHash("range" + std::to_string(i) + ".seg.crvx")) << i;
}

// Ranges that finish in any order: each that follows on from the hashed
// ones is hashed by the thread that finished it or by the one hashing
// then, so the hash covers the longest run of finished ranges from byte 0.
TEST_F(LeadingRangeHashTest, RangesFinishedInAnyOrderAreHashedAsTheyFollowOnFromTheFirst) {
  const struct {
    const char* name;
    std::vector<int> order;
    int hashed;  // ranges from 0 that the hash covers
  } cases[] = {
      {"in order", {0, 1, 2, 3}, 4},
      {"backwards", {3, 2, 1, 0}, 4},
      {"mixed", {2, 0, 3, 1}, 4},
      {"one never finished", {0, 1, 3}, 2},
      {"the first never finished", {1, 2, 3}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TDownload d = Download(c.name, 4, 70000);
    for (const int i : c.order) Keep(d, i);
    const auto taken = TakeLeadingRangeHash(d.name);
    ASSERT_EQ(taken.has_value(), c.hashed > 0);
    if (!taken) continue;
    EXPECT_EQ(taken->length, c.hashed * d.size);
    EXPECT_EQ(Hex(taken->context), Hex(ContextOf(d.bytes.substr(0, c.hashed * d.size))));
    EXPECT_EQ(taken->files, std::vector<std::string>(d.files.begin(), d.files.begin() + c.hashed));
  }
}

// The hash vouches only for ranges whose files stand as they were kept.
TEST_F(LeadingRangeHashTest, ARangeLoadedAgainOrAFileChangedUnderTheHashLeavesNone) {
  const struct {
    const char* name;
    std::function<void(const TDownload&)> afterwards;
  } cases[] = {
      {"a hashed range kept again", [](const TDownload& d) { Keep(d, 1); }},
      {"a range kept again while it waits", [](const TDownload& d) { Keep(d, 3); }},
      {"a hashed file grown",
       [](const TDownload& d) { std::ofstream(d.files[1], std::ios::app) << "b"; }},
      {"a hashed file replaced under its name",
       [](const TDownload& d) {
         std::ofstream(d.files[1] + ".new", std::ios::binary) << std::string(70000, 'x');
         fs::rename(d.files[1] + ".new", d.files[1]);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TDownload d = Download(c.name, 4, 70000);
    for (const int i : {0, 1, 3}) Keep(d, i);
    c.afterwards(d);
    EXPECT_FALSE(TakeLeadingRangeHash(d.name));
  }
}

// Segment threads finish their ranges at once: one of them hashes at a time
// and none of the ranges is lost or hashed twice.
TEST_F(LeadingRangeHashTest, RangesFinishedByManyThreadsAtOnceGiveTheWholeHash) {
  constexpr int kRanges = 12;
  const TDownload d = Download("threads", kRanges, 200000);
  std::vector<std::thread> threads;
  for (int i = kRanges - 1; i >= 0; --i) threads.emplace_back([&d, i] { Keep(d, i); });
  for (std::thread& t : threads) t.join();
  const auto taken = TakeLeadingRangeHash(d.name);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->length, kRanges * d.size);
  EXPECT_EQ(Hex(taken->context), Hex(ContextOf(d.bytes)));
  EXPECT_EQ(taken->files, d.files);
}

}  // namespace
}  // namespace vexil
