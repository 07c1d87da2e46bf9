#!/bin/sh
# The new-corpus wizard's reading and indexing pages over a generated
# corpus of a few thousand texts, the wizard shown under Xvfb.
# Usage: bench/index_wizard_bench.sh BUILD_DIR [TEXTS] (default 3000)
set -eu
# A sanitized build's leak check would report the display libraries' own.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
build=$(cd "${1:?usage: index_wizard_bench.sh BUILD_DIR [TEXTS]}" && pwd)
texts=${2:-3000}
work=$(mktemp -d "${TMPDIR:-/tmp}/wizard-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bin/mf_corpus_gen" --out "$work/corpus" --texts "$texts" --words $((texts * 300)) --seed 47 >/dev/null
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -n "${XVFB_DISPLAY:-147}" -s "-screen 0 1280x900x24" "$build/bin/bench_index_wizard" "$work/corpus/texts"
else
  "$build/bin/bench_index_wizard" "$work/corpus/texts"
fi
