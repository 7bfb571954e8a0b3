// The packed decimals against what a C++ programmer would reach for instead, in one run:
// GCC's _Decimal64 and _Decimal128 (libgcc BID), Boost.Multiprecision cpp_dec_float<18> (when
// Boost is found), and int64 cents as the floor.
//
// Five operations as the store uses them: read a price text, add two prices, multiply a price by
// a factor, divide by 100, and write a value with two places. Each benchmark iteration runs one
// kernel over the same 256 operands; items per second count single operations. Every contender's
// loop sits in its own compiled function, so each pays one call per element at most.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bid_kernels.h"
#include "decimal/decimal.h"

#ifdef STOCKHAND_HAVE_BOOST
#include <boost/multiprecision/cpp_dec_float.hpp>
#endif

namespace {

using stockhand::Decimal;

constexpr size_t kCount = 256;

// Price texts with two places (0.01 to 9999.99) and factor texts (quantities, rates, 1.0825).
struct Inputs {
  std::vector<std::string> prices, factors;
  std::vector<const char*> price_ptrs, factor_ptrs;

  Inputs() {
    std::mt19937 rng(1992);
    const char* kFactors[] = {"3", "1.0825", "0.15", "12", "2.5", "0.0625", "7", "1.5"};
    char text[32];
    for (size_t i = 0; i < kCount; ++i) {
      unsigned cents = 1 + rng() % 999999;
      std::snprintf(text, sizeof text, "%u.%02u", cents / 100, cents % 100);
      prices.emplace_back(text);
      factors.emplace_back(kFactors[rng() % 8]);
    }
    for (size_t i = 0; i < kCount; ++i) {
      price_ptrs.push_back(prices[i].c_str());
      factor_ptrs.push_back(factors[i].c_str());
    }
  }
};

const Inputs& TheInputs() {
  static const Inputs inputs;
  return inputs;
}

void Count(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

// ---- Stockhand packed decimals ----

[[gnu::noinline]] void PackedParse(const char* const* texts, Decimal* out) {
  uint16_t code;
  for (size_t i = 0; i < kCount; ++i) stockhand::DecimalParse(texts[i], out[i], code);
}

struct Packed {
  Decimal price[kCount], factor[kCount], out[kCount];
  char text[kCount][32];
  Packed() {
    PackedParse(TheInputs().price_ptrs.data(), price);
    PackedParse(TheInputs().factor_ptrs.data(), factor);
  }
};

void BM_Parse_Packed(benchmark::State& state) {
  Packed p;
  for (auto _ : state) {
    PackedParse(TheInputs().price_ptrs.data(), p.out);
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Add_Packed(benchmark::State& state) {
  Packed p;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalAdd(p.price[i], p.factor[i], p.out[i]);
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Mul_Packed(benchmark::State& state) {
  Packed p;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalMul(p.price[i], p.factor[i], p.out[i]);
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Div100_Packed(benchmark::State& state) {
  Packed p;
  Decimal hundred;
  stockhand::DecimalFromFloat(100.0, hundred);
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) stockhand::DecimalDiv(p.price[i], hundred, p.out[i]);
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Format2_Packed(benchmark::State& state) {
  Packed p;
  for (size_t i = 0; i < kCount; ++i) stockhand::DecimalMul(p.price[i], p.factor[i], p.out[i]);
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) {
      stockhand::DecimalText t = stockhand::DecimalFormat(p.out[i], 0, 2);
      std::memcpy(p.text[i], t.chars, t.length);
      p.text[i][t.length] = '\0';
    }
    benchmark::ClobberMemory();
  }
  Count(state);
}

// ---- GCC _Decimal64 / _Decimal128 ----

template <size_t kBytes>
struct Bid {
  alignas(16) unsigned char price[kCount][kBytes], factor[kCount][kBytes], out[kCount][kBytes];
  char text[kCount][32];
};

struct Bid64Ops {
  using Storage = Bid<8>;
  static constexpr auto Parse = Bid64Parse;
  static constexpr auto Add = Bid64Add;
  static constexpr auto Mul = Bid64Mul;
  static constexpr auto Div100 = Bid64Div100;
  static constexpr auto Format2 = Bid64Format2;
};

struct Bid128Ops {
  using Storage = Bid<16>;
  static constexpr auto Parse = Bid128Parse;
  static constexpr auto Add = Bid128Add;
  static constexpr auto Mul = Bid128Mul;
  static constexpr auto Div100 = Bid128Div100;
  static constexpr auto Format2 = Bid128Format2;
};

template <class Ops>
typename Ops::Storage* MakeBid() {
  auto* s = new typename Ops::Storage;
  Ops::Parse(TheInputs().price_ptrs.data(), kCount, s->price);
  Ops::Parse(TheInputs().factor_ptrs.data(), kCount, s->factor);
  return s;
}

template <class Ops>
void BM_Parse_Bid(benchmark::State& state) {
  auto* s = MakeBid<Ops>();
  for (auto _ : state) {
    Ops::Parse(TheInputs().price_ptrs.data(), kCount, s->out);
    benchmark::ClobberMemory();
  }
  delete s;
  Count(state);
}

template <class Ops>
void BM_Add_Bid(benchmark::State& state) {
  auto* s = MakeBid<Ops>();
  for (auto _ : state) {
    Ops::Add(s->price, s->factor, s->out, kCount);
    benchmark::ClobberMemory();
  }
  delete s;
  Count(state);
}

template <class Ops>
void BM_Mul_Bid(benchmark::State& state) {
  auto* s = MakeBid<Ops>();
  for (auto _ : state) {
    Ops::Mul(s->price, s->factor, s->out, kCount);
    benchmark::ClobberMemory();
  }
  delete s;
  Count(state);
}

template <class Ops>
void BM_Div100_Bid(benchmark::State& state) {
  auto* s = MakeBid<Ops>();
  for (auto _ : state) {
    Ops::Div100(s->price, s->out, kCount);
    benchmark::ClobberMemory();
  }
  delete s;
  Count(state);
}

template <class Ops>
void BM_Format2_Bid(benchmark::State& state) {
  auto* s = MakeBid<Ops>();
  Ops::Mul(s->price, s->factor, s->out, kCount);
  for (auto _ : state) {
    Ops::Format2(s->out, kCount, s->text);
    benchmark::ClobberMemory();
  }
  delete s;
  Count(state);
}

// ---- int64 cents ----

[[gnu::noinline]] void CentsParse(const char* const* texts, int64_t* out) {
  for (size_t i = 0; i < kCount; ++i) {
    const char* p = texts[i];
    int64_t whole = 0, frac = 0;
    int frac_digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) whole = whole * 10 + (*p - '0');
    if (*p == '.')
      for (++p; *p >= '0' && *p <= '9' && frac_digits < 2; ++p, ++frac_digits)
        frac = frac * 10 + (*p - '0');
    for (; frac_digits < 2; ++frac_digits) frac *= 10;
    out[i] = whole * 100 + frac;
  }
}

struct Cents {
  int64_t price[kCount], factor[kCount], out[kCount];
  char text[kCount][32];
  Cents() {
    CentsParse(TheInputs().price_ptrs.data(), price);
    CentsParse(TheInputs().factor_ptrs.data(), factor);
  }
};

void BM_Parse_Cents(benchmark::State& state) {
  Cents c;
  for (auto _ : state) {
    CentsParse(TheInputs().price_ptrs.data(), c.out);
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Add_Cents(benchmark::State& state) {
  Cents c;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) c.out[i] = c.price[i] + c.factor[i];
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Mul_Cents(benchmark::State& state) {
  Cents c;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) c.out[i] = (c.price[i] * c.factor[i] + 50) / 100;
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Div100_Cents(benchmark::State& state) {
  Cents c;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) c.out[i] = (c.price[i] + 50) / 100;
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Format2_Cents(benchmark::State& state) {
  Cents c;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) WriteCents(c.price[i], c.text[i]);
    benchmark::ClobberMemory();
  }
  Count(state);
}

#ifdef STOCKHAND_HAVE_BOOST
// ---- Boost.Multiprecision cpp_dec_float with 18 digits, the same precision as the packed form
// ----

using BoostDec = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<18>>;

struct Boosted {
  std::vector<BoostDec> price, factor, out;
  char text[kCount][32];
  Boosted() : price(kCount), factor(kCount), out(kCount) {
    for (size_t i = 0; i < kCount; ++i) {
      price[i] = BoostDec(TheInputs().price_ptrs[i]);
      factor[i] = BoostDec(TheInputs().factor_ptrs[i]);
    }
  }
};

void BM_Parse_Boost(benchmark::State& state) {
  Boosted b;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) b.out[i] = BoostDec(TheInputs().price_ptrs[i]);
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Add_Boost(benchmark::State& state) {
  Boosted b;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) b.out[i] = b.price[i] + b.factor[i];
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Mul_Boost(benchmark::State& state) {
  Boosted b;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) b.out[i] = b.price[i] * b.factor[i];
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Div100_Boost(benchmark::State& state) {
  Boosted b;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) b.out[i] = b.price[i] / 100;
    benchmark::ClobberMemory();
  }
  Count(state);
}

void BM_Format2_Boost(benchmark::State& state) {
  Boosted b;
  for (size_t i = 0; i < kCount; ++i) b.out[i] = b.price[i] * b.factor[i];
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) {
      std::string s = b.out[i].str(2, std::ios_base::fixed);
      std::memcpy(b.text[i], s.c_str(), s.size() < 31 ? s.size() + 1 : 31);
    }
    benchmark::ClobberMemory();
  }
  Count(state);
}
#endif

// Registered operation by operation, so that each contender stands beside the others.
#define CONTENDERS(OP)                          \
  BENCHMARK(BM_##OP##_Packed);                  \
  BENCHMARK_TEMPLATE(BM_##OP##_Bid, Bid64Ops);  \
  BENCHMARK_TEMPLATE(BM_##OP##_Bid, Bid128Ops); \
  BOOST_CONTENDER(OP)                           \
  BENCHMARK(BM_##OP##_Cents);

#ifdef STOCKHAND_HAVE_BOOST
#define BOOST_CONTENDER(OP) BENCHMARK(BM_##OP##_Boost);
#else
#define BOOST_CONTENDER(OP)
#endif

CONTENDERS(Parse)
CONTENDERS(Add)
CONTENDERS(Mul)
CONTENDERS(Div100)
CONTENDERS(Format2)

}  // namespace

BENCHMARK_MAIN();
