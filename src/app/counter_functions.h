// The counter's sale functions plugged into the program context: the parts-browse keys at
// start-up, "Search for Parts", and the held bill held again at start-up from its file.
#pragma once

#include "app/app_context.h"

namespace stockhand {

// Fills the slots of `ctx` that this part of the program serves; slots already filled (by a
// test, or by a later part of the program) are left as they are.
void InstallCounterFunctions(AppContext& ctx);

// The held-bill file of this station.
std::string HeldBillPath(const AppContext& ctx);

}  // namespace stockhand
