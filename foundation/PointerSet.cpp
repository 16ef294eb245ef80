#include "foundation/PointerSet.h"

#include <utility>

namespace vexil {

TPointerSet::TPointerSet(std::size_t capacity) {
  std::size_t slots = 16;
  // Three quarters of the table hold `capacity` without a growth.
  while (slots / 4 * 3 < capacity) slots *= 2;
  slots_.assign(slots, nullptr);
  for (std::size_t n = slots; n > 1; n /= 2) --shift_;
}

// Fibonacci hashing: the multiplication spreads the address's low bits
// (equal for objects of one alignment) over the high bits taken.
std::size_t TPointerSet::Home(const void* address) const {
  const auto bits = reinterpret_cast<std::uintptr_t>(address);
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift_);
}

std::size_t TPointerSet::Find(const void* address) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = Home(address);
  while (slots_[slot] != nullptr && slots_[slot] != address) slot = (slot + 1) & mask;
  return slot;
}

bool TPointerSet::Contains(const void* address) const {
  if (address == nullptr) return hasNull_;
  return slots_[Find(address)] != nullptr;
}

bool TPointerSet::Insert(const void* address) {
  if (address == nullptr) return !std::exchange(hasNull_, true);
  std::size_t slot = Find(address);
  if (slots_[slot] != nullptr) return false;
  if ((size_ + 1) * 4 > slots_.size() * 3) {
    Grow();
    slot = Find(address);
  }
  slots_[slot] = address;
  ++size_;
  return true;
}

// The hole left by a removal is filled by a later member of the same run
// whose home lies at or before the hole, so that every probe still finds
// its member before an empty slot, with no marks of removed members.
bool TPointerSet::Erase(const void* address) {
  if (address == nullptr) return std::exchange(hasNull_, false);
  std::size_t hole = Find(address);
  if (slots_[hole] == nullptr) return false;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t next = (hole + 1) & mask; slots_[next] != nullptr; next = (next + 1) & mask) {
    // How far the member lies past its home, against how far the hole does.
    const std::size_t home = Home(slots_[next]);
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = nullptr;
  --size_;
  return true;
}

void TPointerSet::Grow() {
  std::vector<const void*> old(slots_.size() * 2, nullptr);
  old.swap(slots_);
  --shift_;
  for (const void* member : old) {
    if (member != nullptr) slots_[Find(member)] = member;
  }
}

}  // namespace vexil
