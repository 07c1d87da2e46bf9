<?php
// A long-lived worker: $argv[1] cycles of solve, getHit, getText and free
// after a warm-up of 1,000. Prints the PHP heap, the resident set (kB), the
// open files and the record files in the temporary directory before and
// after, as "name before after".
function resident(): int {
  foreach (file('/proc/self/status') as $line)
    if (strncmp($line, 'VmRSS:', 6) == 0) return (int)substr($line, 6);
  return 0;
}
function openFiles(): int { return count(scandir('/proc/self/fd')); }
function recordFiles(): int { return count(glob(ini_get('temp_path') . '/x*.tmp')); }

$s = getNuvraServer();
$cycles = (int)$argv[1];
$queries = ['<cql><phrase>the</phrase></cql>', '<cql><pattern>sea.*</pattern></cql>',
            '<cql><element name="p"/></cql>'];
for ($i = -1000; $i < $cycles; $i++) {
  if ($i == 0) $before = [memory_get_usage(), resident(), openFiles(), recordFiles()];
  $solution = $s->solve($queries[$i & 1 ? 0 : ($i & 2 ? 1 : 2)]);
  $hit = $solution->getHit(($i & 0xFFFF) % $solution->getCount());
  $text = $hit->getText(1, 40);
  if ($i % 100 == 0) $text = $hit->getCorpusText()->getTitle();
  unset($hit, $solution);
}
$after = [memory_get_usage(), resident(), openFiles(), recordFiles()];
foreach (['heap', 'resident', 'files', 'records'] as $k => $name) echo "$name {$before[$k]} {$after[$k]}\n";
echo "done\n";
