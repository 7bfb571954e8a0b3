/*
 * Applies a field mask to single typed characters and to whole strings. The per-position decisions
 * go through IsEditable, which also does the bounds check, so a position outside the mask is
 * refused rather than read. Matches relies on Accept, so a text passes only if typing it would
 * store the same bytes.
 */
#include "kit/picture.h"

#include "kit/strings.h"

namespace stockhand {

namespace {
bool IsMask(char m) {
  return m == '!' || m == 'X' || m == '#';
}
// Each character is judged alone, so "#" positions can hold "1-." as well as a real number.
bool IsNumberChar(uint8_t ch) {
  return (ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.' || ch == ' ';
}
}  // namespace

Picture Picture::AnyChars(int width) {
  return Picture(std::string(width > 0 ? width : 0, 'X'));
}

bool Picture::IsEditable(int pos) const {
  return pos >= 0 && pos < width() && IsMask(mask_[pos]);
}

bool Picture::HasEditable() const {
  return NextEditable(0) >= 0;
}

std::optional<uint8_t> Picture::Accept(int pos, uint8_t ch) const {
  if (!IsEditable(pos)) return std::nullopt;
  switch (mask_[pos]) {
    case '!':
      return UpCaseCp437(ch);
    case '#':
      if (!IsNumberChar(ch)) return std::nullopt;
      return ch;
    default:
      return ch;
  }
}

int Picture::NextEditable(int pos) const {
  for (int p = pos < 0 ? 0 : pos; p < width(); ++p) {
    if (IsEditable(p)) return p;
  }
  return -1;
}

int Picture::PrevEditable(int pos) const {
  // A start past the end is clamped to the last position; for an empty mask that is -1 and the
  // loop never runs.
  for (int p = pos >= width() ? width() - 1 : pos; p >= 0; --p) {
    if (IsEditable(p)) return p;
  }
  return -1;
}

std::string Picture::Fit(std::string_view text) const {
  std::string out(width(), ' ');
  for (int p = 0; p < width(); ++p) {
    if (!IsEditable(p)) {
      out[p] = mask_[p];
    } else if (p < static_cast<int>(text.size())) {
      // Copied without asking Accept: a lower-case letter under "!" stays lower case here.
      out[p] = text[p];
    }
  }
  return out;
}

bool Picture::Matches(std::string_view text) const {
  for (int p = 0; p < width() && p < static_cast<int>(text.size()); ++p) {
    if (!IsEditable(p)) continue;
    const uint8_t ch = static_cast<uint8_t>(text[p]);
    const std::optional<uint8_t> taken = Accept(p, ch);
    if (!taken || *taken != ch) return false;
  }
  return true;
}

}  // namespace stockhand
