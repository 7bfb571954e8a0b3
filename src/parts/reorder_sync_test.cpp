#include "parts/reorder_sync.h"

#include <gtest/gtest.h>

#include "sales/counter_fixture.h"

namespace stockhand {
namespace {

class ReorderSyncTest : public testing::CounterFixture, public ::testing::Test {};

// A part flagged for reorder whose entry REORDER lost: the removal cannot find it, says so, and
// names the command that rebuilds REORDER on the line above.
TEST_F(ReorderSyncTest, AListedPartMissingFromReorderAsksForTheRebuildByName) {
  int32_t ref = AddPart("1-LOST", "LOST ENTRY", 9, 4);
  PartRecord part = PartAt(ref);
  part.OnReorderList = true;  // flagged, but REORDER has no entry for it
  Keys(" ");
  SyncReorderEntry(store_, part, today_);
  EXPECT_TRUE(Showed("ERROR, REORDER FILE CORRUPT. May require rebuild  448-03"));
  EXPECT_TRUE(Showed("To rebuild them: stockhand-db rebuild REORDER  (see man stockhand-db)"));
  EXPECT_TRUE(part.OnReorderList);  // the flag stays, as the message says
  EXPECT_EQ(ReorderEntries(), 0);
}

}  // namespace
}  // namespace stockhand
