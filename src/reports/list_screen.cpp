/*
 * Draws the banner shown while a list prints and polls for the key that stops it.
 */
#include "reports/list_screen.h"

#include "kit/keys.h"

namespace stockhand {

inline constexpr uint8_t kBlinkingWhiteAttr = 0x8F;
inline constexpr uint8_t kWhiteAttr = 0x0F;

void ShowPrintingBanner(Shell& shell, std::string_view what, std::string_view hint) {
  Console& c = shell.console;
  c.ClearScreen();
  c.GotoXY(5, 12);
  c.SetTextAttr(kBlinkingWhiteAttr);
  c.Write(what);
  c.SetTextAttr(kWhiteAttr);
  c.Write(hint);
}

bool EscWaiting(Shell& shell) {
  // Without this check the read below would wait for a key and hold up the list.
  if (!shell.console.KeyPressed()) return false;
  PcKey key = shell.console.ReadPcKey();
  return key == CharKey(kKeyEsc);
}

}  // namespace stockhand
