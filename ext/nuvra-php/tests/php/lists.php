<?php
// Word lists, forms, XPath values and thinning by a text filter, as PHP
// sees them (their values are compared with the object API's by
// tables.php).
require __DIR__ . '/check.php';

$s = getNuvraServer();
$list = $s->getWordList("sea.*");
check("a word list", $list instanceof NuvroWordList, true);
$words = [];
for ($i = 0; $i < $list->getCount(); $i++) $words[] = $list->getWord($i)->getNorm(0);
check("words that match the pattern", count($words) > 0 && count(preg_grep('/^sea/u', $words)) == count($words), true);
$word = $list->getWord(0);
check("a word past the end", $list->getWord($list->getCount()), null);
$total = 0;
for ($f = 0; $f < $word->getFormCount(); $f++) {
  $form = $word->getForm($f);
  $total += $form->getFrequency();
  check("a form's text", strlen($form->getText()) > 0, true);
  check("an unknown key's value", $form->getAdditionalKey("nosuchkey"), "");
}
check("the forms add up", $total, $word->getFrequency());
check("a form past the end", $word->getForm($word->getFormCount()), null);
check("no word matches", $s->getWordList("qqqqqq.*"), null);
throws("a bad pattern", fn() => $s->getWordList("("), NuvroError::class, "Badly formed regexp");
$lemmas = $s->getWordList(".*", "lemma");
check("a list by lemma", $lemmas !== null && $lemmas->getCount() > 0, true);

$text = $s->getCorpusTextList()->getCorpusText(2);
$value = $text->evalXpath("count(//p)");
check("an XPath value", $value !== null && (int)$value->getText() > 0, true);
check("a bad expression", $text->evalXpath("((("), null);

$texts = $s->getCorpusTextList();
$flags = array_fill(0, $texts->getCount(), 0);
$flags[2] = 1;
$filter = $texts->getCorpusTextFilter($flags);
$the = $s->solve('<cql><phrase>the</phrase></cql>');
$thinned = $the->thinCorpusTextFilter($filter);
$inText = 0;
for ($i = 0; $i < $the->getCount(); $i++)
  if ($the->getHit($i)->getCorpusText()->isSelected($filter)) $inText++;
check("thinned by the filter", $thinned === null ? 0 : $thinned->getCount(), $inText);
echo "done\n";
