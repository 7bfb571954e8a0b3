/*
 * Turns key names, characters and escape sequences into PC keys by bringing each form down to a
 * Named key with modifier bits, or to a character code with modifier bits. Compose turns the first
 * into a scan code; FromModifiedChar and FromChar handle the second. FromBytes picks between a
 * sequence and a single character, and FromSequence strips the introducer before FromCsi or
 * FromSs3 reads the parameters and the final letter. FromTerminfoKey tries the sequence first and
 * then the name. There is no state between calls, so a caller must pass a whole sequence at once.
 */
#include "kit/key_decoder.h"

#include <cstdlib>
#include <string>

#include "kit/cp437.h"

namespace stockhand {

namespace {

// The keys that have extended scan codes, and the modifiers that change them.
enum class Named : uint8_t {
  // The order matters: kHome to kDel index kCursorScans, and kF1 to kF12 must stay consecutive and
  // last, because Compose treats everything from kF1 on as a function key and other code adds
  // offsets to kF1.
  kHome,
  kUp,
  kPgUp,
  kLeft,
  kCentre,
  kRight,
  kEnd,
  kDown,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};
// The bit values equal xterm's modifier parameter minus one, which lets ModsFromParam work by
// subtraction.
constexpr uint8_t kShift = 1, kAlt = 2, kCtrl = 4;

// There is no shift column: a shifted cursor key gets its plain code.
struct Scans {
  uint8_t plain, ctrl, alt;
};
// Cursor keys in Named order (Home .. Del); 0 where the PC has no code.
constexpr Scans kCursorScans[] = {
    {71, 119, 151}, {72, 141, 152}, {73, 132, 153}, {75, 115, 155}, {76, 143, 0},   {77, 116, 157},
    {79, 117, 159}, {80, 145, 160}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163},
};

DecodedKey Key(PcKey key) {
  return DecodedKey{DecodeStatus::kKey, key};
}
DecodedKey Ignored() {
  return DecodedKey{DecodeStatus::kIgnored, PcKey{}};
}
DecodedKey Refused() {
  return DecodedKey{DecodeStatus::kRefused, PcKey{}};
}

// Picks one scan code even when several modifiers are held. Function keys prefer Alt, then Ctrl,
// then Shift; cursor keys prefer Ctrl, then Alt. Ctrl+Shift+F1 therefore gives the same key as
// Ctrl+F1.
DecodedKey Compose(Named named, uint8_t mods) {
  const int n = static_cast<int>(named);
  if (named >= Named::kF1) {
    const int f = n - static_cast<int>(Named::kF1);  // 0..11
    // F11 and F12 have code ranges of their own, away from F1 to F10: F10 is 68 but F11 is 133.
    // For F12, f is 11 and base is 1, giving 134.
    if (f >= 10) {
      const uint8_t base = static_cast<uint8_t>(f - 10);
      if (mods & kAlt) return Key(ExtendedKey(kScanAltF11 + base));
      if (mods & kCtrl) return Key(ExtendedKey(kScanCtrlF11 + base));
      if (mods & kShift) return Key(ExtendedKey(kScanShiftF11 + base));
      return Key(ExtendedKey(kScanF11 + base));
    }
    if (mods & kAlt) return Key(ExtendedKey(static_cast<uint8_t>(kScanAltF1 + f)));
    if (mods & kCtrl) return Key(ExtendedKey(static_cast<uint8_t>(kScanCtrlF1 + f)));
    if (mods & kShift) return Key(ExtendedKey(static_cast<uint8_t>(kScanShiftF1 + f)));
    return Key(ExtendedKey(static_cast<uint8_t>(kScanF1 + f)));
  }
  const Scans& s = kCursorScans[n];
  const uint8_t scan = (mods & kCtrl) ? s.ctrl : (mods & kAlt) ? s.alt : s.plain;
  // Alt with the centre key is the one combination in the table without a code.
  return scan != 0 ? Key(ExtendedKey(scan)) : Ignored();
}

// An xterm modifier parameter (1 + shift 1, alt 2, ctrl 4) to our bits.
uint8_t ModsFromParam(int param) {
  // A parameter of 5 gives 4, which is Ctrl; 0 (missing) and 1 both mean no modifier. The mask
  // drops higher bits, so 9 also counts as unmodified.
  return param > 1 ? static_cast<uint8_t>((param - 1) & 7) : 0;
}

struct NameEntry {
  const char* name;
  Named key;
  uint8_t mods;
};
// Shifted entries end in the same scan codes as the plain ones, because Compose ignores Shift for
// cursor keys. KEY_SR and KEY_SF are ncurses' scroll keys, which terminals commonly send for
// Shift+Up and Shift+Down.
constexpr NameEntry kKeyNames[] = {
    {"KEY_HOME", Named::kHome, 0},
    {"KEY_UP", Named::kUp, 0},
    {"KEY_PPAGE", Named::kPgUp, 0},
    {"KEY_LEFT", Named::kLeft, 0},
    {"KEY_B2", Named::kCentre, 0},
    {"KEY_BEG", Named::kCentre, 0},
    {"KEY_RIGHT", Named::kRight, 0},
    {"KEY_END", Named::kEnd, 0},
    {"KEY_DOWN", Named::kDown, 0},
    {"KEY_NPAGE", Named::kPgDn, 0},
    {"KEY_IC", Named::kIns, 0},
    {"KEY_DC", Named::kDel, 0},
    {"KEY_A1", Named::kHome, 0},
    {"KEY_A3", Named::kPgUp, 0},
    {"KEY_C1", Named::kEnd, 0},
    {"KEY_C3", Named::kPgDn, 0},
    {"KEY_SHOME", Named::kHome, kShift},
    {"KEY_SEND", Named::kEnd, kShift},
    {"KEY_SLEFT", Named::kLeft, kShift},
    {"KEY_SRIGHT", Named::kRight, kShift},
    {"KEY_SR", Named::kUp, kShift},
    {"KEY_SF", Named::kDown, kShift},
    {"KEY_SPREVIOUS", Named::kPgUp, kShift},
    {"KEY_SNEXT", Named::kPgDn, kShift},
    {"KEY_SIC", Named::kIns, kShift},
    {"KEY_SDC", Named::kDel, kShift},
};

// ncurses' names for modified cursor keys from terminfo: "kHOM5" is Ctrl+Home.
struct ExtendedName {
  const char* stem;
  Named key;
};
constexpr ExtendedName kExtendedNames[] = {
    {"kHOM", Named::kHome},  {"kUP", Named::kUp},   {"kPRV", Named::kPgUp}, {"kLFT", Named::kLeft},
    {"kRIT", Named::kRight}, {"kEND", Named::kEnd}, {"kDN", Named::kDown},  {"kNXT", Named::kPgDn},
    {"kIC", Named::kIns},    {"kDC", Named::kDel},
};

// F1..F12 plain, F13..F24 shifted, F25..F36 with Ctrl, F37..F48 Ctrl+Shift, F49..F60 Alt: the
// numbering xterm-like terminals give in terminfo.
DecodedKey FromFunctionNumber(int n) {
  if (n < 1 || n > 60) return Ignored();
  static constexpr uint8_t kGroupMods[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt};
  // For n = 25, group is 24 / 12 = 2 and index is 0, so the key is Ctrl+F1.
  const int group = (n - 1) / 12, index = (n - 1) % 12;
  return Compose(static_cast<Named>(static_cast<int>(Named::kF1) + index), kGroupMods[group]);
}

// Parses "a;b;c" decimal parameters; missing ones are 0.
int ParseParams(std::string_view text, int* params, int max) {
  int count = 0;
  int value = 0;
  bool any = false;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      value = value * 10 + (ch - '0');
      // The cap keeps a long run of digits from overflowing int: the next step reaches at most
      // 1000009.
      if (value > 100000) value = 100000;
      any = true;
    } else if (ch == ';') {
      if (count < max) params[count++] = value;
      value = 0;
      any = true;
    } else {
      return -1;
    }
  }
  if (any && count < max) params[count++] = value;
  return count;
}

// A character code with modifiers, as modifyOtherKeys and CSI-u report it.
DecodedKey FromModifiedChar(int code, uint8_t mods) {
  // The special cases come first, since FromChar knows nothing of modifiers. Any combination not
  // caught here loses its modifiers, so Shift+Enter is plain Enter.
  if (code == kKeyEnter && (mods & kCtrl)) return Key(CharKey(kKeyCtrlEnter));
  if (code == kKeyTab && (mods & kShift)) return Key(ExtendedKey(kScanShiftTab));
  if (code < 0x80 && ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'))) {
    // Alt is tested before Ctrl, so Ctrl+Alt+letter gives the Alt code.
    if (mods & kAlt) return Key(ExtendedKey(AltLetterScan(static_cast<char>(code))));
    if (mods & kCtrl) return Key(CharKey(CtrlKey(static_cast<char>(code))));
  }
  if (code >= '0' && code <= '9' && (mods & kAlt)) {
    // The codes follow the digit row, where 0 comes after 9: with kScanAlt1 at 120, Alt+1 is 120,
    // Alt+9 is 128 and Alt+0 is 129.
    return Key(
        ExtendedKey(static_cast<uint8_t>(code == '0' ? kScanAlt1 + 9 : kScanAlt1 + code - '1')));
  }
  return KeyDecoder::FromChar(static_cast<char32_t>(code));
}

// Needs count to be at least 1, which FromCsi checks before calling.
DecodedKey FromTilde(const int* p, int count) {
  const uint8_t mods = count > 1 ? ModsFromParam(p[1]) : 0;
  switch (p[0]) {
    case 1:
    case 7:
      return Compose(Named::kHome, mods);
    case 2:
      return Compose(Named::kIns, mods);
    case 3:
      return Compose(Named::kDel, mods);
    case 4:
    case 8:
      return Compose(Named::kEnd, mods);
    case 5:
      return Compose(Named::kPgUp, mods);
    case 6:
      return Compose(Named::kPgDn, mods);
    case 27:
      // In this form the modifiers come second and the character code third: "27;5;13" is Ctrl
      // with code 13, which becomes Ctrl+Enter.
      return count >= 3 ? FromModifiedChar(p[2], ModsFromParam(p[1])) : Ignored();
    default:
      break;
  }
  // 11..15 F1..F5, 17..21 F6..F10, 23..24 F11..F12.
  static constexpr int kFirst[] = {11, 17, 23};
  static constexpr int kLast[] = {15, 21, 24};
  static constexpr int kBase[] = {0, 5, 10};
  // The numbering has gaps at 16 and 22, so each unbroken range is matched by itself. For 18 the
  // second range gives 5 + 18 - 17 = 6, which is F7.
  for (int g = 0; g < 3; ++g) {
    if (p[0] >= kFirst[g] && p[0] <= kLast[g]) {
      return Compose(static_cast<Named>(static_cast<int>(Named::kF1) + kBase[g] + p[0] - kFirst[g]),
                     mods);
    }
  }
  return Ignored();
}

// The final letter of a CSI or SS3 sequence that names a key by itself.
bool NamedFromFinal(char final, Named* key) {
  switch (final) {
    case 'A':
      *key = Named::kUp;
      return true;
    case 'B':
      *key = Named::kDown;
      return true;
    case 'C':
      *key = Named::kRight;
      return true;
    case 'D':
      *key = Named::kLeft;
      return true;
    case 'E':
      *key = Named::kCentre;
      return true;
    case 'F':
      *key = Named::kEnd;
      return true;
    case 'H':
      *key = Named::kHome;
      return true;
    case 'P':
      *key = Named::kF1;
      return true;
    case 'Q':
      *key = Named::kF2;
      return true;
    case 'R':
      *key = Named::kF3;
      return true;
    case 'S':
      *key = Named::kF4;
      return true;
    default:
      // *key is left unset here, so callers must test the result before they use it.
      return false;
  }
}

// Takes the sequence without its "ESC [". The last byte selects the key, and everything before it
// must be plain parameters.
DecodedKey FromCsi(std::string_view body) {
  if (body.empty()) return Ignored();
  // The Linux console sends F1..F5 as ESC [ [ A .. E.
  if (body.size() == 2 && body[0] == '[' && body[1] >= 'A' && body[1] <= 'E') {
    return Compose(static_cast<Named>(static_cast<int>(Named::kF1) + body[1] - 'A'), 0);
  }
  const char final = body.back();
  int p[4] = {0, 0, 0, 0};
  const int count = ParseParams(body.substr(0, body.size() - 1), p, 4);
  // A private marker such as the "?" in "?1;2c" ends here, so terminal replies of that kind do not
  // turn into keys.
  if (count < 0) return Ignored();
  if (final == '~') return count > 0 ? FromTilde(p, count) : Ignored();
  if (final == 'u')
    return count > 0 ? FromModifiedChar(p[0], count > 1 ? ModsFromParam(p[1]) : 0) : Ignored();
  if (final == 'Z') return Key(ExtendedKey(kScanShiftTab));
  if (final == 'G' && count <= 1) return Compose(Named::kCentre, 0);  // Linux console keypad 5
  Named key;
  if (!NamedFromFinal(final, &key)) return Ignored();
  // The first parameter does not matter for these finals: "1;5H" is Home from the H and Ctrl from
  // the 5, giving code 119.
  return Compose(key, count > 1 ? ModsFromParam(p[1]) : 0);
}

// The character an application-mode keypad key stands for ("\EOq" is keypad 1), or 0.
char KeypadChar(char final) {
  // The ten letters run in digit order, so "w" is seven past "p" and gives '7'.
  if (final >= 'p' && final <= 'y') return static_cast<char>('0' + (final - 'p'));
  switch (final) {
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    case 'X':
      return '=';
    case 'M':
      return static_cast<char>(kKeyEnter);
    default:
      return 0;
  }
}

DecodedKey FromSs3(std::string_view body) {
  if (body.empty()) return Ignored();
  const char final = body.back();
  // Keypad letters are tried first; none of them is also a final that NamedFromFinal knows, so the
  // order hides no key.
  if (const char ch = KeypadChar(final)) return Key(CharKey(static_cast<uint8_t>(ch)));
  int p[2] = {0, 0};
  const int count = ParseParams(body.substr(0, body.size() - 1), p, 2);
  if (count < 0) return Ignored();
  Named key;
  if (!NamedFromFinal(final, &key)) return Ignored();
  // The modifier is taken from the last parameter, so both "5P" and "1;5P" after "ESC O" mean
  // Ctrl+F1. With two slots in p, count - 1 is at most 1.
  return Compose(key, count > 0 ? ModsFromParam(p[count - 1]) : 0);
}

}  // namespace

uint8_t AltLetterScan(char letter) {
  // Each letter's index plus 16 is its scan code, and the nul bytes fill the codes between the
  // keyboard rows. A sits at index 14, giving 30, and Z at 28, giving 44.
  static constexpr char kRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
  const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
  // Must come before the search: a nul argument would otherwise match the padding and return a
  // code.
  if (upper < 'A' || upper > 'Z') return 0;
  for (int i = 0; i < static_cast<int>(sizeof(kRows)); ++i) {
    if (kRows[i] == upper) return static_cast<uint8_t>(16 + i);
  }
  return 0;
}

DecodedKey KeyDecoder::FromKeyName(std::string_view name) {
  for (const NameEntry& e : kKeyNames) {
    if (name == e.name) return Compose(e.key, e.mods);
  }
  if (name == "KEY_ENTER") return Key(CharKey(kKeyEnter));
  if (name == "KEY_BACKSPACE") return Key(CharKey(kKeyBackspace));
  if (name == "KEY_BTAB") return Key(ExtendedKey(kScanShiftTab));
  if (name.starts_with("KEY_F(") && name.ends_with(")")) {
    // Six characters precede the number and one follows it, so "KEY_F(12)" leaves "12".
    const std::string digits(name.substr(6, name.size() - 7));
    // Two digits at most keep atoi within range; FromFunctionNumber then rejects 0 and anything
    // above 60.
    if (digits.empty() || digits.size() > 2) return Ignored();
    for (char ch : digits) {
      if (ch < '0' || ch > '9') return Ignored();
    }
    return FromFunctionNumber(std::atoi(digits.c_str()));
  }
  for (const ExtendedName& e : kExtendedNames) {
    const std::string_view stem(e.stem);
    // Exactly one character may follow the stem. For "kHOM5" that digit is an xterm modifier
    // parameter, so 5 becomes Ctrl.
    if (name.size() == stem.size() + 1 && name.starts_with(stem)) {
      const char digit = name.back();
      if (digit >= '2' && digit <= '7') return Compose(e.key, ModsFromParam(digit - '0'));
    }
  }
  return Ignored();
}

DecodedKey KeyDecoder::FromTerminfoKey(std::string_view name, std::string_view sequence) {
  const DecodedKey by_sequence = FromSequence(sequence);
  // A refused sequence falls back to the name just as an ignored or empty one does.
  if (by_sequence.status == DecodeStatus::kKey) return by_sequence;
  return FromKeyName(name);
}

DecodedKey KeyDecoder::FromChar(char32_t c) {
  // DEL must be caught before the ASCII test below, which would pass it on as character 127.
  if (c == 0x7F) return Key(CharKey(kKeyBackspace));
  if (c == 0) return Ignored();
  if (c < 0x80) return Key(CharKey(static_cast<uint8_t>(c)));
  uint8_t code = 0;
  // Symbols whose CP437 code lies below 0x80 are refused as well, because that code would read as
  // a control key or an ASCII character.
  if (UnicodeToCp437(c, &code) && code >= 0x80) return Key(CharKey(code));
  return Refused();
}

DecodedKey KeyDecoder::FromSequence(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != kKeyEsc) return Ignored();
  if (bytes.size() == 1) return Key(CharKey(kKeyEsc));
  const std::string_view rest = bytes.substr(1);
  // Extra leading Escs are dropped one at a time, so "ESC ESC [ A" is still Up, while nothing but
  // Escs is the Esc key.
  if (rest[0] == kKeyEsc) return rest.size() == 1 ? Key(CharKey(kKeyEsc)) : FromSequence(rest);
  if (rest.size() >= 2 && rest[0] == '[') return FromCsi(rest.substr(1));
  if (rest.size() >= 2 && rest[0] == 'O') return FromSs3(rest.substr(1));
  // A lone "[" or "O" after Esc also lands here, since the two tests above need at least one more
  // byte. "ESC O" is thus Alt+O.
  if (rest.size() == 1) return FromModifiedChar(static_cast<uint8_t>(rest[0]), kAlt);
  return Ignored();
}

bool KeyDecoder::JoinsEscape(char32_t next) {
  // The letter range already covers the "O" that opens SS3 sequences, so only "[" needs naming.
  return (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
         (next >= '0' && next <= '9') || next == '[';
}

DecodedKey KeyDecoder::FromBytes(std::string_view bytes) {
  if (bytes.empty()) return Ignored();
  if (bytes[0] == kKeyEsc) return FromSequence(bytes);
  char32_t u = 0;
  const int used = DecodeUtf8(bytes, &u);
  // The input must be exactly one character: both leftover bytes and an incomplete character fail
  // this test.
  if (used != static_cast<int>(bytes.size())) return Ignored();
  return u == 0xFFFD ? Refused() : FromChar(u);
}

}  // namespace stockhand
