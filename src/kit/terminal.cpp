#include "kit/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <optional>

#include "base/exit_hooks.h"
#include "kit/cp437.h"
#include "kit/damage.h"
#include "kit/key_decoder.h"
#include "kit/keyboard_flags.h"
#include "kit/sound.h"
#include "kit/strings.h"
#include "kit/terminal_render.h"

namespace stockhand {

namespace {

bool g_curses_active = false;

void RestoreTerminalHook() {
  RestoreTerminal();
}

// The user's character type says what the terminal can show: a UTF-8 one shows every CP437
// character as its Unicode character; any other gets what its character set has, then the
// terminal's line-drawing set, then plain ASCII (TerminalBackend::DrawCell). Only the character
// type is taken: numbers are read and written the same on every machine. True for UTF-8.
bool ChooseLocale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// The terminal's "set cursor style" string (DECSCUSR on xterm-like terminals), if it has one.
const char* CursorStyleCap(const char* name) {
  const char* cap = tigetstr(name);
  return (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) ? nullptr : cap;
}

// Sends a terminal control string now (putp goes through the C library's buffer).
void SendControl(const char* text) {
  putp(text);
  std::fflush(stdout);
}

// Shows the cursor in `shape`. A visible cursor always gets the terminal's "normal" string first:
// on screen and tmux the "very visible" one (\E[34l) only changes how a shown cursor looks and
// does not show a hidden one. Then, where the terminal can set its cursor style, a steady block
// (2) or a steady underline (4); elsewhere the block is the "very visible" cursor (the Linux
// console's block).
void ShowCursorShape(CursorShape shape) {
  if (shape == CursorShape::kHidden) {
    curs_set(0);
    return;
  }
  curs_set(1);
  if (const char* ss = CursorStyleCap("Ss")) {
    SendControl(tiparm(ss, shape == CursorShape::kBlock ? 2 : 4));
  } else if (shape == CursorShape::kBlock) {
    curs_set(2);
  }
}

// The numeric keypad must type digits (NumLock on) while the cursor keys keep the application
// mode the terminal description's key strings are written for. The description's "keypad
// transmit" string, which ncurses sends when it starts reading keys, switches both on
// (\E[?1h\E= on xterm, screen and tmux); right after it the keypad alone goes back to numeric
// mode (\E>) where the description's "keypad local" string shows the terminal knows that.
void SendKeypadNumeric() {
  if (keypad_local != nullptr && keypad_local != reinterpret_cast<char*>(-1) &&
      std::strstr(keypad_local, "\x1b>") != nullptr) {
    SendControl("\x1b>");
  }
}

// True where TERM names an xterm-like terminal, which honours the xterm control strings below.
bool XtermLike() {
  const char* term = std::getenv("TERM");
  return term != nullptr && std::string_view(term).starts_with("xterm");
}

// The terminal description's name for the string of a key ncurses decoded, or null: the keypad
// keys by their ncurses names, the description's own extended keys (kcbt2, kpADD...) by theirs.
const char* TerminfoNameOfKey(int code, const char* keyname_text) {
  switch (code) {
    case KEY_A1:
      return "ka1";
    case KEY_A3:
      return "ka3";
    case KEY_B2:
      return "kb2";
    case KEY_C1:
      return "kc1";
    case KEY_C3:
      return "kc3";
    case KEY_ENTER:
      return "kent";
    case KEY_BEG:
      return "kbeg";
    default:
      break;
  }
  if (keyname_text == nullptr || std::string_view(keyname_text).starts_with("KEY_")) return nullptr;
  return keyname_text;
}

// xterm-like terminals (and tmux with extended keys) report Ctrl+Enter apart from Enter only in
// their "modify other keys" mode; other terminals might misread the request, so they are left
// alone.
bool g_modify_other_keys = false;

void StartModifyOtherKeys() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return;
  if (!XtermLike() && !std::string_view(term).starts_with("tmux")) return;
  SendControl("\x1b[>4;1m");
  g_modify_other_keys = true;
}

void StopModifyOtherKeys() {
  if (!g_modify_other_keys) return;
  SendControl("\x1b[>4;0m");
  g_modify_other_keys = false;
}

// Raw mode without flow control: Ctrl+S and Ctrl+Q must reach the program as keys.
void DisableFlowControl() {
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

class TerminalBackend : public Backend {
 public:
  explicit TerminalBackend(bool utf8) : speaker_(STDOUT_FILENO), keyboard_flags_(STDIN_FILENO) {
    for (int code = 0; code < 256; ++code) {
      shows_unicode_[code] = utf8 || LocaleShows(Cp437ToUnicode(static_cast<uint8_t>(code)));
    }
    if (has_colors()) {
      start_color();
      palette_ = MakePalette(COLORS, COLOR_PAIRS);
      for (const PairSpec& p : PairTable(palette_)) {
        init_pair(static_cast<short>(p.pair), static_cast<short>(p.fg), static_cast<short>(p.bg));
      }
    }
    colour_ = palette_.usable;
    wanted_.fill(Cell{});
    shown_.fill(Cell{0, 0});  // nothing matches: the first Present draws every cell
    CheckSize();
  }

  void Present(const ScreenImage& cells, int row, int col, CursorShape shape) override {
    wanted_ = cells;
    cursor_row_ = row;
    cursor_col_ = col;
    shape_ = shape;
    Draw();
  }

  bool KeyWaiting() override {
    Pump(0);
    return !keys_.empty();
  }

  bool WaitForKey(int timeout_ms) override {
    if (!keys_.empty()) return true;
    const int64_t deadline = clock_.NowMs() + (timeout_ms < 0 ? 0 : timeout_ms);
    while (keys_.empty()) {
      int left = -1;
      if (timeout_ms >= 0) {
        left = static_cast<int>(deadline - clock_.NowMs());
        if (left < 0) left = 0;
      }
      Pump(left);
      if (timeout_ms >= 0 && clock_.NowMs() >= deadline) break;
    }
    return !keys_.empty();
  }

  PcKey TakeKey() override {
    if (keys_.empty()) return PcKey{};
    const PcKey key = keys_.front();
    keys_.pop_front();
    return key;
  }

  void Tone(int hz) override { speaker_.Tone(hz); }
  void Bell() override { beep(); }
  void NumLockOff() override { keyboard_flags_.NumLockOff(); }
  bool HasColour() const override { return colour_; }

 private:
  void CheckSize() {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    const bool fits = rows >= kScreenRows && cols >= kScreenCols;
    // While the terminal stays too small the message is drawn again: it names the new size.
    if (fits && fits_ && !first_check_) return;
    first_check_ = false;
    fits_ = fits;
    erase();
    shown_.fill(Cell{0, 0});
    shown_shape_.reset();
    if (!fits_) ShowTooSmall(rows, cols);
  }

  void ShowTooSmall(int rows, int cols) {
    curs_set(0);
    if (!asked_resize_ && XtermLike()) {
      // Most terminals open at 80 x 24: an xterm-like one can be asked to grow (it answers with
      // a resize, and the screen comes back); others ignore the request or cannot honour it.
      asked_resize_ = true;
      SendControl(("\x1b[8;" + IntToText(rows < kScreenRows ? kScreenRows : rows) + ";" +
                   IntToText(cols < kScreenCols ? kScreenCols : cols) + "t")
                      .c_str());
    }
    const std::string line1 =
        "This terminal is too small: " + IntToText(cols) + " x " + IntToText(rows) + ".";
    const std::string line2 = "Please make it at least 80 columns by 25 rows.";
    mvaddnstr(rows / 2 - 1 < 0 ? 0 : rows / 2 - 1, 0, line1.c_str(), cols);
    mvaddnstr(rows / 2 < 0 ? 0 : rows / 2, 0, line2.c_str(), cols);
    refresh();
  }

  // A cell whose character the locale cannot show is drawn from the terminal's line-drawing
  // set, or as a plain ASCII likeness (NarrowGlyphOf), never as bytes the terminal would misread.
  void DrawCell(int row, int col) {
    const Cell cell = wanted_[CellIndex(row, col)];
    const CellLook look = LookOf(cell, palette_, colour_);
    const uint8_t shown = look.glyph == U' ' ? ' ' : cell.ch;
    if (!shows_unicode_[shown]) {
      const NarrowGlyph narrow = NarrowGlyphOf(shown);
      const chtype ch = narrow.acs != 0 ? NCURSES_ACS(narrow.acs)
                                        : static_cast<chtype>(static_cast<uint8_t>(narrow.ascii));
      mvaddch(row - 1, col - 1, ch | LookAttrs(look) | COLOR_PAIR(look.pair));
      return;
    }
    wchar_t text[2] = {static_cast<wchar_t>(look.glyph), 0};
    cchar_t cc;
    setcchar(&cc, text, LookAttrs(look), static_cast<short>(look.pair), nullptr);
    mvadd_wch(row - 1, col - 1, &cc);
  }

  // True when the locale's character set holds `u`.
  static bool LocaleShows(char32_t u) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(bytes, static_cast<wchar_t>(u), &state) != static_cast<size_t>(-1);
  }

  static attr_t LookAttrs(const CellLook& look) {
    attr_t a = A_NORMAL;
    if (look.bold) a |= A_BOLD;
    if (look.blink) a |= A_BLINK;
    if (look.reverse) a |= A_REVERSE;
    return a;
  }

  void Draw() {
    if (!fits_) return;
    for (const DamageSpan& span : ComputeDamage(shown_, wanted_, 4)) {
      for (int c = span.col; c < span.col + span.length; ++c) DrawCell(span.row, c);
    }
    shown_ = wanted_;
    if (shape_ != shown_shape_) {
      ShowCursorShape(shape_);
      shown_shape_ = shape_;
    }
    move(cursor_row_ - 1, cursor_col_ - 1);
    refresh();
  }

  // Reads what input there is, waiting up to `wait_ms` (-1: until something comes) for the
  // first of it.
  void Pump(int wait_ms) {
    timeout(wait_ms);
    bool first = true;
    while (true) {
      wint_t ch = 0;
      const int got = get_wch(&ch);
      if (got == ERR) {
        if (first && wait_ms != 0) CheckInputAlive();
        return;
      }
      first = false;
      timeout(0);
      OnInput(got, ch);
    }
  }

  // One result of get_wch: a key code, an Esc (perhaps the start of a sequence), a character.
  void OnInput(int got, wint_t ch) {
    if (got == KEY_CODE_YES) {
      OnKeyCode(static_cast<int>(ch));
    } else if (ch == kKeyEsc) {
      OnEscape();
    } else {
      Queue(KeyDecoder::FromChar(static_cast<char32_t>(ch)));
    }
  }

  // A wait that ends without input may mean the terminal has gone away; then no key will ever
  // come, and waiting again would spin. End the program the way a hangup does.
  static void CheckInputAlive() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return;
    raise(SIGHUP);
    ExitWithMessage(129, "The terminal has gone away.");  // when SIGHUP is ignored
  }

  void OnKeyCode(int code) {
    if (code == KEY_RESIZE) {
      CheckSize();
      if (fits_) Draw();
      return;
    }
    const char* name = keyname(code);
    if (name == nullptr) return;
    const char* cap = TerminfoNameOfKey(code, name);
    const char* sequence = cap != nullptr ? tigetstr(cap) : nullptr;
    if (sequence == nullptr || sequence == reinterpret_cast<const char*>(-1)) sequence = "";
    Queue(KeyDecoder::FromTerminfoKey(name, sequence));
  }

  // An Esc that ncurses did not join into a key: what is already waiting joins it only when it
  // opens a sequence or names an Alt key (KeyDecoder::JoinsEscape). Anything else was typed
  // after the Esc and stays a key of its own, so type-ahead such as Esc Esc or Esc Enter loses
  // nothing.
  void OnEscape() {
    timeout(0);
    while (true) {
      std::string sequence(1, static_cast<char>(kKeyEsc));
      wint_t ch = 0;
      int got = get_wch(&ch);
      if (got == OK && KeyDecoder::JoinsEscape(static_cast<char32_t>(ch))) {
        sequence.push_back(static_cast<char>(ch));
        got = ch == '[' || ch == 'O' ? ReadSequenceRest(sequence, &ch) : ERR;
      }
      Queue(KeyDecoder::FromSequence(sequence));
      if (got == ERR) return;
      if (got == OK && ch == kKeyEsc) continue;  // another Esc: it starts again
      OnInput(got, ch);
      return;
    }
  }

  // Reads the rest of a CSI or SS3 sequence into `sequence`. Returns ERR when it ended or input
  // ran out; otherwise the get_wch result of input that is not part of it, left in *ch.
  static int ReadSequenceRest(std::string& sequence, wint_t* ch) {
    for (int i = 0; i < 16; ++i) {
      const int got = get_wch(ch);
      if (got == ERR) return ERR;
      if (got != OK || *ch < 0x20 || *ch >= 0x80) return got;
      sequence.push_back(static_cast<char>(*ch));
      if (*ch >= 0x40 && *ch <= 0x7E && !(sequence.size() == 3 && *ch == '[')) return ERR;
    }
    return ERR;
  }

  void Queue(const DecodedKey& decoded) {
    if (!fits_) {
      // The operator cannot see the screen: a key now would act blind.
      if (decoded.status != DecodeStatus::kIgnored) beep();
      return;
    }
    if (decoded.status == DecodeStatus::kKey) {
      keys_.push_back(decoded.key);
    } else if (decoded.status == DecodeStatus::kRefused) {
      beep();
    }
  }

  RealClock clock_;
  ConsoleSpeaker speaker_;
  ConsoleKeyboardFlags keyboard_flags_;
  bool colour_ = false;
  ColourPalette palette_;
  ScreenImage wanted_{};
  ScreenImage shown_{};
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  CursorShape shape_ = CursorShape::kNormal;
  std::optional<CursorShape> shown_shape_;
  bool fits_ = true;
  bool first_check_ = true;
  bool asked_resize_ = false;
  std::array<bool, 256> shows_unicode_{};
  std::deque<PcKey> keys_;
};

// The screens place text and the cursor anywhere: a terminal without cursor addressing (TERM=dumb,
// a printing terminal) would show them as a jumble, so the program does not start on one.
bool TerminalCanPlaceCursor(std::string* error) {
  const char* term = std::getenv("TERM");
  const std::string name = term == nullptr || *term == 0 ? "" : term;
  int status = 0;
  if (name.empty() || setupterm(name.c_str(), STDOUT_FILENO, &status) != OK) {
    if (error) {
      *error = name.empty() ? "TERM is not set: the terminal type is unknown"
                            : "the terminal type \"" + name + "\" is unknown (TERM)";
    }
    return false;
  }
  const char* cup = tigetstr("cup");
  const bool can = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!can && error) {
    *error = "the terminal type \"" + name +
             "\" cannot place the cursor; run the program in a terminal such as xterm, tmux, "
             "screen or the Linux console";
  }
  return can;
}

}  // namespace

void RestoreTerminal() {
  if (!g_curses_active) return;
  g_curses_active = false;
  // A tone still sounding (a signal in the middle of a prompt's beeps) must not outlive the
  // program on a console speaker.
  ConsoleSpeaker(STDOUT_FILENO).Tone(0);
  curs_set(1);
  if (const char* se = CursorStyleCap("Se")) SendControl(se);  // the terminal's own cursor style
  StopModifyOtherKeys();
  endwin();
}

std::unique_ptr<TerminalSession> TerminalSession::Open(std::string* error) {
  if (g_curses_active) {
    if (error) *error = "the terminal is already in use";
    return nullptr;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    if (error) *error = "standard input and output must be a terminal";
    return nullptr;
  }
  const bool utf8 = ChooseLocale();
  if (!TerminalCanPlaceCursor(error)) return nullptr;
  set_escdelay(25);
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    if (error) *error = "the terminal type is unknown (TERM)";
    return nullptr;
  }
  g_curses_active = true;
  AddExitHook(&RestoreTerminalHook);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  SendKeypadNumeric();
  meta(stdscr, TRUE);
  DisableFlowControl();
  StartModifyOtherKeys();
  def_prog_mode();
  std::unique_ptr<TerminalSession> session(new TerminalSession());
  session->backend_ = std::make_unique<TerminalBackend>(utf8);
  session->console_ = std::make_unique<Console>(*session->backend_, session->clock_);
  return session;
}

TerminalSession::~TerminalSession() {
  backend_->Tone(0);
  console_.reset();
  backend_.reset();
  RestoreTerminal();
  RemoveExitHook(&RestoreTerminalHook);
}

}  // namespace stockhand
