#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/MyCriticalSection.h"
#include "foundation/SharedObject.h"

namespace vexil {

enum class TDuplicates : int { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// Raised by TMyList::Add when a duplicate is added in dupError mode.
class EMyListException : public Exception {
 public:
  using Exception::Exception;
};

namespace detail {
[[noreturn]] void ThrowDuplicateItem();

using ListItemDestroyer = void (*)(void*);
// Runs `destroy` on `item`; a failure is logged as SafeFreeAndNil logs it,
// never passed on.
void DestroyListItem(void* item, ListItemDestroyer destroy) noexcept;

// Frees an item of a list: a shared object gives back the list's reference,
// any other object is deleted.
template <class T>
void FreeListItem(T* item) noexcept {
  if (item == nullptr) {
    return;
  }
  DestroyListItem(item, [](void* p) {
    if constexpr (std::is_base_of_v<TSharedObject, T>) {
      static_cast<T*>(p)->Free();
    } else {
      delete static_cast<T*>(p);
    }
  });
}
}  // namespace detail

// The program's thread-safe list of object pointers, guarded by one
// reentrant reader/writer lock. The list owns its items only for ClearItems.
// A loop over Count and GetItems is made under Lock/UnLock or
// RWLock(ltLockForRead)/RWUnLock; the list's own operations may be called
// inside it by the same thread.
template <class T>
class TMyList {
 public:
  using Item = T*;

  TMyList() = default;
  // Waits for a current user of the list before it goes; the items stay.
  virtual ~TMyList() {
    Lock();
    UnLock();
  }
  TMyList(const TMyList&) = delete;
  TMyList& operator=(const TMyList&) = delete;
  TMyList(TMyList&&) = delete;
  TMyList& operator=(TMyList&&) = delete;

  // Count and Capacity are read without the lock: a caller that needs them
  // stable takes the lock itself.
  int Count() const { return FCount.load(std::memory_order_acquire); }
  void SetCount(int count) {
    const Writing w(*this);
    if (count < 0) {
      detail::ThrowListIndexError(count);
    }
    FList.resize(static_cast<std::size_t>(count), nullptr);
  }
  int Capacity() const { return FCapacity.load(std::memory_order_acquire); }
  void SetCapacity(int capacity) {
    const Writing w(*this);
    if (capacity < static_cast<int>(FList.size())) {
      detail::ThrowListIndexError(capacity);
    }
    std::vector<Item> resized;
    resized.reserve(static_cast<std::size_t>(capacity));
    resized.assign(FList.begin(), FList.end());
    FList.swap(resized);
  }
  TDuplicates Duplicates() const { return FDuplicates.load(std::memory_order_relaxed); }
  void SetDuplicates(TDuplicates duplicates) {
    FDuplicates.store(duplicates, std::memory_order_relaxed);
  }
  // The inner list; only under the list's lock.
  const std::vector<Item>& List() const { return FList; }
  // The list's lock, for inspection of who holds or waits for it.
  const TMyCriticalSection& Section() const { return FRWLock; }

  Item GetItems(int index) const {
    const TScopedLock reading(FRWLock, TLockType::ltLockForRead);
    return FList[Checked(index)];
  }
  void SetItems(int index, Item value) {
    const Writing w(*this);
    FList[Checked(index)] = value;
  }

  void Lock() { FRWLock.Enter(TLockType::ltLockForWrite); }
  void UnLock() { FRWLock.Leave(TLockType::ltLockForWrite); }
  // Waits for the write lock like Lock and then answers true.
  bool TryLock() {
    Lock();
    return true;
  }
  // `who` and `lockedObject` name the caller for diagnostics only; `lockId`
  // is left as it is.
  void RWLock(TLockType lockType, const std::string& /*who*/ = {}) { FRWLock.Enter(lockType); }
  void RWUnLock(TLockType lockType, const std::string& /*who*/ = {}) { FRWLock.Leave(lockType); }
  void RWLock(std::int64_t& /*lockId*/, TLockType lockType, const std::string& /*who*/,
              const std::string& /*lockedObject*/) {
    FRWLock.Enter(lockType);
  }
  void RWUnLock(std::int64_t /*lockId*/, TLockType lockType, const std::string& /*who*/) {
    FRWLock.Leave(lockType);
  }

  // Frees every item (see detail::FreeListItem) and empties the list; a
  // failing destructor is logged and the loop goes on. Each slot is cleared
  // before its item goes, so an item that looks itself up in the list while
  // it is destroyed no longer finds itself.
  virtual void ClearItems() {
    const Writing w(*this);
    for (std::size_t i = 0; i < FList.size(); ++i) {
      Item item = FList[i];
      FList[i] = nullptr;
      detail::FreeListItem(item);
    }
    FList.clear();
  }
  // Empties the list without freeing the items.
  virtual void Clear() {
    const Writing w(*this);
    FList.clear();
  }
  // Appends `item` and returns its index. In dupIgnore mode an item already
  // listed is not added again and its index is returned; in dupError mode
  // that raises EMyListException.
  virtual int Add(Item item) {
    const Writing w(*this);
    const TDuplicates mode = Duplicates();
    if (mode != TDuplicates::dupAccept) {
      const int found = IndexOf(item);
      if (found >= 0) {
        if (mode == TDuplicates::dupError) {
          detail::ThrowDuplicateItem();
        }
        return found;
      }
    }
    FList.push_back(item);
    return static_cast<int>(FList.size()) - 1;
  }
  virtual void Delete(int index) {
    const Writing w(*this);
    FList.erase(FList.begin() + static_cast<std::ptrdiff_t>(Checked(index)));
  }
  // Removes the first occurrence of `item` and returns its former index, or
  // -1 when it is not listed. In dupAccept mode every occurrence goes and
  // the result is -1.
  virtual int Remove(Item item) {
    const Writing w(*this);
    int index = -1;
    do {
      index = IndexOf(item);
      if (index >= 0) {
        FList.erase(FList.begin() + index);
      }
    } while (index >= 0 && Duplicates() == TDuplicates::dupAccept);
    return index;
  }

  // Adds every item, in order, to `dest` through its Add, so that the
  // destination's duplicate mode applies; the items are shared, not copied.
  // Takes this list's lock before the destination's.
  void CopyTo(TMyList* dest) {
    if (dest == nullptr) {
      return;
    }
    const Writing source(*this);
    const Writing destination(*dest);
    const std::size_t count = FList.size();  // `dest` may be this list
    for (std::size_t i = 0; i < count; ++i) {
      dest->Add(FList[i]);
    }
  }

 private:
  // The write lock for one operation; the published Count and Capacity
  // follow the inner list when it is let go.
  class Writing {
   public:
    explicit Writing(TMyList& list) : FOwner(list) { FOwner.Lock(); }
    ~Writing() {
      FOwner.FCount.store(static_cast<int>(FOwner.FList.size()), std::memory_order_release);
      FOwner.FCapacity.store(static_cast<int>(FOwner.FList.capacity()), std::memory_order_release);
      FOwner.UnLock();
    }
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;
    Writing(Writing&&) = delete;
    Writing& operator=(Writing&&) = delete;

   private:
    TMyList& FOwner;
  };

  std::size_t Checked(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= FList.size()) {
      detail::ThrowListIndexError(index);
    }
    return static_cast<std::size_t>(index);
  }
  int IndexOf(Item item) const {
    const auto it = std::find(FList.begin(), FList.end(), item);
    return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
  }

  mutable TMyCriticalSection FRWLock;
  std::vector<Item> FList;
  std::atomic<TDuplicates> FDuplicates{TDuplicates::dupIgnore};
  std::atomic<int> FCount{0};
  std::atomic<int> FCapacity{0};
};

// A list that owns its items: they go with it (see ClearItems).
template <class T>
class TMyOwnedList : public TMyList<T> {
 public:
  ~TMyOwnedList() override { this->ClearItems(); }
};

}  // namespace vexil
