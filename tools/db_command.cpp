/*
 * Turns the command line of stockhand-db into one call on the maintenance functions, and their
 * outcome into an exit code. Parse splits off the directory option and leaves the command with its
 * arguments in an Invocation; RunStockhandDb then compares the command and the argument count.
 * check and dump have small functions here that resolve file names and print the findings, while
 * rebuild, export, import and backup go straight to functions that take the data directory.
 * Whatever matches no branch falls through to the usage text.
 */
#include "db_command.h"

#include "backup.h"
#include "inventory/data_directory.h"
#include "inventory/inventory_files.h"
#include "isam/integrity.h"
#include "rebuild.h"
#include "store_check.h"
#include "tool_store.h"
#include "transfer.h"

namespace stockhand {
namespace {

constexpr const char* kUsage =
    "usage: stockhand-db [-d DIR] COMMAND [ARGS]\n"
    "  check [NAME...]          prove keyed files sound (default: PARTS REORDER)\n"
    "  dump NAME                list a keyed file's headers, free chains and index entries\n"
    "  rebuild [PARTS|REORDER]  new index and companion files from the live records (both)\n"
    "  export PARTS             every part as CSV on standard output\n"
    "  import PARTS             add or update parts from CSV on standard input\n"
    "  backup DIR               a consistent copy of every data file into DIR\n"
    "  --help                   describe every command";

constexpr const char* kHelp =
    "stockhand-db: maintenance of a Stockhand store (its keyed files PARTS and REORDER,\n"
    "CLASS.KVX and the program's other files in the data directory).\n"
    "\n"
    "usage: stockhand-db [-d DIR] COMMAND [ARGS]\n"
    "  -d DIR   the data directory (default: the current directory)\n"
    "\n"
    "  check [NAME...]\n"
    "      Proves keyed files sound: data file, free chains, every index page and entry, the\n"
    "      companion file; for PARTS and REORDER also that every live record has exactly its\n"
    "      own index entries, that the nine system records are there and that each part's\n"
    "      reorder flag agrees with REORDER. Without NAME: PARTS and REORDER. Each problem is\n"
    "      one line \"NAME: problem\"; exit 1 when there is any. Each file is first opened\n"
    "      once as the program opens it, so that a change a stopped counter left in its\n"
    "      journal is finished (as the program's next open would) before the check.\n"
    "  dump NAME\n"
    "      Headers and free chains of NAME, then every index entry in key order, one a line:\n"
    "      index number, TAB, key in double quotes, TAB, record number.\n"
    "  rebuild [PARTS|REORDER]\n"
    "      Makes the files sound again from their live records, under the files' lock (a\n"
    "      counter in the middle of a change is waited for): every record whose bytes can be\n"
    "      read is kept at its record number with its own index entries; unreadable records\n"
    "      are named and set aside in PARTS.BAD or REORDER.BAD; a fresh companion file; the\n"
    "      update-in-progress byte cleared; missing system records added; reorder flags and\n"
    "      REORDER put in step. The old files are kept as NAME.DAT.old, NAME.IX.old and\n"
    "      NAME.DIA.old. Without a name both files are rebuilt. Then both are checked.\n"
    "  export PARTS > parts.csv\n"
    "      Every part, system records included, as CSV (RFC 4180, a header row, CR LF): all\n"
    "      fields, prices as exact decimal text, the REORDER entry's date and level, the\n"
    "      thirty-day sales history (HistorySlot, Day1..Day30, Sold1..Sold30).\n"
    "  import PARTS < parts.csv\n"
    "      Adds or updates parts by part number from CSV with a header row naming the columns\n"
    "      (any order; PartNumber is required; a missing column keeps the part's value). Each\n"
    "      part is changed under the files' locks with its index entries and REORDER entry in\n"
    "      step. A bad row is rejected with its line number and changes nothing; exit 1 then.\n"
    "  backup DIR\n"
    "      Copies every file of the data directory into DIR (made when missing) while holding\n"
    "      the locks of PARTS and REORDER, so no change is half made in the copy even while\n"
    "      counters sell; then checks the copy.\n"
    "\n"
    "Exit codes: 0 done and sound, 1 a problem was found or the work could not be done,\n"
    "2 wrong usage. See stockhand-db(1).";

struct Invocation {
  std::string dir;
  std::vector<std::string> args;  // the command and its arguments
};

// A keyed-file name in the data directory, unless it already names a path.
std::string InDataDir(const std::string& dir, const std::string& name) {
  // `PARTS` is looked up in dir, while `./PARTS` is used as it stands and dir plays no part.
  return name.find('/') == std::string::npos ? DataDirectory(dir).Path(name) : name;
}

// Needs at least the command in inv.args, because the names start after it; Parse sees to that by
// refusing an empty list.
int Check(const Invocation& inv, std::ostream& out) {
  std::vector<std::string> names(inv.args.begin() + 1, inv.args.end());
  if (names.empty()) names = {kPartsFileName, kReorderFileName};
  // What the program's open recovers by itself is no damage: it is recovered first.
  if (StartToolEngine(out)) {
    // The result of the recovery does not touch the exit code, which comes from the check below
    // alone.
    for (const std::string& name : names) (void)RecoverByOpening(InDataDir(inv.dir, name));
    // The engine runs only for the recovery: the check loop starts after it has stopped, and also
    // runs when the engine did not start.
    StopToolEngine();
  }
  bool sound = true;
  for (const std::string& name : names) {
    // One problem settles exit code 1, but both loops go on so that the remaining problems and
    // files are listed too. Each line carries the name as given, not the resolved path.
    for (const std::string& problem : CheckStoreFile(InDataDir(inv.dir, name))) {
      out << name << ": " << problem << '\n';
      sound = false;
    }
  }
  return sound ? 0 : 1;
}

// Called only when there are exactly two arguments, so args[1] exists. The lines are printed
// whatever the result, so a file found unsound still shows what was gathered from it.
int Dump(const Invocation& inv, std::ostream& out) {
  std::vector<std::string> lines;
  bool sound = DumpKeyedFile(InDataDir(inv.dir, inv.args[1]), lines);
  for (const std::string& line : lines) out << line << '\n';
  return sound ? 0 : 1;
}

// False means that no command is left, as with an empty list or `-d DIR` alone. A lone `-d` has no
// directory to take, so it stays in args as the command and matches none.
bool Parse(const std::vector<std::string>& args, Invocation& inv) {
  size_t i = 0;
  // Only a leading -d is an option: `-d store check` gives dir `store` and the command `check`,
  // whereas `check -d store` leaves dir empty and treats both later words as file names.
  if (args.size() >= 2 && args[0] == "-d") {
    inv.dir = args[1];
    i = 2;
  }
  inv.args.assign(args.begin() + long(i), args.end());
  return !inv.args.empty();
}

}  // namespace

int RunStockhandDb(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err) {
  Invocation inv;
  if (Parse(args, inv)) {
    // Parse returned true, so args[0] exists. n counts the command itself: a command with one
    // argument has n == 2.
    const std::string& command = inv.args[0];
    size_t n = inv.args.size();
    // Help that was asked for goes to out with code 0; the usage shown after a mistake goes to err
    // with code 2.
    if (command == "--help" || command == "-h" || command == "help") {
      out << kHelp << '\n';
      return 0;
    }
    if (command == "check") return Check(inv, out);
    if (command == "dump" && n == 2) return Dump(inv, out);
    if (command == "rebuild" && n <= 2) {
      // Without a name both flags are set, and `rebuild PARTS` sets only the first. Another name
      // sets neither, so control drops to the usage and nothing is rebuilt.
      std::string which = n == 2 ? inv.args[1] : "";
      bool parts = which.empty() || which == kPartsFileName;
      bool reorder = which.empty() || which == kReorderFileName;
      if (parts || reorder) return RebuildStore(inv.dir, parts, reorder, out) ? 0 : 1;
    }
    // export is the one command here that is also handed err, since its out stream is the CSV
    // itself.
    if (command == "export" && n == 2 && inv.args[1] == kPartsFileName)
      return ExportParts(inv.dir, out, err) ? 0 : 1;
    if (command == "import" && n == 2 && inv.args[1] == kPartsFileName)
      return ImportParts(inv.dir, in, out) ? 0 : 1;
    // The target directory is passed on as typed; it is not resolved inside the data directory as
    // keyed-file names are.
    if (command == "backup" && n == 2) return BackupStore(inv.dir, inv.args[1], out) ? 0 : 1;
  }
  err << kUsage << '\n';
  return 2;
}

}  // namespace stockhand
