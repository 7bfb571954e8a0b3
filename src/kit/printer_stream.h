// PrinterStream: the one text stream to the printer on LPT1 that receipts and lists write to.
//
// Each Write goes to the target at once. A write the target refuses sets the sticky error
// status; while it is set every further write is skipped without effect (the rest of the line
// and its line end included), until the status is taken. Taking it returns it and clears it:
// only the printer checks of the shell (CheckPrinterWrite, PrintSpaces) do that, and they tell
// the operator. So a fault loses the line from the point of failure on, and printing goes on.
//
// failures() counts every refused write since the stream was made, for a caller that must know
// whether a whole run went through (a list that empties its file only after a clean print).
#pragma once

#include <cstdint>
#include <string_view>

#include "kit/printer.h"

namespace stockhand {

class PrinterStream {
 public:
  // `target` is not owned and may be null (every write then fails with ENXIO).
  explicit PrinterStream(PrinterTarget* target = nullptr) : target_(target) {}

  void Bind(PrinterTarget* target) { target_ = target; }
  PrinterTarget* target() const { return target_; }

  // Sends `text` unless the error status is set (an empty text sends nothing).
  void Write(std::string_view text);
  // Write(text), then CR LF.
  void WriteLine(std::string_view text = {});

  // Returns the error status and clears it (0: all went well since the last time).
  uint16_t TakeErrorStatus();
  // The status without clearing it.
  uint16_t error_status() const { return error_status_; }
  int64_t failures() const { return failures_; }

 private:
  PrinterTarget* target_;
  uint16_t error_status_ = 0;
  int64_t failures_ = 0;
};

}  // namespace stockhand
