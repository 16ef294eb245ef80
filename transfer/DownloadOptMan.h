#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/Stream.h"

namespace vexil {

class TUserOptions;

// How a file is cut for transfer.
struct TTransferPlan {
  int count = 0;          // segments of the file that may run at once
  std::int64_t size = 0;  // bytes per piece
};

// The segment planner of one direction: plans how many segments of a file
// run at once and how large each piece is, and keeps the direction's pool of
// reserved segment slots and the bytes of upload segments held in memory
// (neither ever below 0). Any thread may call; the pool and the memory total
// change under CS, and are read without it as thresholds.
class TLoadOptMan {
 public:
  static constexpr std::int64_t k3MiB = 3145728;
  static constexpr std::int64_t k5MiB = 5242880;
  static constexpr std::int64_t k15MiB = 15728640;
  static constexpr std::int64_t k45MiB = 47185920;
  static constexpr std::int64_t k200MiB = 209715200;
  static constexpr int kMaxSegments = 8;  // per file, from the planner
  static constexpr int kPoolBase = 24;
  static constexpr int kMaxPieces = 1000;

  explicit TLoadOptMan(bool AIsItUpload);
  TLoadOptMan(const TLoadOptMan&) = delete;
  TLoadOptMan& operator=(const TLoadOptMan&) = delete;

  std::atomic<bool> Enabled{true};  // written at start, read anywhere
  bool NewLoad = true;
  const bool ItIsUpload;

  int SegmentsCount() const { return FSegmentsCount.load(); }
  std::int64_t SegmentsSize() const { return FSegmentsSize.load(); }

  // Both 0 for a size of 0 or less (so for every plan below).
  void GetDownloadParams(std::int64_t AFileSize, int& ASegmentsCount,
                         std::int64_t& ASegmentsSize) const;
  void GetUploadParams(std::int64_t AFileSize, int& ASegmentsCount,
                       std::int64_t& ASegmentsSize) const;
  // The upload plan fitted to the pool's free slots (ignored when 0 or less).
  void GetUploadParams2(std::int64_t AFileSize, int ASegmentsFree, int& ASegmentsCount,
                        std::int64_t& ASegmentsSize) const;

  // The plan a file thread of this direction follows: the planner's when
  // enabled, else the options', then at most 1000 pieces.
  TTransferPlan PlanTransfer(std::int64_t FileSize, const TUserOptions& options) const;
  // The pool level below which a file with that many segments may reserve.
  static int ReservationLevel(int count);
  // Waits (the abortable 200 ms sleep; TExitException when the program
  // stops) until the pool is below the file's level, then reserves `count`
  // slots. Nothing to reserve for a count of 0 or less.
  void ReserveSegments(int count);

  void IncSegmentsCount(int AValue);
  void DecSegmentsCount(int AValue) { IncSegmentsCount(-AValue); }
  void IncSegmentsSize(std::int64_t AValue);
  void DecSegmentsSize(std::int64_t AValue) { IncSegmentsSize(-AValue); }
  // The stream forms count memory streams only.
  void IncSegmentsSize(TStream* AStream);
  // With AFreeAndNil the stream is emptied and freed whatever its kind.
  void DecSegmentsSize(std::unique_ptr<TStream>& AStream, bool AFreeAndNil);
  void ResetParameters() { NewLoad = true; }

 private:
  std::mutex CS;
  std::atomic<int> FSegmentsCount{0};
  std::atomic<std::int64_t> FSegmentsSize{0};
};

// The most transfer tasks the task window lists at once.
constexpr int MaxTasksInList = 100;

// The two planners of the program, alive for its whole run.
TLoadOptMan& UploadOptMan();
TLoadOptMan& DownloadOptMan();
// Either automatic-parameters option switches both planners on.
void EnablePlanners(const TUserOptions& options);

}  // namespace vexil
