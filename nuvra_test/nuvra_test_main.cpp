// nuvra_test/nuvra_test_main.cpp
//
// nuvra_test: runs a regression script of CQL queries against a corpus in
// process (-p) or on a network server (-u, -l), and reports the hits that
// differ from the recorded ones, or with -c records the current hits into
// the script.
//
//   nuvra_test -p corpus_parameters.xml -s script.xml [-c]
//   nuvra_test -u host [-l port] -s script.xml [-c]
#include <iostream>
#include <string>
#include <vector>

#include "nuvra_test/test_driver.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int code = nuvra_test::runProgram(arguments, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
