// PC keyboard keys as the rest of the program sees them.
//
// A key is what the PC BIOS keyboard service delivered: an ordinary key is its code-page-437
// character (Enter 13, Esc 27, Backspace 8, Tab 9, Ctrl+A..Ctrl+Z 1..26, Ctrl+Enter 10); an
// extended key has character 0 and a scan code (F1 = 59 ... F10 = 68, Home 71, Up 72, ...).
// ReadKey hands an extended key out as two bytes, 0 then the scan code; menus report the last
// key as one byte, the character or 128 + the scan code (MenuByte).
#pragma once

#include <cstdint>

namespace stockhand {

struct PcKey {
  uint8_t ch = 0;    // the character; 0 for an extended key
  uint8_t scan = 0;  // the scan code of an extended key; 0 for an ordinary key

  constexpr bool extended() const { return ch == 0; }
  // The menu's one-byte form: the character, or 128 + scan code for an extended key (kept to
  // one byte, so the few scan codes above 127 wrap round).
  constexpr uint8_t MenuByte() const { return ch != 0 ? ch : static_cast<uint8_t>(128 + scan); }
  // The 16-bit BIOS key code: scan code in the high byte, character in the low byte.
  constexpr uint16_t Code() const { return static_cast<uint16_t>((scan << 8) | ch); }
  friend constexpr bool operator==(const PcKey&, const PcKey&) = default;
};

constexpr PcKey CharKey(uint8_t ch) {
  return PcKey{ch, 0};
}
constexpr PcKey ExtendedKey(uint8_t scan) {
  return PcKey{0, scan};
}

// Ordinary keys.
inline constexpr uint8_t kKeyBell = 7;
inline constexpr uint8_t kKeyBackspace = 8;
inline constexpr uint8_t kKeyTab = 9;
inline constexpr uint8_t kKeyCtrlEnter = 10;
inline constexpr uint8_t kKeyEnter = 13;
inline constexpr uint8_t kKeyEsc = 27;
// Ctrl+letter is the letter's position in the alphabet (Ctrl+A = 1).
constexpr uint8_t CtrlKey(char letter) {
  return static_cast<uint8_t>((letter & 0x1F));
}

// Scan codes of extended keys.
inline constexpr uint8_t kScanShiftTab = 15;
inline constexpr uint8_t kScanF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kScanF2 = 60;
inline constexpr uint8_t kScanF3 = 61;
inline constexpr uint8_t kScanF4 = 62;
inline constexpr uint8_t kScanF5 = 63;
inline constexpr uint8_t kScanF6 = 64;
inline constexpr uint8_t kScanF7 = 65;
inline constexpr uint8_t kScanF8 = 66;
inline constexpr uint8_t kScanF9 = 67;
inline constexpr uint8_t kScanF10 = 68;
inline constexpr uint8_t kScanHome = 71;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanPgUp = 73;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanCentre = 76;  // keypad 5
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanEnd = 79;
inline constexpr uint8_t kScanDown = 80;
inline constexpr uint8_t kScanPgDn = 81;
inline constexpr uint8_t kScanIns = 82;
inline constexpr uint8_t kScanDel = 83;
inline constexpr uint8_t kScanShiftF1 = 84;  // Shift+F1..F10 are 84..93
inline constexpr uint8_t kScanCtrlF1 = 94;   // Ctrl+F1..F10 are 94..103
inline constexpr uint8_t kScanAltF1 = 104;   // Alt+F1..F10 are 104..113
inline constexpr uint8_t kScanCtrlLeft = 115;
inline constexpr uint8_t kScanCtrlRight = 116;
inline constexpr uint8_t kScanCtrlEnd = 117;
inline constexpr uint8_t kScanCtrlPgDn = 118;
inline constexpr uint8_t kScanCtrlHome = 119;
inline constexpr uint8_t kScanAlt1 = 120;  // Alt+1..Alt+9, Alt+0 are 120..129
inline constexpr uint8_t kScanCtrlPgUp = 132;
inline constexpr uint8_t kScanF11 = 133;
inline constexpr uint8_t kScanF12 = 134;
inline constexpr uint8_t kScanShiftF11 = 135;
inline constexpr uint8_t kScanShiftF12 = 136;
inline constexpr uint8_t kScanCtrlF11 = 137;
inline constexpr uint8_t kScanCtrlF12 = 138;
inline constexpr uint8_t kScanAltF11 = 139;
inline constexpr uint8_t kScanAltF12 = 140;
inline constexpr uint8_t kScanCtrlUp = 141;
inline constexpr uint8_t kScanCtrlDown = 145;
inline constexpr uint8_t kScanCtrlIns = 146;
inline constexpr uint8_t kScanCtrlDel = 147;

// Scan code of F1..F10 (n = 1..10).
constexpr uint8_t FunctionKeyScan(int n) {
  return static_cast<uint8_t>(kScanF1 + n - 1);
}

// The scan code Alt+letter gives (the key's position on the keyboard), or 0 for a non-letter.
uint8_t AltLetterScan(char letter);

}  // namespace stockhand
