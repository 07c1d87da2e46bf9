// nuvra/shell/corpus_session.cpp
#include "nuvra/shell/corpus_session.h"

#include <algorithm>
#include <ctime>
#include <system_error>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/corpus_facts.h"
#include "nuvra/res/string_table.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/partition_file.h"
#include "nuvra/shell/persistent_data.h"
#include "nuvra/shell/sys_corpus_root.h"
#include "nuvra/shell/xml_writer.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/path.h"
#include "platform/system.h"

namespace shell {

// The corpus description's names of coded values, and what the object-API
// adapter asks of the description and of this session, as the connections
// ask for them. Texts out of range answer the not-found values.
class DescNames : public connections::CodedValueNames, public connections::CorpusFacts {
 public:
  // Keeps references only, so it can be used only while the description and the session both
  // exist. Open therefore makes it after m_pDesc. The session's destructor, which drops the
  // description first, then uses names_ only as an address to compare.
  DescNames(const CCorpusDesc& desc, CorpusSession& session) : desc_(desc), session_(session) {}
  std::string GetMenuText(const std::string& element, const std::string& attribute, const std::string& taxonomy,
                          const std::string& value) const override {
    return desc_.GetMenuText(element, attribute, taxonomy, value);
  }

  std::string GetTextId(int text) const override { return InRange(text) ? desc_.GetTextId(text) : std::string(); }
  std::string GetTextClassName(const std::string& taxonomy, int text) const override {
    return InRange(text) ? desc_.GetTextClassName(taxonomy, text) : std::string();
  }
  // Fills all n entries even when n exceeds the description's text count: with 3 texts and n = 5,
  // the description writes out[0..2] and the loop sets out[3] and out[4] to 0. A negative n clamps
  // to 0 and nothing is written.
  void GetTextCodes(const std::string& taxonomy, int n, int* out) const override {
    const int known = std::clamp(n, 0, desc_.GetTextCount());
    desc_.GetTextCodes(taxonomy, known, out);
    for (int i = known; i < n; ++i) out[i] = 0;
  }
  std::int64_t CountClassWords(const std::string& taxonomy, int classCode) const override {
    return desc_.CountClassWords(taxonomy, classCode);
  }
  int GetTextWords(int text) const override { return InRange(text) ? desc_.GetTextWords(text) : 0; }
  std::int64_t GetTotalWords() const override { return desc_.GetTotalWords(); }
  int GetTextValue(int text, int region) const override { return InRange(text) ? desc_.GetTextValue(text, region) : 0; }
  // A number that no classification attribute carries answers the empty text, since the lookup
  // gives null.
  std::string KeyName(int number) const override {
    const _catt* catt = desc_.FindCattByCode(number);
    return catt != nullptr ? catt->name : std::string();
  }
  // On false *region is left as it was. The map may hold a name with a null description, which
  // counts as not found.
  bool FindRegion(const std::string& name, connections::RegionFacts* region) const override {
    auto it = desc_.m_regions.find(name);
    if (it == desc_.m_regions.end() || !it->second) return false;
    *region = {it->second->index, it->second->addKey, it->second->values};
    return true;
  }
  // The schemes come in the order of the map's keys, and entries without a description are left
  // out.
  std::vector<connections::LemmaSchemeFacts> LemmaSchemes() const override {
    std::vector<connections::LemmaSchemeFacts> schemes;
    for (const auto& [name, s] : desc_.m_lemmaSchemes)
      if (s) schemes.push_back({s->name, s->description, s->keys});
    return schemes;
  }
  // Goes through the session's own lookup, so "all" finds the default partition as well. On false
  // *partition is untouched.
  bool FindPartition(const std::string& name, connections::PartitionFacts* partition) const override {
    const _scd* p = session_.FindPartition(name);
    if (p == nullptr) return false;
    *partition = {p->texts, p->classes, static_cast<int>(p->parts.size())};
    return true;
  }
  int MaxHits() const override { return session_.m_settings.maxHits; }

 private:
  // The description throws std::out_of_range for a text index it does not have. The single-text
  // queries above test here first and turn that case into an empty text or 0.
  bool InRange(int text) const { return text >= 0 && text < desc_.GetTextCount(); }
  const CCorpusDesc& desc_;
  CorpusSession& session_;
};

namespace {

namespace fs = std::filesystem;
using connections::ClientUi;

// Makes a folder; one that exists already is fine.
bool MakeFolder(const fs::path& dir) {
  // Makes one level only, so the parent must exist. The second test accepts a folder that is there
  // although the call reported an error.
  std::error_code ec;
  fs::create_directory(dir, ec);
  return !ec || platform::directoryExists(dir);
}

// Cut to at most limit bytes without splitting a UTF-8 sequence.
std::string CutUtf8(const std::string& s, std::size_t limit) {
  if (s.size() <= limit) return s;
  // s[n] is the first byte to be dropped, and it exists because s is longer than limit. While it
  // is a continuation byte the cut moves back, so a whole character goes: with limit 31 and a
  // two-byte character at bytes 30 and 31, n ends at 30.
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

}  // namespace

// One context for the whole process, made at the first call. It does not own the session and
// description it points to, so ~CorpusSession has to clear them.
ShellContext& TheShell() {
  static ShellContext context;
  return context;
}

_scd::~_scd() = default;

// probe_ is the test that SettleUserDirectory runs on the user directory. It starts as
// IsWritableDirectory.
CorpusSession::CorpusSession(Host host) : host_(std::move(host)), probe_(&CorpusSession::IsWritableDirectory) {}

CorpusSession::~CorpusSession() {
  // The description stores its columns per corpus while the session is
  // still the application's corpus.
  m_pDesc.reset();
  ShellContext& shell = TheShell();
  connections::ClientContext& client = connections::TheClient();
  // Each shared pointer is cleared only if it still points to this session's object, so a session
  // published later keeps its own. This has to come before the server is reset, or currentServer
  // would point to a destroyed connection.
  if (shell.corpusDoc == this) shell = {};
  if (client.corpusDesc == names_.get()) client.corpusDesc = nullptr;
  if (client.corpus == names_.get()) client.corpus = nullptr;
  if (client.currentServer == m_pCorpusServer.get()) client.currentServer = nullptr;
  // The connection goes after the description, which holds a reference to it.
  m_pCorpusServer.reset();
  m_partitions.clear();
}

// Tries a real write instead of reading permissions: the directory counts as writable if a
// temporary folder can be made in it. A failure to remove that folder does not change the answer.
bool CorpusSession::IsWritableDirectory(const fs::path& dir) {
  if (!platform::directoryExists(dir)) return false;
  // A private directory of a unique name: nothing of the user's is
  // touched, and a planted link cannot redirect the probe.
  fs::path probe;
  if (!platform::makeTempDirectory(dir, "$test-", probe)) return false;
  std::error_code ec;
  fs::remove(probe, ec);
  return true;
}

// Brings the session up in a fixed order: corpus file, connection, user directory, description,
// partitions, windows. Each step uses what the ones before it set, so moving one needs a check of
// what it reads. False means that one of the steps up to the user directory failed; after that
// point the method returns true.
bool CorpusSession::Open(const std::string& path) {
  ClientUi& ui = host_.ui;
  m_pCorpusServer.reset();
  if (!platform::fileExists(platform::fsPath8(path))) {
    ui.MessageBox(platform::format8("Cannot open %s", path), ClientUi::Buttons::kOk, 0);
    return false;
  }
  entry_ = host_.serverList.ReadCorpusFile(path, m_settings, ui);
  if (!entry_) {
    ui.MessageBox(platform::format8(nuvra_res::LoadResString(nuvra_res::kIdsNotCorpusFile), path),
                  ClientUi::Buttons::kOk, 0);
    return false;
  }
  m_strEntryName = entry_->name;

  // The new protocol is tested first, so an entry that has both newProtocol and local set gets the
  // object-API connection. A maker that is empty, or that returns null, leaves m_pCorpusServer
  // null and ends in the message below.
  const ServerChoice::Maker& maker =
      entry_->newProtocol ? host_.servers.objectApi : entry_->local ? host_.servers.local : host_.servers.remote;
  if (maker) m_pCorpusServer = maker(*entry_, ui);
  if (!m_pCorpusServer) {
    ui.MessageBox(entry_->newProtocol ? "The object-API connection is not available in this build"
                                      : "The legacy connection is not available in this build",
                  ClientUi::Buttons::kOk, 0);
    return false;
  }
  // No message is shown here on failure. The session keeps ownership of the entry, and the
  // connection gets a plain pointer.
  if (!m_pCorpusServer->Connect(entry_.get(), host_.logging)) return false;

  m_strName = m_pCorpusServer->CorpusName();
  m_strUserDir = m_pCorpusServer->UserDir();
  m_bLocal = entry_->local;
  // Has to run before the description is built: it may change m_strUserDir to the shadow copy, and
  // both the description's path and the colour file are taken from that directory.
  if (!SettleUserDirectory()) return false;

  m_strTitle = m_strEntryName + (entry_->newProtocol ? "(nuvra)" : "(tarv)");
  m_strName2 = m_strName;
  // First of two calls. It puts the corpus name source in place before the description's
  // constructor reads the stored columns from persist. m_pDesc and names_ are filled in by the
  // lines below and by the second call.
  Publish();

  // The legacy road keeps the header lines in the user directory under
  // the corpus name, reduced to a safe file name.
  const std::string descPath = (platform::fsPath8(m_strUserDir) / SafeCorpusComponent(m_strName)).string();
  m_pDesc = std::make_unique<CCorpusDesc>(descPath, *m_pCorpusServer, host_.persist, platform::fsPath8(m_strUserDir),
                                          ui);
  TheShell().corpusDesc = m_pDesc.get();
  names_ = std::make_unique<DescNames>(*m_pDesc, *this);
  connections::TheClient().corpusDesc = names_.get();
  connections::TheClient().corpus = names_.get();
  // Needs the description, which it hands on to the windows with the display settings.
  CreateBaseFont();
  m_pDesc->LoadColours();

  m_pActivePartition = &m_defaultPartition;
  m_nActiveClass = 0;
  m_pCorpusServer->GetCorpusStats(&m_nTexts, &m_stat1, &m_stat2, &m_stat3, &m_nWords);
  // A negative count would turn into a huge size in the casts to std::size_t below.
  if (m_nTexts < 0) m_nTexts = 0;
  m_nTaxonomies = static_cast<int>(m_pDesc->m_taxonomies.size());

  m_defaultPartition.name = "all";
  m_defaultPartition.description = "Null partition";
  m_defaultPartition.texts = m_nTexts;
  m_defaultPartition.registered = 1;
  // Every text starts in class 1 ("Text"), then the first two go to class 0 ("Header"). With 5
  // texts this gives 0, 0, 1, 1, 1 and part sizes 2 and 3; with 1 text, sizes 1 and 0. The server
  // numbers classes from 1, so part 0 asks for word count 1 and part 1 for word count 2.
  m_defaultPartition.classes.assign(static_cast<std::size_t>(m_nTexts), 1);
  for (int i = 0; i < m_nTexts && i < 2; ++i) m_defaultPartition.classes[static_cast<std::size_t>(i)] = 0;
  m_defaultPartition.parts.clear();
  m_defaultPartition.parts.push_back({"Header", std::min(m_nTexts, 2), m_pCorpusServer->GetClassWordCount("all", 1),
                                      0x000000});
  m_defaultPartition.parts.push_back(
      {"Text", std::max(m_nTexts - 2, 0), m_pCorpusServer->GetClassWordCount("all", 2), 0xFFFFFF});

  // One partition per taxonomy, in the same order. The name must be set before
  // LoadServerPartition, which asks the server by it.
  for (const auto& taxonomy : m_pDesc->m_taxonomies) {
    auto partition = std::make_unique<_scd>();
    partition->name = taxonomy->name;
    partition->description = taxonomy->description;
    partition->texts = m_nTexts;
    LoadServerPartition(*taxonomy, *partition);
    m_partitions.push_back(std::move(partition));
  }

  // One empty slot per text; GetTextName fills a slot when it is first asked for.
  m_textNames.assign(static_cast<std::size_t>(m_nTexts), std::string());
  m_pCorpusServer->SelectLemmaScheme(m_pDesc->GetDefaultLemmaScheme());
  // The application's current corpus is this one.
  Publish();
  host_.windows.ShowCorpusFrame(m_strName);
  host_.windows.UpdateQuickQueryFont(m_baseFont);

  // The corpus file's setting wins, then the first taxonomy, then "all".
  std::string initial = m_settings.defaultPartition;
  if (initial.empty()) initial = m_pDesc->m_taxonomies.empty() ? "all" : m_pDesc->m_taxonomies.front()->name;
  ActivatePartition(initial);

  // Filled after the activation, because the class names are those of the active partition.
  host_.windows.FillPartitionCombo(GetPartitionNames());
  host_.windows.FillClassCombo(GetActiveClassNames());
  host_.windows.FillRegionCombo(*m_pDesc);
  return true;
}

bool CorpusSession::SettleUserDirectory() {
  ClientUi& ui = host_.ui;
  const fs::path userDir = platform::fsPath8(m_strUserDir);
  // Noted before the directory is created below: only a directory that was there already has
  // contents to copy into the shadow.
  const bool existed = !m_strUserDir.empty() && platform::directoryExists(userDir);
  // The result is ignored because the probe on the next line decides. An empty path is neither
  // created nor probed and goes straight to the shadow directory.
  if (!existed && !m_strUserDir.empty()) (void)platform::makeDirectories(userDir);
  if (!m_strUserDir.empty() && probe_(userDir)) return true;

  // Not writable (or not there at all): a copy under the system corpus root.
  const std::string root = GetSysCorpusRoot(host_.location);
  SetSysCorpusRoot(root, ui, host_.location);
  const fs::path corpusFolder = platform::fsPath8(root) / SafeCorpusComponent(m_strName);
  const fs::path shadow = corpusFolder / "Usr";
  // The corpus folder comes first, since MakeFolder does not create missing parents.
  if (!MakeFolder(corpusFolder) || !MakeFolder(shadow)) {
    ui.MessageBox("Cannot create shadow directory - check system corpus root", ClientUi::Buttons::kOk, 0);
    return false;
  }
  if (existed) {
    std::error_code ec;
    // A shadow from an earlier run may still be there. Without overwrite_existing the copy would
    // stop with an error at the first file present in both. Symbolic links are copied as links and
    // not followed.
    fs::copy(userDir, shadow,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
             ec);
    if (ec) {
      ui.MessageBox(platform::format8("Error (%d) copying files to shadow directory %s", ec.value(), shadow.string()),
                    ClientUi::Buttons::kOk, 0);
      return false;
    }
  }
  // From here on the session works in the shadow; Open builds the description's path and the
  // colour file's directory from this value.
  m_strUserDir = shadow.string();
  return true;
}

// Open calls this twice, before and after the description exists. In the first call of a new
// session names_ is null, so the client's description pointers are left alone.
void CorpusSession::Publish() {
  connections::TheClient().currentServer = m_pCorpusServer.get();
  ShellContext& shell = TheShell();
  shell.corpusDoc = this;
  shell.corpusDesc = m_pDesc.get();
  if (names_) {
    connections::TheClient().corpusDesc = names_.get();
    connections::TheClient().corpus = names_.get();
  }
  // The function captures nothing and looks up the current session at each call. It therefore
  // never holds a pointer to a closed session, and answers the empty text once the destructor has
  // cleared corpusDoc.
  host_.persist.SetCorpusNameSource([] {
    const CorpusSession* doc = TheShell().corpusDoc;
    return doc != nullptr ? doc->m_strName : std::string();
  });
}

void CorpusSession::CreateBaseFont() {
  // The corpus settings supply the starting size and the defaults; stored "tagdisplay" values are
  // asked for on top of them.
  int size = m_settings.fontSize;
  std::string face;
  host_.persist.GetInt("tagdisplay", "fontsize", &size, m_settings.fontSize, false);
  host_.persist.GetString("tagdisplay", "fontface", &face, m_settings.fontFace, false);
  // The size is kept negated, so 12 is passed as -12, and the face name is cut to at most 31 bytes
  // at a character boundary.
  m_baseFont = {-size, CutUtf8(face, 31)};
  if (!host_.windows.MakeBaseFont(m_baseFont)) {
    host_.ui.MessageBox("Warning: could not create base font", ClientUi::Buttons::kOk, 0);
    // Same sign convention as above. This is the font that Open then hands to
    // UpdateQuickQueryFont.
    m_baseFont = {-16, "Arial"};
  }
  host_.windows.LoadCorpusDisplaySettings(*m_pDesc, m_settings);
}

// Builds the parts so that a text's class code is directly an index into them: part 0 is the
// header and part k is the taxonomy's class k. The server's word counts are numbered one higher,
// so a taxonomy of 3 classes has parts 0 to 3 and asks for counts 1 to 4.
void CorpusSession::LoadServerPartition(const taxdesc& taxonomy, _scd& partition) {
  CServer& server = *m_pCorpusServer;
  partition.parts.clear();
  partition.parts.push_back({"header", 0, server.GetClassWordCount(partition.name, 1), 0x000000});
  for (std::size_t k = 1; k <= taxonomy.classes.size(); ++k) {
    // The palette index repeats every 15 classes: class 16 gets entry 1, as class 1 does.
    partition.parts.push_back({taxonomy.classes[k - 1].code, 0,
                               server.GetClassWordCount(partition.name, static_cast<int>(k) + 1),
                               kClassPalette[k % 15]});
  }
  // The vector must have one entry per text before the server is asked to enumerate; 0 is the
  // starting class.
  partition.classes.assign(static_cast<std::size_t>(m_nTexts), 0);
  server.EnumSubcorpus(partition.name, partition.classes);
  // The text counts are not asked for but counted from the codes. A code outside the parts stays
  // in classes and is counted nowhere.
  for (int code : partition.classes)
    if (code >= 0 && static_cast<std::size_t>(code) < partition.parts.size())
      ++partition.parts[static_cast<std::size_t>(code)].texts;
}

// "all" always means the default partition, even if a listed one has that name. The result points
// into the session: it survives growth of the list, since the list holds pointers, but not the
// replacement of that partition by AddPartition.
_scd* CorpusSession::FindPartition(const std::string& name) {
  if (name == "all") return &m_defaultPartition;
  for (const auto& p : m_partitions)
    if (p->name == name) return p.get();
  return nullptr;
}

// "all" and names not in the list make the default partition the active one. No class is selected
// afterwards: class 0 means the whole partition, so the status label is the bare corpus name.
void CorpusSession::ActivatePartition(const std::string& name) {
  m_nActiveClass = 0;
  m_pCorpusServer->SetSubcorpus(name, 0);
  _scd* chosen = &m_defaultPartition;
  for (const auto& p : m_partitions) {
    if (p->name == name) {
      chosen = p.get();
      break;
    }
  }
  SetActivePartition(*chosen);
  m_strStatusLabel = m_strName;
  host_.windows.RefreshCorpusPane(m_strStatusLabel);
  host_.windows.FillClassCombo(GetActiveClassNames());
}

// index is a position in the list from GetPartitionNames: 0 is "all" and i is m_partitions[i - 1].
// An index out of range selects the default partition.
void CorpusSession::ActivatePartitionByIndex(int index) {
  _scd* chosen = &m_defaultPartition;
  if (index > 0 && static_cast<std::size_t>(index) <= m_partitions.size())
    chosen = m_partitions[static_cast<std::size_t>(index) - 1].get();
  m_nActiveClass = 0;
  m_pCorpusServer->SetSubcorpus(chosen->name, 0);
  SetActivePartition(*chosen);
  m_strStatusLabel = m_strName;
  host_.windows.RefreshCorpusPane(m_strStatusLabel);
  host_.windows.FillClassCombo(GetActiveClassNames());
}

// The pointer is set before the hint goes out, so a receiver that asks the session already finds
// the new partition. sendHint may be unset.
void CorpusSession::SetActivePartition(_scd& p) {
  m_pActivePartition = &p;
  if (sendHint) sendHint(CdHint{4, 0, 0, p.name, &p});
}

// Replaces any partition of the same name. Pointers to a replaced partition become invalid, so
// callers should go on with the one returned.
_scd* CorpusSession::AddPartition(std::unique_ptr<_scd> p) {
  for (auto it = m_partitions.begin(); it != m_partitions.end();) {
    if ((*it)->name != p->name) {
      ++it;
      continue;
    }
    // The active partition must change before the erase, or m_pActivePartition would point to a
    // destroyed object.
    if (m_pActivePartition == it->get()) SetActivePartition(m_defaultPartition);
    it = m_partitions.erase(it);
  }
  m_partitions.push_back(std::move(p));
  return m_partitions.back().get();
}

// Answers 1 when a class was activated and 0 when there is no active partition or no such class.
// Positions count from 1, so the class at index 0 is activated as 1; of equal names the first one
// wins.
int CorpusSession::ActivateClassByName(const std::string& name) {
  if (m_pActivePartition == nullptr) return 0;
  const auto& parts = m_pActivePartition->parts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].name == name) {
      ActivateClass(static_cast<int>(i) + 1);
      return 1;
    }
  }
  return 0;
}

// Order matters: the subcorpus is defined, then its classes are named, then its texts are added.
void CorpusSession::RegisterPartition(const _scd& p) {
  m_pCorpusServer->DefineSubcorpus(p.name, p.description);
  m_pCorpusServer->NameSubcorpusClasses(p.name, GetClassNames(p));
  // The legacy protocol keeps text 0 in the first class by itself and
  // takes a 0 as the end of the list: a later text of the first class
  // (the bibliography in "Header") would shift every text after it by
  // one. Such a text goes as one of no class instead.
  std::vector<int> sent = p.classes;
  // Works on a copy, so p keeps its own codes. With 3 parts, classes 0, 0, 1, 2 are sent as 0, 3,
  // 1, 2; 3 is one past the last class, the code WritePartition also gives a text of no class.
  for (std::size_t t = 1; t < sent.size(); ++t)
    if (sent[t] == 0) sent[t] = static_cast<int>(p.parts.size());
  m_pCorpusServer->AddSubcorpusTexts(p.name, sent);
}

std::string CorpusSession::UniquePartitionName(const std::string& name) const {
  // "all" is the default partition's: a partition of that name would be
  // hidden behind it.
  auto used = [this](const std::string& n) {
    return n == m_defaultPartition.name ||
           std::any_of(m_partitions.begin(), m_partitions.end(), [&](const auto& p) { return p->name == n; });
  };
  if (!used(name)) return name;
  // Counts up until a name is free: "news" becomes "news1", or "news2" if that is taken too.
  for (int j = 1;; ++j) {
    std::string candidate = platform::format8("%s%d", name, j);
    if (!used(candidate)) return candidate;
  }
}

// Gives null on failure, without a message when the file cannot be read and with one when its
// contents are refused. The session's partitions do not change until parsing has succeeded.
_scd* CorpusSession::LoadPartition(const std::string& path) {
  std::string bytes;
  if (!platform::readWholeFile(platform::fsPath8(path), bytes)) return nullptr;
  PartitionFileContents contents;
  switch (ParsePartitionFile(bytes, m_nTexts, contents)) {
    case PartitionFileError::kNone: break;
    case PartitionFileError::kTextCount:
      host_.ui.MessageBox(nuvra_res::LoadResString(nuvra_res::kIdsPartitionTextCount), ClientUi::Buttons::kOk, 0);
      return nullptr;
    case PartitionFileError::kBadPosition:
      host_.ui.MessageBox(platform::format8("%s is no partition file: a text's class is outside the class list", path),
                          ClientUi::Buttons::kOk, 0);
      return nullptr;
    case PartitionFileError::kTruncated:
      host_.ui.MessageBox(platform::format8("%s is no partition file: it ends too early", path),
                          ClientUi::Buttons::kOk, 0);
      return nullptr;
  }
  auto p = std::make_unique<_scd>();
  // Since the name is made unique, AddPartition below finds nothing to replace: loading a file
  // twice gives two partitions.
  p->name = UniquePartitionName(contents.name);
  p->description = std::move(contents.description);
  p->parts = std::move(contents.parts);
  p->classes = std::move(contents.classes);
  p->texts = static_cast<int>(p->classes.size());
  p->registered = 0;
  p->filePath = path;
  _scd* added = AddPartition(std::move(p));
  RegisterPartition(*added);
  host_.windows.FillPartitionCombo(GetPartitionNames());
  SetActivePartition(*added);
  host_.windows.FillClassCombo(GetActiveClassNames());
  return added;
}

// cells holds a class name per text, and its length becomes the partition's text count. If the
// description is there, cells must not be longer than its text list, because GetTextWords throws
// for an index beyond it.
bool CorpusSession::WritePartition(_scd& p, const std::vector<std::string>& cells) {
  const std::size_t n = cells.size();
  std::vector<int> classes(n, 0);
  for (_part& c : p.parts) c.texts = c.words = 0;
  for (std::size_t t = 0; t < n; ++t) {
    // The first two texts go to "Header" whatever their cells say. The conditional yields a
    // temporary string, which the reference keeps alive for this pass of the loop.
    const std::string& name = t < 2 ? std::string("Header") : cells[t];
    std::size_t k = 0;
    while (k < p.parts.size() && p.parts[k].name != name) ++k;
    if (k < p.parts.size()) {
      ++p.parts[k].texts;
      if (m_pDesc) p.parts[k].words += m_pDesc->GetTextWords(static_cast<int>(t));
    }
    // A name that matches no part leaves k at parts.size(), the code for no class. With parts
    // Header, A, B and cells x, y, B and an empty one, the codes are 0, 0, 2, 3.
    classes[t] = static_cast<int>(k);
  }
  _scd next = p;  // what the file gets: p's record with the new classes
  next.classes = classes;
  next.texts = static_cast<int>(n);
  // The file is replaced whole once it is complete: a failure leaves the
  // old one (and p) as they were.
  if (p.filePath.empty() ||
      !platform::replaceFileContents(platform::fsPath8(p.filePath), PartitionFileBytes(next))) {
    host_.ui.MessageBox(nuvra_res::LoadResString(nuvra_res::kIdsCannotCreatePartition), ClientUi::Buttons::kOk, 0);
    return false;
  }
  p.classes = std::move(classes);
  p.texts = static_cast<int>(n);
  p.registered = 0;
  // A partition read from a file has no XML path of its own: its copy
  // goes beside it as a new partition's does.
  if (p.xmlPath.empty()) p.xmlPath = PartitionXmlPath(p.filePath);
  // A failure here only shows a message: the partition file is already written, so the method
  // still registers the partition and returns true.
  if (!WritePartitionXml(p, platform::fsPath8(p.xmlPath)))
    host_.ui.MessageBox(platform::format8("Cannot write %s", p.xmlPath), ClientUi::Buttons::kOk, 0);
  // Has to follow the assignment of p.classes, which is what gets sent to the server.
  RegisterPartition(p);
  host_.windows.FillPartitionCombo(GetPartitionNames());
  host_.windows.FillClassCombo(GetClassNames(p));
  return true;
}

// position counts from 1, and 0 selects the whole partition; there must be an active partition.
// Position 2 of "all" looks up part 1 and shows the corpus name followed by ":Text".
void CorpusSession::ActivateClass(int position) {
  m_pCorpusServer->SetSubcorpus(m_pActivePartition->name, position);
  m_strStatusLabel = m_strName;
  if (position > 0) m_strStatusLabel += ":" + GetClassName(m_pActivePartition->name, position - 1);
  m_nActiveClass = position;
  host_.windows.RefreshCorpusPane(m_strStatusLabel);
}

// Shows descriptions, while GetPartitionIds gives names. Both start with "all" and keep the order
// of m_partitions, so one position means the same partition in both.
CStringList CorpusSession::GetPartitionNames() const {
  CStringList names{"all"};
  for (const auto& p : m_partitions) names.push_back(p->description);
  return names;
}

CStringList CorpusSession::GetPartitionIds() const {
  CStringList ids{"all"};
  for (const auto& p : m_partitions) ids.push_back(p->name);
  return ids;
}

// Follows the order of the parts, so a name's position in the list is its class code.
CStringList CorpusSession::GetClassNames(const _scd& partition) const {
  CStringList names;
  for (const _part& c : partition.parts) names.push_back(c.name);
  return names;
}

CStringList CorpusSession::GetActiveClassNames() const {
  return m_pActivePartition != nullptr ? GetClassNames(*m_pActivePartition) : CStringList();
}

// position counts from 0 here, unlike in ActivateClass. An unknown partition or a position out of
// range answers the empty text.
std::string CorpusSession::GetClassName(const std::string& partition, int position) {
  const _scd* p = partition == m_defaultPartition.name ? &m_defaultPartition : FindPartition(partition);
  if (p == nullptr || position < 0 || static_cast<std::size_t>(position) >= p->parts.size()) return {};
  return p->parts[static_cast<std::size_t>(position)].name;
}

std::string CorpusSession::GetTextName(int n) {
  // The server's line for a hit it cannot give carries the text -1.
  if (n < 0 || static_cast<std::size_t>(n) >= m_textNames.size()) return {};
  std::string& slot = m_textNames[static_cast<std::size_t>(n)];
  // The server is asked once for each text and the answer is kept. An empty answer is not
  // remembered as one, so the next call asks again.
  if (slot.empty()) slot = m_pCorpusServer->GetTextId(n);
  return slot;
}

std::string CorpusSession::GetTextPath(int n) { return m_pCorpusServer->GetTextPath(n); }

void CorpusSession::WriteHdrStart(XMLWriter& writer) const {
  // The month by its English abbreviation whatever the environment's locale.
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_mon runs from 0 to 11 and indexes the table directly; tm_year counts from 1900, so 100 is
  // written as 2000.
  writer.Write(platform::format8("<hdr date=\"%02d-%s-%d %02d:%02d:%02d\">\n", local.tm_mday, kMonths[local.tm_mon],
                                 local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec));
  // Without a description the source element is still written, but empty.
  writer.Write("<source>" + (m_pDesc ? m_pDesc->GetListSource() : std::string()) + "</source>\n");
}

// Closes the element that WriteHdrStart opens, so the two calls belong in pairs.
void CorpusSession::WriteHdrEnd(XMLWriter& writer) const { writer.Write("</hdr>\n"); }

}  // namespace shell
