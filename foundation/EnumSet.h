#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace vexil {

// A set of values of an enumeration whose ordinals lie below 64: bit n stands
// for the n-th value, as the stored masks and the row filters use them.
template <class E>
class TEnumSet {
  static_assert(std::is_enum_v<E>);

 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> values) {
    for (E value : values) Include(value);
  }

  constexpr bool Contains(E value) const { return (FBits & Bit(value)) != 0; }
  constexpr TEnumSet& Include(E value) {
    FBits |= Bit(value);
    return *this;
  }
  constexpr TEnumSet& Exclude(E value) {
    FBits &= ~Bit(value);
    return *this;
  }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr std::uint64_t Bits() const { return FBits; }
  friend constexpr bool operator==(TEnumSet, TEnumSet) = default;

 private:
  static constexpr std::uint64_t Bit(E value) {
    return std::uint64_t{1} << static_cast<unsigned>(value);
  }

  std::uint64_t FBits = 0;
};

}  // namespace vexil
