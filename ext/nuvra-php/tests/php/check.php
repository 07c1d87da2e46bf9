<?php
// What the binding's test scripts share: each failed check prints one line
// that begins "FAIL"; a script that ran to its end prints "done" last.

function check(string $what, $got, $want): void {
  if ($got !== $want)
    echo "FAIL $what: got ", var_export($got, true), ", want ", var_export($want, true), "\n";
}

// $f must throw $class (with $message when given).
function throws(string $what, callable $f, string $class, ?string $message = null): void {
  try {
    $f();
    echo "FAIL $what: nothing thrown\n";
  } catch (Throwable $e) {
    if (!($e instanceof $class))
      echo "FAIL $what: ", get_class($e), ": ", $e->getMessage(), "\n";
    elseif ($message !== null && $e->getMessage() !== $message)
      echo "FAIL $what: message ", var_export($e->getMessage(), true), "\n";
  }
}
