#include "app/part_maintenance_slots.h"

#include "inventory/parts_store.h"
#include "parts/add_edit.h"
#include "parts/delete_part.h"

namespace stockhand {
namespace {

// Runs `function` over the context's files, class names, data directory and date.
template <typename Function>
AppAction OverTheFiles(Function function) {
  return [function](AppContext& ctx) {
    PartsStore store(ctx.shell, ctx.files);
    PartMaintenance m{ctx.shell, store, ctx.misc, ctx.data, ctx.today};
    function(m);
  };
}

}  // namespace

void InstallPartMaintenanceFunctions(AppSlots& slots) {
  slots.add_edit_parts = OverTheFiles(AddEditParts);
  slots.delete_parts = OverTheFiles(DeleteParts);
}

}  // namespace stockhand
