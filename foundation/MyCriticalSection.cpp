#include "foundation/MyCriticalSection.h"

#include <pthread.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace vexil {

namespace {
constexpr std::size_t kInitialNodeCapacity = 8;

// The first node listed makes room for several, so that a few contending
// threads do not each grow the list.
void ReserveNodes(TWaitersList& nodes) {
  if (nodes.capacity() == 0) nodes.reserve(kInitialNodeCapacity);
}

// The word: tag (bits 32-63), writer state (bit 31), writer acquisitions
// (bits 16-30), reader acquisitions (bits 0-15). Tag 0 is nobody's.
constexpr std::uint64_t kInNodes = 1;
constexpr std::uint64_t kWriterBit = std::uint64_t{1} << 31;
constexpr std::uint64_t kCountMask = 0x7fff;
constexpr int kWriterShift = 16;

// Trivially destructible, so they can still be read by whatever runs at
// the thread's end after its tag has been given back: 0 then sends the
// thread's locks through their nodes, which know threads by their id.
thread_local std::uint32_t tThreadTag = 0;
thread_local bool tTagGivenBack = false;

void GiveBackTag(void* /*unused*/);

// Every living thread's tag and the thread it stands for. A thread's tag is
// given on its first lock and given back when the thread ends (through a
// thread-specific key: its destructor runs after every thread_local one,
// and unlike those it can be withdrawn when a module that links this lock
// is unloaded), so a process that starts threads all its life keeps only
// those still running.
struct TTagRegistry {
  TTagRegistry() { pthread_key_create(&ending, &GiveBackTag); }
  ~TTagRegistry() { pthread_key_delete(ending); }
  TTagRegistry(const TTagRegistry&) = delete;
  TTagRegistry& operator=(const TTagRegistry&) = delete;

  std::mutex mutex;
  std::uint32_t next = 1;
  std::unordered_map<std::uint32_t, std::thread::id> ids;
  pthread_key_t ending{};
};

TTagRegistry*& RegistryPointer() {
  static TTagRegistry* registry = new TTagRegistry;  // outlives every thread
  return registry;
}

TTagRegistry& Registry() {
  return *RegistryPointer();
}

std::uint32_t NewTag() {
  TTagRegistry& r = Registry();
  const std::lock_guard guard(r.mutex);
  std::uint32_t tag = r.next++;
  // Tag 0 is nobody's, and a tag still in use is never given twice.
  while (tag == 0 || r.ids.contains(tag)) tag = r.next++;
  r.ids.emplace(tag, std::this_thread::get_id());
  // Any value but null makes the key's destructor run when the thread ends.
  pthread_setspecific(r.ending, &tThreadTag);
  return tag;
}

// A thread holds no lock when it ends; a lock taken after this by a later
// key's destructor goes by the nodes.
void GiveBackTag(void* /*unused*/) {
  tTagGivenBack = true;
  const std::uint32_t tag = std::exchange(tThreadTag, 0);
  TTagRegistry* r = RegistryPointer();
  if (r == nullptr || tag == 0) return;
  const std::lock_guard guard(r->mutex);
  r->ids.erase(tag);
}

std::uint32_t ThreadTag() {
  if (tThreadTag == 0 && !tTagGivenBack) tThreadTag = NewTag();
  return tThreadTag;
}

// No thread (the empty id) for a tag given back: a thread that ended while
// it held a lock left its counts in the word, and they stay counted, held by
// nobody, rather than failing the request of the thread that found them.
std::thread::id ThreadOfTag(std::uint32_t tag) {
  TTagRegistry& r = Registry();
  const std::lock_guard guard(r.mutex);
  const auto found = r.ids.find(tag);
  return found == r.ids.end() ? std::thread::id{} : found->second;
}

struct TWordCounts {
  std::uint32_t tag;
  bool writer;
  int readers;
  int writers;
};

TWordCounts Decode(std::uint64_t word) {
  return {static_cast<std::uint32_t>(word >> 32), (word & kWriterBit) != 0,
          static_cast<int>(word & 0xffff), static_cast<int>((word >> kWriterShift) & kCountMask)};
}

// 0 once nothing is held; kInNodes when a count would overflow its bits.
std::uint64_t Encode(const TWordCounts& c) {
  if (c.readers == 0 && c.writers == 0) return 0;
  if (c.readers > 0xffff || c.writers > static_cast<int>(kCountMask)) return kInNodes;
  return (std::uint64_t{c.tag} << 32) | (c.writer ? kWriterBit : 0) |
         (static_cast<std::uint64_t>(c.writers) << kWriterShift) |
         static_cast<std::uint64_t>(c.readers);
}
}  // namespace

void EndThreadTags() {
  delete RegistryPointer();
  RegistryPointer() = nullptr;
}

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

// Most locks are never asked for by two threads at once (every record owns
// one): the node list takes its memory only when a first node is listed.
TRWLock::TRWLock() = default;

std::size_t TRWLock::FindNode(std::thread::id id) const {
  const auto it = std::find_if(FWaiters.begin(), FWaiters.end(),
                               [id](const TRWThreadNode& node) { return node.ThreadID() == id; });
  return static_cast<std::size_t>(it - FWaiters.begin());
}

std::size_t TRWLock::FindOrAddNode(std::thread::id id) {
  const std::size_t index = FindNode(id);
  if (index == FWaiters.size()) {
    ReserveNodes(FWaiters);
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

// The rules of a lone node: a new acquisition counts in the node's state,
// asking to write turns it into a writer, and nothing else can conflict.
bool TRWLock::FastLock(TRWNodeState state) {
  const std::uint32_t tag = ThreadTag();
  if (tag == 0) return false;
  std::uint64_t word = FWord.load(std::memory_order_relaxed);
  for (;;) {
    TWordCounts c{tag, false, 0, 0};
    if (word != 0) {
      c = Decode(word);
      if (word == kInNodes || c.tag != tag) return false;
    }
    if (state == TRWNodeState::nsWriter) c.writer = true;
    ++(c.writer ? c.writers : c.readers);
    const std::uint64_t next = Encode(c);
    if (next == kInNodes) return false;
    if (FWord.compare_exchange_weak(word, next, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
      return true;
    }
  }
}

bool TRWLock::FastUnLock() {
  const std::uint32_t tag = ThreadTag();
  std::uint64_t word = FWord.load(std::memory_order_relaxed);
  for (;;) {
    if (word == 0 || word == kInNodes || Decode(word).tag != tag) return false;
    TWordCounts c = Decode(word);
    if (c.writer) {
      if (--c.writers == 0) c.writer = false;
    } else {
      --c.readers;
    }
    if (FWord.compare_exchange_weak(word, Encode(c), std::memory_order_release,
                                    std::memory_order_relaxed)) {
      return true;
    }
  }
}

void TRWLock::MoveToNodes() const {
  std::uint64_t word = FWord.load(std::memory_order_acquire);
  while (word != kInNodes) {
    if (!FWord.compare_exchange_weak(word, kInNodes, std::memory_order_acq_rel)) continue;
    if (word != 0) {
      const TWordCounts c = Decode(word);
      TRWThreadNode node(ThreadOfTag(c.tag));
      node.SetState(c.writer ? TRWNodeState::nsWriter : TRWNodeState::nsReader);
      node.SetCounts(c.readers, c.writers);
      ReserveNodes(FWaiters);
      FWaiters.insert(FWaiters.begin(), node);
    }
    return;
  }
}

// Only a thread that takes the lock brings it back to the word: a release
// touches nothing after it lets go, so the last holder may free the lock.
bool TRWLock::TakeWordWhenIdle(TRWNodeState state) {
  const std::uint32_t tag = ThreadTag();
  if (tag == 0 || !FWaiters.empty() || FSleepers != 0) return false;
  const bool writer = state == TRWNodeState::nsWriter;
  FWord.store(Encode({tag, writer, writer ? 0 : 1, writer ? 1 : 0}), std::memory_order_release);
  return true;
}

void TRWLock::Lock(TRWNodeState state) {
  if (FastLock(state)) return;
  const std::thread::id id = std::this_thread::get_id();
  Guard guard(FLock);
  MoveToNodes();
  if (TakeWordWhenIdle(state)) return;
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
  if (FastLock(state)) return true;
  const std::thread::id id = std::this_thread::get_id();
  const Guard guard(FLock);
  MoveToNodes();
  if (TakeWordWhenIdle(state)) return true;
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
  if (FastUnLock()) return;
  const std::thread::id id = std::this_thread::get_id();
  const Guard guard(FLock);
  MoveToNodes();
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
  MoveToNodes();
  if (index < 0 || static_cast<std::size_t>(index) >= FWaiters.size()) {
    detail::ThrowListIndexError(index);
  }
  return FWaiters[static_cast<std::size_t>(index)];
}

int TRWLock::NodeCount() const {
  const Guard guard(FLock);
  MoveToNodes();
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
