/*
 * Checks the planner that splits a transfer into pieces and limits how many segments are reserved
 * at once. Tables of file sizes fix the piece count and size for downloads, uploads and the user's
 * own options; the later tests cover the segment pool, the memory total and the wait for a free
 * level. The fixture gives each test new options, a new desktop and two planners of its own, while
 * the last test works on the planners reached through UploadOptMan and DownloadOptMan.
 */
#include "transfer/DownloadOptMan.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/UserOptions.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

constexpr std::int64_t MiB = 1 << 20;
// Being 64 bits wide matters for 4 * GiB, which is 4294967296 and does not fit a 32-bit int.
constexpr std::int64_t GiB = std::int64_t{1} << 30;

class LoadOptManTest : public test::SandboxTest {
 protected:
  LoadOptManTest() {
    auto options = std::make_unique<TUserOptions>();
    options_ = options.get();
    gUserOptions.Set(std::move(options));
    gDesktop.Set(std::make_unique<TDesktop>());
  }
  ~LoadOptManTest() override {
    gDesktop.Free();
    gUserOptions.Free();
  }
  // Borrowed from gUserOptions, which owns the object; it is valid until the destructor frees the
  // options, and tests change settings through it.
  TUserOptions* options_;
  TLoadOptMan download_{false};
  TLoadOptMan upload_{true};
};

struct PlanCase {
  std::int64_t fileSize;
  bool proxy;
  int count;
  std::int64_t size;
};

// The expected counts fit the file size divided by 5 MiB, or by 3 MiB with a proxy, rounded up and
// held to 8. The size is then the file divided by the count, rounded up: 5 MiB + 1 is 5242881
// bytes, and half of that gives 2621441. For 1700 MiB an eighth would be 212.5 MiB, so the size
// stops at 200 MiB.
TEST_F(LoadOptManTest, DownloadPlansWithAndWithoutProxy) {
  const PlanCase cases[] = {
      {0, false, 0, 0},
      {-5, false, 0, 0},
      {1, false, 1, 1},
      {1, true, 1, 1},
      {12 * MiB, false, 3, 4 * MiB},
      {12 * MiB, true, 4, 3 * MiB},
      {5 * MiB, false, 1, 5 * MiB},
      {5 * MiB + 1, false, 2, 2621441},
      {3 * MiB, true, 1, 3 * MiB},
      {3 * MiB + 1, true, 2, 1572865},
      {100 * MiB, false, 8, 13107200},
      {100 * MiB, true, 8, 13107200},
      {1700 * MiB, false, 8, 200 * MiB},
      {4 * GiB, false, 8, 200 * MiB},
      {4 * GiB, true, 8, 200 * MiB},
  };
  for (const PlanCase& c : cases) {
    options_->Proxy.UseProxy = c.proxy;
    // Starting from -1 shows whether the call really writes both results, since 0 is an expected
    // answer.
    int count = -1;
    std::int64_t size = -1;
    download_.GetDownloadParams(c.fileSize, count, size);
    EXPECT_EQ(count, c.count) << c.fileSize << (c.proxy ? " proxy" : "");
    EXPECT_EQ(size, c.size) << c.fileSize << (c.proxy ? " proxy" : "");
  }
}

// With 2 free slots 100 MiB would make two pieces of 50 MiB, which the size limit cuts to k45MiB.
// Zero or negative free slots give the same plan as 24 free ones, 8 pieces of 13107200.
TEST_F(LoadOptManTest, UploadPlansFromTheBasePlanAndTheFreeSlots) {
  const struct {
    std::int64_t fileSize;
    int free;
    int baseCount;
    std::int64_t baseSize;
    int count;
    std::int64_t size;
  } cases[] = {
      {0, 24, 0, 0, 0, 0},
      {3000000, 24, 1, 3000000, 1, 3000000},
      {4 * MiB, 24, 1, 4 * MiB, 1, 4 * MiB},
      {100 * MiB, 24, 8, 5 * MiB, 8, 13107200},
      {100 * MiB, 2, 8, 5 * MiB, 2, TLoadOptMan::k45MiB},
      {100 * MiB, 0, 8, 5 * MiB, 8, 13107200},
      {100 * MiB, -3, 8, 5 * MiB, 8, 13107200},
      {2 * GiB, 24, 8, 15 * MiB, 8, TLoadOptMan::k45MiB},
      {12 * MiB, 24, 3, 5 * MiB, 3, 4 * MiB},
  };
  for (const auto& c : cases) {
    int count = -1;
    std::int64_t size = -1;
    upload_.GetUploadParams(c.fileSize, count, size);
    EXPECT_EQ(count, c.baseCount) << c.fileSize;
    EXPECT_EQ(size, c.baseSize) << c.fileSize;
    // count and size still hold the base plan when they are handed to this call.
    upload_.GetUploadParams2(c.fileSize, c.free, count, size);
    EXPECT_EQ(count, c.count) << c.fileSize << " free " << c.free;
    EXPECT_EQ(size, c.size) << c.fileSize << " free " << c.free;
  }
}

// With the planner off the options decide, within limits: 10000000000 bytes in pieces of 5120000
// would make 1954 pieces, so the size grows to 10000000, which makes exactly 1000. A count of 0 or
// -2 becomes 1. For uploads, 22 reserved slots leave 2 of 24 free, hence a count of 2.
TEST_F(LoadOptManTest, PlanOfAFileFollowsThePlannerOrTheOptionsAndAtMostAThousandPieces) {
  const std::int64_t tenGB = 10000000000;
  const struct {
    bool upload;
    bool enabled;
    std::int64_t fileSize;
    int optionCount;
    int dataToDisk;
    int reserved;  // slots of the upload pool already taken
    TTransferPlan plan;
  } cases[] = {
      {false, true, 12 * MiB, 5, 5120000, 0, {3, 4 * MiB}},
      {false, false, 12 * MiB, 5, 5120000, 0, {5, 5120000}},
      {false, false, tenGB, 5, 5120000, 0, {5, 10000000}},
      {false, true, tenGB, 5, 5120000, 0, {8, 200 * MiB}},  // 48 pieces
      {false, false, 0, 5, 5120000, 0, {0, 0}},
      {false, false, 12 * MiB, 0, 5120000, 0, {1, 5120000}},  // a count of 0 in the options
      {false, false, 1000, 4, 0, 0, {4, 250}},                // no piece size in the options
      {true, true, 100 * MiB, 5, 0, 22, {2, TLoadOptMan::k45MiB}},
      {true, true, 100 * MiB, 5, 0, 24, {8, 13107200}},
      {true, false, 100 * MiB, 5, 0, 0, {5, 20971520}},
      {true, false, 100 * MiB, -2, 0, 0, {1, 100 * MiB}},
      {true, false, tenGB, 5, 0, 0, {5, 2000000000}},
  };
  for (const auto& c : cases) {
    TLoadOptMan& planner = c.upload ? upload_ : download_;
    planner.Enabled = c.enabled;
    // Empties the pool of the previous case first; otherwise the reserved slots would add up from
    // row to row.
    planner.DecSegmentsCount(planner.SegmentsCount());
    planner.IncSegmentsCount(c.reserved);
    options_->Download.SegmentsCount = c.optionCount;
    options_->Upload.SegmentsCount = c.optionCount;
    options_->Download.DataToDisk = c.dataToDisk;
    const TTransferPlan plan = planner.PlanTransfer(c.fileSize, *options_);
    EXPECT_EQ(plan.count, c.plan.count) << (c.upload ? "up " : "down ") << c.fileSize;
    EXPECT_EQ(plan.size, c.plan.size) << (c.upload ? "up " : "down ") << c.fileSize;
  }
}

// The expected levels fit 24 + 24 / count, rounded: a count of 5 gives 28.8 and so 29, and 7 gives
// 27.4 and so 27. The more pieces a file has, the emptier the pool must be before it may start.
TEST_F(LoadOptManTest, ReservationLevels) {
  const int levels[] = {48, 36, 32, 30, 29, 28, 27, 27};
  for (int count = 1; count <= 8; ++count) {
    EXPECT_EQ(TLoadOptMan::ReservationLevel(count), levels[count - 1]) << count;
  }
  EXPECT_EQ(TLoadOptMan::ReservationLevel(16), 26) << "1.5 rounds to even";
  EXPECT_EQ(TLoadOptMan::ReservationLevel(48), 24) << "0.5 rounds to even";
}

TEST_F(LoadOptManTest, PoolAndMemoryTotalNeverGoBelowZero) {
  download_.IncSegmentsCount(3);
  download_.DecSegmentsCount(5);
  EXPECT_EQ(download_.SegmentsCount(), 0);
  download_.IncSegmentsCount(2);
  EXPECT_EQ(download_.SegmentsCount(), 2);

  upload_.IncSegmentsSize(100);
  upload_.DecSegmentsSize(250);
  EXPECT_EQ(upload_.SegmentsSize(), 0);

  auto memory = std::make_unique<TMemoryStream>();
  memory->Write("0123456789", 10);
  upload_.IncSegmentsSize(memory.get());
  EXPECT_EQ(upload_.SegmentsSize(), 10);
  // DecSegmentsSize takes the owning pointer itself, so that it can clear it when asked to free
  // the stream.
  std::unique_ptr<TStream> stream = std::move(memory);
  upload_.DecSegmentsSize(stream, false);
  EXPECT_EQ(upload_.SegmentsSize(), 0);
  ASSERT_TRUE(stream) << "kept without AFreeAndNil";
  upload_.IncSegmentsSize(stream.get());
  upload_.DecSegmentsSize(stream, true);
  EXPECT_FALSE(stream);
  EXPECT_EQ(upload_.SegmentsSize(), 0);

  const std::string name = (sandbox.Root() / "part").string();
  std::unique_ptr<TStream> file = std::make_unique<TFileStream>(name, TFileMode::fmCreate);
  file->Write("abc", 3);
  // The 100 keeps the total away from zero: if the 3 bytes of the file stream were wrongly
  // subtracted, 97 would show, whereas a total of 0 would hide it.
  upload_.IncSegmentsSize(100);
  upload_.IncSegmentsSize(file.get());
  upload_.DecSegmentsSize(file, false);
  EXPECT_EQ(upload_.SegmentsSize(), 100) << "a file stream is not in memory";
  upload_.DecSegmentsSize(file, true);
  EXPECT_FALSE(file) << "but it is still freed";
  EXPECT_EQ(upload_.SegmentsSize(), 100);
  std::unique_ptr<TStream> none;
  upload_.DecSegmentsSize(none, true);
  EXPECT_EQ(upload_.SegmentsSize(), 100);
}

// 27 taken segments equal the level for 8 pieces, so the file waits; at 26 it goes on and the pool
// becomes 34.
TEST_F(LoadOptManTest, AFileWaitsBelowItsLevelAndAnUploadCountsItselfWhileItWaits) {
  test::FakeClock clock(test::FakeClock::Mode::Manual);
  upload_.IncSegmentsCount(27);
  std::thread file([&] { upload_.ReserveSegments(8); });  // level 27
  // Waits until the other thread is asleep, so the checks below see it waiting and not still on
  // its way there.
  ASSERT_TRUE(clock.WaitForSleepers(1));
  EXPECT_EQ(gThreadCount.UploadFileWaitForWork.load(), 1);
  EXPECT_EQ(upload_.SegmentsCount(), 27);
  upload_.DecSegmentsCount(1);
  ASSERT_TRUE(clock.AdvanceSleeper(std::chrono::milliseconds(200)));
  file.join();
  EXPECT_EQ(upload_.SegmentsCount(), 26 + 8);
  EXPECT_EQ(gThreadCount.UploadFileWaitForWork.load(), 0);
  EXPECT_EQ(clock.Sleeps().front(), std::chrono::milliseconds(50)) << "the abortable 200 ms wait";

  upload_.ReserveSegments(0);
  EXPECT_EQ(upload_.SegmentsCount(), 34) << "nothing to reserve";
}

// 48 is the level for a single piece, so the reservation has to wait, and the stop turns that wait
// into an exception. The pool must stay at 48, with nothing reserved.
TEST_F(LoadOptManTest, TheWaitForTheLevelEndsWhenTheProgramStops) {
  test::FakeClock clock(test::FakeClock::Mode::Auto);
  download_.IncSegmentsCount(48);
  Desktop().stopProcess = true;
  EXPECT_THROW(download_.ReserveSegments(1), TExitException);
  EXPECT_EQ(download_.SegmentsCount(), 48);
}

// The third value in a row is the expected state of both planners, the logical or of the first
// two.
TEST_F(LoadOptManTest, EitherAutomaticOptionSwitchesBothPlannersOn) {
  const bool rows[][3] = {
      {true, true, true}, {true, false, true}, {false, true, true}, {false, false, false}};
  for (const auto& row : rows) {
    options_->Upload.AutoParams = row[0];
    options_->Download.AutoParams = row[1];
    EnablePlanners(*options_);
    EXPECT_EQ(UploadOptMan().Enabled.load(), row[2]);
    EXPECT_EQ(DownloadOptMan().Enabled.load(), row[2]);
  }
  // These planners outlive the test, so they are set again from default options instead of keeping
  // the last row.
  EnablePlanners(TUserOptions());
  EXPECT_TRUE(UploadOptMan().ItIsUpload);
  EXPECT_FALSE(DownloadOptMan().ItIsUpload);
  EXPECT_EQ(MaxTasksInList, 100);
}

}  // namespace
}  // namespace vexil
