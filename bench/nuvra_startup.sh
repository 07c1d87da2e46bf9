#!/bin/bash
# bench/nuvra_startup.sh [BUILD_DIR] [RUNS]
#
# Start-up of the query client under Xvfb. For each road (the object API
# in process, "nuvra"; the legacy library in process, "tarv") it measures,
# in milliseconds, the time from starting `nuvra demo.nvcorpus` on an
# indexed copy of samples/demo until its main window shows the corpus
# window's title "Nuvra - [Demo(nuvra)]" (the corpus is open then), and
# the process's resident memory (VmRSS, MiB) at that moment.
#   cold: the first start with fresh settings, after the page cache was
#         dropped where the machine allows it (it says whether it could);
#   warm: the median of RUNS (default 7) starts after that.
# The window is looked for every few milliseconds (each look is one
# xdotool call), so a figure is late by at most one look.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
RUNS=${2:-7}
BIN=$BUILD/bin
if [ -z "${BENCH_UNDER_X:-}" ]; then
  BENCH_UNDER_X=1 exec xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" "$0" "$BUILD" "$RUNS"
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp -r "$ROOT/samples/demo" "$WORK/demo"
(cd "$WORK/demo" && "$BIN/nuvra-indexer" -p corpus_parameters.xml >/dev/null 2>&1) || { echo "indexing failed" >&2; exit 1; }
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/run QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# one_start FILE TITLE: prints "ms rss_kib".
one_start() {
  local t0 pid t1 rss
  t0=$(now_ms)
  "$BIN/nuvra" "$1" >>"$WORK/nuvra.log" 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "^$2\$" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || { echo "nuvra ended early:" >&2; tail -5 "$WORK/nuvra.log" >&2; return 1; }
  done
  t1=$(now_ms)
  rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null
  echo "$((t1 - t0)) $rss"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

echo "road   cold_ms  cold_rss_MiB  warm_ms(median of $RUNS)  warm_rss_MiB"
for road in nuvra tarv; do
  file=$WORK/demo/demo.nvcorpus
  [ "$road" = tarv ] && file=$WORK/demo/demo-tarv.nvcorpus
  title="Nuvra - \\[Demo\\($road\\)\\]"
  export XDG_CONFIG_HOME=$WORK/config-$road
  dropped=no
  sync
  if echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then dropped=yes; fi
  read -r cold coldrss < <(one_start "$file" "$title") || exit 1
  : >"$WORK/warm"
  : >"$WORK/rss"
  for i in $(seq 1 "$RUNS"); do
    read -r ms rss < <(one_start "$file" "$title") || exit 1
    echo "$ms" >>"$WORK/warm"
    echo "$rss" >>"$WORK/rss"
  done
  awk -v road="$road" -v cold="$cold" -v crss="$coldrss" -v warm="$(median <"$WORK/warm")" \
      -v wrss="$(median <"$WORK/rss")" -v dropped="$dropped" 'BEGIN {
    printf "%-6s %7d  %12.1f  %24d  %12.1f   (page cache dropped: %s)\n", road, cold, crss / 1024, warm, wrss / 1024, dropped
  }'
done
