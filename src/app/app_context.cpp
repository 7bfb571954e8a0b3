/*
 * Fills the slots as the context is built: the typewriter's two here, others through the install
 * calls.
 */
#include "app/app_context.h"

#include <utility>

#include "app/counter_functions.h"
#include "app/held_bill_slots.h"
#include "typewriter/typewriter.h"

namespace stockhand {

AppContext::AppContext(Console& console, std::string dir) : shell(console), data(std::move(dir)) {
  // The load's result is dropped, so the caller cannot learn of a failure.
  slots.load_typewriter_parameters = [](AppContext& ctx) {
    (void)LoadTypewriterParameters(ctx.shell, ctx.typewriter, ctx.data.TypewriterParametersFile());
  };
  slots.typewriter = [](AppContext& ctx) {
    RunTypewriter(ctx.shell, ctx.typewriter, ctx.printers);
  };
  InstallHeldBillFunctions(*this);
  InstallCounterFunctions(*this);
}

}  // namespace stockhand
