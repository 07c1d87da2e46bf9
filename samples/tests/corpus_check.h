// samples/tests/corpus_check.h
//
// Test support: reads a whole corpus project (parameter file, file list,
// corpus header, bibliography, texts) the way the system's readers will and
// lists every inconsistency it finds: a line file off its byte format, a
// file that does not parse with the indexer's parser settings, an element
// or attribute that the header does not declare, a class code that no
// taxonomy holds, a language the header does not list, a code-book value
// outside its code book, an index policy or value source that names
// something undeclared. It also reports what the corpus exercises, so a
// test can require that a sample shows the features it promises.
// Not thread-safe (one Xerces parse at a time per call).
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace samples {

// What the corpus holds, as found while checking it (texts 2 and up; the
// header and the bibliography are checked but not counted here).
struct CorpusFacts {
  std::vector<std::string> texts;              // enabled file-list names, in order
  std::map<std::string, std::string> values;   // parameter name -> value
  std::set<std::string> encodings;             // as the indexer's text reader finds them
  std::set<std::string> languages;             // values of lang attributes
  std::set<std::string> scripts;               // ICU script names of letters
  std::set<std::string> classes;               // class codes referred to
  std::set<std::string> attributePolicies;     // policy words of the header
  std::set<std::string> elementPolicies;       // element policy words of the header
  std::size_t taxonomies = 0;
  std::size_t wordElements = 0;                // word elements met in texts
  std::size_t internalEntities = 0;            // internal entity declarations in texts
  std::size_t externalEntities = 0;            // external entity references met in texts
  std::size_t bibliographyEntries = 0;
  std::size_t maxDepth = 0;                    // deepest element nesting in a text
};

// Checks the project whose parameter file is root/corpus_parameters.xml.
// Returns one line per problem ("where: what"); empty when all is well.
std::vector<std::string> checkCorpus(const std::filesystem::path& root, CorpusFacts& facts);

}  // namespace samples
