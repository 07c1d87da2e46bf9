#!/bin/sh
# One short run of a benchmark on a small generated corpus, so that none
# can rot unseen (CTest runs one case per benchmark):
#   bench/tests/smoke.sh BIN WORK corpus     generate and index WORK/corpus
#   bench/tests/smoke.sh BIN WORK NAME       run benchmark NAME on it
# A run passes when -h and --help print the usage and exit 0, the run
# exits 0, and the benchmark leaves nothing in its TMPDIR (a directory of
# its own under WORK). The cases "process-wrong" and "killed" check the
# other side: a benchmark given wrong answers exits 1 naming the query,
# and one killed mid-run still leaves nothing behind.
set -u
BIN=$1
WORK=$2
NAME=$3
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
CORPUS=$WORK/corpus
P=$CORPUS/corpus_parameters.xml

fail() {
  echo "smoke $NAME: $*" >&2
  exit 1
}

if [ "$NAME" = corpus ]; then
  rm -rf "$CORPUS"
  mkdir -p "$WORK"
  "$BIN/mf_corpus_gen" --out "$CORPUS" --words 20000 --seed 1 >/dev/null || fail "mf_corpus_gen failed"
  (cd "$CORPUS" && "$BIN/nuvra-indexer" -p corpus_parameters.xml -f >"$WORK/index-console.txt" 2>&1) ||
    fail "the indexer failed: $(cat "$WORK/index-console.txt")"
  exit 0
fi
[ -f "$P" ] || fail "no corpus in $CORPUS (the bench_smoke_corpus case makes it)"

TMPDIR=$WORK/tmp-$NAME
export TMPDIR
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
OUT=$WORK/out-$NAME.txt

# The benchmark's usage on -h and --help.
help() {
  for flag in -h --help; do
    "$@" "$flag" >"$OUT" 2>&1
    code=$?
    [ "$code" -eq 0 ] || fail "$* $flag exited with $code: $(cat "$OUT")"
    grep -qi '^usage:' "$OUT" || fail "$* $flag printed no usage: $(cat "$OUT")"
  done
}

# Runs the benchmark; it must exit with the code given first.
run() {
  want=$1
  shift
  "$@" >"$OUT" 2>&1
  code=$?
  [ "$code" -eq "$want" ] || fail "$* exited with $code, not $want:
$(cat "$OUT")"
}

# Nothing may be left in TMPDIR; after a kill the guard that removes the
# scratch directory runs once the benchmark is gone, so it is waited for
# (at most 20 s).
nothing_left() {
  tries=${1:-0}
  while [ -n "$(ls -A "$TMPDIR")" ] && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  [ -z "$(ls -A "$TMPDIR")" ] || fail "left in TMPDIR: $(ls -A "$TMPDIR")"
}

case $NAME in
  bench_server_readers) help "$BIN/$NAME"; run 0 "$BIN/$NAME" 20000 500 ;;
  bench_store)
    help "$BIN/$NAME"
    run 0 "$BIN/$NAME" 20000 5000
    run 0 "$BIN/$NAME" --codecs "$CORPUS/index"
    ;;
  bench_sax_pass) help "$BIN/$NAME"; run 0 "$BIN/$NAME" "$CORPUS" ;;
  bench_style_render) help "$BIN/$NAME"; run 0 "$BIN/$NAME" 2000 ;;
  bench_hit_layout) help "$BIN/$NAME"; run 0 "$BIN/$NAME" 300 ;;
  bench_query) help "$BIN/$NAME"; run 0 "$BIN/$NAME" "$P" --first-use ;;
  bench_process) help "$BIN/$NAME"; run 0 "$BIN/$NAME" "$P" --runs 1 --warm 1 ;;
  bench_concordance) help "$BIN/$NAME"; run 0 "$BIN/$NAME" "$P" --lines 5 --verify 40 ;;
  bench_remote) help "$BIN/$NAME"; run 0 "$BIN/$NAME" "$P" --calls 20 ;;
  bench_binding)
    help "$BIN/$NAME"
    run 0 "$BIN/$NAME" "$P" "$TMPDIR" "<cql><phrase>the</phrase></cql>" "<cql><phrase>and</phrase></cql>" 20
    ;;
  bench_daemon) help "$BIN/$NAME"; run 0 "$BIN/$NAME" "$P" --seconds 0.05 --sessions 10 ;;
  bench_hostile) help "$BIN/$NAME"; run 0 "$BIN/$NAME" "$P" --depth 3000 --hits 500 --windows 5,100000 --limit-mb 0 ;;
  bench_lexicon) help "$BIN/$NAME"; run 0 "$BIN/$NAME" "$P" --small 10 --large 1000 ;;
  bench_legacy) help "$BIN/$NAME"; run 0 "$BIN/$NAME" "$P" --runs 2 ;;
  bench_text_list) help "$BIN/$NAME"; run 0 "$BIN/$NAME" --texts 2000 ;;
  bench_index_wizard)
    # Qt's runtime folder would otherwise be made in TMPDIR.
    mkdir -p -m 700 "$WORK/runtime-$NAME"
    help "$BIN/$NAME"
    run 0 env QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME= XDG_RUNTIME_DIR="$WORK/runtime-$NAME" \
      ASAN_OPTIONS=detect_leaks=0 "$BIN/$NAME" "$CORPUS/texts" ;;
  bench_hit_view)
    mkdir -p -m 700 "$WORK/runtime-$NAME"
    help "$BIN/$NAME"
    run 0 env QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME= XDG_RUNTIME_DIR="$WORK/runtime-$NAME" \
      "$BIN/$NAME" --hits 300 ;;
  mf_corpus_gen) help "$BIN/$NAME" ;;
  binding_bench.sh)
    # php (NUVRA_PHP) runs the module as the PHP tests run it: in a
    # sanitized build with the sanitizers' runtime first in the process
    # (NUVRA_PHP_PRELOAD) and PHP's own leaks suppressed, as the PHP tests do.
    help sh "$SOURCE/bench/binding_bench.sh"
    PHP=${NUVRA_PHP:-php}
    if [ -n "${NUVRA_PHP_PRELOAD:-}" ]; then
      PHP=$WORK/php-sanitized
      cat >"$PHP" <<EOF
#!/bin/sh
exec env LD_PRELOAD="$NUVRA_PHP_PRELOAD" ASAN_OPTIONS=verify_asan_link_order=0 \
  LSAN_OPTIONS=use_tls=0:suppressions=$SOURCE/ext/nuvra-php/tests/support/lsan.supp "${NUVRA_PHP:-php}" "\$@"
EOF
      chmod +x "$PHP"
    fi
    run 0 env PHP="$PHP" sh "$SOURCE/bench/binding_bench.sh" "$BIN" "$P" 1 20 20
    ;;
  index_bench.sh)
    help sh "$SOURCE/bench/index_bench.sh"
    run 0 env WORK="$TMPDIR/index-bench" sh "$SOURCE/bench/index_bench.sh" "$BIN" 20000
    rm -rf "$TMPDIR/index-bench"
    ;;
  process-wrong)
    # A nuvra_query that counts 99999 hits for every query: the query is
    # named and the benchmark exits 1.
    mkdir -p "$WORK/fake"
    printf '#!/bin/sh\n[ $# -gt 0 ] || exit 2\necho "  99999 hits in 1 texts"\n' >"$WORK/fake/nuvra_query"
    chmod +x "$WORK/fake/nuvra_query"
    run 1 "$BIN/bench_process" "$P" --runs 1 --warm 1 --list first --only first/rare-word --tool "$WORK/fake"
    grep -q '^WRONG first/rare-word: .* gave 99999 hits' "$OUT" || fail "the wrong count is not named: $(cat "$OUT")"
    ;;
  killed)
    # Killed (SIGKILL: no handler runs) once its scratch directory exists.
    "$BIN/bench_query" "$P" --runs 1000000 >"$OUT" 2>&1 &
    pid=$!
    tries=200
    while [ -z "$(ls -A "$TMPDIR")" ] && [ "$tries" -gt 0 ]; do
      sleep 0.1
      tries=$((tries - 1))
    done
    [ -n "$(ls -A "$TMPDIR")" ] || fail "bench_query made no scratch directory"
    sleep 0.2  # past the moment between making the directory and naming it to the guard
    kill -KILL "$pid"
    wait "$pid"
    nothing_left 200
    ;;
  *) fail "no such case" ;;
esac
nothing_left
exit 0
