<?php
// Prints the collocation tables, word lists, XPath values and thinnings
// that the binding answers over the sample corpus, in the form the test
// prints the object API's own answers in (php_binding_test.cpp).
$s = getNuvraServer();

function rows(?NuvroCollocationTable $t): void {
  if ($t === null) {
    echo "null\n";
    return;
  }
  echo $t->getCount(), "\n";
  for ($i = 0; $i < $t->getCount(); $i++) {
    $c = $t->getCollocate($i);
    printf("%s %d %.6f\n", $c->getWord()->getNorm(0), $c->getHits(), $c->getScore());
  }
}

$sea = $s->solve('<cql><phrase>sea</phrase></cql>');
// One word to the left and four to the right, then the mirror: a binding
// that swapped the sides would print the other table.
foreach ([[NUVROCOLLOCATIONTABLE_CM_Z, 1, 4], [NUVROCOLLOCATIONTABLE_CM_Z, 4, 1],
          [NUVROCOLLOCATIONTABLE_CM_MI, 1, 4], [NUVROCOLLOCATIONTABLE_CM_MI, 0, 2]] as [$m, $l, $r]) {
  echo "collocates $m $l $r\n";
  rows($sea->makeCollocationTable(".*", "", $m, ["wl" => $l, "wr" => $r], 50, -1e50, 1e50, 0));
}
echo "collocates p\n";
rows($sea->makeCollocationTable(".*", "", NUVROCOLLOCATIONTABLE_CM_Z, ["bX" => true, "s" => "p"], 50, -1e50, 1e50, 0));
echo "collocates unnamed element\n";
rows($sea->makeCollocationTable(".*", "", NUVROCOLLOCATIONTABLE_CM_Z, ["bX" => true], 50, -1e50, 1e50, 0));
echo "collocates s.* in 2 2, at least 2\n";
rows($sea->makeCollocationTable("s.*", "", NUVROCOLLOCATIONTABLE_CM_Z, ["wl" => 2, "wr" => 2], 50, -1e50, 1e50, 2));

foreach ([["sea.*", ""], [".*ing", ""], ["th.*", "lemma"]] as [$pattern, $scheme]) {
  $list = $s->getWordList($pattern, $scheme);
  echo "words $pattern $scheme ", $list === null ? "null" : $list->getCount(), "\n";
  for ($i = 0; $list !== null && $i < $list->getCount(); $i++) {
    $w = $list->getWord($i);
    echo $w->getNorm(0), " ", $w->getFrequency(), " ", $w->getFormCount(), "\n";
  }
}

$texts = $s->getCorpusTextList();
for ($t = 0; $t < $texts->getCount(); $t++) {
  $text = $texts->getCorpusText($t);
  foreach (["count(//p)", "string(//head)", "((("] as $expression) {
    $v = $text->evalXpath($expression);
    echo "xpath $t $expression ", $v === null ? "null" : $v->getText(), "\n";
  }
}

$the = $s->solve('<cql><phrase>the</phrase></cql>');
$flags = array_fill(0, $texts->getCount(), 0);
$flags[2] = 1;
$flags[4] = 1;
$thinned = $the->thinCorpusTextFilter($texts->getCorpusTextFilter($flags));
echo "thinned ", $thinned === null ? "null" : $thinned->getCount(), "\n";
for ($i = 0; $thinned !== null && $i < $thinned->getCount(); $i++)
  echo $thinned->getHit($i)->getCursorStart(), "\n";
echo "done\n";
