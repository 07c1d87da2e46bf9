<?php
// A PHP script over a corpus named in corpus_path (make demo runs it on
// the sample corpus): the corpus, hits of two queries with their texts, a
// word list, a collocation table, an XPath value, a query error and the
// Sanskrit transliteration.
$corpora = NuvraServer::getNuvraCorpora();
echo "corpora: ", implode(", ", array_keys($corpora)), "\n";
$s = getNuvraServer();
echo "corpus: ", $s->getCorpusName(), ", ", $s->getCorpusTextList()->getCount(), " texts\n";

foreach (['<cql><phrase>the sea</phrase></cql>', '<cql><pattern>harb.*</pattern></cql>'] as $query) {
  $solution = $s->solve($query);
  $n = $solution === null ? 0 : $solution->getCount();
  echo "$query: $n hits\n";
  for ($i = 0; $i < min($n, 3); $i++) {
    $hit = $solution->getHit($i);
    echo "  ", $hit->getCorpusText()->getTitle(), " [", $hit->getCursorStart(), "-", $hit->getCursorEnd(), "]: ",
         trim(preg_replace('/\s+/', ' ', strip_tags($hit->getText(1, 30)))), "\n";
  }
}

$list = $s->getWordList('sea.*');
echo "words matching sea.*:";
for ($i = 0; $i < $list->getCount(); $i++) {
  $word = $list->getWord($i);
  echo " ", $word->getNorm(0), " (", $word->getFrequency(), ")";
}
echo "\n";

$table = $s->solve('<cql><phrase>sea</phrase></cql>')->makeCollocationTable('.*', '', NUVROCOLLOCATIONTABLE_CM_MI,
                                                                            ['wl' => 3, 'wr' => 3], 5);
echo "collocates of sea (MI, 3 + 3 words):";
for ($i = 0; $table !== null && $i < $table->getCount(); $i++) {
  $c = $table->getCollocate($i);
  printf(" %s (%d, %.2f)", $c->getWord()->getNorm(0), $c->getHits(), $c->getScore());
}
echo "\n";

$text = $s->getCorpusTextList()->getCorpusText(2);
$value = $text->evalXpath('count(//p)');
echo "paragraphs in '", $text->getTitle(), "': ", $value === null ? "?" : $value->getText(), "\n";

try {
  $s->solve('<cql><seq><phrase>the</phrase><foo/></seq></cql>');
} catch (NuvroError $e) {
  echo "a deliberate mistake (an unknown CQL tag) is thrown as NuvroError: ", trim($e->getMessage()), "\n";
}

$iast = NuvraServer::transcode2('raama.h k.r.s.na');
echo "transcode2('raama.h k.r.s.na') = $iast; transcode('$iast') = ", NuvraServer::transcode($iast), "\n";
