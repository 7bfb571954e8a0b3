// The data directory: where every file of the store lives, and under which name.
//
// One object names them all, so no function builds a path of its own:
//   PARTS, REORDER        keyed files (the engine adds .DAT, .IX, .DIA)
//   CLASS.KVX             the store settings
//   WWX99.@@1             the function password
//   TYPPARMS.DAT          the typewriter's printer codes
//   Deleted.dat           the erased parts; an existing file is found whatever the case of its
//                         name (Deleted.Dat of older stores), a new one is made as Deleted.dat
//   HELDBILL.nnn          the held bill of counter station nnn (the program's own file)
//   STATION.LCK           the station file: only locked, never written (station_claim.h)
//
// An empty directory means the current directory: the names are then bare, as on the PC.
#pragma once

#include <string>
#include <string_view>

namespace stockhand {

inline constexpr char kPartsFileName[] = "PARTS";
inline constexpr char kReorderFileName[] = "REORDER";
inline constexpr char kMiscFileName[] = "CLASS.KVX";
inline constexpr char kTypewriterParametersFileName[] = "TYPPARMS.DAT";
inline constexpr char kDeletedItemsFileName[] = "Deleted.dat";
inline constexpr char kHeldBillFileStem[] = "HELDBILL";
inline constexpr char kStationFileName[] = "STATION.LCK";

class DataDirectory {
 public:
  DataDirectory() = default;
  explicit DataDirectory(std::string directory) : directory_(std::move(directory)) {}

  // The directory as given ("" for the current one).
  const std::string& directory() const { return directory_; }

  // `name` inside the directory.
  std::string Path(std::string_view name) const;

  std::string PartsFile() const { return Path(kPartsFileName); }
  std::string ReorderFile() const { return Path(kReorderFileName); }
  std::string MiscFile() const { return Path(kMiscFileName); }
  std::string PasswordFile() const;
  std::string TypewriterParametersFile() const { return Path(kTypewriterParametersFileName); }
  // The erased-items file: an existing entry whose name equals "Deleted.dat" ignoring case
  // (the exact spelling first when several exist), otherwise the path of a new Deleted.dat.
  std::string DeletedItemsFile() const;
  // HELDBILL.001 for station 1; station numbers outside 1..999 are taken as 1.
  std::string HeldBillFile(int station) const;
  std::string StationFile() const { return Path(kStationFileName); }

 private:
  std::string directory_;
};

}  // namespace stockhand
