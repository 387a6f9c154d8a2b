# The two entry points of the README; everything else is CMake's.
# Plain `make` only builds; `make demo` first installs what the demo needs (deps-demo), `make test`
# and the others what everything needs (deps).
JOBS ?= $(shell nproc)
export JOBS

.PHONY: all build deps deps-demo test demo bench clean fuzz fuzz-build fuzz-smoke lint package windows windows-test windows-dist
# Each step runs its own parallel build; the steps themselves go in order.
.NOTPARALLEL:

# Seconds each fuzz target runs under `make fuzz`; `make test` runs each for a minute.
FUZZ_SECONDS ?= 300

all: build

deps:
	@scripts/install-deps all

deps-demo:
	@scripts/install-deps demo

build:
	@command -v cmake >/dev/null || { echo "cmake is missing: make deps installs it" >&2; exit 1; }
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# ctest also builds the Debian package with Debian's flags and checks it (tests/e2e/test_package.py).
test: deps build
	ctest --preset default -j $(JOBS)
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	cmake --preset clang14 >/dev/null
	cmake --build --preset clang14 -j $(JOBS)
	$(MAKE) windows-test
	$(MAKE) fuzz-smoke
	$(MAKE) lint

demo: deps-demo build
	demo/run-demo build

# Figures only: the listing, the run's own cost per archive, the harvest of real archives beside
# their tools' own loops (about 8 minutes; BENCH_ARCHIVES=50 for a quick look), DOSBox per call.
bench: deps build
	build/benchmarks/listing_bench
	BRAQ_BUILD_DIR=build /usr/bin/python3 benchmarks/run_bench.py
	BRAQ_BUILD_DIR=build /usr/bin/python3 benchmarks/harvest_bench.py $(BENCH_ARCHIVES)
	BRAQ_BUILD_DIR=build /usr/bin/python3 benchmarks/dosbox_bench.py

# braq_*.deb in build/package, built by dpkg-buildpackage from a clean copy of the sources.
package: deps
	scripts/build-package build/package -j$(JOBS)

fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	fuzz/run-fuzzers $(FUZZ_SECONDS) build-fuzz

fuzz-smoke: fuzz-build
	fuzz/run-fuzzers 60 build-fuzz

lint: deps build
	scripts/lint build

# The Windows program, cross-built with MinGW-w64 (the first configure also cross-builds
# Debian's libarchive into build-windows, about two minutes); its tests run under Wine.
windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

windows-test: windows
	ctest --preset windows -j $(JOBS)

# braq-VERSION-windows-x64.zip in build-windows/dist: braq.exe, its adapters, the manual as text.
windows-dist: windows
	scripts/windows-dist build-windows build-windows/dist

clean:
	rm -rf build build-asan build-clang14 build-fuzz build-windows
