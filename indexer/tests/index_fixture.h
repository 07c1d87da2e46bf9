// indexer/tests/index_fixture.h
//
// End-to-end support for the indexer's pipeline tests: writes a small
// corpus project (parameter file, file list, a corpus header around a given
// index specification, a bibliography, the texts), runs the real
// nuvra-indexer on it, checks the index it wrote with the index checker and
// reads the entries back, in location order, as short texts that a table of
// expectations can compare:
//   <p  </p          START / END of element p
//   W form|v1|v2     a word (normalised form, then its additional values)
//   p@a=v  p@@a=v    LATT / LATTV of attribute a on p (class references:
//                    p@@a/taxonomy=code)
//   @a=v  @@a=v      GATT / GATTV ({uri}a when the attribute has a namespace)
//   AK k=v           a key value;  ?t d  a processing instruction
//   xmlns:p=uri  /xmlns:p   prefix mappings;  #ENDDOC
// Entries in the corpus namespace (the indexer's pseudo-elements and
// pseudo-attributes) start with "#": #<document, #@@unit=3, #@@scope=0.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "indexer/store/index_checker.h"
#include "indexer/tests/test_corpus.h"
#include "platform/namespaces.h"
#include "platform/system.h"
#include "platform/text.h"

namespace indexer::testing {

struct TextFile {
  std::string name;     // file-list entry (relative to texts/)
  std::string content;  // bytes as stored
  bool listed = true;   // false: only written, not in the file list
};

// A corpus header whose nuvraSpecification holds spec; classDecl and
// languages go where the header reader looks for them.
inline std::string corpusHeader(const std::string& spec, const std::string& classDecl = {},
                                const std::string& languages = {}) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<teiHeader>\n"
         "<fileDesc><titleStmt><title>Test</title></titleStmt></fileDesc>\n"
         "<encodingDesc>\n<nuvraSpecification version=\"1.0\">\n" +
         spec + "\n</nuvraSpecification>\n" +
         (classDecl.empty() ? "" : "<classDecl>" + classDecl + "</classDecl>\n") +
         "</encodingDesc>\n" +
         (languages.empty() ? "" : "<profileDesc><langUsage>" + languages +
                                       "</langUsage></profileDesc>\n") +
         "</teiHeader>\n";
}

// An element specification list of the given items.
inline std::string elementSpec(const std::string& items) {
  return "<nuvraList type=\"elementSpec\">" + items + "</nuvraList>\n";
}
inline std::string element(const std::string& name, const std::string& attributes = {}) {
  return "<nuvraItem type=\"element\" ident=\"" + name + "\">" +
         (attributes.empty() ? "" : "<attList>" + attributes + "</attList>") + "</nuvraItem>";
}
inline std::string attDef(const std::string& name, const std::string& ns = {}) {
  return "<attDef ident=\"" + name + "\"" + (ns.empty() ? "" : " ns=\"" + ns + "\"") +
         "/>";
}

// Writes the project under root: texts/<name> for each text, the header as
// corpushdr.xml (unless header is empty), bib.xml (unless bibliography is
// empty).
inline void writeProject(const fs::path& root, const std::string& header,
                         const std::vector<TextFile>& texts,
                         const std::string& bibliography =
                             "<bibliography xmlns=\"http://www.marrowfen.org/ns/1.0/bibliography\"/>\n",
                         const std::vector<std::u16string>& extraParameters = {}) {
  std::vector<std::u16string> list;
  for (const TextFile& t : texts) {
    writeBytes(root / "texts" / t.name, t.content);
    if (t.listed) list.push_back(u"<file>" + platform::utf8ToUtf16(t.name) + u"</file>");
  }
  makeCorpus(root, extraParameters, list);
  if (!header.empty()) writeBytes(root / "corpushdr.xml", header);
  if (!bibliography.empty()) writeBytes(root / "bib.xml", bibliography);
}

// Runs the real nuvra-indexer in root with -p corpus_parameters.xml and
// args; its console output lands in *console when given.
inline int runIndexer(const fs::path& root, const std::vector<std::string>& args = {},
                      std::string* console = nullptr) {
  auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  std::string command = "exec " + quote(MF_BINARY_DIR "/bin/nuvra-indexer") +
                        " -p corpus_parameters.xml";
  for (const auto& a : args) command += " " + quote(a);
  command += " >console.txt 2>&1";
  platform::ProcessResult r = platform::runProcess({"/bin/sh", "-c", command}, root);
  EXPECT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.signal, 0);
  if (console != nullptr) *console = readBytes(root / "console.txt");
  return r.exitCode;
}

// The log without its time stamps, for searching.
inline std::string corpusLog(const fs::path& root) {
  std::string log = readBytes(root / "etc" / "corpuslog.xml");
  std::string out;
  for (std::size_t i = 0; i < log.size();) {
    std::size_t t = log.find(" time=\"", i);
    if (t == std::string::npos) {
      out += log.substr(i);
      break;
    }
    out += log.substr(i, t - i);
    i = log.find('"', t + 7) + 1;
  }
  return out;
}

// One index entry as read back from the index.
struct Event {
  EntryTexts key;
  LocRecord loc;
  std::u16string valueText;  // value entries: the text of location word 1
  std::string text;          // the short form described above
};

inline bool isValueKind(int kind) { return kind == 6 || kind == 7 || kind == 11; }

inline std::string describe(const EntryTexts& k, const std::u16string& valueText) {
  auto u8 = [](const std::u16string& s) { return platform::utf16ToUtf8(s); };
  const std::u16string corpus = platform::kCorpusNamespace;
  const bool pseudo = k.texts[0] == corpus || k.texts[2] == corpus;
  std::string s = pseudo ? "#" : "";
  auto attr = [&](const std::u16string& ns, const std::u16string& name) {
    return (ns.empty() || ns == corpus ? "" : "{" + u8(ns) + "}") + u8(name);
  };
  switch (k.kind) {
    case 0: {
      s += "W " + u8(k.texts[5]);
      for (const auto& v : k.values) s += "|" + u8(v);
      return s;
    }
    case 1: return s + "<" + u8(k.texts[4]);
    case 2: return s + "</" + u8(k.texts[4]);
    case 3: return s + "?" + u8(k.texts[1]) + " " + u8(k.texts[4]);
    case 4: return s + "@" + attr(k.texts[0], k.texts[1]) + "=" + u8(k.texts[4]);
    case 5: return s + u8(k.texts[3]) + "@" + u8(k.texts[1]) + "=" + u8(k.texts[4]);
    case 6:
      if (k.texts[1] == u"catref") return s + "@@catref/" + u8(k.texts[4]) + "=" + u8(valueText);
      return s + "@@" + attr(k.texts[0], k.texts[1]) + "=" + u8(valueText);
    case 7:
      if (k.texts[4] != k.texts[1])
        return s + u8(k.texts[3]) + "@@" + u8(k.texts[1]) + "/" + u8(k.texts[4]) + "=" +
               u8(valueText);
      return s + u8(k.texts[3]) + "@@" + u8(k.texts[1]) + "=" + u8(valueText);
    case 9: return "#ENDDOC";  // the indexer's own close mark
    case 10: return s + "AK " + u8(k.texts[1]) + "=" + u8(k.texts[4]);
    case 11: return s + "xmlns:" + u8(k.texts[4]) + "=" + u8(valueText);
    case 12: return s + "/xmlns:" + u8(k.texts[4]);
    default: return s + "kind " + std::to_string(k.kind);
  }
}

// Loads and checks the index of root; every entry in location order.
inline std::vector<Event> readIndex(const fs::path& root, IndexChecker* keep = nullptr) {
  IndexChecker local;
  IndexChecker& checker = keep != nullptr ? *keep : local;
  platform::Status loaded = checker.Load(root / "index");
  EXPECT_TRUE(loaded.isOk()) << loaded.message();
  if (!loaded.isOk()) return {};
  for (const std::string& problem : checker.Check()) ADD_FAILURE() << "index: " << problem;
  std::vector<Event> events(checker.Occurrences().size());
  for (const LocRecord& r : checker.Occurrences()) {
    if (r.location < 0 || static_cast<std::size_t>(r.location) >= events.size()) {
      ADD_FAILURE() << "location number out of range: " << r.location;
      continue;
    }
    Event& e = events[static_cast<std::size_t>(r.location)];
    e.key = checker.EntryKeyTexts(r.entry);
    e.loc = r;
    if (isValueKind(e.key.kind)) e.valueText = std::u16string(checker.Text(r.value));
    e.text = describe(e.key, e.valueText);
  }
  return events;
}

// The short forms of the entries of one text entity; pseudo entries
// (starting with "#") only when withPseudo.
inline std::vector<std::string> entriesOf(const std::vector<Event>& events, int entity,
                                          bool withPseudo = false) {
  std::vector<std::string> out;
  for (const Event& e : events)
    if (e.loc.entity == entity && (withPseudo || e.text[0] != '#')) out.push_back(e.text);
  return out;
}

}  // namespace indexer::testing
