#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexil {

// A set of addresses in one flat table (open addressing, linear probing):
// eight bytes a slot and no allocation per member, where a node-based set
// takes a block of its own for each. The table doubles when three quarters
// of it are taken and never shrinks. Not thread-safe: its owner locks.
// The null address is a member like any other.
class TPointerSet {
 public:
  // Room for `capacity` members before the first growth.
  explicit TPointerSet(std::size_t capacity = 0);

  // False when the address was a member already.
  bool Insert(const void* address);
  // False when the address was no member.
  bool Erase(const void* address);
  bool Contains(const void* address) const;
  std::size_t Size() const { return size_ + (hasNull_ ? 1 : 0); }

 private:
  // The slot of the address, or the empty slot where its probe ends.
  std::size_t Find(const void* address) const;
  std::size_t Home(const void* address) const;
  void Grow();

  std::vector<const void*> slots_;  // nullptr: empty; a power of two long
  std::size_t size_ = 0;            // the members in slots_
  int shift_ = 64;                  // 64 - log2(slots_.size())
  bool hasNull_ = false;
};

}  // namespace vexil
