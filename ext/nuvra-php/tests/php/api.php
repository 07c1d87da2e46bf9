<?php
// The binding's objects, errors and argument checks on the sample corpus.
// $argv[1] and $argv[2] are the server's own messages for the two bad
// queries below, as the object API gives them.
require __DIR__ . '/check.php';

$s = getNuvraServer();
check("getNuvraServer gives a NuvraServer", $s instanceof NuvraServer, true);
check("the static form reaches the same corpus", NuvraServer::getNuvraServer()->getCorpusName(), $s->getCorpusName());

// API errors are NuvroError with the server's message and the code 0.
try {
  $s->solve('<cql><seq><phrase>the</phrase><foo/></seq></cql>');
  echo "FAIL a bad query: nothing thrown\n";
} catch (NuvroError $e) {
  check("a bad query's message", $e->getMessage(), $argv[1]);
  check("a bad query's code", $e->getCode(), 0);
  check("NuvroError is an Exception", $e instanceof Exception, true);
}
// A message with a character above U+FFFF comes back whole.
throws("a bad query naming U+1F600", fn() => $s->solve("<cql><foo\u{1F600}/></cql>"), NuvroError::class, $argv[2]);
check("no hits is null", $s->solve('<cql><phrase>nosuchwordhere</phrase></cql>'), null);

// Handles.
$solution = $s->solve('<cql><phrase>the</phrase></cql>');
$count = $solution->getCount();
check("the has hits", $count > 10, true);
$handle = $solution->serialize();
check("a solution's handle", preg_match('/^sol\(\d+\)$/', $handle), 1);
$again = $s->deserialize($handle);
check("deserialize gives a solution", $again instanceof NuvroSolution, true);
check("deserialize keeps the count", $again->getCount(), $count);
check("a hit of the rebuilt solution", $again->getHit(3)->getText(0, -1), $solution->getHit(3)->getText(0, -1));
foreach (["xyz(1)", "", "SOL(0)", "wl(0,0)"] as $bad)
  throws("deserialize of '$bad'", fn() => $s->deserialize($bad), NuvroError::class, "Cannot deserialize Nuvro object");

// A clone answers like its original, also once the original is gone.
$clone = clone $solution;
$hit = $solution->getHit(0);
unset($solution);
check("a clone's count", $clone->getCount(), $count);
$hitClone = clone $hit;
unset($hit);
check("a cloned hit", $hitClone->getCursorEnd() >= $hitClone->getCursorStart(), true);
check("a hit outlives its solution", strlen($s->solve('<cql><phrase>the sea</phrase></cql>')->getHit(1)->getText(0, 20)) > 0, true);

// Text lists and filters: the values of the array in its order, whatever
// its keys.
$texts = $s->getCorpusTextList();
$n = $texts->getCount();
$flags = [];
for ($t = 0; $t < $n; $t++) $flags[100 - 3 * $t] = $t == 3 ? 1 : 0;
$filter = $texts->getCorpusTextFilter($flags);
check("a filter's handle", preg_match('/^ctf\(\d+\)$/', $filter->serialize()), 1);
for ($t = 0; $t < $n; $t++)
  check("text $t selected", $texts->getCorpusText($t)->isSelected($filter), $t == 3);
check("deserialize of a filter handle", $s->deserialize($filter->serialize()) instanceof NuvroCorpusTextFilter, true);
throws("a filter of nothing", fn() => $texts->getCorpusTextFilter([0, 0]), NuvroError::class, "No texts selected");
throws("an empty filter", fn() => $texts->getCorpusTextFilter([]), NuvroError::class, "No texts selected");
check("a text past the end", $texts->getCorpusText($n), null);

// Arguments: the engine's own errors, before the server is called.
$h = $clone->getHit(0);
throws("getText with one argument", fn() => $h->getText(1), ArgumentCountError::class);
throws("getText with three", fn() => $h->getText(1, 2, 3), ArgumentCountError::class);
throws("getHit without an index", fn() => $clone->getHit(), ArgumentCountError::class);
throws("getHit of a word", fn() => $clone->getHit("first"), TypeError::class);
throws("an index beyond 32 bits", fn() => $clone->getHit(1 << 40), ValueError::class);
throws("a negative usage", fn() => $s->getUsage(-1), ValueError::class);
throws("getNuvraCorpora with an argument", fn() => NuvraServer::getNuvraCorpora(1), ArgumentCountError::class);
throws("getNuvraServer with two", fn() => getNuvraServer("a", "b"), ArgumentCountError::class);
throws("transcode without text", fn() => NuvraServer::transcode(), ArgumentCountError::class);
throws("transcode2 with two", fn() => NuvraServer::transcode2("a", "b"), ArgumentCountError::class);
throws("makeCollocationTable with nine", fn() => $clone->makeCollocationTable(".*", "", 0, [], 20, 0.0, 1.0, 0, 9),
       ArgumentCountError::class);
throws("a filter of another class", fn() => $clone->thinCorpusTextFilter(new stdClass), TypeError::class);
throws("isSelected of a solution", fn() => $texts->getCorpusText(0)->isSelected($clone), TypeError::class);
throws("a wrapper made with new", fn() => (new NuvroSolution)->getCount(), NuvroError::class, "Uninitialised Nuvro object");
check("a hit past the end", $clone->getHit(-1), null);
check("a hit at the last 32-bit index", $clone->getHit(2147483647), null);

// Numbers at the ends of 32 bits reach the server and are answered: every
// unit and character of the context, or none asked for.
$whole = $h->getText(0, -1);
check("a context of the most units and characters", strlen($h->getText(2147483647, 2147483647)) >= strlen($whole), true);
check("a context of the fewest", $h->getText(-2147483648, -2147483648), $whole);
check("the widest window", $clone->makeCollocationTable(".*", "", 0, ["wl" => 2147483647, "wr" => 2147483647], 20, -1e300, 1e300, 0) instanceof NuvroCollocationTable, true);

// Transliteration needs no corpus.
check("transcode2", NuvraServer::transcode2(".r.r aai x .dh"), "ṝ āi x ḍh");
check("transcode", NuvraServer::transcode("rāma kṣa Ai AI tx"), "रामक्षऐअइत्x");
check("transcode of nothing", NuvraServer::transcode(""), "");
check("transcode2 of nothing", NuvraServer::transcode2(""), "");
check("U+1F600 passes both", NuvraServer::transcode(NuvraServer::transcode2("a\u{1F600}")), "अ\u{1F600}");

check("the constants", [NUVROCOLLOCATIONTABLE_CM_Z, NUVROCOLLOCATIONTABLE_CM_MI], [0, 1]);
echo "done\n";
