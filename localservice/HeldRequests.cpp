/*
 * Parks the calling thread on a condition variable until a release, the end of all holds or its
 * own deadline, and wakes it every second to send an interim reply. Releases are counted rather
 * than flagged, so each waiter compares the count with the one it saw on entry.
 */
#include "localservice/HeldRequests.h"

#include <algorithm>

#include "localservice/RawConnection.h"

namespace vexil {
namespace {

// Far below the time any client waits for a silent reply.
constexpr auto kInterimEvery = std::chrono::seconds(1);

void SendInterimReply(const httplib::Request& req) {
  TRawConnection connection(req);
  connection.Send("HTTP/1.1 102 Processing\r\n\r\n");
  connection.Leave();
}

}  // namespace

void THeldRequests::Hold(const httplib::Request& req, std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  // A hold entered at count 3 leaves once the count is 4; one entered after that starts from 4 and
  // keeps waiting.
  const std::uint64_t releases = releases_;
  const auto letGo = [&] { return ended_ || releases_ != releases; };
  const auto deadline = bound.count() > 0 ? std::chrono::steady_clock::now() + bound
                                          : std::chrono::steady_clock::time_point::max();
  ++held_;
  changed_.notify_all();
  while (!letGo() && std::chrono::steady_clock::now() < deadline) {
    const auto wake = std::min(deadline, std::chrono::steady_clock::now() + kInterimEvery);
    if (changed_.wait_until(lock, wake, letGo)) break;
    if (std::chrono::steady_clock::now() >= deadline) break;
    // The send runs unlocked so that a slow client cannot block ReleaseAll or Count; a release
    // during the send is noticed when the loop tests letGo again under the lock.
    lock.unlock();
    SendInterimReply(req);
    lock.lock();
    ++interims_;
  }
  --held_;
}

int THeldRequests::ReleaseAll() {
  const std::lock_guard lock(mutex_);
  ++releases_;
  changed_.notify_all();
  return held_;
}

void THeldRequests::EndAll() {
  const std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

int THeldRequests::Count() const {
  const std::lock_guard lock(mutex_);
  return held_;
}

std::int64_t THeldRequests::Interims() const {
  const std::lock_guard lock(mutex_);
  return interims_;
}

}  // namespace vexil
