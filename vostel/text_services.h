// vostel/text_services.h
//
// The legacy server's text services: hits shown in their context, cut from
// the source files and decoded with each file's own encoding; the labels
// in effect at a point (unit, scope, locale); documents (the rows of the
// "document" label stream: the header, the bibliography, then the corpus
// texts) by number and by label, a document's bibliography entry, header
// values of a text (element content, a tag's attribute, an indexed
// attribute), a text's file, and distances through the tree of text
// entities.
//
// Threads are text entities: 0 the header, 1 the bibliography, then every
// corpus file and every entity a file includes. Positions and extents are
// byte offsets in a thread's file. Records of a solution file come from a
// file anyone could write: nothing in them is trusted to name a thread or
// to lie inside its file.
//
// A damaged index record met on the way throws IndexReadError (the
// session logs it and answers "NO").
// Not thread-safe: one per session (the decoder and the open files are
// its own); the index is shared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>

#include "index_core/text_decoder.h"
#include "platform/file.h"
#include "vostel/legacy_index.h"

namespace vostel {

class ServerLog;

// The occurrences of one dictionary entry, searched in the order of the
// thread tree (by position, or by word number).
class EntryRun {
 public:
  // An entry outside the dictionary gives an empty run.
  EntryRun(const LegacyIndex& index, std::int32_t entry);
  bool empty() const { return first_ >= end_; }
  // Only the occurrences inside text (document row) t, through the
  // accelerator table (nothing changes for an entry without a row).
  void NarrowToText(std::int32_t text);
  // The last occurrence at or before the point, or the first at or after
  // it; false when there is none in the run.
  bool LastAtOrBefore(std::int32_t thread, std::int32_t key, bool byWord, LocationRecord& out) const;
  bool FirstAtOrAfter(std::int32_t thread, std::int32_t key, bool byWord, LocationRecord& out) const;
  // Occurrence i of the run (0-based); false beyond it.
  bool At(std::int64_t i, LocationRecord& out) const;
  std::int64_t size() const { return end_ - first_; }

 private:
  LocationRecord read(std::int64_t i) const;
  int compare(const LocationRecord& r, std::int32_t thread, std::int32_t key, bool byWord) const;

  const LegacyIndex& index_;
  std::int32_t entry_ = -1;
  std::int64_t first_ = 0;
  std::int64_t end_ = 0;
};

// A label in effect at a point: where it stands and its value.
struct LabelAt {
  std::int32_t position = 0;
  std::u16string value;
};

// The context of one hit (GET, GETSOL).
struct HitContext {
  bool textAvailable = false;  // false: the thread's file could not be read
  std::int32_t text = -1;      // document row of the hit
  std::string unit = "?";      // 8-bit, blanks as "_"
  std::string locale = "-";    // 8-bit
  std::int64_t offset = 0;     // the hit in the context, in units
  std::int64_t length = 0;
  std::u16string context;
};

class TextServices {
 public:
  // Windows wider than this are cut around the hit's start.
  static constexpr std::int64_t kMaxWindowBytes = 100040;
  static constexpr std::int64_t kCutHalfWidth = 33346;
  // Decoded texts hold at most this many units.
  static constexpr std::size_t kMaxDecodedUnits = 100000;
  static constexpr std::size_t kMaxHeaderValue = 990;
  static constexpr std::size_t kMaxBibliography = 12000;

  // Files that cannot be opened are logged to log (null: not logged).
  TextServices(const LegacyIndex& index, ServerLog* log);

  const LegacyIndex& index() const { return index_; }

  // --- labels
  // The dictionary entry of a label ("unit", "scope", "locale", ...); −1
  // when the index has none.
  std::int32_t LabelEntry(std::u16string_view label) const;
  // The last label at or before the point, or the first at or after it,
  // in the same thread and the same text.
  std::optional<LabelAt> LabelValueBefore(std::u16string_view label, std::int32_t thread,
                                          std::int32_t position) const;
  std::optional<LabelAt> LabelValueAfter(std::u16string_view label, std::int32_t thread,
                                         std::int32_t position) const;

  // --- documents
  std::int32_t DocumentCount() const;
  // The label of a row (empty outside the table), and its 8-bit form.
  std::u16string DocumentLabelWide(std::int32_t row) const;
  std::string DocumentLabel(std::int32_t row) const;
  // The first row whose 8-bit label is label; DocumentCount() when none.
  std::int32_t FindDocumentByLabel(std::string_view label) const;
  // The entity that includes thread at the top of the tree (thread itself
  // for a text of its own); −1 outside the table.
  std::int32_t RootThread(std::int32_t thread) const;
  // The file and name of a root thread: "header", "bibliography", else
  // the label of the document that starts in it. False outside the table.
  bool GetTextIdentity(std::int32_t thread, std::u16string& name, std::u16string& path) const;

  // --- text
  // Decodes bytes of a thread's file (bytes = [from, ...) of the file;
  // decodeFrom: how many of them lie before the range to show): at most
  // kMaxDecodedUnits units. offset and length go in as byte offsets in
  // the range and come out in units, cut to the text. False when the
  // thread's encoding has no converter or the bytes do not decode.
  bool DecodeText(std::int32_t thread, std::string_view bytes, std::int64_t skip,
                  std::int64_t& offset, std::int64_t& length, std::u16string& out);
  // Bytes [start, end) of a thread's file decoded, everything up to and
  // including the first ">" dropped. False when the file cannot be read
  // (logged) or the bytes do not decode.
  bool ElementText(std::int32_t thread, std::int64_t start, std::int64_t end, std::u16string& out);
  // The context of a hit, `width` scope units either side.
  HitContext Context(const HitRecord& hit, std::int32_t width);

  // --- header values (GET1SOL) and the bibliography (BIB)
  // attribute "-": the element's content; value "-": the attribute as its
  // start tag writes it; otherwise the indexed attribute (under value, or
  // the attribute's own name when value is "0"). At most 990 units. False
  // when there is none in that text.
  bool GetHeaderValue(std::int32_t text, std::u16string_view element, std::u16string_view attribute,
                      std::u16string_view value, std::u16string& out);
  // The bibliography entry of a document row (bibliography element row − 2
  // of the bibliography file); at most kMaxBibliography units. False when
  // there is none or it is empty.
  bool DocumentBibliography(std::int32_t row, std::u16string& out);

  // --- tags around a point
  // The word number of the last start (kind 1) or end (kind 2) tag of the
  // element at or before word w of thread t, or of the first at or after
  // it, in the text that holds (t, position); −1 when there is none in
  // thread t.
  std::int32_t StartTagWordBefore(std::int32_t w, std::int32_t thread, std::int32_t position,
                                  std::u16string_view element, std::int32_t kind) const;
  std::int32_t EndTagWordAfter(std::int32_t w, std::int32_t thread, std::int32_t position,
                               std::u16string_view element, std::int32_t kind) const;
  // The words of the element that holds (thread, position): its end tag's
  // word number less its start tag's; 0 when it has no end tag after the
  // point in the thread.
  std::int64_t ElementWordCount(std::int32_t position, std::int32_t thread,
                                std::u16string_view element) const;

  // --- distances (word offsets; the char form uses character offsets)
  // Signed distance from point B to point A through the entity tree; −1
  // when the threads have no common ancestor.
  std::int64_t TreeDistance(std::int32_t threadA, std::int64_t a, std::int32_t threadB,
                            std::int64_t b) const;
  std::int64_t TreeCharDistance(std::int32_t threadA, std::int64_t a, std::int32_t threadB,
                                std::int64_t b) const;

 private:
  std::int64_t distance(std::int32_t ta, std::int64_t a, std::int32_t tb, std::int64_t b,
                        bool words) const;
  // Bytes [start, end) of a thread's file decoded.
  bool readText(std::int32_t thread, std::int64_t start, std::int64_t end, std::u16string& out);
  // The file of a thread, kept open for the next hits; null when it cannot
  // be opened (logged by the caller).
  const platform::InputFile* openThread(std::int32_t thread);
  // The first start tag of element at or after the start of text, inside
  // that text.
  bool firstStartTag(std::int32_t text, std::u16string_view element, LocationRecord& out) const;

  const LegacyIndex& index_;
  ServerLog* log_;
  indexer::TextDecoder decoder_;
  struct OpenThread {
    std::int32_t thread = -1;
    platform::InputFile file;
  };
  std::list<OpenThread> files_;  // the most recent first
};

}  // namespace vostel
