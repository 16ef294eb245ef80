#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace httplib {
struct Request;
}

namespace vexil {

// The requests a "hold" fault keeps waiting until a test lets them go: the
// release lets go of every request held at that moment, the end of the
// service of all of them for good. While a request waits, its client is
// sent an interim "102 Processing" reply every second, so that the
// client's own idle time-out never ends the wait; the real reply follows
// once it is let go. Any thread.
class THeldRequests {
 public:
  // Waits until the request is let go, the holds end or `bound` (0: no
  // bound) has passed.
  void Hold(const httplib::Request& req, std::chrono::milliseconds bound);
  // Lets go of every request held now; how many they were.
  int ReleaseAll();
  // Lets go of every request, now and later (the service stops).
  void EndAll();
  int Count() const;
  // The interim replies sent so far.
  std::int64_t Interims() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t releases_ = 0;
  int held_ = 0;
  std::int64_t interims_ = 0;
  bool ended_ = false;
};

}  // namespace vexil
