#include "app/app_context.h"

#include <utility>

namespace stockhand {

AppContext::AppContext(Console& console, std::string dir)
    : shell(console), data(std::move(dir)) {}

}  // namespace stockhand
