// A text with a fixed capacity: an assignment or append past it keeps the first characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ansiscope {

template <size_t Capacity>
struct ShortText {
  static constexpr size_t kCapacity = Capacity;
  uint16_t length = 0;
  uint8_t chars[Capacity] = {};

  ShortText() = default;
  explicit ShortText(std::string_view text) { Assign(text); }

  void Clear() { length = 0; }
  bool Full() const { return length >= Capacity; }
  void Append(uint8_t c) {
    if (length < Capacity) chars[length++] = c;
  }
  template <size_t Other>
  void Assign(const ShortText<Other>& other) {
    length = static_cast<uint16_t>(other.length < Capacity ? other.length : Capacity);
    std::memcpy(chars, other.chars, length);
  }
  void Assign(std::string_view text) {
    length = static_cast<uint16_t>(text.size() < Capacity ? text.size() : Capacity);
    std::memcpy(chars, text.data(), length);
  }
  // 1-based access as the program's texts are indexed; 0 past the length.
  uint8_t At(size_t pos) const { return pos >= 1 && pos <= length ? chars[pos - 1] : 0; }
  std::string_view View() const { return {reinterpret_cast<const char*>(chars), length}; }
  bool Equals(std::string_view text) const { return View() == text; }
};

}  // namespace ansiscope
