<?php
// A forked worker beside its parent (as under php-fpm, which forks after
// the module started): both answer the same queries correctly, each with
// a server of its own; an object made before the fork belongs to the
// parent and is refused in the child, and the child leaves its files alone.
require __DIR__ . '/check.php';

$s = getNuvraServer();
$queries = ['<cql><phrase>the</phrase></cql>', '<cql><phrase>the sea</phrase></cql>',
            '<cql><pattern>sea.*</pattern></cql>', '<cql><element name="p"/></cql>'];
function answers(NuvraServer $s, array $queries): string {
  $out = '';
  foreach ($queries as $q) {
    $solution = $s->solve($q);
    $out .= $solution->getCount() . ":";
    for ($i = 0; $i < $solution->getCount(); $i += 7) $out .= $solution->getHit($i)->getText(0, 30) . "|";
  }
  return $out;
}
$expected = answers($s, $queries);
$kept = $s->solve('<cql><phrase>the</phrase></cql>');
$keptFirst = $kept->getHit(0)->getText(0, -1);

$pipe = stream_socket_pair(STREAM_PF_UNIX, STREAM_SOCK_STREAM, STREAM_IPPROTO_IP);
$pid = pcntl_fork();
if ($pid < 0) { echo "FAIL fork\n"; exit(1); }
if ($pid == 0) {
  fclose($pipe[0]);
  $lines = '';
  try {
    $kept->getCount();
    $lines .= "FAIL an object of the parent's server answered in the child\n";
  } catch (NuvroError $e) {
    if ($e->getMessage() !== "Nuvro object was made in another process") $lines .= "FAIL child: {$e->getMessage()}\n";
  }
  for ($round = 0; $round < 20; $round++)
    if (answers($s, $queries) !== $expected) $lines .= "FAIL the child's answers in round $round\n";
  $mine = $s->solve('<cql><phrase>the</phrase></cql>');
  unset($kept);  // the parent's: its file must stay
  fwrite($pipe[1], $lines . "child " . $mine->serialize() . "\n");
  exit(0);
}
fclose($pipe[1]);
for ($round = 0; $round < 20; $round++)
  check("the parent's answers in round $round", answers($s, $queries), $expected);
$fromChild = stream_get_contents($pipe[0]);
pcntl_waitpid($pid, $status);
check("the child's exit", pcntl_wexitstatus($status), 0);
echo $fromChild;
check("the parent's solution after the child ended", $kept->getHit(0)->getText(0, -1), $keptFirst);
check("its record file is still there", $s->deserialize($kept->serialize())->getCount(), $kept->getCount());
echo "parent ", $kept->serialize(), "\n";
echo "done\n";
