// vostel/commands_subcorpora.cpp
//
// The subcorpus commands: SUBCORPUS, SCDEF, SCADD, SCSET, SCSAVE, SCLIST,
// SCENUM and SCWORDS, over the session's register.
#include "index_core/index_codec.h"
#include "index_core/lemma_table_reader.h"
#include "platform/file.h"
#include "platform/path.h"
#include "vostel/commands.h"
#include "vostel/server.h"
#include "vostel/session.h"
#include "vostel/subcorpora.h"
#include "vostel/word_services.h"

namespace vostel::commands {

namespace {

// SCDEF answers a successful definition with this fixed number; it is not a row or a count taken
// from the register.
constexpr int kDefinedReply = 1000;
// Five 32-bit numbers of 4 bytes, so the fourth starts at byte 12 and the fifth at byte 16.
constexpr std::size_t kSubcorpusFileBytes = 20;

// The fourth and fifth numbers of a subcorpus's file in the etc directory
// ("dic.<name>.null"); false when it cannot be read.
bool readSubcorpusFile(const Session& s, const std::string& name, std::int32_t& fourth,
                       std::int32_t& fifth) {
  // The name becomes part of a file name, so it is checked before the path is built.
  if (!isValidSubcorpusName(name)) return false;
  const std::u16string path = s.index().parameters().IndexFilePath(
      LegacyParameters::kEtcPath, u"dic." + Widen8(name) + u".null");
  platform::InputFile in;
  unsigned char bytes[kSubcorpusFileBytes];
  if (!in.open(platform::fsPath(path)) || !in.readAt(0, bytes, sizeof bytes)) return false;
  // Both outputs are set only after the whole read has succeeded; on failure the caller's values
  // stay as they were.
  fourth = indexer::getI32(bytes + 12);
  fifth = indexer::getI32(bytes + 16);
  return true;
}

}  // namespace

void Subcorpus(Session& s, const ParsedRequest&) {
  const auto* t = s.words().table();
  // Without a word table both word counts are answered as 0, and the reply keeps its five fields.
  const std::int64_t records = t != nullptr ? t->Count() : 0;
  const std::int64_t words = t != nullptr ? t->TotalFrequency() : 0;
  s.ReplyText("OK %d %f %f %d %d", static_cast<std::int64_t>(s.index().documents().size()), 0.0, 0.0,
              records, words);
}

void ScDef(Session& s, const ParsedRequest& r) {
  if (!s.subcorpora().Define(r.text(0), r.text(1))) {
    s.SetReplyText("NO");
    return;
  }
  s.ReplyText("OK %d", kDefinedReply);
}

void ScAdd(Session& s, const ParsedRequest& r) {
  s.subcorpora().Add(r.text(0), r.numbers);
  s.SetReplyText("OK");
}

void ScSet(Session& s, const ParsedRequest& r) {
  s.SetReplyText(s.subcorpora().Select(r.text(0), r.number(1)) ? "OK" : "NO");
}

void ScSave(Session& s, const ParsedRequest&) {
  const SubcorpusRegister& reg = s.subcorpora();
  const SubcorpusRecord& record = reg.Record(reg.selected());
  // The selected record's name becomes the file name below, so a record without a valid one cannot
  // be saved.
  if (!isValidSubcorpusName(record.name)) {
    s.SetReplyText("NO");
    return;
  }
  const std::filesystem::path path = s.solutions().directory() / (record.name + ".sc");
  std::string text;
  // One value to a line: 3 and 17 are written as "3", newline, "17", newline. A record without
  // values gives an empty file.
  for (std::int32_t v : record.values) text += platform::decimal(v) + "\n";
  platform::OutputFile out;
  // Closing belongs to the test, since a failed write may show only then; the path is answered
  // only for a completed file.
  if (!out.open(path) || !out.write(text) || !out.close()) {
    s.log().log("Can't open %s\n", path.string());
    s.SetReplyText("NO");
    return;
  }
  s.SetReplyText("OK " + path.string());
}

void ScList(Session& s, const ParsedRequest& r) {
  const SubcorpusRegister& reg = s.subcorpora();
  const std::int32_t i = r.number(0);
  // Both ends are accepted: with a NamedCount of 3, rows 0 to 3 are listed, and -1 or 4 answers
  // "NO".
  if (i < 0 || i > reg.NamedCount()) {
    s.SetReplyText("NO");
    return;
  }
  const SubcorpusRecord& record = reg.Record(i);
  std::int32_t fourth = 0, fifth = 0;
  // A file that cannot be read does not fail the command: the second number of the reply is then 0
  // instead of 1, and the last two are 0.
  const bool read = readSubcorpusFile(s, record.name, fourth, fifth);
  if (!read) fourth = fifth = 0;
  s.SetReplyText("OK " + record.name + " " +
                 platform::format8("%d %d %f %f %d %d ", static_cast<std::int64_t>(record.values.size()),
                                   read ? 1 : 0, 0.0, 0.0, fourth, fifth) +
                 record.description);
}

void ScEnum(Session& s, const ParsedRequest& r) {
  const SubcorpusRegister& reg = s.subcorpora();
  const int i = reg.Find(r.text(0));
  std::string list;
  // An unknown name and row 0 both give an empty list, still under "OK".
  if (i > 0) {
    const std::vector<std::int32_t>& values = reg.Record(i).values;
    // A negative start or count is taken as 0, and the sum is made in 64 bits so that it cannot
    // overflow. With 10 values, start 8 and count 5, end is min(10, 13) = 10 and values 8 and 9
    // are listed.
    const std::int64_t first = std::max<std::int64_t>(0, r.number(1));
    const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(values.size()),
                                                    first + std::max<std::int64_t>(0, r.number(2)));
    for (std::int64_t t = first; t < end; ++t) {
      const std::string v = platform::decimal(values[static_cast<std::size_t>(t)]) + " ";
      // The list stops where the reply would no longer hold it.
      if (list.size() + v.size() + 3 >= Session::kReplyUnits) break;
      list += v;
    }
    // Each value was added with a blank after it; the last blank goes.
    if (!list.empty()) list.pop_back();
  }
  s.SetReplyText("OK " + list);
}

void ScWords(Session& s, const ParsedRequest& r) {
  const SubcorpusRegister& reg = s.subcorpora();
  // Unlike SCENUM, row 0 is counted here; only a name that is not found gives 0 words.
  const int i = reg.Find(r.text(0));
  const std::int64_t n =
      i < 0 ? 0 : reg.SubcorpusWordCount(i, r.number(1), s.server()->lexicon().TextWordCounts());
  s.ReplyText("OK %d", n);
}

}  // namespace vostel::commands
