# The two entry points of the README; everything else is CMake's.
JOBS ?= $(shell nproc)

.PHONY: all build deps test demo bench clean fuzz fuzz-build fuzz-smoke lint

# Seconds each fuzz target runs under `make fuzz`; `make test` runs each for a minute.
FUZZ_SECONDS ?= 300

all: build

deps:
	@scripts/install-deps

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

test: build
	ctest --preset default -j $(JOBS)
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	$(MAKE) fuzz-smoke
	$(MAKE) lint

demo: build
	demo/run-demo build

# Figures only: the listing, the run's own cost per archive, real archives, DOSBox per call.
bench: build
	build/benchmarks/listing_bench
	BRAQ_BUILD_DIR=build /usr/bin/python3 benchmarks/run_bench.py
	BRAQ_BUILD_DIR=build /usr/bin/python3 benchmarks/adapters_bench.py
	BRAQ_BUILD_DIR=build /usr/bin/python3 benchmarks/dosbox_bench.py

fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	fuzz/run-fuzzers $(FUZZ_SECONDS) build-fuzz

fuzz-smoke: fuzz-build
	fuzz/run-fuzzers 60 build-fuzz

lint: build
	scripts/lint build

clean:
	rm -rf build build-asan build-fuzz
