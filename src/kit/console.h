// Console: the program's screen, keyboard, clock and speaker in one object.
//
// Every module that shows anything takes a `Console&`. It holds the 80 x 25 cell buffer
// (screen.h) with the PC screen unit's state around it -- the window, the cursor, the text
// attribute -- and passes keys, time and tones through to its Backend and Clock. Nothing above
// the kit talks to a terminal.
//
// Coordinates: WriteAt, ReadCell, SetCursor and the Rect of SetWindow are absolute screen
// positions (row 1..25, column 1..80). GotoXY / WhereX / WhereY and Write work inside the current
// window, as on the PC: (1, 1) is the window's top-left cell.
//
// The buffer is shown (Backend::Present) whenever the program waits or polls: before a key is
// waited for, read or polled for, before a delay, and on Refresh(). Writes in between cost no
// terminal output.
//
// Test use: see headless.h (HeadlessConsole builds one on a virtual clock with scripted keys).
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/backend.h"
#include "kit/clock.h"
#include "kit/keys.h"
#include "kit/screen.h"

namespace stockhand {

// Text modes as the PC numbers them: 3 is 80-column colour, 7 monochrome.
inline constexpr int kTextModeColour80 = 3;
inline constexpr int kTextModeMono = 7;

enum class AdapterClass : uint8_t { kMono, kCga, kEga, kVga };

class Console {
 public:
  // Neither is owned; both must outlive the Console. The screen starts blank in attribute 7,
  // window whole screen, cursor at (1, 1), text attribute 7, normal cursor.
  Console(Backend& backend, Clock& clock);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // ---- The screen buffer ----
  ScreenBuffer& buffer() { return buffer_; }
  const ScreenBuffer& buffer() const { return buffer_; }

  // Clears the window in the text attribute and puts the cursor at its top-left cell.
  void ClearScreen();
  // Clears from the cursor to the right edge of the window in the text attribute; the cursor
  // stays.
  void ClearToEndOfRow();
  // Writes `text` at absolute (row, col) in `attr`, clipped at column 80, not limited by the
  // window; the cursor does not move.
  void WriteAt(int row, int col, std::string_view text, uint8_t attr);
  // The cell at absolute (row, col).
  Cell ReadCell(int row, int col) const { return buffer_.At(row, col); }

  // Writes at the cursor in the text attribute, inside the window: the cursor advances, wraps at
  // the window's right edge, and at its bottom the window scrolls up. CR returns to column 1, LF
  // moves down a row, Backspace moves left (not past column 1), the bell character (7) sounds the
  // bell and writes nothing.
  void Write(std::string_view text);
  // Write(text) followed by CR LF.
  void WriteLine(std::string_view text = {});

  // Whole-screen and one-row copies (characters and attributes).
  ScreenImage SaveScreen() const { return buffer_.image(); }
  void RestoreScreen(const ScreenImage& image) { buffer_.SetImage(image); }
  RowImage SaveRow(int row) const { return buffer_.Row(row); }
  void RestoreRow(int row, const RowImage& cells) { buffer_.SetRow(row, cells); }

  // ---- Window and cursor ----
  // Sets the window to absolute columns left..right, rows top..bottom and puts the cursor at its
  // top-left cell. An impossible rectangle (outside the screen, or left > right, top > bottom)
  // is ignored, as on the PC.
  void SetWindow(int left, int top, int right, int bottom);
  Rect window() const { return window_; }
  // Cursor at window-relative (col, row); ignored when outside the window.
  void GotoXY(int col, int row);
  int WhereX() const { return cursor_col_ - window_.left + 1; }
  int WhereY() const { return cursor_row_ - window_.top + 1; }
  // Cursor at absolute (row, col), clipped to the screen.
  void SetCursor(int row, int col);
  int CursorRow() const { return cursor_row_; }
  int CursorCol() const { return cursor_col_; }
  void SetCursorShape(CursorShape shape) { cursor_shape_ = shape; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  void NormalCursor() { cursor_shape_ = CursorShape::kNormal; }
  void BlockCursor() { cursor_shape_ = CursorShape::kBlock; }
  void HiddenCursor() { cursor_shape_ = CursorShape::kHidden; }

  // ---- Colours ----
  // Foreground 0..15; a value above 15 means its low nibble with blink.
  void TextColor(int colour);
  // Background 0..7 (higher bits ignored); the blink bit stays.
  void TextBackground(int colour);
  uint8_t text_attr() const { return text_attr_; }
  void SetTextAttr(uint8_t attr) { text_attr_ = attr; }

  // ---- Display facts and switches ----
  // 3 (80-column colour) when the backend shows colours, else 7 (monochrome).
  int TextMode() const;
  AdapterClass adapter() const;
  // The rows of the text mode in force (always 25 here).
  int ScreenRows() const { return kScreenRows; }
  // Colour mapping for monochrome displays; kept as a switch, the backend's own monochrome
  // rendering does the mapping.
  void SetMonoMapping(bool on) { mono_mapping_ = on; }
  bool mono_mapping() const { return mono_mapping_; }
  // Ctrl-Break checking: kept as a switch. Ctrl+C always arrives as the key 3.
  void SetBreakChecking(bool on) { break_checking_ = on; }
  bool break_checking() const { return break_checking_; }

  // ---- Keyboard ----
  // True when a key (or the second byte of an extended key) is waiting. Does not wait.
  bool KeyPressed();
  // The next byte of a key, waiting as long as needed: an ordinary key's character, or 0 and on
  // the next call the scan code of an extended key.
  uint8_t ReadKey();
  // The next whole key, waiting as long as needed (the pending scan code of a half-read extended
  // key first).
  PcKey ReadPcKey();
  // Waits at most `timeout_ms` (-1: no limit) until a key is waiting; the key is not read.
  bool WaitForKey(int timeout_ms);
  // Reads and discards keys while a key is waiting.
  void FlushKeys();
  // NumLock off, so the keypad sends cursor keys (only where the device allows it, backend.h).
  void NumLockOff() { backend_.NumLockOff(); }

  // ---- Time and sound ----
  int64_t NowMs() { return clock_.NowMs(); }
  // Shows the screen, then lets `ms` pass.
  void Delay(int ms);
  // Tone of `hz` until the next Tone or Silence.
  void Tone(int hz) { backend_.Tone(hz); }
  void Silence() { backend_.Tone(0); }
  // The bell character: the terminal beeps.
  void Bell() { backend_.Bell(); }

  // Shows the buffer and cursor on the backend now.
  void Refresh();

  Backend& backend() { return backend_; }
  Clock& clock() { return clock_; }

 private:
  void NewLine();
  void PutChar(uint8_t c);

  Backend& backend_;
  Clock& clock_;
  ScreenBuffer buffer_;
  Rect window_;
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  CursorShape cursor_shape_ = CursorShape::kNormal;
  uint8_t text_attr_ = kDefaultAttr;
  bool mono_mapping_ = false;
  bool break_checking_ = true;
  bool scan_pending_ = false;
  uint8_t pending_scan_ = 0;
};

}  // namespace stockhand
