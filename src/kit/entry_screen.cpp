#include "kit/entry_screen.h"

#include "kit/fields.h"

namespace stockhand {

// Internal results: the check callback cancelled the command (edit current_ again); the field
// refused its text (the operator stays in it with what was typed).
static constexpr int kStay = -1;
static constexpr int kStoreFailed = -2;

struct EntryScreen::Field {
  std::string prompt;
  int prompt_row;
  int prompt_col;
  int row;
  int col;
  std::unique_ptr<FieldKind> kind;
  bool is_protected = false;
  bool grey = false;
  int shown = 0;  // columns on the screen when fewer than the width (SetShownWidth)
  int width() const { return kind->picture().width(); }
  int screen_width() const { return shown > 0 && shown < width() ? shown : width(); }
  // The kind's text, held to the field's width: a kind that gets its length wrong can neither
  // make the screen read nor write past the field.
  std::string Text() const {
    std::string text = kind->Format();
    text.resize(static_cast<size_t>(width()), ' ');
    return text;
  }
};

// The text being edited in one field and the cursor inside it.
struct EntryScreen::EditState {
  const Picture& picture;
  std::string text;
  std::string original;
  int pos = 0;  // 0-based; picture width means just after the field
  bool insert = false;
  bool first_key = true;
  bool clear_on_first = false;
};

EntryScreen::EntryScreen(Console& console) : console_(console) {}
EntryScreen::~EntryScreen() = default;

void EntryScreen::SetDelimiters(uint8_t left, uint8_t right, uint8_t attr) {
  delim_left_ = left;
  delim_right_ = right;
  delim_attr_ = attr;
}

void EntryScreen::Report(const FieldError& error) {
  if (error_) error_(error.code, error.message);
}

int EntryScreen::AddField(std::string_view prompt, int prompt_row, int prompt_col, int field_row,
                          int field_col, std::unique_ptr<FieldKind> kind) {
  if (static_cast<int>(fields_.size()) >= kMaxEntryFields) {
    Report(FieldError::Of(kFieldErrorTooManyFields, kMsgTooManyFields));
    return -1;
  }
  const FieldError setup = kind->CheckSetUp();
  if (!setup.ok()) {
    Report(setup);
    return -1;
  }
  auto field = std::make_unique<Field>();
  field->prompt = std::string(prompt);
  field->prompt_row = HoldPosition(prompt_row);
  field->prompt_col = HoldPosition(prompt_col);
  field->row = HoldPosition(field_row);
  field->col = HoldPosition(field_col);
  field->kind = std::move(kind);
  field->is_protected = protect_new_;
  fields_.push_back(std::move(field));
  return static_cast<int>(fields_.size()) - 1;
}

int EntryScreen::AddTextField(std::string_view prompt, int prompt_row, int prompt_col,
                              std::string_view picture, int field_row, int field_col, int width,
                              std::string* variable) {
  return AddField(prompt, prompt_row, prompt_col, field_row, field_col,
                  MakeTextField(variable, picture, width));
}

int EntryScreen::AddIntegerField(std::string_view prompt, int prompt_row, int prompt_col,
                                 std::string_view picture, int field_row, int field_col,
                                 int16_t* variable, int min, int max) {
  return AddField(prompt, prompt_row, prompt_col, field_row, field_col,
                  MakeIntegerField(variable, picture, min, max));
}

int EntryScreen::AddByteField(std::string_view prompt, int prompt_row, int prompt_col,
                              std::string_view picture, int field_row, int field_col,
                              uint8_t* variable, int min, int max) {
  return AddField(prompt, prompt_row, prompt_col, field_row, field_col,
                  MakeByteField(variable, picture, min, max));
}

void EntryScreen::BindKey(PcKey key, int command) {
  bindings_[key.Code()] = command;
}

void EntryScreen::SetProtected(int field, bool on) {
  if (field >= 0 && field < field_count()) fields_[field]->is_protected = on;
}

void EntryScreen::SetGrey(int field, bool on) {
  if (field >= 0 && field < field_count()) fields_[field]->grey = on;
}

void EntryScreen::SetShownWidth(int field, int columns) {
  if (field >= 0 && field < field_count()) fields_[field]->shown = columns;
}

bool EntryScreen::IsProtected(int field) const {
  return field >= 0 && field < field_count() &&
         (fields_[field]->is_protected || fields_[field]->grey);
}

bool EntryScreen::IsGrey(int field) const {
  return field >= 0 && field < field_count() && fields_[field]->grey;
}

void EntryScreen::SetNextField(int field) {
  if (field >= 0 && field < field_count()) next_field_ = field;
}

void EntryScreen::DrawField(int index) {
  if (index < 0 || index >= field_count()) return;
  const Field& f = *fields_[index];
  const bool grey = f.grey;
  const bool editing = index == editing_;
  console_.WriteAt(f.prompt_row, f.prompt_col, f.prompt, grey ? kDefaultAttr : colours_.prompt);
  const uint8_t delim = grey ? kDefaultAttr : delim_attr_;
  if (delim_left_ != 0) console_.WriteAt(f.row, f.col - 1, std::string(1, delim_left_), delim);
  if (delim_right_ != 0) {
    console_.WriteAt(f.row, f.col + f.screen_width(), std::string(1, delim_right_), delim);
  }
  const std::string text = editing ? edit_text_ : f.Text();
  const uint8_t attr = grey ? kDefaultAttr : (editing ? colours_.editing : colours_.field);
  const Picture& picture = f.kind->picture();
  // A field shown narrower than its width shows its start, or while edited the stretch around
  // the cursor (the position just after the last character shows as a blank).
  const int first = editing ? scroll_ : 0;
  for (int c = 0; c < f.screen_width(); ++c) {
    const int p = first + c;
    const uint8_t a = (!grey && p < f.width() && !picture.IsEditable(p)) ? colours_.second : attr;
    const std::string shown = p < static_cast<int>(text.size()) ? text.substr(p, 1) : " ";
    console_.WriteAt(f.row, f.col + c, shown, a);
  }
}

void EntryScreen::Draw() {
  for (int i = 0; i < field_count(); ++i) DrawField(i);
}

int EntryScreen::NextEditable(int from, int step) const {
  const int n = field_count();
  for (int k = 1; k <= n; ++k) {
    const int i = ((from + step * k) % n + n) % n;
    if (!IsProtected(i)) return i;
  }
  return -1;
}

int EntryScreen::Resolve(PcKey key) const {
  const auto bound = bindings_.find(key.Code());
  if (bound != bindings_.end()) return bound->second;
  if (!key.extended()) {
    switch (key.ch) {
      case kKeyEnter:
      case kKeyTab:
        return kCmdNextField;
      case kKeyCtrlEnter:
        return kCmdAccept;
      case kKeyEsc:
        return kCmdAbandon;
      case kKeyBackspace:
        return kCmdBackspace;
      case CtrlKey('Y'):
        return kCmdClearField;
      case CtrlKey('R'):
        return kCmdRestoreField;
      default:
        return kCmdNone;
    }
  }
  switch (key.scan) {
    case kScanLeft:
      return kCmdLeft;
    case kScanRight:
      return kCmdRight;
    case kScanHome:
      return kCmdFieldStart;
    case kScanEnd:
      return kCmdFieldEnd;
    case kScanUp:
      return kCmdPrevField;
    case kScanShiftTab:
      return kCmdPrevField;
    case kScanDown:
      return kCmdNextField;
    case kScanDel:
      return kCmdDelete;
    case kScanIns:
      return kCmdInsert;
    case kScanPgUp:
      return kCmdPageUp;
    case kScanPgDn:
      return kCmdPageDown;
    case kScanCtrlHome:
      return kCmdFirstField;
    case kScanCtrlEnd:
      return kCmdLastField;
    default:
      return kCmdNone;
  }
}

namespace {

// Removes the character at `pos`: the editable characters after it move one place left.
void DeleteAt(const Picture& picture, std::string& text, int pos) {
  int p = pos;
  for (int q = picture.NextEditable(p + 1); q >= 0; q = picture.NextEditable(q + 1)) {
    text[p] = text[q];
    p = q;
  }
  if (p >= 0 && p < picture.width()) text[p] = ' ';
}

// Opens a place at `pos`; false when the last editable character is not blank.
bool InsertAt(const Picture& picture, std::string& text, int pos) {
  const int last = picture.PrevEditable(picture.width() - 1);
  if (last < 0 || text[last] != ' ') return false;
  for (int q = last; q > pos;) {
    const int prev = picture.PrevEditable(q - 1);
    text[q] = text[prev];
    q = prev;
  }
  return true;
}

int EndOfText(const Picture& picture, const std::string& text) {
  int end = -1;
  for (int p = 0; p < picture.width(); ++p) {
    if (picture.IsEditable(p) && text[p] != ' ') end = p;
  }
  const int next = picture.NextEditable(end + 1);
  return next >= 0 ? next : picture.width();
}

}  // namespace

// Carries out an editing command (or types the key); false when the key was refused.
bool EntryScreen::Apply(EditState& s, int command, PcKey key) {
  const Picture& pic = s.picture;
  const int first = pic.NextEditable(0);
  switch (command) {
    case kCmdLeft: {
      const int p = pic.PrevEditable(s.pos - 1);
      if (p >= 0) s.pos = p;
      return true;
    }
    case kCmdRight: {
      if (s.pos < pic.width()) {
        const int p = pic.NextEditable(s.pos + 1);
        s.pos = p >= 0 ? p : pic.width();
      }
      return true;
    }
    case kCmdFieldStart:
      s.pos = first;
      return true;
    case kCmdFieldEnd:
      s.pos = EndOfText(pic, s.text);
      return true;
    case kCmdBackspace: {
      const int p = pic.PrevEditable(s.pos - 1);
      if (p < 0) return false;
      s.pos = p;
      DeleteAt(pic, s.text, p);
      return true;
    }
    case kCmdDelete:
      if (s.pos < pic.width()) DeleteAt(pic, s.text, s.pos);
      return true;
    case kCmdInsert:
      s.insert = !s.insert;
      return true;
    case kCmdClearField:
      s.text = pic.Fit("");
      s.pos = first;
      return true;
    case kCmdRestoreField:
      s.text = s.original;
      s.pos = first;
      return true;
    default:
      break;
  }
  if (key.extended() || key.ch < ' ') return true;  // no meaning here: ignored
  return TypeChar(s, key.ch);
}

// Types `typed` at the cursor through the picture; false when refused.
bool EntryScreen::TypeChar(EditState& s, uint8_t typed) {
  const Picture& pic = s.picture;
  if (s.first_key && s.clear_on_first) {
    // A number is replaced by what is typed first, unless that character is refused.
    const int first = pic.NextEditable(0);
    if (first < 0 || !pic.Accept(first, typed)) return false;
    s.text = pic.Fit("");
    s.pos = first;
  }
  if (s.pos >= pic.width()) return false;
  const std::optional<uint8_t> ch = pic.Accept(s.pos, typed);
  if (!ch) return false;
  if (s.insert && !InsertAt(pic, s.text, s.pos)) return false;
  s.text[s.pos] = static_cast<char>(*ch);
  const int next = pic.NextEditable(s.pos + 1);
  s.pos = next >= 0 ? next : pic.width();
  return true;
}

// Leaves `field` by `command`: stores the text (not for Esc) and asks the check callback. A text
// the operator left as it was on entering is not read back: the shown text may be rounded or
// cut, and only the variable holds the exact value, so the kind keeps it.
// Returns the command, kStay when the callback cancelled it, or kStoreFailed.
int EntryScreen::Leave(int field, int command, const EditState& state) {
  if (command != kCmdAbandon) {
    FieldKind& kind = *fields_[field]->kind;
    const FieldError stored = state.text == state.original ? kind.Keep() : kind.Store(state.text);
    if (!stored.ok()) {
      Report(stored);
      return kStoreFailed;
    }
  }
  next_field_ = -1;
  if (check_ && !check_(field, command)) return kStay;
  return command;
}

int EntryScreen::EditOne(int field) {
  Field& f = *fields_[field];
  EditState s{f.kind->picture(), f.Text(), {}, 0, false, true, f.kind->ClearOnFirstKey()};
  s.original = s.text;
  s.pos = s.picture.NextEditable(0);
  if (s.pos < 0) s.pos = 0;
  if (help_) help_(field);
  editing_ = field;
  scroll_ = 0;
  while (true) {
    edit_text_ = s.text;
    KeepCursorInView(f, s.pos);
    DrawField(field);
    console_.SetCursor(f.row, f.col + s.pos - scroll_);
    const PcKey key = console_.ReadPcKey();
    const int command = Resolve(key);
    const bool leaves = command == kCmdNextField || command == kCmdPrevField ||
                        command == kCmdFirstField || command == kCmdLastField ||
                        command >= kFirstExitCommand;
    if (!leaves) {
      if (!Apply(s, command, key)) console_.Bell();
      s.first_key = false;
      continue;
    }
    if (command == kCmdAbandon) s.text = s.original;
    const int result = Leave(field, command, s);
    if (result == kStoreFailed) {
      // The operator stays in the field with what was typed; in a number field the next
      // character typed replaces the refused number, as on entering the field.
      s.first_key = true;
      continue;
    }
    editing_ = -1;
    DrawField(field);
    return result;
  }
}

void EntryScreen::KeepCursorInView(const Field& f, int pos) {
  const int columns = f.screen_width();
  if (pos < scroll_) scroll_ = pos;
  if (pos >= scroll_ + columns) scroll_ = pos - columns + 1;
}

// The field a moving command goes to from current_.
int EntryScreen::Target(int command) const {
  if (next_field_ >= 0) {
    return IsProtected(next_field_) ? NextEditable(next_field_, 1) : next_field_;
  }
  switch (command) {
    case kCmdNextField:
      return NextEditable(current_, 1);
    case kCmdPrevField:
      return NextEditable(current_, -1);
    case kCmdFirstField:
      return NextEditable(field_count() - 1, 1);
    case kCmdLastField:
      return NextEditable(0, -1);
    default:
      return IsProtected(current_) ? NextEditable(current_, 1) : current_;
  }
}

int EntryScreen::Edit(int field) {
  if (field_count() == 0) return kCmdAbandon;
  current_ = (field >= 0 && field < field_count()) ? field : 0;
  if (IsProtected(current_)) current_ = NextEditable(current_, 1);
  editing_ = -1;
  Draw();
  if (current_ < 0) {
    current_ = 0;
    return kCmdAbandon;
  }
  while (true) {
    next_field_ = -1;
    const int command = EditOne(current_);
    const int target = Target(command == kStay ? kCmdNone : command);
    // An exit command stands even when a callback protected every field: the operator's
    // accept must not turn into an abandon.
    if (command >= kFirstExitCommand) {
      if (target >= 0) current_ = target;
      return command;
    }
    if (target < 0) return kCmdAbandon;  // a callback protected every field
    current_ = target;
    Draw();
  }
}

}  // namespace stockhand
