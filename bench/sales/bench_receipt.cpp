// Printing a full 100-line bill (six pages): the receipt's own work, to a printer that takes
// everything at once, and to a file target (one write call per piece, as on the real port).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "decimal/decimal_values.h"
#include "kit/fake_printer.h"
#include "kit/headless.h"
#include "kit/printer.h"
#include "scratch_dir.h"
#include "sales/receipt.h"

namespace stockhand {
namespace {

// Fills the bill to its limit, kMaxBillLines, so that no further line is tried.
Bill HundredLines() {
  Bill bill;
  for (int i = 1; i <= kMaxBillLines; ++i) {
    BillLine line;
    line.LinePartNumber = "1-PART" + std::to_string(i);
    line.LineDescription = "DESCRIPTION OF PART " + std::to_string(i);
    line.LineQuantity = static_cast<int16_t>(i % 7 + 1);
    line.LinePrice = ParseDecimal("19.99").value;
    line.LineDiscount = ParseDecimal("7.5").value;
    AppendBillLine(bill, line);
  }
  return bill;
}

MiscConstants Store() {
  MiscConstants m;
  m.CompanyName = "ACME PARTS";
  m.CompanyAddress = {"12 MAIN ST", "", ""};
  m.PaperWidth = 80;
  m.SalesTaxRate = ParseDecimal("7.25").value;
  return m;
}

// Shared body of both benchmarks. Console, stream, bill and header are made once before the loop,
// so the timing covers only PrintReceiptCopy. The target must outlive the call, as the stream
// keeps printing to it in every iteration.
void PrintTo(benchmark::State& state, PrinterTarget& target) {
  HeadlessConsole h;
  Shell shell(h.console());
  PrinterStream stream(&target);
  const MiscConstants misc = Store();
  const Bill bill = HundredLines();
  BillHeader header;
  header.CustomerName = "CASH";
  header.Taxable.assign(1, 'Y');
  ReceiptPrinting p{shell, stream, misc, CalendarDate{12, 20, 2026}};
  for (auto _ : state) PrintReceiptCopy(p, header, bill, bill.LineCount);
}

void BM_HundredLineReceiptToMemory(benchmark::State& state) {
  FakePrinter printer;
  PrintTo(state, printer);
  // The printer is not cleared between iterations, so its total is divided by their number: 30,000
  // bytes after 3 iterations count as 10,000 for one receipt.
  state.counters["bytes"] = static_cast<double>(printer.bytes().size()) /
                            static_cast<double>(state.iterations());
}
BENCHMARK(BM_HundredLineReceiptToMemory)->Unit(benchmark::kMillisecond);

void BM_HundredLineReceiptToFile(benchmark::State& state) {
  const std::string path = bench::RunScratchDir("receipt").Path("LPT1.PRN");
  // Made outside the timed loop; one target serves every iteration.
  auto printer = MakeFilePrinter(path);
  PrintTo(state, *printer);
}
BENCHMARK(BM_HundredLineReceiptToFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace stockhand

BENCHMARK_MAIN();
