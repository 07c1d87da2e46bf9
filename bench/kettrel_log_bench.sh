#!/bin/sh
# Runs bench_kettrel_log (the set-up tool's log in a long loop) with its
# window shown under Xvfb. Usage: bench/kettrel_log_bench.sh [BUILD_DIR] [N]
set -eu
build=${1:-build/release}
exec xvfb-run -a -s "-screen 0 1280x900x24" "$build/bin/bench_kettrel_log" "${2:-100000}"
