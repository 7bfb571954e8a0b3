/*
 * Keeps a cell buffer with a window, a cursor and a text attribute, and hands it to the backend
 * when the program waits, polls or refreshes. Write feeds characters one by one to PutChar, which
 * acts on control codes, stores the others at the cursor and calls NewLine to move down or scroll.
 * ReadKey splits an extended key over two calls, and the other key methods take the held scan code
 * into account.
 */
#include "kit/console.h"

namespace stockhand {

Console::Console(Backend& backend, Clock& clock) : backend_(backend), clock_(clock) {}

void Console::ClearScreen() {
  buffer_.Fill(window_, Cell{' ', text_attr_});
  cursor_row_ = window_.top;
  cursor_col_ = window_.left;
}

void Console::ClearToEndOfRow() {
  buffer_.Fill(Rect{cursor_col_, cursor_row_, window_.right, cursor_row_}, Cell{' ', text_attr_});
}

void Console::WriteAt(int row, int col, std::string_view text, uint8_t attr) {
  buffer_.WriteAt(row, col, text, attr);
}

// The column stays as it is, so a line feed alone goes straight down; PutChar resets the column
// itself when it wraps.
void Console::NewLine() {
  if (cursor_row_ < window_.bottom) {
    ++cursor_row_;
  } else {
    buffer_.ScrollUp(window_, Cell{' ', text_attr_});
  }
}

void Console::PutChar(uint8_t c) {
  switch (c) {
    case '\r':
      cursor_col_ = window_.left;
      return;
    case '\n':
      NewLine();
      return;
    case kKeyBackspace:
      if (cursor_col_ > window_.left) --cursor_col_;
      return;
    case kKeyBell:
      backend_.Bell();
      return;
    default:
      break;
  }
  buffer_.Set(cursor_row_, cursor_col_, Cell{c, text_attr_});
  if (cursor_col_ < window_.right) {
    ++cursor_col_;
  } else {
    // The wrap happens at once, not at the next character, so filling the window's bottom right
    // cell already scrolls it.
    cursor_col_ = window_.left;
    NewLine();
  }
}

void Console::Write(std::string_view text) {
  for (char ch : text) PutChar(static_cast<uint8_t>(ch));
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  PutChar('\r');
  PutChar('\n');
}

void Console::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kScreenCols || bottom > kScreenRows || left > right ||
      top > bottom) {
    return;
  }
  window_ = Rect{left, top, right, bottom};
  cursor_row_ = top;
  cursor_col_ = left;
}

void Console::GotoXY(int col, int row) {
  // Inside the window only; compared before adding, so a far-off value cannot overflow.
  if (col < 1 || row < 1 || col > window_.width() || row > window_.height()) return;
  cursor_row_ = window_.top + row - 1;
  cursor_col_ = window_.left + col - 1;
}

// The limit is the screen and not the window, so the cursor may end up outside the window.
void Console::SetCursor(int row, int col) {
  cursor_row_ = row < 1 ? 1 : (row > kScreenRows ? kScreenRows : row);
  cursor_col_ = col < 1 ? 1 : (col > kScreenCols ? kScreenCols : col);
}

void Console::TextColor(int colour) {
  uint8_t fg = static_cast<uint8_t>(colour & 0x0F);
  if (colour > 15) fg |= 0x80;
  // Only the background bits survive, so a colour of 15 or less also ends an earlier blink: 7
  // turns 0xDC into 0x57.
  text_attr_ = static_cast<uint8_t>((text_attr_ & 0x70) | fg);
}

void Console::TextBackground(int colour) {
  text_attr_ = static_cast<uint8_t>((text_attr_ & 0x8F) | ((colour & 0x07) << 4));
}

int Console::TextMode() const {
  return backend_.HasColour() ? kTextModeColour80 : kTextModeMono;
}

AdapterClass Console::adapter() const {
  return backend_.HasColour() ? AdapterClass::kVga : AdapterClass::kMono;
}

// Polling shows the screen too: a list that prints and polls for Esc must show its progress.
bool Console::KeyPressed() {
  if (scan_pending_) return true;
  Refresh();
  return backend_.KeyWaiting();
}

PcKey Console::ReadPcKey() {
  if (scan_pending_) {
    scan_pending_ = false;
    return ExtendedKey(pending_scan_);
  }
  Refresh();
  // TakeKey needs a waiting key, so a wait that returns without one is repeated.
  while (!backend_.WaitForKey(-1)) {
  }
  return backend_.TakeKey();
}

uint8_t Console::ReadKey() {
  if (scan_pending_) {
    scan_pending_ = false;
    return pending_scan_;
  }
  const PcKey key = ReadPcKey();
  if (key.extended()) {
    scan_pending_ = true;
    pending_scan_ = key.scan;
    return 0;
  }
  return key.ch;
}

bool Console::WaitForKey(int timeout_ms) {
  if (scan_pending_) return true;
  Refresh();
  return backend_.WaitForKey(timeout_ms);
}

void Console::FlushKeys() {
  // A half-read extended key goes too, or the next ReadKey would return its scan code.
  scan_pending_ = false;
  while (backend_.KeyWaiting()) backend_.TakeKey();
}

void Console::Delay(int ms) {
  Refresh();
  clock_.Delay(ms);
}

void Console::Refresh() {
  backend_.Present(buffer_.image(), cursor_row_, cursor_col_, cursor_shape_);
}

}  // namespace stockhand
