// Values that the IDE passes by reference: written and read through the
// address it gives, byte by byte (the IDE's variables need not be aligned).
// A null address is not touched: a missing variable gets nothing written and
// reads as the given default.
#pragma once
#include <cstring>
#include <type_traits>

template <class T>
void StoreTo(void* address, T value) noexcept {
  static_assert(std::is_trivially_copyable<T>::value, "plain values only");
  if (address) std::memcpy(address, &value, sizeof value);
}

template <class T>
T LoadFrom(const void* address, T whenMissing = T{}) noexcept {
  static_assert(std::is_trivially_copyable<T>::value, "plain values only");
  if (!address) return whenMissing;
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}
