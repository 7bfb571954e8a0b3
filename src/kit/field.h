// The field interface of the entry screens: what a kind of field must do.
//
// An entry screen (entry_screen.h) edits every field the same way, as a line of text laid over a
// Picture; a FieldKind links that text to the program's variable. The kit brings text, 16-bit
// integer and byte fields; others (the Decimal field, decimal_field.h) implement this interface
// and are added with EntryScreen::AddField without any change to the kit.
//
// The contract, in the order the screen uses it:
//   - CheckSetUp when the field is added: a non-ok FieldError (code 2 for an impossible range) is
//     reported through the error callback and the field is not added;
//   - picture(): fixed for the field's life; its width is the field's width on the screen;
//   - Format(): the text for the variable's current value, exactly picture().width() long; called
//     whenever the field is drawn and when editing of it starts;
//   - Store(text) when the operator leaves the field (by any command but Esc) with a text other
//     than the one the field had when it was entered: `text` is the field's text,
//     picture().width() long; returns ok after writing the variable, or an error (code and
//     message for the error callback) leaving the variable as it was, and the operator stays in
//     the field;
//   - Keep() instead of Store when the operator leaves with the text unchanged: the variable
//     keeps its bytes exactly (a price with more places than the field shows, a value cut to
//     the field's width, a text with trailing blanks), so passing through a field never changes
//     a value. A kind may still refuse a value it holds outside its range, as Store would;
//   - ClearOnFirstKey(): when true, a character typed first after entering the field replaces the
//     whole text (numbers); otherwise it is typed into the text at the cursor.
#pragma once

#include <string>
#include <string_view>

#include "kit/picture.h"

namespace stockhand {

// Error codes reported through an entry screen's error callback.
inline constexpr int kFieldErrorSetUp = 0;          // message empty
inline constexpr int kFieldErrorTooManyFields = 1;  // "Too many edit fields."
inline constexpr int kFieldErrorBadRange = 2;       // "Number is out of range."
inline constexpr int kFieldErrorNoMemory = 3;       // "Insufficient memory"
inline constexpr int kFieldErrorBadNumber = 4;      // "Invalid number format."
inline constexpr int kFieldErrorOutOfRange = 5;     // "Number is out of range."
inline constexpr int kFieldErrorRequired = 6;       // "Field is required."
inline constexpr int kFieldErrorIllegalChar = 9;    // "Illegal character entered."

inline constexpr std::string_view kMsgTooManyFields = "Too many edit fields.";
inline constexpr std::string_view kMsgOutOfRange = "Number is out of range.";
inline constexpr std::string_view kMsgNoMemory = "Insufficient memory";
inline constexpr std::string_view kMsgBadNumber = "Invalid number format.";
inline constexpr std::string_view kMsgRequired = "Field is required.";
inline constexpr std::string_view kMsgIllegalChar = "Illegal character entered.";

struct FieldError {
  int code = -1;  // -1: no error
  std::string message;
  bool ok() const { return code < 0; }
  static FieldError Ok() { return {}; }
  static FieldError Of(int code, std::string_view message) {
    return FieldError{code, std::string(message)};
  }
};

class FieldKind {
 public:
  virtual ~FieldKind() = default;
  virtual FieldError CheckSetUp() const { return FieldError::Ok(); }
  virtual const Picture& picture() const = 0;
  virtual std::string Format() const = 0;
  virtual FieldError Store(std::string_view text) = 0;
  virtual FieldError Keep() const { return FieldError::Ok(); }
  virtual bool ClearOnFirstKey() const { return false; }
};

}  // namespace stockhand
