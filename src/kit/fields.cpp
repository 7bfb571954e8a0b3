/*
 * Links the text of an entry field to a caller's string, int16_t or uint8_t, in both directions.
 * Callers reach the two classes through the factory functions at the end, as both sit in the
 * unnamed namespace. For a number, the constructor settles the bounds, CheckSetUp tests them
 * against the type, and Store parses, checks the range and only then writes. Fields hold plain
 * pointers to the variables and own none of them.
 */
#include "kit/fields.h"

#include <limits>

#include "kit/strings.h"

namespace stockhand {

namespace {

class TextField : public FieldKind {
 public:
  TextField(std::string* variable, std::string_view picture, int width)
      : variable_(variable),
        picture_(picture.empty() ? Picture::AnyChars(width) : Picture(picture)) {}
  const Picture& picture() const override { return picture_; }
  std::string Format() const override { return picture_.Fit(*variable_); }
  // Format pads a short value to the full width, so the padding has to come off again: "NEW" in an
  // 8-wide field arrives with five blanks and is stored as three characters.
  FieldError Store(std::string_view text) override {
    *variable_ = std::string(TrimRight(text));
    return FieldError::Ok();
  }

 private:
  std::string* variable_;
  Picture picture_;
};

// Reads an optional sign and at least one digit, blanks around allowed; false for anything else.
// Values too large for 64 bits are clamped (they are out of every range anyway).
bool ParseWhole(std::string_view text, int64_t* value) {
  text = TrimLeft(TrimRight(text));
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Blank text or a lone sign ends here; without this test it would be read as 0.
  if (text.empty()) return false;
  int64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    // The cap keeps v below 10^13, so the multiplication cannot overflow. Further digits are still
    // checked but no longer added.
    if (v < 1'000'000'000'000LL) v = v * 10 + (ch - '0');
  }
  *value = negative ? -v : v;
  return true;
}

// The integer kinds: 16-bit signed and byte, told apart by their type's limits.
template <typename T>
class WholeField : public FieldKind {
 public:
  WholeField(T* variable, std::string_view picture, int min, int max, int default_width)
      : variable_(variable),
        picture_(picture.empty() ? Picture(std::string(default_width, '#')) : Picture(picture)),
        min_(min),
        max_(max) {
    if (min_ == max_) {
      min_ = std::numeric_limits<T>::min();
      max_ = std::numeric_limits<T>::max();
    }
  }
  FieldError CheckSetUp() const override {
    if (min_ > max_ || min_ < std::numeric_limits<T>::min() ||
        max_ > std::numeric_limits<T>::max()) {
      return FieldError::Of(kFieldErrorBadRange, kMsgOutOfRange);
    }
    return FieldError::Ok();
  }
  const Picture& picture() const override { return picture_; }
  std::string Format() const override {
    return picture_.Fit(IntToText(static_cast<int64_t>(*variable_), picture_.width()));
  }
  FieldError Store(std::string_view text) override {
    int64_t value = 0;
    if (!ParseWhole(text, &value)) return FieldError::Of(kFieldErrorBadNumber, kMsgBadNumber);
    const FieldError range = InRange(value);
    // The range test must precede the cast, which would otherwise wrap: 300 in a byte field would
    // become 44. CheckSetUp passes only bounds that fit T, so a value in range survives the cast.
    if (range.ok()) *variable_ = static_cast<T>(value);
    return range;
  }
  FieldError Keep() const override { return InRange(static_cast<int64_t>(*variable_)); }
  bool ClearOnFirstKey() const override { return true; }

 private:
  FieldError InRange(int64_t value) const {
    if (value < min_ || value > max_) return FieldError::Of(kFieldErrorOutOfRange, kMsgOutOfRange);
    return FieldError::Ok();
  }

  T* variable_;
  Picture picture_;
  int64_t min_;
  int64_t max_;
};

}  // namespace

std::unique_ptr<FieldKind> MakeTextField(std::string* variable, std::string_view picture,
                                         int width) {
  return std::make_unique<TextField>(variable, picture, width);
}

std::unique_ptr<FieldKind> MakeIntegerField(int16_t* variable, std::string_view picture, int min,
                                            int max) {
  // Six positions fit the longest value, "-32768".
  return std::make_unique<WholeField<int16_t>>(variable, picture, min, max, 6);
}

std::unique_ptr<FieldKind> MakeByteField(uint8_t* variable, std::string_view picture, int min,
                                         int max) {
  return std::make_unique<WholeField<uint8_t>>(variable, picture, min, max, 3);
}

}  // namespace stockhand
