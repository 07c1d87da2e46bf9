// indexer/main.cpp
//
// nuvra-indexer: builds the index of one corpus. See indexer_main.h for the
// command line and the exit codes.
#include <exception>
#include <iostream>
#include <new>

#include "indexer/indexer_main.h"

int main(int argc, char** argv) {
  try {
    return indexer::IndexerMain(argc, argv, std::cout);
  } catch (const std::bad_alloc&) {
    std::cout << "Out of memory" << std::endl;
    return 8;
  } catch (const std::exception& e) {
    std::cout << "Unknown error in indexer(" << e.what() << ")" << std::endl;
    return 10;
  } catch (...) {
    std::cout << "Unknown error in indexer" << std::endl;
    return 10;
  }
}
