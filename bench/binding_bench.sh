#!/bin/sh
# The PHP module's and nuvra_test's costs on an indexed corpus, from a
# release build (usage below):
# 1. Start-up: php -n -r '' against php with the module loaded, the corpus
#    opened and the first hit of a phrase query read (median of RUNS runs,
#    default 11, each a php process of its own), beside the server's own
#    open time in C++ (bench_binding). The phrase is the most frequent word
#    with at most 1,000 occurrences.
# 2. Cost per call of solve (that phrase), getHit and getHit + getText
#    (over the hits of the rarest word with at least 10,000 occurrences, or
#    the most frequent one) over CALLS calls (default 10,000), in C++
#    (bench_binding) and through the module (binding_bench.php).
# 3. nuvra_test on a script of TESTS phrase tests (default 1,000: the most
#    frequent words of etc/freqa.txt): recording (-c) and comparing, in
#    process and through nuvra_daemon on loopback.
# The answers are checked: C++ and PHP count the same hits, and every
# nuvra_test run passes; otherwise the step is named and the script
# exits 1. Its scratch directory goes however it ends.
set -eu
usage() {
  cat <<EOF
usage: bench/binding_bench.sh BIN corpus_parameters.xml [RUNS [CALLS [TESTS]]]
Times the PHP module's start-up and cost per call beside the object API in C++,
and nuvra_test recording and comparing in process and through nuvra_daemon.
  BIN         the programs directory of a build (bench_binding, nuvra.so, ...)
  RUNS        php processes of the start-up figure (default 11)
  CALLS       calls per loop of the cost per call (default 10000)
  TESTS       tests of the nuvra_test script (default 1000)
  -h, --help  print this text
The php command is \$PHP when set, else php8.2 or php.
Exit codes: 0 done, 1 a wrong answer (the step is named), 2 bad usage.
EOF
}
for a in "$@"; do
  case $a in -h|--help) usage; exit 0 ;; esac
done
if [ $# -lt 2 ] || [ $# -gt 5 ]; then
  usage >&2
  exit 2
fi
BIN=$(cd "$1" && pwd)
PARAMS=$2
RUNS=${3:-11}
CALLS=${4:-10000}
TESTS=${5:-1000}
HERE=$(cd "$(dirname "$0")" && pwd)
CORPUS=$(dirname "$PARAMS")
PHP=${PHP:-$(command -v php8.2 || command -v php)}
if [ ! -f "$CORPUS/etc/freqa.txt" ]; then
  echo "binding_bench.sh: no $CORPUS/etc/freqa.txt (index the corpus with -f)" >&2
  exit 2
fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/binding-bench.XXXXXX")
DAEMON_PID=""
trap '[ -z "$DAEMON_PID" ] || kill "$DAEMON_PID" 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
wrong() {
  echo "WRONG $*"
  echo "binding_bench.sh: wrong answer: $*" >&2
  exit 1
}
mkdir -p "$WORK/temp"

# The corpus's words, most frequent first (word form, frequency).
iconv -f UTF-16 -t UTF-8 "$CORPUS/etc/freqa.txt" | tr -d '\r' |
  awk -F, '$1 ~ /^[[:alpha:]]+$/ { f[$1] += $NF } END { for (w in f) print f[w], w }' |
  sort -k1,1nr -k2 > "$WORK/counts.txt"
awk '{ print $2 }' "$WORK/counts.txt" > "$WORK/words.txt"
WORD=$(awk '$1 <= 1000 { print $2; exit }' "$WORK/counts.txt")
MANY=$(awk '$1 >= 10000 { w = $2 } END { print w }' "$WORK/counts.txt")
[ -n "$MANY" ] || MANY=$(head -n 1 "$WORK/words.txt")
QUERY="<cql><phrase>$WORD</phrase></cql>"
HITS="<cql><phrase>$MANY</phrase></cql>"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
php_module() {
  "$PHP" -n -d "extension=$BIN/nuvra.so" -d "corpus_path='bench=$PARAMS'" -d "temp_path=$WORK/temp" "$@"
}

echo "corpus $PARAMS; query $QUERY ($(awk -v w="$WORD" '$2 == w { print $1 }' "$WORK/counts.txt") hits)"
i=0; : > "$WORK/bare"; : > "$WORK/first"
while [ $i -lt "$RUNS" ]; do
  t0=$(now); "$PHP" -n -r ''; t1=$(now)
  php_module -r '$h = getNuvraServer()->solve($argv[1])->getHit(0); exit($h === null ? 1 : 0);' "$QUERY"
  t2=$(now)
  echo $((t1 - t0)) >> "$WORK/bare"; echo $((t2 - t1)) >> "$WORK/first"
  i=$((i + 1))
done
echo "php -n -r '': $(ms "$(median < "$WORK/bare")") ms"
echo "php with the module to the first hit: $(ms "$(median < "$WORK/first")") ms"

# A first C++ run reads the texts of the hits into the page cache.
"$BIN/bench_binding" "$PARAMS" "$WORK/temp" "$QUERY" "$HITS" "$CALLS" > "$WORK/cpp.txt"
php_module "$HERE/binding_bench.php" "$QUERY" "$HITS" "$CALLS" > "$WORK/php.txt"
"$BIN/bench_binding" "$PARAMS" "$WORK/temp" "$QUERY" "$HITS" "$CALLS" > "$WORK/cpp.txt"
[ "$(sed -n 's/^hits //p' "$WORK/cpp.txt")" = "$(sed -n 's/^hits //p' "$WORK/php.txt")" ] ||
  wrong "$HITS: C++ counts $(sed -n 's/^hits //p' "$WORK/cpp.txt") hits, PHP $(sed -n 's/^hits //p' "$WORK/php.txt")"
echo "server open in C++: $(sed -n 's/^open //p' "$WORK/cpp.txt")"
echo "per call (us); getHit over the $(sed -n 's/^hits //p' "$WORK/cpp.txt") hits of $HITS:"
for op in solve getHit getHit+getText; do
  c=$(sed -n "s/^$op \([0-9.]*\) us/\1/p" "$WORK/cpp.txt")
  p=$(sed -n "s/^$op \([0-9.]*\) us/\1/p" "$WORK/php.txt")
  echo "  $op: C++ $c, PHP $p"
done

# The nuvra_test script.
head -n "$TESTS" "$WORK/words.txt" | awk 'BEGIN { print "<tests>" }
  { printf "<test id=\"%d\"><query>&lt;cql>&lt;phrase>%s&lt;/phrase>&lt;/cql></query></test>\n", NR, $1 }
  END { print "</tests>" }' > "$WORK/tests.xml"
run_driver() {
  t0=$(now)
  set +e
  "$BIN/nuvra_test" "$@" > "$WORK/driver.txt" 2>&1
  code=$?
  set -e
  t1=$(now)
  echo "$(ms $((t1 - t0))) ms, exit $code"
  [ "$code" -eq 0 ] || echo "$*" >> "$WORK/failed"
}
echo "nuvra_test, $(grep -o '<test ' "$WORK/tests.xml" | wc -l) tests:"
echo "  in process, record: $(run_driver -p "$PARAMS" -s "$WORK/tests.xml" -c)"
echo "  in process, compare: $(run_driver -p "$PARAMS" -s "$WORK/tests.xml")"
mkdir -p "$WORK/daemon"
# Made here: the background job opens it in its own time.
: > "$WORK/daemon/console.txt"
TMPDIR=$WORK/temp "$BIN/nuvra_daemon" -p "$PARAMS" -l 0 -a "$WORK/daemon" > "$WORK/daemon/console.txt" 2>&1 &
DAEMON_PID=$!
PORT=""
while [ -z "$PORT" ] && kill -0 "$DAEMON_PID" 2>/dev/null; do
  PORT=$(sed -n 's/^Listening on port \([0-9]*\)$/\1/p' "$WORK/daemon/console.txt")
  [ -n "$PORT" ] || sleep 0.1
done
echo "  through nuvra_daemon, compare: $(run_driver -u 127.0.0.1 -l "$PORT" -s "$WORK/tests.xml")"
echo "  through nuvra_daemon, record: $(run_driver -u 127.0.0.1 -l "$PORT" -s "$WORK/tests.xml" -c)"
kill "$DAEMON_PID"; wait "$DAEMON_PID" || true; DAEMON_PID=""
[ ! -s "$WORK/failed" ] || wrong "nuvra_test $(head -n 1 "$WORK/failed") failed"
