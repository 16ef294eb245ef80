#include "foundation/MyCriticalSection.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vexil {

namespace {
constexpr std::size_t kInitialNodeCapacity = 8;
}  // namespace

void detail::ThrowListIndexError(std::int64_t index) {
  throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

void TRWThreadNode::Acquire() {
  if (FState == TRWNodeState::nsReader) {
    ++FReaderAcquires;
  } else {
    ++FWriterAcquires;
  }
}

void TRWThreadNode::Release() {
  if (FState == TRWNodeState::nsReader) {
    --FReaderAcquires;
  } else if (--FWriterAcquires == 0) {
    FState = TRWNodeState::nsReader;
  }
}

TRWLock::TRWLock() {
  FWaiters.reserve(kInitialNodeCapacity);
}

std::size_t TRWLock::FindNode(std::thread::id id) const {
  const auto it = std::find_if(FWaiters.begin(), FWaiters.end(),
                               [id](const TRWThreadNode& node) { return node.ThreadID() == id; });
  return static_cast<std::size_t>(it - FWaiters.begin());
}

std::size_t TRWLock::FindOrAddNode(std::thread::id id) {
  const std::size_t index = FindNode(id);
  if (index == FWaiters.size()) {
    FWaiters.emplace_back(id);
  }
  return index;
}

bool TRWLock::HasReaderConflict(std::size_t node) const {
  for (std::size_t i = 0; i < FWaiters.size(); ++i) {
    const TRWThreadNode& other = FWaiters[i];
    if (i != node && other.State() == TRWNodeState::nsWriter && other.WriterAcquires() > 0) {
      return true;
    }
  }
  return false;
}

// A thread that holds read acquisitions but waits inside Lock itself (to
// upgrade) does not block a writer; that is what lets two upgrading readers
// both get through.
bool TRWLock::HasWriterConflict(std::size_t node) const {
  for (std::size_t i = 0; i < FWaiters.size(); ++i) {
    const TRWThreadNode& other = FWaiters[i];
    if (i != node &&
        (other.WriterAcquires() > 0 || (other.ReaderAcquires() > 0 && !other.IsWait()))) {
      return true;
    }
  }
  return false;
}

bool TRWLock::HasConflict(std::size_t node, TRWNodeState state) const {
  return state == TRWNodeState::nsWriter ? HasWriterConflict(node) : HasReaderConflict(node);
}

// Only the node's own thread removes it, so it is still listed after the
// wait, though possibly at another index.
std::size_t TRWLock::WaitStep(Guard& guard, std::thread::id id) {
  ++FSleepers;
  FWoken.wait(guard, [&] { return FWaiters[FindNode(id)].IsWokenUp(); });
  --FSleepers;
  const std::size_t index = FindNode(id);
  FWaiters[index].ConsumeWakeUp();
  return index;
}

void TRWLock::Lock(TRWNodeState state) {
  const std::thread::id id = std::this_thread::get_id();
  Guard guard(FLock);
  std::size_t node = FindOrAddNode(id);
  FWaiters[node].SetIsWait(true);
  if (state == TRWNodeState::nsWriter) {
    FWaiters[node].SetState(TRWNodeState::nsWriter);
  }
  while (HasConflict(node, state)) {
    node = WaitStep(guard, id);
  }
  FWaiters[node].Acquire();
  FWaiters[node].SetIsWait(false);
}

bool TRWLock::TryLock(TRWNodeState state) {
  const std::thread::id id = std::this_thread::get_id();
  const Guard guard(FLock);
  const std::size_t node = FindOrAddNode(id);
  const bool granted = !HasConflict(node, state);
  TRWThreadNode& self = FWaiters[node];
  if (granted) {
    if (state == TRWNodeState::nsWriter) {
      self.SetState(TRWNodeState::nsWriter);
    }
    self.Acquire();
  } else if (self.Acquires() == 0) {
    FWaiters.erase(FWaiters.begin() + static_cast<std::ptrdiff_t>(node));
  }
  return granted;
}

// Every release wakes every listed node, also when the caller held nothing:
// the woken threads test their conflict again themselves. The notification
// is sent under the mutex because a woken thread may destroy the lock as
// soon as it is granted (owners take it once more before they free it).
void TRWLock::UnLock() {
  const std::thread::id id = std::this_thread::get_id();
  const Guard guard(FLock);
  const std::size_t node = FindNode(id);
  if (node < FWaiters.size()) {
    FWaiters[node].Release();
    if (FWaiters[node].Acquires() == 0) {
      FWaiters.erase(FWaiters.begin() + static_cast<std::ptrdiff_t>(node));
    }
  }
  for (TRWThreadNode& waiter : FWaiters) {
    waiter.WakeUp();
  }
  if (FSleepers > 0) {
    FWoken.notify_all();
  }
}

TRWThreadNode TRWLock::GetRWNode(int index) const {
  const Guard guard(FLock);
  if (index < 0 || static_cast<std::size_t>(index) >= FWaiters.size()) {
    detail::ThrowListIndexError(index);
  }
  return FWaiters[static_cast<std::size_t>(index)];
}

int TRWLock::NodeCount() const {
  const Guard guard(FLock);
  return static_cast<int>(FWaiters.size());
}

void TMyCriticalSection::Enter(TLockType lockType) {
  FLock.Lock(lockType == TLockType::ltLockForWrite ? TRWNodeState::nsWriter
                                                   : TRWNodeState::nsReader);
}

void TMyCriticalSection::Leave(TLockType /*lockType*/) {
  FLock.UnLock();
}

}  // namespace vexil
