// The demo store of `make demo`: a store a new user can open and see working at once.
//
// Six part classes, a company header for the receipts, and a few hundred parts spread over the
// classes, each with a location, prices, a reorder level and thirty days of sales ending today;
// about one part in eight, in every class, is at or below its reorder level and so on the reorder list. The parts
// go in through the same import as `stockhand-db import`, so their keys and REORDER entries are
// made as for any other part. The same directory always gets the same parts (a fixed seed).
#pragma once

#include <ostream>
#include <string>

namespace stockhand {

inline constexpr int kDemoPartCount = 360;

// Makes the demo store in `dir`, which must hold no PARTS yet. Says what it made on `out`.
bool MakeDemoStore(const std::string& dir, std::ostream& out);

}  // namespace stockhand
