<?php
// Prints what the binding answers for the queries of the file $argv[1] (one
// a line) and for the corpus as a whole, in the form the test prints the
// same answers of the object API in.
require __DIR__ . '/check.php';
$s = getNuvraServer();
echo "corpus ", $s->getCorpusName(), "\n";
foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $query) {
  echo "query $query\n";
  $solution = $s->solve($query);
  if ($solution === null) {
    echo "no hits\n";
    continue;
  }
  $n = $solution->getCount();
  echo "count $n\n";
  for ($i = 0; $i < min($n, 4); $i++) {
    $hit = $solution->getHit($i);
    echo "hit ", $hit->getCursorStart(), " ", $hit->getCursorEnd(), " ", $hit->getUnit(), " ",
         $hit->getCorpusText()->getTitle(), "\n", $hit->getText(1, 60), "\n";
  }
  check("a hit past the end", $solution->getHit($n), null);
}
$texts = $s->getCorpusTextList();
for ($t = 0; $t < $texts->getCount(); $t++) echo "text $t ", $texts->getCorpusText($t)->getTitle(), "\n";
$grammar = $s->getGrammar();
for ($k = 0; $k < $grammar->getAddkeyCount(); $k++) {
  $key = $grammar->getAddkey($k);
  echo "addkey ", $key->getName(), " ", $key->isLemmaScheme() ? "scheme" : "key", "\n";
}
foreach ([0, 7, 40] as $position) {
  $usage = $s->getUsage($position);
  echo "usage $position ", $usage === null ? "none" : $usage->getType() . " " . $usage->getNorm() . " " . $usage->getText(), "\n";
}
echo "done\n";
