#include "db_command.h"

#include "inventory/data_directory.h"
#include "inventory/inventory_files.h"
#include "isam/integrity.h"
#include "store_check.h"

namespace stockhand {
namespace {

constexpr const char* kUsage =
    "usage: stockhand-db [-d DIR] COMMAND [ARGS]\n"
    "  check [NAME...]          prove keyed files sound (default: PARTS REORDER)\n"
    "  dump NAME                list a keyed file's headers, free chains and index entries\n"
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
    "      one line \"NAME: problem\"; exit 1 when there is any. Nothing is written.\n"
    "  dump NAME\n"
    "      Headers and free chains of NAME, then every index entry in key order, one a line:\n"
    "      index number, TAB, key in double quotes, TAB, record number.\n"
    "\n"
    "Exit codes: 0 done and sound, 1 a problem was found or the work could not be done,\n"
    "2 wrong usage. See stockhand-db(1).";

struct Invocation {
  std::string dir;
  std::vector<std::string> args;  // the command and its arguments
};

// A keyed-file name in the data directory, unless it already names a path.
std::string InDataDir(const std::string& dir, const std::string& name) {
  return name.find('/') == std::string::npos ? DataDirectory(dir).Path(name) : name;
}

int Check(const Invocation& inv, std::ostream& out) {
  std::vector<std::string> names(inv.args.begin() + 1, inv.args.end());
  if (names.empty()) names = {kPartsFileName, kReorderFileName};
  bool sound = true;
  for (const std::string& name : names) {
    for (const std::string& problem : CheckStoreFile(InDataDir(inv.dir, name))) {
      out << name << ": " << problem << '\n';
      sound = false;
    }
  }
  return sound ? 0 : 1;
}

int Dump(const Invocation& inv, std::ostream& out) {
  std::vector<std::string> lines;
  bool sound = DumpKeyedFile(InDataDir(inv.dir, inv.args[1]), lines);
  for (const std::string& line : lines) out << line << '\n';
  return sound ? 0 : 1;
}

bool Parse(const std::vector<std::string>& args, Invocation& inv) {
  size_t i = 0;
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
  (void)in;
  Invocation inv;
  if (Parse(args, inv)) {
    const std::string& command = inv.args[0];
    size_t n = inv.args.size();
    if (command == "--help" || command == "-h" || command == "help") {
      out << kHelp << '\n';
      return 0;
    }
    if (command == "check") return Check(inv, out);
    if (command == "dump" && n == 2) return Dump(inv, out);
  }
  err << kUsage << '\n';
  return 2;
}

}  // namespace stockhand
