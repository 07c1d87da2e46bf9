// server/nuvro_texts.cpp
#include "server/nuvro_texts.h"

#include "index_core/index_codec.h"
#include "platform/format.h"
#include "server/nuvro_error.h"
#include "server/nuvro_server.h"
#include "server/xpath.h"
#include "platform/text.h"

namespace server {

// ------------------------------------------------------------------ filter

CNuvroCorpusTextFilter::CNuvroCorpusTextFilter(CNuvroServer& server, std::unique_ptr<CTempFile> file)
    : server_(server), file_(std::move(file)) {}

// Builds the handle from the file number. The text is kept in handle_ because the caller gets only
// a pointer, and a local string would be gone on return.
const char16_t* CNuvroCorpusTextFilter::serialize() {
  // The handle names the file: whoever is given it may read the file.
  server_.tempStore().Materialise(*file_);
  handle_ = platform::format(u"ctf(%d)", file_->number());
  return handle_.c_str();
}

// Reads a single record per call, which suits a question about one text; Flags opens the file once
// and suits a walk over all of them.
bool CNuvroCorpusTextFilter::IsSelected(int t) {
  CTempStore& store = server_.tempStore();
  if (t < 0 || t >= store.Count(*file_)) return false;
  unsigned char record[kTextFilterRecordSize];
  if (!store.Get(*file_, t, record)) return false;
  // Any non-zero value selects, since a filter made from a caller's flags stores those numbers
  // unchanged: 2 or −1 selects just as 1 does.
  return indexer::getI32(record, indexer::ByteOrder::kLittle) != 0;
}

std::vector<bool> CNuvroCorpusTextFilter::Flags() {
  CTempStore& store = server_.tempStore();
  const std::int64_t n = store.Count(*file_);
  std::vector<bool> flags;
  // An empty file and one that cannot be opened both give an empty vector, which a caller sees as
  // no text selected.
  if (n <= 0 || !store.OpenRead(*file_)) return flags;
  flags.reserve(static_cast<std::size_t>(n));
  unsigned char record[kTextFilterRecordSize];
  // A record that cannot be read ends the loop, so the result may hold fewer than n flags; compare
  // an index with size() before using it.
  for (std::int64_t t = 0; t < n && store.ReadAt(*file_, t, record); ++t)
    flags.push_back(indexer::getI32(record, indexer::ByteOrder::kLittle) != 0);
  store.Close(*file_);
  return flags;
}

// ------------------------------------------------------------------ entity

const char16_t* CNuvroTextEntity::getURL() {
  const CTextEntities& entities = server_.textEntities();
  // The number is tested at both ends because getTextEntity passes −1 for a text outside the list;
  // the URL is then an empty string, not null.
  url_ = entity_ >= 0 && entity_ < entities.Count() ? entities.Get(entity_).path : std::u16string();
  return url_.c_str();
}

// -------------------------------------------------------------------- text

int classOfText(CNuvroServer& server, const NUVRO_NAMESPACE::CNuvroIGrammar::Partition* partition, int t) {
  const auto* p = dynamic_cast<const CNuvroGrammar::Partition*>(partition);
  // Class numbers mean something only within their own grammar, so grammars are compared by
  // address. The cast gives null for a null partition as well as for one of a foreign type.
  if (p == nullptr || &p->Grammar() != &server.grammar()) return -1;
  const int c = p->ClassOf(t);
  return c < 0 ? -1 : c;
}

const char16_t* CNuvroCorpusText::getTitle() {
  const auto& texts = server_.textMarkers();
  title_.clear();
  // The marker holds its title as a number into the word list. The characters are copied into
  // title_, which keeps the returned pointer good after this call.
  if (text_ >= 0 && static_cast<std::size_t>(text_) < texts.size())
    title_ = std::u16string(server_.readers().words.Text(texts[static_cast<std::size_t>(text_)].title));
  return title_.c_str();
}

NUVRO_NAMESPACE::CNuvroIXpathValue* CNuvroCorpusText::evalXpath(const char16_t* expression) {
  // release() hands the value to the caller, who must delete it.
  return evaluateXpath(server_, text_, platform::view(expression)).release();
}

int CNuvroCorpusText::classify(const NUVRO_NAMESPACE::CNuvroIGrammar::Partition* partition) {
  return classOfText(server_, partition, text_);
}

int CNuvroCorpusText::getWordCount() {
  // The index is checked against texts(), the table read here, and not against textMarkers(),
  // which the title and the entity come from.
  const auto& texts = server_.texts();
  return text_ >= 0 && static_cast<std::size_t>(text_) < texts.size() ? texts[static_cast<std::size_t>(text_)].words
                                                                       : 0;
}

bool CNuvroCorpusText::isSelected(NUVRO_NAMESPACE::CNuvroICorpusTextFilter* filter) {
  auto* f = dynamic_cast<CNuvroCorpusTextFilter*>(filter);
  return f != nullptr && f->IsSelected(text_);
}

NUVRO_NAMESPACE::CNuvroITextEntity* CNuvroCorpusText::getTextEntity() {
  const auto& texts = server_.textMarkers();
  // A text outside the list still yields an entity object, with number −1, so the caller gets no
  // null here.
  const std::int32_t entity =
      text_ >= 0 && static_cast<std::size_t>(text_) < texts.size() ? texts[static_cast<std::size_t>(text_)].entity : -1;
  return new CNuvroTextEntity(server_, entity);
}

// -------------------------------------------------------------------- list

int CNuvroCorpusTextList::getCount() { return static_cast<int>(server_.textMarkers().size()); }

NUVRO_NAMESPACE::CNuvroICorpusText* CNuvroCorpusTextList::getCorpusText(int index) {
  if (index < 0 || index >= getCount()) return nullptr;
  return new CNuvroCorpusText(server_, index);
}

NUVRO_NAMESPACE::CNuvroICorpusTextFilter* CNuvroCorpusTextList::getCorpusTextFilter(
    const NUVRO_NAMESPACE::CNuvroIGrammar::Partition* partition, int division) {
  std::vector<std::int32_t> flags(static_cast<std::size_t>(getCount()), 0);
  // A text without a class has −1, so division >= 0 keeps a division of −1 from selecting all such
  // texts. Classes 2, −1, 2 give flags 1, 0, 1 for division 2 and 0, 0, 0 for division −1.
  for (std::size_t t = 0; t < flags.size(); ++t)
    flags[t] = classOfText(server_, partition, static_cast<int>(t)) == division && division >= 0 ? 1 : 0;
  return writeFilter(flags);
}

NUVRO_NAMESPACE::CNuvroICorpusTextFilter* CNuvroCorpusTextList::getCorpusTextFilter(int n, const int* flags) {
  bool any = false;
  for (int i = 0; i < n && flags != nullptr && !any; ++i) any = flags[i] != 0;
  // A null flags pointer leaves any false and so ends here too, before the pointer arithmetic
  // below. The overload that takes a partition has no such test and may write a filter that
  // selects nothing.
  if (n < 1 || !any) throwNuvroError(CNuvroIError::noTexts, u"No texts selected");
  return writeFilter(std::vector<std::int32_t>(flags, flags + n));
}

NUVRO_NAMESPACE::CNuvroICorpusTextFilter* CNuvroCorpusTextList::writeFilter(const std::vector<std::int32_t>& flags) {
  CTempStore& store = server_.tempStore();
  std::unique_ptr<CTempFile> file = store.Create(kTextFilterRecordSize);
  std::vector<unsigned char> bytes(flags.size() * kTextFilterRecordSize);
  // The record number is the text number: text 3 lies in bytes 12 to 15. IsSelected and Flags
  // depend on this order.
  for (std::size_t t = 0; t < flags.size(); ++t) indexer::putI32(bytes.data() + t * kTextFilterRecordSize, flags[t]);
  if (!flags.empty()) store.Append(*file, bytes.data(), kTextFilterRecordSize, flags.size());
  store.Finish(*file);
  return new CNuvroCorpusTextFilter(server_, std::move(file));
}

}  // namespace server
