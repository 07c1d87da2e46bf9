# Entry points for a fresh machine. `make demo` installs what is missing,
# builds and runs the main job on the bundled sample corpus; `make check`
# installs, builds under the sanitizers, runs every test, runs the tests
# the sanitizers keep from running in the release build, and then every
# fuzzer for a short fixed time.
.PHONY: deps demo check check-unsanitized fuzz fuzz-long screenshots build-debug build-release bench clean

deps:
	scripts/install-deps

build-release: deps
	cmake --preset release
	cmake --build --preset release

build-debug: deps
	cmake --preset debug
	cmake --build --preset debug

demo: build-release
	scripts/demo build/release/bin

check: build-debug
	ctest --preset debug
	scripts/screenshots/run build/debug
	$(MAKE) check-unsanitized
	$(MAKE) fuzz

# The desktop programs under Xvfb, driven as a user would; the pictures go
# to build/debug/screenshots/<program>/.
screenshots: build-debug
	scripts/screenshots/run build/debug

# The test programs labelled "unsanitized" (cases the sanitizers keep from
# running), built and run once more in the release build.
check-unsanitized: deps
	cmake --preset release
	cmake --build --preset unsanitized
	ctest --preset unsanitized

# Every libFuzzer target, built with clang and run from its seeds, all of
# them together for a fixed time (FUZZ_SECONDS, shared equally).
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

# Every libFuzzer target for FUZZ_LONG_SECONDS each (20 minutes by default),
# FUZZ_JOBS of them at once (one core each). The inputs that reach new code
# stay in build/fuzz/fuzz/corpus, so the next long run goes on from there.
FUZZ_LONG_SECONDS ?= 1200
FUZZ_JOBS ?= 4
fuzz-long: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	scripts/run-fuzzers build/fuzz $(FUZZ_LONG_SECONDS) each $(FUZZ_JOBS)

bench: build-release
	@echo "benchmarks are in build/release/bin (bench_*) and bench/*.sh"

clean:
	rm -rf build
