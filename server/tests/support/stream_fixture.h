// server/tests/support/stream_fixture.h
//
// Generated index fixtures for the stream tests: a seeded corpus of nested
// elements (the same element inside itself too), local and global
// attributes, words with additional-key values and codes, line units and
// several documents, written through the indexer's own store. Also opens
// such an index as the server does (readers, text starts, stream context).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "index_core/index_readers.h"
#include "server/server_context.h"
#include "server/streams/stream_context.h"

namespace server::testing {

struct StreamFixtureOptions {
  std::uint64_t seed = 1;
  std::int32_t documents = 8;
  std::int32_t wordsPerDocument = 60;
  std::int32_t vocabulary = 12;  // distinct word forms (some differ only in case)
  std::int32_t maxDepth = 3;     // element nesting below the text root
};

// Writes the index files of a generated corpus into dir (which must exist).
void writeStreamFixture(const std::filesystem::path& dir, const StreamFixtureOptions& options);

// Writes the index of a corpus spelled token by token, separated by spaces:
// "<p" a start tag, "</p" its end tag, "@n=1" a local attribute of the
// last start tag (by name and by value), "%c1" a code of the last word,
// "|" the start of the next document; anything else is a word. Every
// document is wrapped in its file, document marker and root element.
void writeScriptFixture(const std::filesystem::path& dir, std::u16string_view script);

// An index opened for streams: readers loaded, text starts set from the
// document markers, a stream context over them.
class OpenedIndex {
 public:
  // Fails the current test (and leaves streams() null) when loading fails.
  explicit OpenedIndex(const std::filesystem::path& dir, const index::CacheOptions& cache = {});
  ~OpenedIndex();

  streams::StreamContext& streams() { return *streams_; }
  index::IndexReaders& readers() { return readers_; }
  ServerContext& server() { return server_; }
  bool ok() const { return streams_ != nullptr; }

 private:
  ServerContext server_;
  index::IndexReaders readers_;
  std::unique_ptr<streams::StreamContext> streams_;
};

}  // namespace server::testing
