#include "app/app_context.h"

#include <utility>

namespace stockhand {

AppContext::AppContext(Console& console, std::string dir) : shell(console), data(std::move(dir)) {
  slots.load_typewriter_parameters = [](AppContext& ctx) {
    (void)LoadTypewriterParameters(ctx.shell, ctx.typewriter, ctx.data.TypewriterParametersFile());
  };
}

}  // namespace stockhand
