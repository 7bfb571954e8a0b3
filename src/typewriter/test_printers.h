// The typewriter's tests: fake printers on both ports, and bytes written as hex pairs.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/fake_printer.h"
#include "kit/printer.h"
#include "kit/printers.h"

namespace stockhand {

// Bytes written as hex pairs: Hex("41 1B") == "A\x1B".
inline std::string Hex(std::string_view pairs) {
  std::string out;
  for (size_t i = 0; i < pairs.size();) {
    if (pairs[i] == ' ') {
      ++i;
      continue;
    }
    out += static_cast<char>(std::stoi(std::string(pairs.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

struct FakePorts {
  FakePorts() {
    for (int port : {kLpt1, kLpt2}) {
      auto fake = std::make_unique<FakePrinter>();
      fakes[port] = fake.get();
      printers.SetPort(port, std::move(fake));
    }
  }
  FakePrinter& operator[](int port) { return *fakes[port]; }
  const std::string& Bytes(int port) const { return fakes[port]->bytes(); }
  // The printer on `port` answers ready to the first `ready_sends` sends and is then switched
  // off until the operator has answered the STOP message `answers` times.
  void OffAtSend(int port, int ready_sends, int answers = 1) {
    std::vector<uint8_t> readings(static_cast<size_t>(ready_sends), kPrinterReady);
    readings.insert(readings.end(), static_cast<size_t>(501 * answers), kPrinterSelected);
    fakes[port]->ScriptStatus(readings);
  }

  Printers printers;
  FakePrinter* fakes[kPrinterPortCount] = {};
};

}  // namespace stockhand
