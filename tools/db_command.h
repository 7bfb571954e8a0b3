// stockhand-db: the technician's command beside the counter program. `stockhand-db --help` and
// the manual page stockhand-db(1) describe every command; in short:
//
//   check [NAME...]        prove keyed files sound (default PARTS and REORDER); every problem on
//                          its own line, exit 1
//   dump NAME              headers, free chains, then every index entry in key order
//   rebuild [PARTS|REORDER] new index and companion files from the live records
//   export PARTS           every part as CSV on standard output
//   import PARTS           add or update parts from CSV on standard input
//   backup DIR             a consistent copy of every data file into DIR
//
// Option -d DIR (before the command) names the data directory; the default is the current one.
// Names of keyed files follow the engine's naming rule (PARTS means PARTS.DAT, PARTS.IX and
// PARTS.DIA) and are taken in the data directory unless they hold a "/". Exit codes: 0 done and
// sound, 1 a problem was found or the work could not be done, 2 wrong usage (the usage follows).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace stockhand {

// args excludes the program name. Returns the exit code.
int RunStockhandDb(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err);

}  // namespace stockhand
