/*
 * Plays a scripted operator on a virtual clock and records what the program shows and sounds. Keys
 * move from script_ to waiting_, and TakeKey reads only from waiting_. ArriveDue moves timed keys
 * that are due; WaitForKey moves an untimed key at once, or advances the clock to the next timed
 * one. A spent script matters only to a wait without a limit, which ends in OnExhausted.
 */
#include "kit/headless.h"

#include <cstdio>
#include <cstdlib>

#include "kit/cp437.h"

namespace stockhand {

HeadlessBackend::HeadlessBackend(VirtualClock& clock, bool colour)
    : clock_(clock), colour_(colour) {
  shown_.fill(Cell{});
}

void HeadlessBackend::Press(PcKey key) {
  script_.push_back(Scripted{key, -1});
}

void HeadlessBackend::PressAt(int64_t at_ms, PcKey key) {
  script_.push_back(Scripted{key, at_ms});
}

void HeadlessBackend::Type(std::string_view cp437_text) {
  for (char ch : cp437_text) Press(CharKey(static_cast<uint8_t>(ch)));
}

void HeadlessBackend::Present(const ScreenImage& cells, int row, int col, CursorShape shape) {
  shown_ = cells;
  cursor_row_ = row;
  cursor_col_ = col;
  cursor_shape_ = shape;
  ++presents_;
}

// Timed keys whose time has come join the waiting keys, in script order.
void HeadlessBackend::ArriveDue() {
  // Stops at the first untimed or future key, so a timed key behind an untimed one stays in the
  // script even when its time has passed.
  while (!script_.empty() && script_.front().at_ms >= 0 &&
         script_.front().at_ms <= clock_.NowMs()) {
    waiting_.push_back(script_.front().key);
    script_.pop_front();
  }
}

bool HeadlessBackend::KeyWaiting() {
  ArriveDue();
  return !waiting_.empty();
}

bool HeadlessBackend::WaitForKey(int timeout_ms) {
  if (KeyWaiting()) return true;
  if (script_.empty()) {
    if (timeout_ms < 0) {
      OnExhausted();
      // Reached only under kEscape, which has just queued an Esc; the other policy aborts the
      // process.
      return KeyWaiting();
    }
    clock_.Delay(timeout_ms);
    return false;
  }
  const Scripted& next = script_.front();
  if (next.at_ms < 0) {  // the operator types it now
    // The key is copied out before pop_front, which destroys the entry that next refers to.
    waiting_.push_back(next.key);
    script_.pop_front();
    return true;
  }
  // A key due exactly at the limit still arrives: at 960 ms with a timeout of 40, a key set for
  // 1000 is not later than 1000, so the clock advances to it.
  if (timeout_ms >= 0 && next.at_ms > clock_.NowMs() + timeout_ms) {
    clock_.Delay(timeout_ms);
    return false;
  }
  clock_.AdvanceTo(next.at_ms);
  return KeyWaiting();
}

PcKey HeadlessBackend::TakeKey() {
  ArriveDue();
  if (waiting_.empty()) return PcKey{};
  const PcKey key = waiting_.front();
  waiting_.pop_front();
  return key;
}

void HeadlessBackend::OnExhausted() {
  if (policy_ == ExhaustedPolicy::kEscape) {
    waiting_.push_back(CharKey(kKeyEsc));
    return;
  }
  std::fprintf(stderr, "headless key script exhausted at virtual time %lld ms; screen:\n",
               static_cast<long long>(clock_.NowMs()));
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line;
    for (int col = 1; col <= kScreenCols; ++col) {
      line.push_back(static_cast<char>(shown_[CellIndex(row, col)].ch));
    }
    std::fprintf(stderr, "%2d|%s|\n", row, Cp437ToUtf8(line).c_str());
  }
  std::abort();
}

void HeadlessBackend::Tone(int hz) {
  tones_.push_back(ToneEvent{clock_.NowMs(), hz});
}

void HeadlessBackend::Bell() {
  bells_.push_back(clock_.NowMs());
}

// Members are built in declaration order, so clock_ exists before the backend and the console that
// are given it.
HeadlessConsole::HeadlessConsole(bool colour)
    : backend_(clock_, colour), console_(backend_, clock_) {}

std::string HeadlessConsole::Dump() const {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) {
    out += Cp437ToUtf8(RowText(row));
    out += '\n';
  }
  return out;
}

}  // namespace stockhand
