// kit_keycheck: a terminal check for the counter's screen. It shows the 16 x 8 colour chart, the
// 256 code-page-437 characters and a menu, and echoes every key as the PC codes the program will
// see. Esc twice in a row ends it. Run it on a new terminal before the counter program.
#include <cstdio>
#include <string>

#include "base/exit_hooks.h"
#include "kit/console.h"
#include "kit/menu.h"
#include "kit/strings.h"
#include "kit/terminal.h"

namespace stockhand {
namespace {

void DrawCharts(Console& c) {
  c.SetTextAttr(0x07);
  c.ClearScreen();
  c.WriteAt(1, 1, Centre("Stockhand terminal check - Esc twice to end", 80), 0x5F);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      c.WriteAt(3 + bg, 2 + fg * 3, " A ", MakeAttr(fg, bg));
    }
  }
  c.WriteAt(11, 2, " blinking ", MakeAttr(14, 4, true));
  for (int row = 0; row < 8; ++row) {
    std::string line;
    for (int col = 0; col < 29 && row * 29 + col < 256; ++col) {
      line.push_back(static_cast<char>(row * 29 + col));
    }
    c.WriteAt(13 + row, 2, line, 0x0F);
  }
  c.WriteAt(21, 2, "\xC9\xCD\xCD\xBB \xDA\xC4\xC4\xBF \xB0\xB1\xB2\xDB  \x82\x8A\x81\x87\xA4",
            0x0E);
}

void ShowKey(Console& c, PcKey key, int count) {
  std::string text = "Key " + IntToText(count, 4) + ": ";
  text += key.extended() ? "extended, scan code " + IntToText(key.scan)
                         : "character " + IntToText(key.ch);
  text += "   (menu byte " + IntToText(key.MenuByte()) + ")";
  c.WriteAt(23, 2, PadRight(text, 78), 0x0B);
}

int Run(Console& c) {
  DrawCharts(c);
  Menu menu(c, {ExtendedKey(kScanF5)});
  MenuBox box;
  box.col = 50;
  box.row = 12;
  box.help_row = 25;
  box.frame = kDoubleFrame;
  box.shadow = true;
  box.colours = MenuColoursFrom({0x0E, 0x2E, 0x03, 0x1E, 0x0B, 0x0B, 0x19, 0x78});
  menu.SetBox(box);
  menu.AddItem("Keys", 1, 1, 1, "Echo keys until Esc twice");
  menu.AddItem("Tone test", 2, 1, 2, "Three tones on a Linux console speaker");
  menu.AddItem("Bell", 3, 1, 3, "The terminal's bell");
  while (true) {
    const MenuResult r = menu.Run();
    if (r.last_key == kKeyEsc) return 0;
    if (r.key == 2) {
      for (int hz : {440, 880, 1760}) {
        c.Tone(hz);
        c.Delay(150);
      }
      c.Silence();
    } else if (r.key == 3) {
      c.Bell();
    } else {
      int count = 0;
      bool last_esc = false;
      while (true) {
        const PcKey key = c.ReadPcKey();
        ShowKey(c, key, ++count);
        const bool esc = key == CharKey(kKeyEsc);
        if (esc && last_esc) break;
        last_esc = esc;
      }
    }
  }
}

}  // namespace
}  // namespace stockhand

int main() {
  stockhand::InstallExitHandling();  // SIGHUP / SIGTERM restore the terminal too
  std::string error;
  auto session = stockhand::TerminalSession::Open(&error);
  if (!session) {
    std::fprintf(stderr, "kit_keycheck: %s\n", error.c_str());
    return 1;
  }
  return stockhand::Run(session->console());
}
