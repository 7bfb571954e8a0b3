// The printed lists on the main menu: the reorder list, the inventory, erased-items and
// no-sale printouts, each run over the program context.
#pragma once

#include "app/app_context.h"

namespace stockhand {

// Fills the list slots of the main menu.
void InstallReportFunctions(AppSlots& slots);

}  // namespace stockhand
