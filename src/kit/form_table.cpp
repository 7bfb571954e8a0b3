/*
 * Builds an entry screen from a table of rows and runs it until the operator finishes or abandons.
 * AddFormFields turns each row's binding into a field kind and hands it to the screen, stopping at
 * the first failure; RunForm then calls Edit repeatedly and interprets the command it returns.
 */
#include "kit/form_table.h"

#include "kit/decimal_field.h"
#include "kit/fields.h"

namespace stockhand {
namespace {

std::unique_ptr<FieldKind> MakeKind(const FieldBinding& binding, std::string_view picture) {
  struct Maker {
    std::string_view picture;
    std::unique_ptr<FieldKind> operator()(const TextBinding& b) const {
      return MakeTextField(b.variable, picture, b.width);
    }
    std::unique_ptr<FieldKind> operator()(const IntegerBinding& b) const {
      return MakeIntegerField(b.variable, picture, b.min, b.max);
    }
    std::unique_ptr<FieldKind> operator()(const ByteBinding& b) const {
      return MakeByteField(b.variable, picture, b.min, b.max);
    }
    std::unique_ptr<FieldKind> operator()(const DecimalBinding& b) const {
      return MakeDecimalField(b.variable, picture, b.min, b.max, b.places);
    }
  };
  // The overload is picked by the alternative the variant holds, so a new binding type without an
  // overload here does not compile.
  return std::visit(Maker{picture}, binding);
}

}  // namespace

bool AddFormFields(EntryScreen& screen, std::span<const FormField> fields) {
  for (const FormField& f : fields) {
    if (screen.AddField(f.prompt, f.prompt_row, f.prompt_col, f.field_row, f.field_col,
                        MakeKind(f.binding, f.picture)) < 0)
      return false;
  }
  return true;
}

FieldHelpLines FormFieldHelp(std::span<const FormField> fields, int field) {
  if (field < 0 || field >= static_cast<int>(fields.size())) return {};
  return fields[static_cast<size_t>(field)].help;
}

int RunForm(EntryScreen& screen, int start, const FinishCheck& finish) {
  int command = screen.Edit(start);
  for (;;) {
    if (command == kCmdAbandon) return kCmdAbandon;
    if (command == kCmdEnd || command == kCmdAccept) {
      // An empty finish accepts at once. A refusal falls through to the Edit call below, which
      // reopens the field where the operator stood.
      if (!finish || finish(screen.current_field())) return kCmdAccept;
    }
    command = screen.Edit(screen.current_field());
  }
}

}  // namespace stockhand
