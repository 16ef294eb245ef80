/*
 * Decides how a file is cut into pieces and how many run at once, and limits how many segments all
 * files of one direction hold together. A file thread takes a plan from PlanTransfer, waits in
 * ReserveSegments until the pool is low enough, and later gives back the same number of slots. One
 * planner exists per direction, and its totals are shared by all threads that transfer files.
 */
#include "transfer/DownloadOptMan.h"

#include <algorithm>
#include <cmath>

#include "foundation/Globals.h"
#include "foundation/MyProcThreads.h"
#include "foundation/UserOptions.h"

namespace vexil {
namespace {

// ceil(a / b) of positive whole numbers, exact at any size.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return a / b + (a % b != 0 ? 1 : 0);
}

}  // namespace

TLoadOptMan::TLoadOptMan(bool AIsItUpload) : ItIsUpload(AIsItUpload) {}

void TLoadOptMan::GetDownloadParams(std::int64_t AFileSize, int& ASegmentsCount,
                                    std::int64_t& ASegmentsSize) const {
  ASegmentsCount = 0;
  ASegmentsSize = 0;
  if (AFileSize <= 0) return;
  const bool proxy = gUserOptions.Get() != nullptr && gUserOptions.Get()->Proxy.UseProxy;
  const std::int64_t unit = proxy ? k3MiB : k5MiB;
  ASegmentsCount = static_cast<int>(std::min<std::int64_t>(CeilDiv(AFileSize, unit), kMaxSegments));
  // The count comes first and the size follows from it: 12 MiB without a proxy gives 3 segments of
  // 4 MiB. From just above 35 MiB the count stays at 8 and the pieces grow instead.
  ASegmentsSize = CeilDiv(AFileSize, ASegmentsCount);
  // Past 1600 MiB the file has more pieces than the count, which then says only how many run at
  // once.
  if (ASegmentsSize > k200MiB) {
    ASegmentsSize = k200MiB;
    ASegmentsCount = kMaxSegments;
  }
}

void TLoadOptMan::GetUploadParams(std::int64_t AFileSize, int& ASegmentsCount,
                                  std::int64_t& ASegmentsSize) const {
  ASegmentsCount = 0;
  ASegmentsSize = 0;
  if (AFileSize <= 0) return;
  // One hundredth of the file, held between 5 and 15 MiB but never above the file itself: 1000 MiB
  // gives pieces of 10 MiB, and a 2 MiB file is one piece.
  ASegmentsSize = std::min(std::max(std::min(CeilDiv(AFileSize, 100), k15MiB), k5MiB), AFileSize);
  ASegmentsCount = static_cast<int>(
      std::clamp<std::int64_t>(CeilDiv(AFileSize, ASegmentsSize), 1, kMaxSegments));
}

void TLoadOptMan::GetUploadParams2(std::int64_t AFileSize, int ASegmentsFree, int& ASegmentsCount,
                                   std::int64_t& ASegmentsSize) const {
  GetUploadParams(AFileSize, ASegmentsCount, ASegmentsSize);
  if (ASegmentsFree > 0 && ASegmentsFree < ASegmentsCount) ASegmentsCount = ASegmentsFree;
  // Fewer slots mean larger pieces: 160 MiB with 4 free slots gives 40 MiB each.
  if (ASegmentsCount != 0) ASegmentsSize = std::min(CeilDiv(AFileSize, ASegmentsCount), k45MiB);
}

TTransferPlan TLoadOptMan::PlanTransfer(std::int64_t FileSize, const TUserOptions& options) const {
  TTransferPlan plan;
  if (Enabled.load()) {
    if (ItIsUpload) {
      GetUploadParams2(FileSize, kPoolBase - SegmentsCount(), plan.count, plan.size);
    } else {
      GetDownloadParams(FileSize, plan.count, plan.size);
    }
  } else if (FileSize > 0) {
    // An options file may hold 0 or less; no segment at all would never end
    // the file, and a count of 0 would divide by zero.
    plan.count =
        std::max(ItIsUpload ? options.Upload.SegmentsCount : options.Download.SegmentsCount, 1);
    plan.size = ItIsUpload || options.Download.DataToDisk <= 0 ? CeilDiv(FileSize, plan.count)
                                                               : options.Download.DataToDisk;
  }
  // Applies to planner and option plans alike: 300 GiB in 200 MiB pieces would be 1536 of them, so
  // the size rises to about 307 MiB.
  if (plan.size > 0 && FileSize > kMaxPieces * plan.size) plan.size = FileSize / kMaxPieces;
  return plan;
}

int TLoadOptMan::ReservationLevel(int count) {
  // Round to nearest, halves to even, as the level has always been rounded.
  return kPoolBase + static_cast<int>(std::nearbyint(static_cast<double>(kPoolBase) / count));
}

void TLoadOptMan::ReserveSegments(int count) {
  if (count <= 0) return;
  std::unique_ptr<TThreadCounter> waiting;
  if (ItIsUpload) waiting = std::make_unique<TThreadCounter>(&TThreadCount::UploadFileWaitForWork);
  const int level = ReservationLevel(count);
  // Test and reservation are two steps: files that pass together may take
  // the pool past the level; each releases exactly what it reserved.
  while (SegmentsCount() >= level) TMyProc::MySleep(200, 50);
  waiting.reset();
  // Reserved only after the wait, so an exit raised by the sleep leaves nothing to give back.
  IncSegmentsCount(count);
}

void TLoadOptMan::IncSegmentsCount(int AValue) {
  std::lock_guard lock(CS);
  // Load, clamp and store are separate steps, which is why the lock is needed although the field
  // is atomic.
  FSegmentsCount.store(std::max(FSegmentsCount.load() + AValue, 0));
}

void TLoadOptMan::IncSegmentsSize(std::int64_t AValue) {
  std::lock_guard lock(CS);
  FSegmentsSize.store(std::max<std::int64_t>(FSegmentsSize.load() + AValue, 0));
}

void TLoadOptMan::IncSegmentsSize(TStream* AStream) {
  if (auto* memory = dynamic_cast<TMemoryStream*>(AStream)) IncSegmentsSize(memory->GetSize());
}

void TLoadOptMan::DecSegmentsSize(std::unique_ptr<TStream>& AStream, bool AFreeAndNil) {
  if (!AStream) return;
  auto* memory = dynamic_cast<TMemoryStream*>(AStream.get());
  // Must come before SetSize(0), or the stream would count as 0 bytes and its memory would stay in
  // the total.
  if (memory != nullptr) DecSegmentsSize(memory->GetSize());
  if (!AFreeAndNil) return;
  if (memory != nullptr) memory->SetSize(0);
  AStream.reset();
}

TLoadOptMan& UploadOptMan() {
  static TLoadOptMan planner(true);
  return planner;
}

TLoadOptMan& DownloadOptMan() {
  static TLoadOptMan planner(false);
  return planner;
}

void EnablePlanners(const TUserOptions& options) {
  const bool on = options.Upload.AutoParams || options.Download.AutoParams;
  UploadOptMan().Enabled.store(on);
  DownloadOptMan().Enabled.store(on);
}

}  // namespace vexil
