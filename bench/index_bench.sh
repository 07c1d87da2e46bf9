#!/bin/sh
# bench/index_bench.sh: the indexer end to end on generated corpora.
#
#   bench/index_bench.sh [BIN_DIR] [WORDS...]
#   (defaults: build/release/bin and 10000000; WORK=/tmp/nuvra-index-bench;
#   VARIANT=verses for books of short verses with punctuation, standard
#   when unset)
#
# For each word count it generates a TEI-like corpus with word elements
# (mf_corpus_gen --seed 1, kept under $WORK for later runs), then measures:
#   - nuvra-indexer: wall seconds, words per second (generated words), peak
#     resident memory (getrusage through /usr/bin/time -v when present);
#   - the peak of the index directory during the run (temporary spill and
#     run files included; sampled every 0.2 s) and the index size after;
#   - bench_sax_pass: a bare Xerces SAX pass over the same texts (no handler
#     work), the physical bound of phase 1, and the ratio indexer / SAX.
# Each corpus needs about 19 bytes per word of disk, its index as much
# again. Nothing is asserted: the numbers are for reading.
set -eu
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
  echo "usage: bench/index_bench.sh [BIN_DIR] [WORDS...]"
  echo "Indexes generated corpora of WORDS words each (default 10000000) with the"
  echo "nuvra-indexer of BIN_DIR (default build/release/bin), beside a bare SAX pass;"
  echo "the corpora are kept under \$WORK (default /tmp/nuvra-index-bench) for later runs."
  exit 0
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${1:-$ROOT/build/release/bin}
case $BIN in /*) ;; *) BIN=$(pwd)/$BIN ;; esac
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- 10000000
WORK=${WORK:-/tmp/nuvra-index-bench}
mkdir -p "$WORK"

for tool in nuvra-indexer mf_corpus_gen bench_sax_pass; do
  if [ ! -x "$BIN/$tool" ]; then
    echo "index_bench: $BIN/$tool missing (configure with -DMF_BUILD_BENCH=ON and build)" >&2
    exit 1
  fi
done

# Samples the size in KiB of directory $1 every 0.2 s until file $2
# exists; writes the largest to $3.
watch_peak() {
  peak=0
  while [ ! -e "$2" ]; do
    now=$(du -sk "$1" 2>/dev/null | cut -f1)
    [ "${now:-0}" -gt "$peak" ] && peak=$now
    sleep 0.2
  done
  echo "$peak" >"$3"
}

printf '%-10s %8s %12s %9s %10s %10s %8s %7s\n' words index_s words_per_s rss_mb peak_tmp_mb index_mb sax_s ratio
for WORDS in "$@"; do
  CORPUS=$WORK/corpus-${VARIANT:+$VARIANT-}$WORDS
  if [ ! -f "$CORPUS/corpus_parameters.xml" ]; then
    rm -rf "$CORPUS"
    "$BIN/mf_corpus_gen" --out "$CORPUS" --words "$WORDS" --seed 1 --variant "${VARIANT:-standard}" >/dev/null
  fi
  find "$CORPUS/index" -type f -delete 2>/dev/null || true
  SAX=$("$BIN/bench_sax_pass" "$CORPUS" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')

  rm -f "$WORK/done" "$WORK/peak"
  watch_peak "$CORPUS/index" "$WORK/done" "$WORK/peak" &
  WATCH=$!
  START=$(date +%s.%N)
  CODE=0
  if [ -x /usr/bin/time ]; then
    (cd "$CORPUS" && /usr/bin/time -v "$BIN/nuvra-indexer" -p corpus_parameters.xml \
        >"$WORK/console-$WORDS.txt" 2>"$WORK/time-$WORDS.txt") || CODE=$?
  else
    (cd "$CORPUS" && "$BIN/nuvra-indexer" -p corpus_parameters.xml \
        >"$WORK/console-$WORDS.txt" 2>&1) || CODE=$?
  fi
  END=$(date +%s.%N)
  touch "$WORK/done"
  wait "$WATCH" || true
  PEAK=$(cat "$WORK/peak")
  if [ "$CODE" -ne 0 ]; then
    echo "index_bench: nuvra-indexer exited with $CODE on $CORPUS (see $CORPUS/etc/corpuslog.xml)" >&2
    exit 1
  fi
  RSS_KB=$(sed -n 's/.*Maximum resident set size (kbytes): *\([0-9]*\).*/\1/p' "$WORK/time-$WORDS.txt" 2>/dev/null || true)
  INDEX_KB=$(du -sk "$CORPUS/index" | cut -f1)
  awk -v w="$WORDS" -v s="$START" -v e="$END" -v rss="${RSS_KB:-0}" -v peak="$PEAK" \
      -v idx="$INDEX_KB" -v sax="${SAX:-0}" 'BEGIN {
    t = e - s
    printf "%-10d %8.1f %12.0f %9.0f %10.0f %10.0f %8.2f %7.2f\n", w, t, w / t, rss / 1024,
           peak / 1024, idx / 1024, sax, (sax > 0 ? t / sax : 0)
  }'
done
