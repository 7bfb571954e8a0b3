// Add or Edit Parts and Delete Parts on the main menu (both behind the function password), run
// over the program context's files, class names, date and data directory.
#pragma once

#include "app/app_context.h"

namespace stockhand {

// Fills the add_edit_parts and delete_parts slots.
void InstallPartMaintenanceFunctions(AppSlots& slots);

}  // namespace stockhand
