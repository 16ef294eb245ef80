#pragma once

#include <atomic>
#include <memory>

namespace vexil {

// An object that several holders (lists, threads, windows) keep at the same
// time. The creator holds the first reference; every further holder takes
// one with AddRef or CreateRef; each holder gives its reference back with
// Free, and the last Free destroys the object. Derived classes therefore
// clean up in their destructors knowing that nobody holds the object any more.
// The destructor is virtual for Free and protected against every other way
// of destroying a shared object.
// The count is the object's only state: history entries and transfer tasks
// are made by the tens of thousands in a sync up, so a shared object carries
// no lock. A holder takes a reference only through one it holds, so the
// count never rises from 0 and the atomic count alone serializes the holders.
class TSharedObject {  // NOLINT(cppcoreguidelines-virtual-class-destructor)
 public:
  TSharedObject() = default;
  TSharedObject& operator=(const TSharedObject&) = delete;
  TSharedObject(TSharedObject&&) = delete;
  TSharedObject& operator=(TSharedObject&&) = delete;

  int RefCount() const { return FRefCount.load(std::memory_order_acquire); }

  // Takes one more reference; the caller must call Free once for it.
  void AddRef();

  // Stores the object into `dest` and takes a reference for that new holder.
  // std::bad_cast when the object is not a T.
  template <class T>
  void CreateRef(T*& dest) {
    T& self = dynamic_cast<T&>(*this);
    FRefCount.fetch_add(1, std::memory_order_relaxed);
    dest = &self;
  }

  // Gives back one reference; the last one destroys the object.
  void Free();

 protected:
  // A copy is a new object: its creator holds its one reference.
  TSharedObject(const TSharedObject& /*source*/) : TSharedObject() {}
  // Only Free destroys a shared object.
  virtual ~TSharedObject() = default;

 private:
  std::atomic<int> FRefCount{1};
};

// Gives a holder's reference back when it goes out of scope.
struct TSharedFree {
  void operator()(TSharedObject* object) const {
    if (object != nullptr) object->Free();
  }
};
// One holder's reference to a shared object, for a scope or as a result.
template <class T>
using TOwnedRef = std::unique_ptr<T, TSharedFree>;

}  // namespace vexil
