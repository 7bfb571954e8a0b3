// A printer for the typewriter's tests: what each port received, and sends that the operator
// cancels on cue.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "typewriter/typewriter.h"

namespace stockhand {

class RecordingPrinter : public TypewriterPrinter {
 public:
  bool Ready(int port) override {
    ++ready_calls;
    return ready[port];
  }
  void Send(std::string_view bytes, int port, bool& cancel) override {
    const int n = ++sends;
    cancel = cancel_sends.count(n) != 0;
    pieces.push_back(std::string(bytes));
    if (!cancel) received[port] += bytes;
  }

  std::array<bool, 2> ready{true, true};
  std::set<int> cancel_sends;  // the 1-based numbers of sends the operator cancels
  int sends = 0;
  int ready_calls = 0;
  std::vector<std::string> pieces;      // every send asked for, cancelled ones too
  std::array<std::string, 2> received;  // bytes that reached LPT1 and LPT2
};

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

}  // namespace stockhand
