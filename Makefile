# The two entry points of the README; everything else is CMake's.
JOBS ?= $(shell nproc)

.PHONY: all build deps test demo clean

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

demo: build
	demo/run-demo build

clean:
	rm -rf build build-asan
