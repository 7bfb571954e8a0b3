# Quick start:  make run   (build and start the counter program in ./data)
#               make test  (build and run every test, then again under ASan and UBSan)
JOBS    ?= $(shell nproc)
BUILD   ?= build
ASAN    ?= build-asan
BENCHB  ?= build-bench
FUZZB   ?= build-fuzz
CMAKE   ?= cmake

.PHONY: all build run test test-plain test-asan soak bench bench-deps fuzz clean

all: build

$(BUILD)/CMakeCache.txt:
	$(CMAKE) -S . -B $(BUILD) -DSTOCKHAND_WERROR=ON

build: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS)

run: build
	mkdir -p data
	cd data && ../$(BUILD)/src/app/stockhand

# A demo store in ./demo (made once; remove the folder for a fresh one), then the program in it.
.PHONY: demo
demo: build
	@[ -e demo/PARTS.DAT ] || $(BUILD)/tools/stockhand-demo demo
	cd demo && ../$(BUILD)/src/app/stockhand

test: test-plain test-asan

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN)/CMakeCache.txt:
	$(CMAKE) -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DSTOCKHAND_WERROR=ON -DSTOCKHAND_SANITIZE=ON

test-asan: $(ASAN)/CMakeCache.txt
	$(CMAKE) --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The long runs of the power-cut and crash loops (make test runs them short).
soak: build
	cd $(BUILD) && STOCKHAND_POWER_IMAGES=200 STOCKHAND_CRASH_ROUNDS=300 \
	  ./src/isam/isam_tests --gtest_filter='PowerLoss*:*CrashLoop*:*FaultLoop*'
	cd $(BUILD) && STOCKHAND_POWER_IMAGES=200 \
	  ./src/inventory/inventory_tests --gtest_filter='*FirstStartCut*'
	cd $(BUILD) && STOCKHAND_SOAK_SALES=10000 \
	  ./src/inventory/inventory_tests --gtest_filter='SharedStoreTest.FourStations*'

# Benchmarks and fuzzers are never part of the tests; each has its own command. The benchmarks'
# peers (SQLite, LMDB, Berkeley DB) and Google Benchmark are installed here, never by the tests.
# bench_isam runs last: its table of engine / best-peer ratios ends the output.
BENCH_PACKAGES = libbenchmark-dev libsqlite3-dev liblmdb-dev libdb-dev
bench-deps:
	@missing=$$(for p in $(BENCH_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  sudo=$$([ "$$(id -u)" = 0 ] || echo sudo); \
	  $$sudo apt-get install -y $$missing || { $$sudo apt-get update && $$sudo apt-get install -y $$missing; }; \
	fi

bench: bench-deps
	$(CMAKE) -S . -B $(BENCHB) -DCMAKE_BUILD_TYPE=Release -DSTOCKHAND_TESTS=OFF -DSTOCKHAND_BENCH=ON
	$(CMAKE) --build $(BENCHB) -j $(JOBS)
	@for b in $(BENCHB)/bench/bench_*; do \
	  [ -x "$$b" ] && [ "$${b##*/}" != bench_isam ] && "$$b"; done; \
	  $(BENCHB)/bench/bench_isam

fuzz:
	CC=clang CXX=clang++ $(CMAKE) -S . -B $(FUZZB) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSTOCKHAND_TESTS=OFF -DSTOCKHAND_FUZZ=ON
	$(CMAKE) --build $(FUZZB) -j $(JOBS)
	@for f in $(FUZZB)/fuzz/fuzz_*; do [ -x "$$f" ] && "$$f" -max_total_time=60 || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCHB) $(FUZZB)
