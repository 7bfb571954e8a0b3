// The packed decimals against what a C++ programmer would reach for instead, in one run:
// GCC's _Decimal64 and _Decimal128 (libgcc BID), Boost.Multiprecision cpp_dec_float<18> (when
// Boost is found; the same 18 digits as the packed form), and int64 cents as the floor.
//
// Eight operations as the store uses them: read a price text, add a price and a factor, add two
// prices of 5000.00 to 9999.99 (a total that gains a digit, every time), take the factor off the
// price (a discount or a return: a sum of opposite signs, which seldom loses a digit here), take
// 100.00 to 199.99 off 1000.00 to 1099.99 (a difference that loses a digit, every time),
// multiply a price by a factor, divide a price by 100, and write a product with two places. Two
// more take amounts of 18 significant digits (a quotient kept as it came, 1234.56789012345678):
// the sum of two of them and the product of one with a factor, the roads a short amount does
// not take (_Decimal64 rounds such an amount to 16 digits, int64 cents to two places). Each
// contender holds the same 256 operands, read from the same texts; one benchmark iteration runs
// one kernel over all of them, and items per second count single operations. The _Decimal64 and
// _Decimal128 kernels are compiled apart (bid_kernels.c) and the packed operations are calls
// into the library, so neither side can be folded at compile time; every kernel writes its 256
// results to memory that the loop then declares read (DoNotOptimize, ClobberMemory). Results are
// listed operation by operation ("Add/packed", "Add/decimal64", ...) so that the contenders
// stand side by side.
//
// Those figures are each taken in a stretch of their own, one after the other, so on a shared
// machine a neighbour or a clock change can move one contender's time and not the other's (the
// packed / _Decimal64 ratio of one operation went from 0.7 to 1.8 between runs). A last table,
// printed after the benchmarks, gives that ratio from one process with the two taking turns: in
// each of kRounds rounds, every operation runs its packed and its _Decimal64 kernel (the same
// kernels over the same operands) for a short slice of about kSliceNs each, back to back, and
// the one that goes first changes every round. It shows the median ns per operation of each, the
// ratio of the medians, and the quartiles of the per-slice ratios (packed / _Decimal64 of the
// same round), whose spread says how far the ratio can be trusted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bid_kernels.h"
#include "decimal/decimal.h"

#ifdef STOCKHAND_HAVE_BOOST
#include <boost/multiprecision/cpp_dec_float.hpp>
#endif

namespace {

constexpr size_t kCount = 256;

// Price texts with two places (0.01 to 9999.99), factor texts (quantities, rates, 1.0825), two
// lists of prices from 5000.00 to 9999.99 whose sums all reach five integer digits, amounts
// from 1000.00 to 1099.99 with discounts from 100.00 to 199.99 that take them below 1000, and
// two lists of amounts of 18 significant digits from 1000 to 9999.
struct Inputs {
  std::vector<std::string> prices, factors, highs, other_highs, amounts, discounts, longs,
      other_longs;
  std::vector<const char*> price_texts, factor_texts, high_texts, other_high_texts, amount_texts,
      discount_texts, long_texts, other_long_texts;

  Inputs() {
    std::mt19937 rng(1992);
    const char* kFactors[] = {"3", "1.0825", "0.15", "12", "2.5", "0.0625", "7", "1.5"};
    char text[32];
    for (size_t i = 0; i < kCount; ++i) {
      unsigned cents = 1 + rng() % 999999;
      std::snprintf(text, sizeof text, "%u.%02u", cents / 100, cents % 100);
      prices.emplace_back(text);
      factors.emplace_back(kFactors[rng() % 8]);
      for (auto* list : {&highs, &other_highs}) {
        unsigned high = 500000 + rng() % 500000;
        std::snprintf(text, sizeof text, "%u.%02u", high / 100, high % 100);
        list->emplace_back(text);
      }
      unsigned amount = 100000 + rng() % 10000, discount = 10000 + rng() % 10000;
      std::snprintf(text, sizeof text, "%u.%02u", amount / 100, amount % 100);
      amounts.emplace_back(text);
      std::snprintf(text, sizeof text, "%u.%02u", discount / 100, discount % 100);
      discounts.emplace_back(text);
      for (auto* list : {&longs, &other_longs}) {
        unsigned long long fraction =
            (static_cast<unsigned long long>(rng()) << 32 | rng()) % 100000000000000ull;
        std::snprintf(text, sizeof text, "%u.%014llu", static_cast<unsigned>(1000 + rng() % 9000),
                      fraction);
        list->emplace_back(text);
      }
    }
    for (size_t i = 0; i < kCount; ++i) {
      price_texts.push_back(prices[i].c_str());
      factor_texts.push_back(factors[i].c_str());
      high_texts.push_back(highs[i].c_str());
      other_high_texts.push_back(other_highs[i].c_str());
      amount_texts.push_back(amounts[i].c_str());
      discount_texts.push_back(discounts[i].c_str());
      long_texts.push_back(longs[i].c_str());
      other_long_texts.push_back(other_longs[i].c_str());
    }
  }
};

const Inputs& TheInputs() {
  static const Inputs inputs;
  return inputs;
}

// Every contender: operands read from the same texts, products made ready for Format2, and the
// five kernels over all kCount operands.
template <class Value>
struct Operands {
  Value price[kCount], factor[kCount], high[kCount], other_high[kCount], amount[kCount],
      discount[kCount], long_amount[kCount], other_long[kCount], product[kCount], out[kCount];
  char text[kCount][32];
};

struct Packed : Operands<stockhand::Decimal> {
  stockhand::Decimal hundred;
  Packed() {
    ParseInto(TheInputs().price_texts.data(), price);
    ParseInto(TheInputs().factor_texts.data(), factor);
    ParseInto(TheInputs().high_texts.data(), high);
    ParseInto(TheInputs().other_high_texts.data(), other_high);
    ParseInto(TheInputs().amount_texts.data(), amount);
    ParseInto(TheInputs().discount_texts.data(), discount);
    ParseInto(TheInputs().long_texts.data(), long_amount);
    ParseInto(TheInputs().other_long_texts.data(), other_long);
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalMul(price[i], factor[i], product[i]);
    stockhand::DecimalFromFloat(100.0, hundred);
  }
  static void ParseInto(const char* const* texts, stockhand::Decimal* into) {
    uint16_t code;
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalParse(texts[i], into[i], code);
  }
  void Parse() { ParseInto(TheInputs().price_texts.data(), out); }
  void Add() {
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalAdd(price[i], factor[i], out[i]);
  }
  void AddGain() {
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalAdd(high[i], other_high[i], out[i]);
  }
  void Sub() {
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalSub(price[i], factor[i], out[i]);
  }
  void SubLose() {
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalSub(amount[i], discount[i], out[i]);
  }
  void Mul() {
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalMul(price[i], factor[i], out[i]);
  }
  void AddLong() {
    for (size_t i = 0; i < kCount; ++i)
      stockhand::DecimalAdd(long_amount[i], other_long[i], out[i]);
  }
  void MulLong() {
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalMul(long_amount[i], factor[i], out[i]);
  }
  void Div100() {
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalDiv(price[i], hundred, out[i]);
  }
  void Format2() {
    for (size_t i = 0; i < kCount; ++i) {
      stockhand::DecimalText t = stockhand::DecimalFormat(product[i], 0, 2);
      std::memcpy(text[i], t.chars, t.length);
      text[i][t.length] = '\0';
    }
  }
};

// The C kernels of bid_kernels.c over opaque storage of 8 or 16 bytes per value.
template <size_t kBytes>
struct BidStorage {
  alignas(16) unsigned char bytes[kBytes];
};

#define BID_CONTENDER(NAME, PREFIX, BYTES)                                       \
  struct NAME : Operands<BidStorage<BYTES>> {                                    \
    NAME() {                                                                     \
      PREFIX##Parse(TheInputs().price_texts.data(), kCount, price);              \
      PREFIX##Parse(TheInputs().factor_texts.data(), kCount, factor);            \
      PREFIX##Parse(TheInputs().high_texts.data(), kCount, high);                \
      PREFIX##Parse(TheInputs().other_high_texts.data(), kCount, other_high);    \
      PREFIX##Parse(TheInputs().amount_texts.data(), kCount, amount);            \
      PREFIX##Parse(TheInputs().discount_texts.data(), kCount, discount);        \
      PREFIX##Parse(TheInputs().long_texts.data(), kCount, long_amount);         \
      PREFIX##Parse(TheInputs().other_long_texts.data(), kCount, other_long);    \
      PREFIX##Mul(price, factor, product, kCount);                               \
    }                                                                            \
    void Parse() { PREFIX##Parse(TheInputs().price_texts.data(), kCount, out); } \
    void Add() { PREFIX##Add(price, factor, out, kCount); }                      \
    void AddGain() { PREFIX##Add(high, other_high, out, kCount); }               \
    void Sub() { PREFIX##Sub(price, factor, out, kCount); }                      \
    void SubLose() { PREFIX##Sub(amount, discount, out, kCount); }               \
    void Mul() { PREFIX##Mul(price, factor, out, kCount); }                      \
    void AddLong() { PREFIX##Add(long_amount, other_long, out, kCount); }        \
    void MulLong() { PREFIX##Mul(long_amount, factor, out, kCount); }            \
    void Div100() { PREFIX##Div100(price, out, kCount); }                        \
    void Format2() { PREFIX##Format2(product, kCount, text); }                   \
  };

BID_CONTENDER(Decimal64, Bid64, 8)
BID_CONTENDER(Decimal128, Bid128, 16)

struct Cents : Operands<int64_t> {
  Cents() {
    ParseInto(TheInputs().price_texts.data(), price);
    ParseInto(TheInputs().factor_texts.data(), factor);
    ParseInto(TheInputs().high_texts.data(), high);
    ParseInto(TheInputs().other_high_texts.data(), other_high);
    ParseInto(TheInputs().amount_texts.data(), amount);
    ParseInto(TheInputs().discount_texts.data(), discount);
    ParseInto(TheInputs().long_texts.data(), long_amount);
    ParseInto(TheInputs().other_long_texts.data(), other_long);
    Mul();
    std::memcpy(product, out, sizeof out);
  }
  [[gnu::noinline]] static void ParseInto(const char* const* texts, int64_t* into) {
    for (size_t i = 0; i < kCount; ++i) {
      const char* p = texts[i];
      int64_t whole = 0, frac = 0;
      int frac_digits = 0;
      for (; *p >= '0' && *p <= '9'; ++p) whole = whole * 10 + (*p - '0');
      if (*p == '.')
        for (++p; *p >= '0' && *p <= '9' && frac_digits < 2; ++p, ++frac_digits)
          frac = frac * 10 + (*p - '0');
      for (; frac_digits < 2; ++frac_digits) frac *= 10;
      into[i] = whole * 100 + frac;
    }
  }
  void Parse() { ParseInto(TheInputs().price_texts.data(), out); }
  void Add() {
    for (size_t i = 0; i < kCount; ++i) out[i] = price[i] + factor[i];
  }
  void AddGain() {
    for (size_t i = 0; i < kCount; ++i) out[i] = high[i] + other_high[i];
  }
  void Sub() {
    for (size_t i = 0; i < kCount; ++i) out[i] = price[i] - factor[i];
  }
  void SubLose() {
    for (size_t i = 0; i < kCount; ++i) out[i] = amount[i] - discount[i];
  }
  void Mul() {
    for (size_t i = 0; i < kCount; ++i) out[i] = (price[i] * factor[i] + 50) / 100;
  }
  void AddLong() {
    for (size_t i = 0; i < kCount; ++i) out[i] = long_amount[i] + other_long[i];
  }
  void MulLong() {
    for (size_t i = 0; i < kCount; ++i) out[i] = (long_amount[i] * factor[i] + 50) / 100;
  }
  void Div100() {
    for (size_t i = 0; i < kCount; ++i) out[i] = (price[i] + 50) / 100;
  }
  void Format2() {
    for (size_t i = 0; i < kCount; ++i) WriteCents(product[i], text[i]);
  }
};

#ifdef STOCKHAND_HAVE_BOOST
using BoostDec = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<18>>;

struct Boost : Operands<BoostDec> {
  Boost() {
    for (size_t i = 0; i < kCount; ++i) {
      price[i] = BoostDec(TheInputs().price_texts[i]);
      factor[i] = BoostDec(TheInputs().factor_texts[i]);
      high[i] = BoostDec(TheInputs().high_texts[i]);
      other_high[i] = BoostDec(TheInputs().other_high_texts[i]);
      amount[i] = BoostDec(TheInputs().amount_texts[i]);
      discount[i] = BoostDec(TheInputs().discount_texts[i]);
      long_amount[i] = BoostDec(TheInputs().long_texts[i]);
      other_long[i] = BoostDec(TheInputs().other_long_texts[i]);
      product[i] = price[i] * factor[i];
    }
  }
  void Parse() {
    for (size_t i = 0; i < kCount; ++i) out[i] = BoostDec(TheInputs().price_texts[i]);
  }
  void Add() {
    for (size_t i = 0; i < kCount; ++i) out[i] = price[i] + factor[i];
  }
  void AddGain() {
    for (size_t i = 0; i < kCount; ++i) out[i] = high[i] + other_high[i];
  }
  void Sub() {
    for (size_t i = 0; i < kCount; ++i) out[i] = price[i] - factor[i];
  }
  void SubLose() {
    for (size_t i = 0; i < kCount; ++i) out[i] = amount[i] - discount[i];
  }
  void Mul() {
    for (size_t i = 0; i < kCount; ++i) out[i] = price[i] * factor[i];
  }
  void AddLong() {
    for (size_t i = 0; i < kCount; ++i) out[i] = long_amount[i] + other_long[i];
  }
  void MulLong() {
    for (size_t i = 0; i < kCount; ++i) out[i] = long_amount[i] * factor[i];
  }
  void Div100() {
    for (size_t i = 0; i < kCount; ++i) out[i] = price[i] / 100;
  }
  void Format2() {
    for (size_t i = 0; i < kCount; ++i) {
      std::string s = product[i].str(2, std::ios_base::fixed);
      std::memcpy(text[i], s.c_str(), s.size() < 31 ? s.size() + 1 : 31);
    }
  }
};
#endif

// One pass of a kernel over all kCount operands, its results declared read so that no pass can
// be dropped or merged with the next.
template <class Contender>
void Pass(Contender& contender, void (Contender::*kernel)()) {
  (contender.*kernel)();
  benchmark::DoNotOptimize(contender.out);
  benchmark::DoNotOptimize(contender.text);
  benchmark::ClobberMemory();
}

template <class Contender, void (Contender::*kKernel)()>
void Run(benchmark::State& state) {
  auto contender = std::make_unique<Contender>();
  for (auto _ : state) Pass(*contender, kKernel);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

// The interleaved table (see the header comment).
constexpr int kRounds = 400;
constexpr double kSliceNs = 200000;

double NowNs() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A kernel with the number of passes that make one slice of it about kSliceNs long.
template <class Contender>
struct Turn {
  Contender& contender;
  void (Contender::*kernel)();
  int passes = 1;

  // The quickest of a few timed passes after a warm-up, so that a pass interrupted while
  // measuring only makes the slice shorter, never longer.
  void Calibrate() {
    for (int i = 0; i < 20; ++i) Pass(contender, kernel);
    double quickest = kSliceNs;
    for (int i = 0; i < 20; ++i) {
      double start = NowNs();
      Pass(contender, kernel);
      quickest = std::min(quickest, NowNs() - start);
    }
    passes = std::max(1, static_cast<int>(kSliceNs / std::max(quickest, 1.0)));
  }
  // Ns per single operation over one slice.
  double Slice() {
    double start = NowNs();
    for (int i = 0; i < passes; ++i) Pass(contender, kernel);
    return (NowNs() - start) / (static_cast<double>(passes) * kCount);
  }
};

// The value at fraction `at` (0 to 1) of the sorted `values`, between neighbours.
double Quantile(std::vector<double> values, double at) {
  std::sort(values.begin(), values.end());
  double place = at * static_cast<double>(values.size() - 1);
  size_t below = static_cast<size_t>(place);
  size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (place - static_cast<double>(below));
}

// One operation's row: its two kernels and what their slices measured.
struct Pairing {
  const char* op;
  Turn<Packed> packed;
  Turn<Decimal64> bid64;
  std::vector<double> packed_ns, bid64_ns, ratios;

  void Calibrate() {
    packed.Calibrate();
    bid64.Calibrate();
  }
  void Slice(bool packed_first) {
    double p, d;
    if (packed_first) {
      p = packed.Slice();
      d = bid64.Slice();
    } else {
      d = bid64.Slice();
      p = packed.Slice();
    }
    packed_ns.push_back(p);
    bid64_ns.push_back(d);
    ratios.push_back(p / d);
  }
  void Print(FILE* out) const {
    double packed_median = Quantile(packed_ns, 0.5), bid64_median = Quantile(bid64_ns, 0.5);
    std::fprintf(out, "%-10s %10.2f %12.2f %9.3f %9.3f %9.3f %9.3f\n", op, packed_median,
                 bid64_median, packed_median / bid64_median, Quantile(ratios, 0.25),
                 Quantile(ratios, 0.5), Quantile(ratios, 0.75));
  }
};

template <void (Packed::*kPacked)(), void (Decimal64::*k64)(), void (Decimal128::*k128)(),
          void (Cents::*kCents)()
#ifdef STOCKHAND_HAVE_BOOST
              ,
          void (Boost::*kBoost)()
#endif
          >
void RegisterOperation(const std::string& op) {
  benchmark::RegisterBenchmark((op + "/packed").c_str(), Run<Packed, kPacked>);
  benchmark::RegisterBenchmark((op + "/decimal64").c_str(), Run<Decimal64, k64>);
  benchmark::RegisterBenchmark((op + "/decimal128").c_str(), Run<Decimal128, k128>);
#ifdef STOCKHAND_HAVE_BOOST
  benchmark::RegisterBenchmark((op + "/cpp_dec_float").c_str(), Run<Boost, kBoost>);
#endif
  benchmark::RegisterBenchmark((op + "/int64_cents").c_str(), Run<Cents, kCents>);
}

#ifdef STOCKHAND_HAVE_BOOST
#define REGISTER(OP) \
  RegisterOperation<&Packed::OP, &Decimal64::OP, &Decimal128::OP, &Cents::OP, &Boost::OP>(#OP)
#else
#define REGISTER(OP) \
  RegisterOperation<&Packed::OP, &Decimal64::OP, &Decimal128::OP, &Cents::OP>(#OP)
#endif

// Every operation, in the order the results are listed.
#define FOR_EACH_OPERATION(X) \
  X(Parse) X(Add) X(AddGain) X(Sub) X(SubLose) X(Mul) X(AddLong) X(MulLong) X(Div100) X(Format2)

// Each round gives every operation one slice, so that a change of clock or neighbour during the
// table falls on all rows alike instead of on the few whose turn it was.
void PrintInterleavedTable(FILE* out) {
  auto packed = std::make_unique<Packed>();
  auto bid64 = std::make_unique<Decimal64>();
#define PAIRING(OP) Pairing{#OP, {*packed, &Packed::OP}, {*bid64, &Decimal64::OP}, {}, {}, {}},
  std::vector<Pairing> rows = {FOR_EACH_OPERATION(PAIRING)};
#undef PAIRING
  for (Pairing& row : rows) row.Calibrate();
  for (int round = 0; round < kRounds; ++round)
    for (Pairing& row : rows) row.Slice(round % 2 == 0);
  std::fprintf(out,
               "\npacked against _Decimal64, interleaved: %d rounds of alternating slices of about "
               "%.0f us each, ns per operation\n",
               kRounds, kSliceNs / 1000);
  std::fprintf(out,
               "(ratio: packed / _Decimal64 of the medians; slice q1, q2, q3: quartiles of the "
               "ratios of single slices)\n");
  std::fprintf(out, "%-10s %10s %12s %9s %9s %9s %9s\n", "operation", "packed", "decimal64",
               "ratio", "slice q1", "slice q2", "slice q3");
  for (const Pairing& row : rows) row.Print(out);
  std::fflush(out);
}

// Where the table goes: standard output beside the console report; standard error when the
// report is JSON or CSV (which the table would make unreadable); nowhere when only the names of
// the benchmarks are asked for.
FILE* TableOutput(int argc, char** argv) {
  FILE* out = stdout;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (arg == "--benchmark_list_tests" || arg == "--benchmark_list_tests=true") return nullptr;
    if (arg.starts_with("--benchmark_format=") && arg != "--benchmark_format=console") out = stderr;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
#define REGISTER_OPERATION(OP) REGISTER(OP);
  FOR_EACH_OPERATION(REGISTER_OPERATION)
#undef REGISTER_OPERATION
  FILE* table = TableOutput(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (table) PrintInterleavedTable(table);
  benchmark::Shutdown();
  return 0;
}
