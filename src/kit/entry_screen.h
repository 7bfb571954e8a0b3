// Entry screens: forms of prompts and fields that the operator fills in.
//
// Building one: construct it on a Console, set colours, delimiters and callbacks, add fields
// (their number is the order of adding, from 0), bind keys (the program binds End to command
// 35), then Edit from a field number. Edit draws every prompt and field, then edits fields one
// at a time until an exit command, which it returns: 43 accept (Ctrl+Enter), 44 abandon (Esc),
// 35 (End, once bound; callers read it as accept), 41 / 42 (PgUp / PgDn: callers edit again),
// or any command of 30 and above that the program bound to a key. current_field() then tells
// where the operator stood, so that a caller can edit again from there.
//
// Editing a field: the cursor starts on its first editable position, the field is drawn in the
// editing colour, and the help callback gets the field's number. Characters are checked by the
// field's Picture; a refused character beeps. In a number field (FieldKind::ClearOnFirstKey)
// the first character typed replaces the whole number. Keys: Left/Right move, Home and End
// (while End is not bound) go to the start / after the end of the text, Backspace deletes left, Del
// deletes at the cursor, Ins toggles insert mode (start: overwrite), Ctrl+Y clears the field,
// Ctrl+R restores the text the field had when it was entered. Enter, Tab and Down go to the next
// editable field, Shift+Tab and Up to the previous one (both wrap round); Ctrl+Home / Ctrl+End to
// the first / last.
//
// Leaving a field by any command but Esc first stores it (FieldKind::Store), or, when its text is
// the one it had on entering, keeps the variable exactly as it was (FieldKind::Keep): an error
// goes to the error callback and the operator stays in the field with the refused text, where
// in a number field the next character typed replaces it. Then, for every command Esc included,
// the field-check callback runs; returning false cancels the command and keeps the operator in
// the field (or puts them on the field the callback chose with SetNextField); returning true
// carries the command out, a moving command going to the SetNextField choice if one was made.
// Esc drops what was typed in the field (its variable keeps its value).
//
// Protected fields are shown but never edited; grey fields are protected and drawn with prompt,
// field and delimiters in attribute 7. Callbacks may change protection, choose the next field,
// and redraw while Edit runs. If no field is editable, Edit draws the form and returns 44 at
// once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/console.h"
#include "kit/field.h"
#include "kit/keys.h"

namespace stockhand {

// Exit commands.
inline constexpr int kCmdEnd = 35;       // the program binds End here
inline constexpr int kCmdPageUp = 41;    // PgUp
inline constexpr int kCmdPageDown = 42;  // PgDn
inline constexpr int kCmdAccept = 43;    // Ctrl+Enter
inline constexpr int kCmdAbandon = 44;   // Esc
// A bound command of this value or above ends the edit and is returned.
inline constexpr int kFirstExitCommand = 30;

// Editing commands (below kFirstExitCommand); keys may be bound to these too.
inline constexpr int kCmdNone = 0;
inline constexpr int kCmdLeft = 1;
inline constexpr int kCmdRight = 2;
inline constexpr int kCmdFieldStart = 3;
inline constexpr int kCmdFieldEnd = 4;
inline constexpr int kCmdBackspace = 5;
inline constexpr int kCmdDelete = 6;
inline constexpr int kCmdInsert = 7;
inline constexpr int kCmdClearField = 8;
inline constexpr int kCmdRestoreField = 9;
inline constexpr int kCmdNextField = 10;
inline constexpr int kCmdPrevField = 11;
inline constexpr int kCmdFirstField = 12;
inline constexpr int kCmdLastField = 13;

// Most fields one screen takes.
inline constexpr int kMaxEntryFields = 100;

struct EntryColours {
  uint8_t prompt = 0x0F;
  uint8_t field = 0x1F;
  uint8_t editing = 0x70;
  uint8_t second = 0x70;  // literal characters of a picture
};

class EntryScreen {
 public:
  using HelpHook = std::function<void(int field)>;
  using CheckHook = std::function<bool(int field, int command)>;
  using ErrorHook = std::function<void(int code, const std::string& message)>;

  explicit EntryScreen(Console& console);
  ~EntryScreen();
  EntryScreen(const EntryScreen&) = delete;
  EntryScreen& operator=(const EntryScreen&) = delete;

  // ---- Set-up ----
  void SetColours(const EntryColours& colours) { colours_ = colours; }
  void SetColours(uint8_t prompt, uint8_t field, uint8_t editing, uint8_t second) {
    colours_ = EntryColours{prompt, field, editing, second};
  }
  const EntryColours& colours() const { return colours_; }
  // Characters drawn just left and right of every field (0: none), in `attr`.
  void SetDelimiters(uint8_t left, uint8_t right, uint8_t attr);
  // Later fields protected or not: fields added from now on start protected when on.
  void SetProtectNewFields(bool on) { protect_new_ = on; }
  void SetHelpHook(HelpHook hook) { help_ = std::move(hook); }
  void SetCheckHook(CheckHook hook) { check_ = std::move(hook); }
  void SetErrorHook(ErrorHook hook) { error_ = std::move(hook); }

  // Adds a field of any kind with its prompt. Returns the field's number, or -1 after reporting
  // code 1 (too many fields) or the kind's set-up error through the error callback.
  int AddField(std::string_view prompt, int prompt_row, int prompt_col, int field_row,
               int field_col, std::unique_ptr<FieldKind> kind);
  // The kit's kinds (fields.h).
  int AddTextField(std::string_view prompt, int prompt_row, int prompt_col,
                   std::string_view picture, int field_row, int field_col, int width,
                   std::string* variable);
  int AddIntegerField(std::string_view prompt, int prompt_row, int prompt_col,
                      std::string_view picture, int field_row, int field_col, int16_t* variable,
                      int min, int max);
  int AddByteField(std::string_view prompt, int prompt_row, int prompt_col,
                   std::string_view picture, int field_row, int field_col, uint8_t* variable,
                   int min, int max);

  // Binds `key` to `command` (an editing command, or an exit command >= 30); replaces the kit's
  // own meaning of the key.
  void BindKey(PcKey key, int command);

  int field_count() const { return static_cast<int>(fields_.size()); }

  // ---- Protection, usable from callbacks ----
  void SetProtected(int field, bool on);
  void SetGrey(int field, bool on);
  bool IsProtected(int field) const;
  // Shows only `columns` columns of a wider field (an 80-character address in 30 columns):
  // while the field is edited the view scrolls with the cursor, otherwise the start shows. The
  // right delimiter follows the shown columns.
  void SetShownWidth(int field, int columns);
  bool IsGrey(int field) const;
  // From a callback: the field to go to once the current command is done (or, when the check
  // callback cancels it, the field to stay on).
  void SetNextField(int field);

  // ---- Running ----
  // Edits from `field` (moved on to the next editable field if protected) until an exit command.
  int Edit(int field);
  int current_field() const { return current_; }
  // Draws every prompt and field (the current one in the editing colour while Edit runs).
  void Draw();
  void DrawField(int field);

 private:
  struct Field;
  struct EditState;
  int Resolve(PcKey key) const;
  int NextEditable(int from, int step) const;
  int EditOne(int field);
  bool Apply(EditState& state, int command, PcKey key);
  bool TypeChar(EditState& state, uint8_t typed);
  int Leave(int field, int command, const EditState& state);
  int Target(int command) const;
  void Report(const FieldError& error);
  void KeepCursorInView(const Field& f, int pos);

  Console& console_;
  EntryColours colours_;
  uint8_t delim_left_ = 0;
  uint8_t delim_right_ = 0;
  uint8_t delim_attr_ = 0x07;
  bool protect_new_ = false;
  HelpHook help_;
  CheckHook check_;
  ErrorHook error_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::map<uint16_t, int> bindings_;
  int current_ = 0;
  int editing_ = -1;
  int scroll_ = 0;  // first position shown of the field being edited
  int next_field_ = -1;
  std::string edit_text_;
};

}  // namespace stockhand
