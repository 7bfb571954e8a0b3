/*
 * Loads a data file whole into memory, then decodes its header and cuts the same bytes into slots,
 * so callers work on a copy.
 */
#include "raw_slots.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace stockhand {

bool ReadRawSlots(const std::string& path, int32_t record_length, RawSlots& out,
                  std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  if (bytes.size() < size_t(kDataHeaderSize)) {
    error = path + " is shorter than its header";
    return false;
  }
  out.header = DecodeDataHeader(bytes.data());
  out.slots.clear();
  // record_length must be above zero. The division drops a partial slot: 250 bytes at length 100
  // give two slots and a 50-byte tail.
  size_t rl = size_t(record_length), whole = bytes.size() / rl;
  for (size_t n = 0; n < whole; ++n)
    out.slots.emplace_back(bytes.begin() + long(n * rl), bytes.begin() + long((n + 1) * rl));
  out.tail.assign(bytes.begin() + long(whole * rl), bytes.end());
  return true;
}

}  // namespace stockhand
