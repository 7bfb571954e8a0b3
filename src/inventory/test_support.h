// Small helpers shared by the inventory tests: hand-written record bytes and whole-file access.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace stockhand::testing {

// Writes a length-prefixed string at `at` (the rest of the field is left as it is).
inline void PutText(std::vector<uint8_t>& b, int at, std::string_view s) {
  b[static_cast<size_t>(at)] = static_cast<uint8_t>(s.size());
  std::memcpy(&b[static_cast<size_t>(at) + 1], s.data(), s.size());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace stockhand::testing
