#include "db_command.h"

#include "isam/integrity.h"

namespace stockhand {
namespace {

constexpr const char* kUsage =
    "usage: stockhand-db check NAME | stockhand-db dump NAME\n"
    "  check  prove the keyed file NAME (NAME.DAT, NAME.IX, NAME.DIA) sound\n"
    "  dump   list its headers, free chains and every index entry";

int Check(const std::string& name, std::ostream& out) {
  IntegrityReport report = CheckKeyedFile(name);
  for (const std::string& problem : report.problems) out << problem << '\n';
  return report.sound() ? 0 : 1;
}

int Dump(const std::string& name, std::ostream& out) {
  std::vector<std::string> lines;
  bool sound = DumpKeyedFile(name, lines);
  for (const std::string& line : lines) out << line << '\n';
  return sound ? 0 : 1;
}

}  // namespace

int RunStockhandDb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 2 && args[0] == "check") return Check(args[1], out);
  if (args.size() == 2 && args[0] == "dump") return Dump(args[1], out);
  err << kUsage << '\n';
  return 2;
}

}  // namespace stockhand
