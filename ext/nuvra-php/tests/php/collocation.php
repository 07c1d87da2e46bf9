<?php
// Collocation tables: the defaults are ".*", "", Z, a 3 + 3 word window,
// 20 collocates and the bounds ±1e50; window arrays. (The tables
// themselves are compared with the object API's by tables.php.)
require __DIR__ . '/check.php';

function table(?NuvroCollocationTable $t): array {
  $rows = [];
  if ($t === null) return $rows;
  for ($i = 0; $i < $t->getCount(); $i++) {
    $c = $t->getCollocate($i);
    $rows[] = $c->getWord()->getNorm(0) . " " . $c->getHits() . " " . sprintf("%.6f", $c->getScore());
  }
  return $rows;
}

$s = getNuvraServer();
$sea = $s->solve('<cql><phrase>sea</phrase></cql>');
$defaults = table($sea->makeCollocationTable());
check("some collocates", count($defaults) > 0, true);
check("at most 20", count($defaults) <= 20, true);
check("the defaults spelled out",
      table($sea->makeCollocationTable(".*", "", NUVROCOLLOCATIONTABLE_CM_Z, ["wl" => 3, "wr" => 3], 20, -1e50, 1e50, 0)),
      $defaults);
check("an empty window array is 3 + 3", table($sea->makeCollocationTable(".*", "", 0, [])), $defaults);
check("a wider window differs", table($sea->makeCollocationTable(".*", "", 0, ["wl" => 8, "wr" => 8], 50)) != $defaults, true);
check("at most 2", count(table($sea->makeCollocationTable(".*", "", 0, [], 2))), min(2, count($defaults)));
$mi = table($sea->makeCollocationTable(".*", "", NUVROCOLLOCATIONTABLE_CM_MI));
check("MI ranks differently", $mi != $defaults, true);
check("a method above 1 gives null", $sea->makeCollocationTable(".*", "", 2), null);
$element = table($sea->makeCollocationTable(".*", "", 0, ["bX" => true, "s" => "p"]));
check("an element window finds collocates", count($element) > 0, true);
check("the element window ignores wl and wr",
      table($sea->makeCollocationTable(".*", "", 0, ["bX" => 1, "s" => "p", "wl" => 0, "wr" => 0])), $element);
check("bX false is a word window", table($sea->makeCollocationTable(".*", "", 0, ["bX" => false, "s" => "p"])), $defaults);
throws("a window width beyond 32 bits", fn() => $sea->makeCollocationTable(".*", "", 0, ["wl" => 1 << 40]), ValueError::class);
$t = $sea->makeCollocationTable();
$c = $t->getCollocate(0);
unset($t, $sea);
check("a collocate outlives its table", $c->getWord()->getFrequency() > 0, true);
check("a collocate past the end", $s->solve('<cql><phrase>sea</phrase></cql>')->makeCollocationTable()->getCollocate(1000), null);
echo "done\n";
