// The terminal backend on a real pseudo-terminal: a child process opens a TerminalSession on the
// pty's slave side, the test types bytes into the master side and reads back, through a pipe,
// the PC keys the program received. Also how the terminal is left on each way out, the escape
// delay and the too-small message.
#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_hooks.h"
#include "kit/terminal.h"

namespace stockhand {
namespace {

constexpr int kWaitMs = 3000;  // only a failing test waits this long

// A child process whose standard input, output and error are a new pseudo-terminal.
class PtyChild {
 public:
  using Body = std::function<int(int report_fd)>;

  ~PtyChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (report_ >= 0) close(report_);
  }

  // Runs `body` in the child on a rows x cols terminal of type `term` (none: TERM unset), with
  // LC_ALL set to `locale` when given; its result is the child's exit code.
  bool Start(int rows, int cols, const Body& body, const char* term = "xterm-256color",
             const char* locale = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(fds[0]);
      if (term != nullptr) {
        setenv("TERM", term, 1);
      } else {
        unsetenv("TERM");
      }
      if (locale != nullptr) setenv("LC_ALL", locale, 1);
      _exit(body(fds[1]));
    }
    close(fds[1]);
    report_ = fds[0];
    return true;
  }

  void Send(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Resizes the terminal and takes in output until it holds `text`. A resize signal that comes
  // just before ncurses starts to wait is only seen at the next key, so it is repeated while
  // the text is missing.
  bool ResizeUntil(int rows, int cols, std::string_view text) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
    for (int waited = 0; waited < kWaitMs; waited += 100) {
      while (output_.find(text) == std::string::npos && Pump(100)) {
      }
      if (output_.find(text) != std::string::npos) return true;
      kill(pid_, SIGWINCH);
    }
    return false;
  }

  // Reads `n` report bytes (fewer when the child stops or the time runs out), taking in the
  // terminal output meanwhile so that the child never blocks on it.
  std::string Report(size_t n) {
    std::string got;
    while (got.size() < n && Pump(kWaitMs)) {
      if (!report_ready_) continue;
      char buffer[256];
      const ssize_t r = read(report_, buffer, std::min(sizeof buffer, n - got.size()));
      if (r <= 0) break;
      got.append(buffer, static_cast<size_t>(r));
    }
    return got;
  }

  // Takes in terminal output until it holds `text` at or after `from` (true) or the time runs
  // out.
  bool OutputContains(std::string_view text, size_t from = 0) {
    while (output_.find(text, from) == std::string::npos) {
      if (!Pump(kWaitMs)) return false;
    }
    return true;
  }

  // Waits for the child to end, taking in its last output; its wait status.
  int Wait() {
    int status = 0;
    for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; waited += 10) {
      if (waited > kWaitMs) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      if (!Pump(10) && hung_up_) {
        waitpid(pid_, &status, 0);  // the terminal is closed: the child is on its way out
        break;
      }
    }
    pid_ = -1;
    for (int k = 0; k < 100 && Pump(0); ++k) {
    }
    return status;
  }

  void Signal(int sig) { kill(pid_, sig); }

  termios Modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  const std::string& output() const { return output_; }

 private:
  // Waits up to `ms` for output or a report byte; output is appended. False when neither came
  // (a closed side counts as nothing).
  bool Pump(int ms) {
    pollfd p[2] = {{master_, POLLIN, 0}, {report_, POLLIN, 0}};
    if (poll(p, 2, ms) <= 0) return false;
    bool any = false;
    if (p[0].revents & POLLIN) {
      char buffer[4096];
      const ssize_t r = read(master_, buffer, sizeof buffer);
      if (r > 0) {
        output_.append(buffer, static_cast<size_t>(r));
        any = true;
      } else {
        hung_up_ = true;
      }
    } else if (p[0].revents & (POLLHUP | POLLERR)) {
      hung_up_ = true;
    }
    report_ready_ = (p[1].revents & POLLIN) != 0;
    return any || report_ready_;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int report_ = -1;
  bool report_ready_ = false;
  bool hung_up_ = false;
  std::string output_;
};

void Put(int fd, std::string_view bytes) {
  ssize_t ignored = write(fd, bytes.data(), bytes.size());
  (void)ignored;
}

// Opens the child's session, or reports "E" when there is no terminal to open.
std::unique_ptr<TerminalSession> OpenSession(int report_fd) {
  std::string error;
  auto session = TerminalSession::Open(&error);
  if (!session) Put(report_fd, "E");
  return session;
}

// The child's program: opens the session ("R" when ready, "E" when it cannot), then reports
// every key as its two bytes (character, scan code) until F12.
int EchoKeys(int report_fd) {
  auto session = OpenSession(report_fd);
  if (!session) return 3;
  Put(report_fd, "R");
  while (true) {
    const PcKey key = session->console().ReadPcKey();
    const char bytes[2] = {static_cast<char>(key.ch), static_cast<char>(key.scan)};
    Put(report_fd, std::string_view(bytes, 2));
    if (key == ExtendedKey(kScanF12)) return 0;
  }
}

std::vector<PcKey> AsKeys(const std::string& report) {
  std::vector<PcKey> keys;
  for (size_t i = 0; i + 1 < report.size(); i += 2) {
    keys.push_back(PcKey{static_cast<uint8_t>(report[i]), static_cast<uint8_t>(report[i + 1])});
  }
  return keys;
}

std::string Shown(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) out += ch == 27 ? std::string("ESC") : std::string(1, ch);
  return out;
}

// Starts EchoKeys in a UTF-8 locale (the keys typed include UTF-8 characters, which another
// locale reads as other characters); false (test skipped) when the child cannot open a terminal
// here.
bool StartEcho(PtyChild& child) {
  if (!child.Start(25, 80, EchoKeys, "xterm-256color", "C.UTF-8")) return false;
  return child.Report(1) == "R";
}

TEST(TerminalSession, KeysArriveWholeAndTypeAheadAfterEscLosesNothing) {
  PtyChild child;
  if (!StartEcho(child)) GTEST_SKIP() << "no pseudo-terminal or xterm-256color description here";
  const PcKey esc = CharKey(kKeyEsc);
  struct Case {
    std::string_view bytes;  // arriving together, as typed ahead or sent by the terminal
    std::vector<PcKey> keys;
  };
  const Case cases[] = {
      {"\x1b\x1b", {esc, esc}},
      {"\x1b\x1b\x1b", {esc, esc, esc}},
      {"\x1b\r", {esc, CharKey(kKeyEnter)}},
      {"\x1b ", {esc, CharKey(' ')}},
      {"\x1b\xC3\xA9", {esc, CharKey(0x82)}},       // Esc, then e-acute
      {"\x1b\x1b[A", {esc, ExtendedKey(kScanUp)}},  // Esc, then Up
      {"\x1b[1;5\r", {CharKey(kKeyEnter)}},         // a cut sequence does not eat Enter
      {"\x1bq", {ExtendedKey(16)}},                 // Alt+Q
      {"\x1bOA", {ExtendedKey(kScanUp)}},
      {"\x1b[1;5H", {ExtendedKey(kScanCtrlHome)}},
      {"\x1b[6;5~", {ExtendedKey(kScanCtrlPgDn)}},
      {"\x1b[27;5;13~", {CharKey(kKeyCtrlEnter)}},
      {"\x1bOP\x1b[21~", {ExtendedKey(kScanF1), ExtendedKey(kScanF10)}},
      {"a\x1b[Bb", {CharKey('a'), ExtendedKey(kScanDown), CharKey('b')}},
      {"\xE2\x82\xACx", {CharKey('x')}},  // the euro sign has no CP437 code: refused
      {"\x7f\xE2\x95\x90", {CharKey(kKeyBackspace), CharKey(205)}},  // DEL, double line
      {"\x13\x11\x03\x1a", {CharKey(19), CharKey(17), CharKey(3), CharKey(26)}},  // no flow control
  };
  for (const Case& c : cases) {
    child.Send(c.bytes);
    EXPECT_EQ(AsKeys(child.Report(2 * c.keys.size())), c.keys) << Shown(c.bytes);
  }
  EXPECT_TRUE(child.OutputContains("\a"));  // the refused character beeped
  child.Send("\x1b[24~");                   // F12 ends the child: nothing was left over before it
  EXPECT_EQ(AsKeys(child.Report(2)), std::vector<PcKey>{ExtendedKey(kScanF12)});
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The child: raw mode, then it waits for a key that never comes (or stops with a message).
int WaitForever(int report_fd) {
  InstallExitHandling();
  auto session = OpenSession(report_fd);
  if (!session) return 3;
  Put(report_fd, std::to_string(get_escdelay()) + ";");
  const PcKey key = session->console().ReadPcKey();
  if (key == CharKey('f')) ExitWithMessage(0, "Stopped: call KVX");
  return key == CharKey('q') ? 0 : 4;
}

TEST(TerminalSession, TerminalIsRestoredOnEveryWayOut) {
  struct Case {
    const char* way;
    int signal;  // sent to the child; 0: the key below ends it instead
    const char* key;
    int exit_code;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
      {"SIGHUP", SIGHUP, "", 128 + SIGHUP},
      {"fatal stop", 0, "f", 0},
      {"normal end", 0, "q", 0},
  };
  for (const Case& c : cases) {
    PtyChild child;
    if (!child.Start(25, 80, WaitForever)) GTEST_SKIP() << "no pseudo-terminal here";
    const std::string ready = child.Report(3);
    if (ready == "E") GTEST_SKIP() << "no xterm-256color terminal description here";
    EXPECT_EQ(ready, "25;") << "the escape delay is short, so Esc acts at once";
    ASSERT_TRUE(child.OutputContains("\x1b[>4;1m")) << c.way;  // modified-key reports on
    const termios raw = child.Modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.way;
    EXPECT_EQ(raw.c_iflag & (IXON | IXOFF), 0u) << c.way;
    child.Send(c.key);
    if (c.signal != 0) child.Signal(c.signal);
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << c.way << " " << status;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.way;
    const termios cooked = child.Modes();
    EXPECT_EQ(cooked.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG))
        << c.way;
    const std::string& out = child.output();
    const size_t keys_off = out.rfind("\x1b[>4;0m");
    EXPECT_NE(keys_off, std::string::npos) << c.way;
    if (std::string_view(c.key) == "f") {
      // The message stands on the restored terminal, after the program's last screen output.
      const size_t message = out.rfind("Stopped: call KVX");
      ASSERT_NE(message, std::string::npos);
      EXPECT_GT(message, keys_off);
    }
  }
}

// The child: a line of text on the screen, then keys until F12, each reported.
int ShowAndEchoKeys(int report_fd) {
  auto session = OpenSession(report_fd);
  if (!session) return 3;
  session->console().WriteAt(1, 1, "STOCKHAND SCREEN", 0x5F);
  Put(report_fd, "R");
  while (session->console().ReadPcKey() != ExtendedKey(kScanF12)) Put(report_fd, "k");
  return 0;
}

TEST(TerminalSession, SmallTerminalShowsItsSizeUntilItIsLargeEnough) {
  PtyChild child;
  if (!child.Start(20, 60, ShowAndEchoKeys)) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string ready = child.Report(1);
  if (ready == "E") GTEST_SKIP() << "no xterm-256color terminal description here";
  ASSERT_EQ(ready, "R");
  EXPECT_TRUE(child.OutputContains("This terminal is too small: 60 x 20."));
  // An xterm is first asked to grow to 80 x 25.
  const size_t asked = child.output().find("\x1b[8;25;80t");
  EXPECT_NE(asked, std::string::npos);
  EXPECT_LT(asked, child.output().find("This terminal is too small"));
  // Still too small: the message follows the size (only its changed cells are sent).
  EXPECT_TRUE(child.ResizeUntil(22, 70, "70 x 22."));
  child.Send("x");  // a key typed blind is refused with a beep
  EXPECT_TRUE(child.OutputContains("\a"));
  EXPECT_TRUE(child.ResizeUntil(25, 80, "STOCKHAND SCREEN"));
  EXPECT_EQ(child.output().find("STOCKHAND SCREEN"),
            child.output().rfind("STOCKHAND SCREEN"));  // never drawn while too small
  child.Send("y");
  EXPECT_EQ(child.Report(1), "k");
  child.Send("\x1b[24~");
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(child.Report(1), "");  // only the key typed on the whole screen was read
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

// The strings of a terminal type's description (empty where it has none).
class Description {
 public:
  explicit Description(const char* term) {
    int status = 0;
    const int fd = open("/dev/null", O_WRONLY);
    loaded_ = setupterm(term, fd, &status) == OK;
    if (fd >= 0) close(fd);
    if (!loaded_) return;
    for (const char* cap :
         {"ka1",   "ka3",   "kb2",   "kc1",   "kc3",   "kent", "kpADD", "kpSUB",
          "kpMUL", "kpDIV", "kpDOT", "kpCMA", "kpZRO", "kcbt", "kcbt2", "kcuu1",
          "kend",  "khome", "civis", "cnorm", "cvvis", "Ss",   "rmkx",  "smacs"}) {
      const char* value = tigetstr(cap);
      if (value != nullptr && value != reinterpret_cast<const char*>(-1)) strings_[cap] = value;
    }
    del_curterm(cur_term);
  }
  bool loaded() const { return loaded_; }
  std::string Get(const std::string& cap) const {
    const auto it = strings_.find(cap);
    return it == strings_.end() ? std::string() : it->second;
  }

 private:
  bool loaded_ = false;
  std::map<std::string, std::string> strings_;
};

constexpr const char* kTerminalTypes[] = {"xterm-256color", "tmux-256color", "screen",
                                          "screen-256color", "linux"};

// With NumLock on, the keypad types digits and signs on every terminal type: the program keeps
// the keypad in numeric mode (never \E=, which made tmux swallow keypad 0 . - + * / and give
// keypad 1 as End), and the keys each description names (ka1 .. kpZRO in application mode, the
// Linux console's \E[G centre and its second back-tab \E[Z) decode to what they are, while the
// cursor keys keep working.
TEST(TerminalSession, KeypadTypesItsCharactersOnEveryTerminalType) {
  const PcKey shift_tab = ExtendedKey(kScanShiftTab);
  const std::map<std::string, PcKey> keypad = {{"ka1", CharKey('7')},
                                               {"ka3", CharKey('9')},
                                               {"kb2", CharKey('5')},
                                               {"kc1", CharKey('1')},
                                               {"kc3", CharKey('3')},
                                               {"kent", CharKey(kKeyEnter)},
                                               {"kpADD", CharKey('+')},
                                               {"kpSUB", CharKey('-')},
                                               {"kpMUL", CharKey('*')},
                                               {"kpDIV", CharKey('/')},
                                               {"kpDOT", CharKey('.')},
                                               {"kpCMA", CharKey(',')},
                                               {"kpZRO", CharKey('0')},
                                               {"kcbt", shift_tab},
                                               {"kcuu1", ExtendedKey(kScanUp)},
                                               {"kend", ExtendedKey(kScanEnd)},
                                               {"khome", ExtendedKey(kScanHome)}};
  // The keys each description must have, and what differs on the Linux console.
  const std::map<std::string, std::vector<std::string>> named = {
      {"xterm-256color",
       {"ka1", "ka3", "kb2", "kc1", "kc3", "kent", "kpADD", "kpSUB", "kpMUL", "kpDIV", "kpDOT",
        "kpCMA", "kpZRO", "kcbt", "kcuu1", "kend", "khome"}},
      {"tmux-256color", {"kcbt", "kcuu1", "kend", "khome"}},
      {"screen", {"kcbt", "kcuu1", "kend", "khome"}},
      {"screen-256color", {"kcbt", "kcuu1", "kend", "khome"}},
      {"linux", {"kb2", "kcbt", "kcbt2", "kcuu1", "kend", "khome"}}};
  for (const char* term : kTerminalTypes) {
    const Description description(term);
    if (!description.loaded()) GTEST_SKIP() << "no " << term << " description here";
    PtyChild child;
    if (!child.Start(25, 80, EchoKeys, term)) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_EQ(child.Report(1), "R") << term;
    struct Case {
      std::string bytes;
      PcKey key;
    };
    std::vector<Case> cases;
    for (char ch : std::string_view("0123456789.+-*/,")) {  // numeric keypad, NumLock on
      cases.push_back({std::string(1, ch), CharKey(static_cast<uint8_t>(ch))});
    }
    for (char ch : std::string_view("0123456789")) {  // the application keypad, all the same
      cases.push_back({std::string("\x1bO") + static_cast<char>('p' + (ch - '0')),
                       CharKey(static_cast<uint8_t>(ch))});
    }
    for (const std::string& cap : named.at(term)) {
      const std::string bytes = description.Get(cap);
      ASSERT_FALSE(bytes.empty()) << term << " has no " << cap;
      PcKey want = cap == "kcbt2" ? shift_tab : keypad.at(cap);
      if (std::string_view(term) == "linux" && cap == "kb2") want = ExtendedKey(kScanCentre);
      cases.push_back({bytes, want});
    }
    for (const Case& c : cases) {
      child.Send(c.bytes);
      EXPECT_EQ(AsKeys(child.Report(2)), std::vector<PcKey>{c.key})
          << term << " " << Shown(c.bytes);
    }
    child.Send("\x1b[24~");
    EXPECT_EQ(AsKeys(child.Report(2)), std::vector<PcKey>{ExtendedKey(kScanF12)}) << term;
    child.Wait();
    // The keypad was left in numeric mode (\E> after the last \E=), the cursor keys in
    // application mode.
    if (description.Get("rmkx").find("\x1b>") != std::string::npos) {
      const std::string& out = child.output();
      const size_t numeric = out.rfind("\x1b>"), application = out.rfind("\x1b=");
      ASSERT_NE(numeric, std::string::npos) << term << ": " << Shown(out);
      EXPECT_TRUE(application == std::string::npos || application < numeric) << term;
      EXPECT_LT(out.find("\x1b[?1h"), numeric) << term << ": cursor keys";
    }
  }
}

// The child: the cursor hidden, shown as a block, hidden, shown normal; a key read after each.
int CursorSteps(int report_fd) {
  auto session = OpenSession(report_fd);
  if (!session) return 3;
  Console& console = session->console();
  Put(report_fd, "R");
  const CursorShape steps[] = {CursorShape::kHidden, CursorShape::kBlock, CursorShape::kHidden,
                               CursorShape::kNormal};
  for (CursorShape shape : steps) {
    console.SetCursorShape(shape);
    console.SetCursor(5, 10);
    console.ReadPcKey();
    Put(report_fd, "k");
  }
  return 0;
}

// After a hidden cursor, the block and the normal cursor are shown again on every terminal type:
// the description's "normal" string (with \E[?25h) follows the last "invisible" one. Before, the
// block was only the "very visible" string, which on screen and tmux (\E[34l) shows no hidden
// cursor.
TEST(TerminalSession, CursorComesBackOnEveryTerminalType) {
  for (const char* term : kTerminalTypes) {
    const Description description(term);
    if (!description.loaded()) GTEST_SKIP() << "no " << term << " description here";
    const std::string civis = description.Get("civis"), cnorm = description.Get("cnorm");
    ASSERT_FALSE(civis.empty() || cnorm.empty()) << term;
    PtyChild child;
    if (!child.Start(25, 80, CursorSteps, term)) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_EQ(child.Report(1), "R") << term;
    // The child's output runs: invisible, normal (then the block's style), invisible, normal;
    // each is looked for after the one before.
    size_t from = 0;
    for (int step = 0; step < 4; ++step) {
      const std::string& wanted = step % 2 == 0 ? civis : cnorm;
      ASSERT_TRUE(child.OutputContains(wanted, from))
          << term << " step " << step << ": " << Shown(child.output().substr(from));
      from = child.output().find(wanted, from) + wanted.size();
      child.Send("x");
      ASSERT_EQ(child.Report(1), "k") << term << " step " << step;
    }
    child.Wait();
  }
}

// The child: a double frame and an e-acute at the top left, then a key.
int DrawFrame(int report_fd) {
  auto session = OpenSession(report_fd);
  if (!session) return 3;
  session->console().WriteAt(1, 1, "\xC9\xCD\xBB\x82", 0x07);
  Put(report_fd, "R");
  session->console().ReadPcKey();
  return 0;
}

// A locale that is not UTF-8 gets the frame from the terminal's line-drawing set and the accented
// letter as its plain letter; no byte above ASCII reaches the terminal. A UTF-8 one gets them as
// they are.
TEST(TerminalSession, FramesFollowTheLocalesCharacterSet) {
  const Description description("xterm-256color");
  if (!description.loaded()) GTEST_SKIP() << "no xterm-256color description here";
  for (const char* locale : {"C", "C.UTF-8"}) {
    PtyChild child;
    if (!child.Start(25, 80, DrawFrame, "xterm-256color", locale)) {
      GTEST_SKIP() << "no pseudo-terminal here";
    }
    ASSERT_EQ(child.Report(1), "R") << locale;
    const bool utf8 = std::string_view(locale) == "C.UTF-8";
    const std::string smacs = description.Get("smacs");
    ASSERT_FALSE(smacs.empty());
    if (utf8) {
      EXPECT_TRUE(child.OutputContains("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xC3\xA9"))
          << Shown(child.output());
    } else {
      // The alternate set, then its letters (colour codes may stand between), then the letter.
      ASSERT_TRUE(child.OutputContains(smacs));
      const size_t frame = child.output().find(smacs);
      EXPECT_TRUE(child.OutputContains("lqk", frame)) << Shown(child.output());
      EXPECT_TRUE(child.OutputContains("e", child.output().find("lqk", frame)));
    }
    child.Send("x");
    child.Wait();
    const std::string& out = child.output();
    const bool high = std::any_of(out.begin(), out.end(), [](char c) { return c & 0x80; });
    EXPECT_EQ(high, utf8) << locale;
  }
}

// The child: tries to open the terminal and reports why it could not.
int TryOpen(int report_fd) {
  std::string error;
  auto session = TerminalSession::Open(&error);
  if (session) return 0;
  Put(report_fd, error);
  return 1;
}

// A terminal that cannot place the cursor, or none named, is refused with a reason at once.
TEST(TerminalSession, TerminalsThatCannotPlaceTheCursorAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"dumb", "the terminal type \"dumb\" cannot place the cursor"},
      {"no-such-terminal", "the terminal type \"no-such-terminal\" is unknown (TERM)"},
      {nullptr, "TERM is not set"},
  };
  for (const auto& [term, reason] : cases) {
    PtyChild child;
    if (!child.Start(25, 80, TryOpen, term)) GTEST_SKIP() << "no pseudo-terminal here";
    const std::string said = child.Report(200);
    EXPECT_NE(said.find(reason), std::string::npos) << said;
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(child.output().find('\x1b'), std::string::npos) << Shown(child.output());
  }
}

}  // namespace
}  // namespace stockhand
