// server/nuvro_texts.h
//
// The corpus texts as the object API hands them out: the text list, one
// text, a selection of texts (a filter, one 4-byte flag per text in a
// temporary record file "ctf(%d)") and a text entity (a source file).
// Each object holds a pointer to its server and must not outlive it; the
// strings an object returns stay valid until it is deleted.
// Not thread-safe, like the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/include/nuvro.h"
#include "server/temp_store.h"

namespace server {

class CNuvroServer;

inline constexpr std::size_t kTextFilterRecordSize = 4;

// A selection of texts: record t of its file non-zero selects text t;
// texts beyond the last record are not selected.
class CNuvroCorpusTextFilter final : public NUVRO_NAMESPACE::CNuvroICorpusTextFilter {
 public:
  CNuvroCorpusTextFilter(CNuvroServer& server, std::unique_ptr<CTempFile> file);
  // "ctf(%d)" with the file number, kept by this object.
  const char16_t* serialize() override;

  // Whether text t is selected. Throws code 8 for a filter over no file.
  bool IsSelected(int t);
  // Every flag, in text order (as many as the file has records).
  std::vector<bool> Flags();
  CTempFile& File() { return *file_; }
  CNuvroServer& Server() const { return server_; }

 private:
  CNuvroServer& server_;
  std::unique_ptr<CTempFile> file_;
  std::u16string handle_;
};

class CNuvroTextEntity final : public NUVRO_NAMESPACE::CNuvroITextEntity {
 public:
  CNuvroTextEntity(CNuvroServer& server, std::int32_t entity) : server_(server), entity_(entity) {}
  // The entity's path as the indexer recorded it (relative to the corpus's
  // text directory); empty for a number that names no entity.
  const char16_t* getURL() override;
  std::int32_t Entity() const { return entity_; }

 private:
  CNuvroServer& server_;
  std::int32_t entity_;
  std::u16string url_;
};

// Text t of the corpus (0 and 1 are the header and the bibliography).
class CNuvroCorpusText final : public NUVRO_NAMESPACE::CNuvroICorpusText {
 public:
  CNuvroCorpusText(CNuvroServer& server, int text) : server_(server), text_(text) {}

  // The label recorded with the text's document marker.
  const char16_t* getTitle() override;
  NUVRO_NAMESPACE::CNuvroIXpathValue* evalXpath(const char16_t* expression) override;
  // Its class in the partition (a taxonomy of this server's grammar); −1
  // for none, also for a partition of another grammar.
  int classify(const NUVRO_NAMESPACE::CNuvroIGrammar::Partition* partition) override;
  // Its words (tags, attributes and markers not counted).
  int getWordCount() override;
  // Throws code 8 for a filter over no file; false for a null filter.
  bool isSelected(NUVRO_NAMESPACE::CNuvroICorpusTextFilter* filter) override;
  // The entity that holds the text's document marker.
  NUVRO_NAMESPACE::CNuvroITextEntity* getTextEntity() override;
  int getIndex() override { return text_; }

 private:
  CNuvroServer& server_;
  int text_;
  std::u16string title_;
};

class CNuvroCorpusTextList final : public NUVRO_NAMESPACE::CNuvroICorpusTextList {
 public:
  explicit CNuvroCorpusTextList(CNuvroServer& server) : server_(server) {}

  // The number of texts (document markers of the index).
  int getCount() override;
  // Null outside 0 .. getCount() − 1.
  NUVRO_NAMESPACE::CNuvroICorpusText* getCorpusText(int index) override;
  // The texts whose class in the partition is the division: a new filter
  // file with one flag per text (all 0 when the partition has no classes).
  NUVRO_NAMESPACE::CNuvroICorpusTextFilter* getCorpusTextFilter(
      const NUVRO_NAMESPACE::CNuvroIGrammar::Partition* partition, int division) override;
  // The n flags as a new filter file. Throws code 6 "No texts selected"
  // when n < 1 or every flag is 0.
  NUVRO_NAMESPACE::CNuvroICorpusTextFilter* getCorpusTextFilter(int n, const int* flags) override;

 private:
  NUVRO_NAMESPACE::CNuvroICorpusTextFilter* writeFilter(const std::vector<std::int32_t>& flags);

  CNuvroServer& server_;
};

// The class of text t in a partition of the server's grammar; −1 for none.
int classOfText(CNuvroServer& server, const NUVRO_NAMESPACE::CNuvroIGrammar::Partition* partition, int t);

}  // namespace server
