#include "app/part_maintenance_slots.h"

#include "inventory/parts_store.h"
#include "parts/add_edit.h"

namespace stockhand {

void InstallPartMaintenanceFunctions(AppSlots& slots) {
  slots.add_edit_parts = [](AppContext& ctx) {
    PartsStore store(ctx.shell, ctx.files);
    PartMaintenance m{ctx.shell, store, ctx.misc, ctx.data, ctx.today};
    AddEditParts(m);
  };
}

}  // namespace stockhand
