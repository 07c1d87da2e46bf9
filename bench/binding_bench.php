<?php
// The loop of bench_binding (bench/binding_bench.cpp) through the PHP
// module: microseconds per call of solve (SOLVE_QUERY, the solution freed
// at once), getHit (hit i mod count of the solution of HITS_QUERY, freed)
// and getHit followed by getText(1, 40), each over CALLS calls after a
// warm-up of a tenth. Run by bench/binding_bench.sh:
//   php -n -d extension=nuvra.so -d corpus_path=... binding_bench.php SOLVE_QUERY HITS_QUERY [CALLS]
$query = $argv[1];
$calls = isset($argv[3]) ? max((int)$argv[3], 1) : 10000;
$s = getNuvraServer();
$solution = $s->solve($argv[2]);
$count = $solution->getCount();
echo "hits $count\n";
$warm = intdiv($calls, 10);

for ($i = 0; $i < $warm; $i++) $x = $s->solve($query);
$t = hrtime(true);
for ($i = 0; $i < $calls; $i++) $x = $s->solve($query);
printf("solve %.2f us\n", (hrtime(true) - $t) / 1000 / $calls);
unset($x);

for ($i = 0; $i < $warm; $i++) $h = $solution->getHit($i % $count);
$t = hrtime(true);
for ($i = 0; $i < $calls; $i++) $h = $solution->getHit($i % $count);
printf("getHit %.2f us\n", (hrtime(true) - $t) / 1000 / $calls);

$units = 0;
for ($i = 0; $i < $warm; $i++) $units += strlen($solution->getHit($i % $count)->getText(1, 40));
$t = hrtime(true);
for ($i = 0; $i < $calls; $i++) $units += strlen($solution->getHit($i % $count)->getText(1, 40));
printf("getHit+getText %.2f us\n", (hrtime(true) - $t) / 1000 / $calls);
exit($units > 0 ? 0 : 1);
