#include "transfer/LeadingRangeHash.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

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

class LeadingRangeHashTest : public test::SandboxTest {};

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
    KeepLeadingRangeHash(file.string(), ContextOf(bytes), c.keptLength);
    c.afterwards(file);
    const auto taken = TakeLeadingRangeHash(file.string());
    ASSERT_EQ(taken.has_value(), c.taken);
    if (taken) {
      EXPECT_EQ(taken->length, 70000);
      EXPECT_EQ(Hex(taken->context), Hex(ContextOf(bytes)));
    }
    EXPECT_FALSE(TakeLeadingRangeHash(file.string())) << "taking removes it";
  }
}

TEST_F(LeadingRangeHashTest, AFileKeptAgainHoldsOnlyItsLastHashAndTheOldestHashesGoFirst) {
  const fs::path file = sandbox.WriteFile("range.seg", "abc");
  KeepLeadingRangeHash(file.string(), ContextOf("xyz"), 3);
  KeepLeadingRangeHash(file.string(), ContextOf("abc"), 3);
  auto taken = TakeLeadingRangeHash(file.string());
  ASSERT_TRUE(taken);
  EXPECT_EQ(Hex(taken->context), Hex(ContextOf("abc")));
  EXPECT_FALSE(TakeLeadingRangeHash(file.string()));

  constexpr int kMany = 65;  // one more than are kept
  for (int i = 0; i < kMany; ++i) {
    const std::string name = "range" + std::to_string(i) + ".seg";
    KeepLeadingRangeHash(sandbox.WriteFile(name, "abc").string(), ContextOf("abc"), 3);
  }
  EXPECT_FALSE(TakeLeadingRangeHash((sandbox.Root() / "range0.seg").string()));
  for (int i = 1; i < kMany; ++i)
    EXPECT_TRUE(
        TakeLeadingRangeHash((sandbox.Root() / ("range" + std::to_string(i) + ".seg")).string()))
        << i;
}

}  // namespace
}  // namespace vexil
