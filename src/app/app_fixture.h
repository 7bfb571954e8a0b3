// A counter program context over a headless console and a temporary data directory, with its
// stops recorded and every later function's slot noting that it ran.
#pragma once

#include <string>
#include <vector>

#include "app/app_context.h"
#include "isam/engine.h"
#include "kit/headless.h"
#include "shell/shell_fixture.h"
#include "shell/test_dir.h"

namespace stockhand {

// The callbacks hold `this`, so the fixture has to stay in place while the context can call them.
class AppFixture {
 public:
  AppFixture() : ctx_(h_.console(), dir_.path()) {
    // The engine's state is global, so it is reset here and again in the destructor, to keep tests
    // apart.
    ResetEngineForTest();
    // Counts the calls, so a test can check how often the date is asked for.
    ctx_.system_date = [this] {
      ++date_calls_;
      return date_;
    };
    // Kept as "code:message", such as "3:text"; it returns, so the caller runs on after a stop.
    ctx_.shell.stop = [this](int code, std::string_view message) {
      stops_.push_back(std::to_string(code) + ":" + std::string(message));
    };
    ctx_.password.path = dir_.Path("WWX99.@@1");
    ctx_.read_setting = [](const char*) { return std::string(); };
    // The context's constructor has already filled slots, so these assignments must come after it
    // to replace them.
    AppSlots& s = ctx_.slots;
    s.search_and_sell = Note("search");
    s.add_edit_parts = Note("add-edit");
    s.delete_parts = Note("delete");
    s.reorder_list = [this](AppContext& c) {
      // Also notes the class number: mode_value 4 gives "reorder:4".
      ran_.push_back("reorder:" + std::to_string(c.mode_value));
    };
    s.inventory_printout = Note("inventory");
    s.erased_items_printout = Note("erased");
    s.no_sale_printout = Note("no-sale");
    s.typewriter = Note("typewriter");
  }
  ~AppFixture() { ResetEngineForTest(); }

 protected:
  AppAction Note(std::string name) {
    return [this, name](AppContext&) { ran_.push_back(name); };
  }
  std::string ShownText(int row, int col, int count) { return ShownTextOf(h_, row, col, count); }
  uint8_t ShownAttr(int row, int col) { return ShownAttrOf(h_, row, col); }

  // The console and the directory must be declared before ctx_, whose construction uses both.
  HeadlessConsole h_;
  TestDir dir_;
  AppContext ctx_;
  CalendarDate date_{12, 20, 2026};  // month, day, year
  int date_calls_ = 0;
  std::vector<std::string> stops_;
  std::vector<std::string> ran_;
};

}  // namespace stockhand
