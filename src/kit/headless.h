// The headless backend: a Console for tests, driven by a script of keys on a virtual clock.
//
// Scripted keys arrive in order. A key given without a time arrives the moment the program next
// waits for a key (Console::WaitForKey, ReadKey, ReadPcKey) while no key is waiting: the operator
// types it as soon as the program asks. A key given a virtual time arrives at that time (or, if
// an earlier key is still in the script, right after that one): a wait that reaches the time
// ends then, and KeyPressed sees it once the clock has passed it. Polling (KeyPressed) never
// makes an untimed key arrive, so FlushKeys before a prompt does not eat the script.
//
// When the program waits without a time limit and the script is spent, the backend acts on its
// ExhaustedPolicy: by default it writes "headless key script exhausted" with the screen to
// standard error and aborts, so a test that forgot a key fails loudly instead of hanging.
//
// Usage in a test:
//   HeadlessConsole h;
//   h.Type("12");                          // untimed keys
//   h.Press(ExtendedKey(kScanDown));
//   h.PressAt(4000, CharKey(kKeyEsc));     // arrives at virtual time 4000 ms
//   RunMyScreen(h.console());
//   EXPECT_EQ(h.Text(25, 1, 5), "Saved");
//   EXPECT_EQ(h.Attr(25, 1), 0x0C);
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "kit/backend.h"
#include "kit/clock.h"
#include "kit/console.h"

namespace stockhand {

// A tone change seen by the headless backend: at virtual time `at_ms` the speaker went to `hz`
// (0 = silence).
struct ToneEvent {
  int64_t at_ms = 0;
  int hz = 0;
  friend constexpr bool operator==(const ToneEvent&, const ToneEvent&) = default;
};

enum class ExhaustedPolicy : uint8_t {
  kAbort,   // report and abort the process (default)
  kEscape,  // deliver Esc keys from then on (for screens that Esc always ends)
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(VirtualClock& clock, bool colour = true);

  // ---- The script ----
  void Press(PcKey key);                   // untimed
  void PressAt(int64_t at_ms, PcKey key);  // arrives at virtual time at_ms
  void Type(std::string_view cp437_text);  // untimed ordinary keys, one per character
  void set_exhausted_policy(ExhaustedPolicy p) { policy_ = p; }
  // Keys still in the script plus keys that arrived but were not read.
  size_t keys_left() const { return script_.size() + waiting_.size(); }

  // ---- What the program showed (as of its last Present) ----
  const ScreenImage& shown() const { return shown_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  const std::vector<ToneEvent>& tones() const { return tones_; }
  // Virtual times at which the bell sounded.
  const std::vector<int64_t>& bells() const { return bells_; }
  int presents() const { return presents_; }
  // How often the program switched NumLock off.
  int numlock_offs() const { return numlock_offs_; }

  // ---- Backend ----
  void Present(const ScreenImage& cells, int row, int col, CursorShape shape) override;
  bool KeyWaiting() override;
  bool WaitForKey(int timeout_ms) override;
  PcKey TakeKey() override;
  void Tone(int hz) override;
  void Bell() override;
  void NumLockOff() override { ++numlock_offs_; }
  bool HasColour() const override { return colour_; }

 private:
  struct Scripted {
    PcKey key;
    int64_t at_ms;  // -1: untimed
  };
  void ArriveDue();
  void OnExhausted();

  VirtualClock& clock_;
  bool colour_;
  std::deque<Scripted> script_;
  std::deque<PcKey> waiting_;
  ExhaustedPolicy policy_ = ExhaustedPolicy::kAbort;
  ScreenImage shown_{};
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  CursorShape cursor_shape_ = CursorShape::kNormal;
  std::vector<ToneEvent> tones_;
  std::vector<int64_t> bells_;
  int presents_ = 0;
  int numlock_offs_ = 0;
};

// A virtual clock, a headless backend and a Console over them, ready for a test.
class HeadlessConsole {
 public:
  explicit HeadlessConsole(bool colour = true);

  Console& console() { return console_; }
  HeadlessBackend& backend() { return backend_; }
  VirtualClock& clock() { return clock_; }

  void Press(PcKey key) { backend_.Press(key); }
  void PressAt(int64_t at_ms, PcKey key) { backend_.PressAt(at_ms, key); }
  void Type(std::string_view cp437_text) { backend_.Type(cp437_text); }

  // The console's buffer now (not only as last presented).
  Cell At(int row, int col) const { return console_.buffer().At(row, col); }
  uint8_t Attr(int row, int col) const { return At(row, col).attr; }
  std::string Text(int row, int col, int count) const {
    return console_.buffer().Text(row, col, count);
  }
  std::string RowText(int row) const { return console_.buffer().RowText(row); }
  // The whole screen as 25 lines of UTF-8 text, for failure messages.
  std::string Dump() const;
  int64_t now() { return clock_.NowMs(); }

 private:
  VirtualClock clock_;
  HeadlessBackend backend_;
  Console console_;
};

}  // namespace stockhand
