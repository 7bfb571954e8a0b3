// A Shell over a headless console whose stop is recorded instead of ending the test.
#pragma once

#include <string>
#include <utility>

#include "kit/headless.h"
#include "shell/shell.h"

namespace stockhand {

// What the operator saw at the last moment the program waited (text and attributes).
inline std::string ShownTextOf(HeadlessConsole& h, int row, int col, int count) {
  std::string text;
  for (int c = col; c < col + count && c <= 80; ++c)
    text += static_cast<char>(h.backend().shown()[CellIndex(row, c)].ch);
  return text;
}
inline uint8_t ShownAttrOf(HeadlessConsole& h, int row, int col) {
  return h.backend().shown()[CellIndex(row, col)].attr;
}
// `text` padded with blanks to a whole row.
inline std::string PaddedRow(std::string text) {
  text.resize(80, ' ');
  return text;
}

class ShellFixture {
 public:
  ShellFixture() : ShellFixture(true) {}
  explicit ShellFixture(bool colour) : h_(colour), shell_(h_.console()) {
    shell_.stop = [this](int code, std::string_view message) {
      ++stops_;
      stop_code_ = code;
      stop_message_ = std::string(message);
    };
  }

 protected:
  static std::string PadTo(std::string text) { return PaddedRow(std::move(text)); }
  std::string ShownText(int row, int col, int count) { return ShownTextOf(h_, row, col, count); }
  uint8_t ShownAttr(int row, int col) { return ShownAttrOf(h_, row, col); }

  // Fills row 25 with a pattern of characters and attributes no helper would write.
  void PaintBottomRow() {
    for (int col = 1; col <= 80; ++col)
      h_.console().buffer().Set(
          25, col, Cell{static_cast<uint8_t>('A' + col % 26), static_cast<uint8_t>(col * 3)});
  }

  HeadlessConsole h_;
  Shell shell_;
  int stops_ = 0;
  int stop_code_ = -1;
  std::string stop_message_;
};

}  // namespace stockhand
