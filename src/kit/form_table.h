// Forms declared as tables: each field of an entry screen as one row of data (prompt, place,
// picture, binding to the program's variable, help lines), and one routine that runs the form.
//
// A screen is then a declaration:
//
//     const FormField fields[] = {
//         {"Part Number: ", 4, 1, 4, 16, "!!!!!!!!!!!!!!!!!!!!", TextBinding{&number, 20},
//          {"Enter the full part number ...", "", ""}},
//         {"Quantity:", 11, 1, 11, 21, "######", IntegerBinding{&quantity}, {...}},
//     };
//     AddFormFields(screen, fields);
//     int command = RunForm(screen, 0, finish_check);
//
// The field numbers are the rows' positions in the table (0 first), as the entry screen numbers
// fields in the order of adding. The variables must outlive the screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "decimal/decimal.h"
#include "kit/entry_screen.h"

namespace stockhand {

struct TextBinding {
  std::string* variable;
  int width;
};
// Equal bounds mean the whole range of the type.
struct IntegerBinding {
  int16_t* variable;
  int min = 0;
  int max = 0;
};
struct ByteBinding {
  uint8_t* variable;
  int min = 0;
  int max = 0;
};
// Equal bounds mean no range; `places` is used when the picture has no ".".
struct DecimalBinding {
  Decimal* variable;
  Decimal min{};
  Decimal max{};
  int places = 0;
};
using FieldBinding = std::variant<TextBinding, IntegerBinding, ByteBinding, DecimalBinding>;

// Up to three lines of help for a field (empty lines clear their row).
using FieldHelpLines = std::array<std::string_view, 3>;

struct FormField {
  std::string_view prompt;
  int prompt_row;
  int prompt_col;
  int field_row;
  int field_col;
  std::string_view picture;
  FieldBinding binding;
  FieldHelpLines help{};
};

// Adds the fields in table order. False when one could not be added (the entry screen has then
// reported it through its error callback and the later fields are not added).
bool AddFormFields(EntryScreen& screen, std::span<const FormField> fields);

// The help lines of field `field` of the table (all empty outside it).
FieldHelpLines FormFieldHelp(std::span<const FormField> fields, int field);

// Called when the operator finishes the form (End or Ctrl+Enter), with the field where they
// stood: true accepts, false keeps the form open on that field (the check says why).
using FinishCheck = std::function<bool(int field)>;

// Edits from `start` until the form is finished or abandoned: returns kCmdAccept (End or
// Ctrl+Enter, once `finish` agrees) or kCmdAbandon (Esc). Page keys and other exit commands
// edit again from the field where the operator stood.
int RunForm(EntryScreen& screen, int start, const FinishCheck& finish = {});

}  // namespace stockhand
