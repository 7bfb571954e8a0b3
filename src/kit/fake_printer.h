// FakePrinter: a printer target for tests, whose failures and status are scripted.
//
//   auto fake = std::make_unique<FakePrinter>();
//   FakePrinter& printer = *fake;
//   printer.RefuseWrite(3);            // the third Write fails with EIO, nothing of it kept
//   printer.SetStatus(0x10);           // selected but busy: not ready
//   printers.SetPort(kLpt1, std::move(fake));
//   ... print ...
//   EXPECT_EQ(printer.bytes(), "...");  // every byte accepted, in order
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/printer.h"

namespace stockhand {

class FakePrinter : public PrinterTarget {
 public:
  // Write number `n` (counting every Write from 1) is refused.
  void RefuseWrite(int n) { refused_.insert(n); }
  // While on, every Write is refused (a printer switched off).
  void SetRefusing(bool on) { refusing_ = on; }
  // The status every reading gives once the script is spent (kPrinterReady at first).
  void SetStatus(uint8_t status) { status_ = status; }
  // Readings to give first, one per Status call, before the steady status.
  void ScriptStatus(std::vector<uint8_t> readings);

  const std::string& bytes() const { return bytes_; }
  // The accepted writes one by one.
  const std::vector<std::string>& pieces() const { return pieces_; }
  void ClearBytes() {
    bytes_.clear();
    pieces_.clear();
  }
  int writes() const { return writes_; }
  int refusals() const { return refusals_; }
  int status_reads() const { return status_reads_; }

  int Write(std::string_view bytes) override;
  uint8_t Status() override;
  std::string Describe() const override { return "fake printer"; }

 private:
  std::string bytes_;
  std::vector<std::string> pieces_;
  std::set<int> refused_;
  bool refusing_ = false;
  uint8_t status_ = kPrinterReady;
  std::deque<uint8_t> script_;
  int writes_ = 0;
  int refusals_ = 0;
  int status_reads_ = 0;
};

}  // namespace stockhand
