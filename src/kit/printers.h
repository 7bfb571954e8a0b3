// Printers: the program's two printer ports and the printer stream, in the program context.
//
// Port LPT1 carries both the stream (receipts, lists) and the typewriter's LPT1, as on the PC
// where both reach the same printer; LPT2 is the typewriter's second port. A port is never
// empty once OpenFromSettings ran; before that (a test that sets its own targets) SetPort fills
// it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "kit/printer.h"
#include "kit/printer_stream.h"

namespace stockhand {

inline constexpr char kLpt1Setting[] = "STOCKHAND_LPT1";
inline constexpr char kLpt2Setting[] = "STOCKHAND_LPT2";
inline constexpr char kLpt1DefaultFile[] = "LPT1.PRN";
inline constexpr char kLpt2DefaultFile[] = "LPT2.PRN";

// Reads a setting: the value, or "" when it is not set.
using SettingReader = std::function<std::string(const char* name)>;
// The process environment.
std::string EnvironmentSetting(const char* name);

class Printers {
 public:
  Printers() = default;
  Printers(const Printers&) = delete;
  Printers& operator=(const Printers&) = delete;

  // Each port from its setting (kLpt1Setting, kLpt2Setting); an unset port appends to
  // `lpt1_file` / `lpt2_file` (the default files in the data directory). Nothing is opened yet:
  // each target opens when first used.
  void OpenFromSettings(const std::string& lpt1_file, const std::string& lpt2_file,
                        const SettingReader& setting = EnvironmentSetting);

  // Replaces port `port` (kLpt1 or kLpt2); for LPT1 the stream follows.
  void SetPort(int port, std::unique_ptr<PrinterTarget> target);
  // REQUIRES: port is kLpt1 or kLpt2. Null until the port is set.
  PrinterTarget* port(int port) const { return ports_[static_cast<size_t>(port)].get(); }
  bool configured() const { return ports_[0] != nullptr && ports_[1] != nullptr; }

  PrinterStream& stream() { return stream_; }

 private:
  std::array<std::unique_ptr<PrinterTarget>, kPrinterPortCount> ports_;
  PrinterStream stream_;
};

}  // namespace stockhand
