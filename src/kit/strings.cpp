#include "kit/strings.h"

namespace stockhand {

namespace {

// Upper case of the accented small letters 0x80..0xA5 of CP437; 0 where the code is not one.
constexpr uint8_t kAccentUpper[0xA6 - 0x80] = {
    0,   0x9A, 0x90, 'A', 0x8E, 'A', 0x8F, 0x80,  // 80..87: u" e' a^ a" a` ao c,
    'E', 'E',  'E',  'I', 'I',  'I', 0,    0,     // 88..8F: e^ e" e` i" i^ i`
    0,   0x92, 0,    'O', 0x99, 'O', 'U',  'U',   // 90..97: ae o^ o" o` u^ u`
    'Y', 0,    0,    0,   0,    0,   0,    0,     // 98..9F: y"
    'A', 'I',  'O',  'U', 0xA5, 0,                // A0..A5: a' i' o' u' n~
};

}  // namespace

uint8_t UpCaseCp437(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= 0x80 && c < 0xA6 && kAccentUpper[c - 0x80] != 0) return kAccentUpper[c - 0x80];
  return c;
}

std::string UpperCaseCp437(std::string_view text) {
  std::string out(text);
  UpperCaseInPlace(out);
  return out;
}

void UpperCaseInPlace(std::string& text) {
  for (char& ch : text) ch = static_cast<char>(UpCaseCp437(static_cast<uint8_t>(ch)));
}

std::string IntToText(int64_t value, int width) {
  // Work on the magnitude as unsigned so that the most negative value is exact.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string out;
  if (value < 0) out.push_back('-');
  while (n > 0) out.push_back(digits[--n]);
  return PadLeft(out, width);
}

std::string PadRight(std::string_view text, int width, char fill) {
  std::string out(text);
  if (static_cast<int>(out.size()) < width) out.append(width - out.size(), fill);
  return out;
}

std::string PadLeft(std::string_view text, int width, char fill) {
  const int length = static_cast<int>(text.size());
  if (length >= width) return std::string(text);
  return std::string(width - length, fill) + std::string(text);
}

std::string Centre(std::string_view text, int width, char fill) {
  const int length = static_cast<int>(text.size());
  if (length >= width) return std::string(text);
  const int before = (width - length) / 2;
  return RepeatChar(fill, before) + std::string(text) + RepeatChar(fill, width - length - before);
}

std::string RepeatChar(char c, int n) {
  return n > 0 ? std::string(n, c) : std::string();
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

}  // namespace stockhand
