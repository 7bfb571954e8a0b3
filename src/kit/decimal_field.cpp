/*
 * Connects a Decimal variable to the entry screen as a field kind. The screen calls CheckSetUp
 * once when the field is added, takes the text to show from Format, and on leaving calls Store for
 * changed text or Keep for unchanged text. Both of these end in the same range check, and only
 * Store writes the variable.
 */
#include "kit/decimal_field.h"

#include <string>

#include "kit/strings.h"

namespace stockhand {

namespace {

constexpr int kDefaultWidth = 9;

// Decimals shown: the "#" after the picture's ".", or `places` when it has none.
int PlacesOf(std::string_view picture, int places) {
  // "######.##" has 9 characters with the point at index 6, so 9 - 6 - 1 = 2 places. A point in
  // the picture overrides `places`.
  const size_t point = picture.find('.');
  if (point == std::string_view::npos) return places < 0 ? 0 : places;
  return static_cast<int>(picture.size() - point - 1);
}

// Every position takes a number's characters; the picture's "." is one of them.
std::string EditMask(std::string_view picture) {
  const size_t width = picture.empty() ? kDefaultWidth : picture.size();
  return std::string(width, '#');
}

class DecimalField : public FieldKind {
 public:
  DecimalField(Decimal* variable, std::string_view picture, const Decimal& min, const Decimal& max,
               int places)
      : variable_(variable),
        picture_(EditMask(picture)),
        places_(PlacesOf(picture, places)),
        min_(min),
        max_(max),
        ranged_(!DecimalEqual(min, max)) {}

  // A reversed range would refuse every number and hold the operator in the field, so it is caught
  // before the field exists.
  FieldError CheckSetUp() const override {
    if (ranged_ && DecimalGreater(min_, max_)) {
      return FieldError::Of(kFieldErrorBadRange, kMsgOutOfRange);
    }
    return FieldError::Ok();
  }
  const Picture& picture() const override { return picture_; }
  std::string Format() const override {
    const DecimalText text = DecimalFormat(*variable_, static_cast<uint8_t>(picture_.width()),
                                           static_cast<uint8_t>(places_));
    // Fit holds the text to the field: 1234567.89 in 9 positions shows as "1234567.8".
    return picture_.Fit(text.view());
  }
  FieldError Store(std::string_view text) override {
    // Parsed into a local, so a refused text leaves the variable untouched.
    Decimal value{};
    uint16_t code = 0;
    DecimalParse(TrimRight(text), value, code);
    if (code != 0) return FieldError::Of(kFieldErrorBadNumber, kMsgBadNumber);
    const FieldError range = InRange(value);
    if (range.ok()) *variable_ = value;
    return range;
  }
  // The shown text is rounded to the field's places (7.25 shows as 7.3): only the variable's
  // own bytes say what is stored, so they are what a pass-through keeps.
  FieldError Keep() const override { return InRange(*variable_); }
  bool ClearOnFirstKey() const override { return true; }

 private:
  // Both limits are allowed values: with 0 to 100, 100 passes and 100.5 is refused.
  FieldError InRange(const Decimal& value) const {
    if (ranged_ && (DecimalLess(value, min_) || DecimalGreater(value, max_))) {
      return FieldError::Of(kFieldErrorOutOfRange, kMsgOutOfRange);
    }
    return FieldError::Ok();
  }

  // Not owned: it is read at each Format and must outlive the field.
  Decimal* variable_;
  Picture picture_;
  int places_;
  Decimal min_;
  Decimal max_;
  // False when min equals max, so a range of one single value cannot be expressed.
  bool ranged_;
};

}  // namespace

std::unique_ptr<FieldKind> MakeDecimalField(Decimal* variable, std::string_view picture,
                                            const Decimal& min, const Decimal& max, int places) {
  return std::make_unique<DecimalField>(variable, picture, min, max, places);
}

int AddDecimalField(EntryScreen& screen, std::string_view prompt, int prompt_row, int prompt_col,
                    std::string_view picture, int field_row, int field_col, Decimal* variable,
                    const Decimal& min, const Decimal& max, int places) {
  return screen.AddField(prompt, prompt_row, prompt_col, field_row, field_col,
                         MakeDecimalField(variable, picture, min, max, places));
}

}  // namespace stockhand
