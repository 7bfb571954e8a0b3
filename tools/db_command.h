// stockhand-db: the technician's command beside the counter program.
//
//   stockhand-db check NAME   exit 0 when the keyed file NAME is sound; otherwise every problem on
//                             its own line and exit 1
//   stockhand-db dump NAME    the headers and free chains, then every index entry in key order,
//                             one a line: index number, TAB, key in double quotes, TAB, record
//                             number; exit 1 when a problem stopped the walk
// NAME follows the engine's naming rule (PARTS means PARTS.DAT, PARTS.IX and PARTS.DIA). The
// files are only read. Wrong usage prints the usage and exits 2.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace stockhand {

// args excludes the program name. Returns the exit code.
int RunStockhandDb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace stockhand
