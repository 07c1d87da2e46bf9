# Entry points for a fresh machine. `make demo` installs what is missing,
# builds and runs the main job on the bundled sample corpus; `make check`
# installs, builds under the sanitizers and runs every test.
.PHONY: deps demo check build-debug build-release bench clean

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

bench: build-release
	@echo "benchmarks are in build/release/bin (bench_*) and bench/*.sh"

clean:
	rm -rf build
