// Little-endian byte coding for every record and header that reaches a file.
//
// Records are never cast onto bytes: each field is written and read at its offset through these
// helpers, so the layout tables beside each record are the whole truth about the file format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace stockhand {

inline void PutU8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI16(uint8_t* p, int16_t v) { PutU16(p, static_cast<uint16_t>(v)); }
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }

inline uint8_t GetU8(const uint8_t* p) { return p[0]; }
inline uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }

// A length-prefixed string of capacity `capacity` occupies capacity + 1 bytes: the length byte,
// then the characters, then whatever the rest of the field held. PutShortString writes the text
// (cut to the capacity) and fills the unused tail with `fill`.
inline void PutShortString(uint8_t* p, size_t capacity, std::string_view text, uint8_t fill = 0) {
  size_t n = text.size() < capacity ? text.size() : capacity;
  p[0] = static_cast<uint8_t>(n);
  if (n) std::memcpy(p + 1, text.data(), n);
  std::memset(p + 1 + n, fill, capacity - n);
}

// Reads a length-prefixed string; a length byte above the capacity is clamped to the capacity,
// so a damaged record can never make a read run past its field.
inline std::string GetShortString(const uint8_t* p, size_t capacity) {
  size_t n = p[0] < capacity ? p[0] : capacity;
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

}  // namespace stockhand
