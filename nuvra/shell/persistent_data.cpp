// nuvra/shell/persistent_data.cpp
#include "nuvra/shell/persistent_data.h"

#include <limits>

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "platform/path.h"

namespace shell {

namespace {

// Builds the settings key of a value and converts integers, texts, integer arrays and wide lists
// to and from what the store holds. Each read or write forms its key through Key and opens the
// store for that one call. The array and wide-list writers lay out their bytes by hand, low byte
// first, and the readers undo exactly that, so the two sides must change together. Every key
// starts with kRoot, which lets DeleteAll clear them with one call.
constexpr const char* kRoot = "persist";

// The size is passed along, so a NUL inside the text does not end the conversion. Bytes that are
// not valid UTF-8 become replacement characters and do not come back as they were.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string U8(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// The index of the first of two consecutive NUL units, or npos.
std::size_t DoubleNul(std::u16string_view block) {
  // Written as i + 1 < size, since size() - 1 would wrap round on an empty block.
  for (std::size_t i = 0; i + 1 < block.size(); ++i)
    if (block[i] == u'\0' && block[i + 1] == u'\0') return i;
  return std::u16string_view::npos;
}

// A block cut to its end, two NULs included; one without them gets them.
std::u16string Terminated(std::u16string_view block) {
  const std::size_t end = DoubleNul(block);
  // For "a", NUL, "b", NUL, NUL the pair starts at 3 and five units are kept. A block that opens
  // with two NULs is cut to those two, the empty list.
  if (end != std::u16string_view::npos) return std::u16string(block.substr(0, end + 2));
  std::u16string whole(block);
  // The last string gets its own NUL when it lacks one, then the block its
  // closing NUL.
  if (whole.empty() || whole.back() != u'\0') whole += u'\0';
  // "ab" has gained one NUL above and gets its second here; "ab" with one NUL gets only this one;
  // an empty block ends up as two NULs.
  whole += u'\0';
  return whole;
}

}  // namespace

std::string SafeCorpusComponent(const std::string& name) { return platform::safeFileComponent(name); }

CPersistentData::CPersistentData(SettingsLocation location, CorpusNameSource corpusName)
    : location_(std::move(location)), corpusName_(std::move(corpusName)) {}

CPersistentData::~CPersistentData() = default;

std::string CPersistentData::Key(const std::string& section, const std::string& value, bool perCorpus) const {
  // Section and value names are the client's own; a separator in one would
  // move the value into another section.
  std::string key = std::string(kRoot) + "/";
  // The corpus name is asked for at each call, so after a change of corpus the next operation
  // already uses the new group.
  if (perCorpus) key += SafeCorpusComponent(corpusName_ ? corpusName_() : std::string()) + "/";
  return key + SafeCorpusComponent(section) + "/" + SafeCorpusComponent(value);
}

void CPersistentData::GetInt(const std::string& section, const std::string& value, int* out, int def,
                             bool perCorpus) const {
  if (out == nullptr) return;
  const QVariant v = location_.Open(kPersistStore)->value(Q(Key(section, value, perCorpus)));
  bool ok = false;
  // Read as 64 bits and range-checked before narrowing: a stored 4294967297 gives def, where a
  // plain cast would give 1. Text that is no number leaves ok false and gives def too.
  const qlonglong n = v.isValid() ? v.toLongLong(&ok) : 0;
  *out = ok && n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int>(n)
                                                                                              : def;
}

void CPersistentData::GetString(const std::string& section, const std::string& value, std::string* out,
                                const std::string& def, bool perCorpus) const {
  if (out == nullptr) return;
  const QVariant v = location_.Open(kPersistStore)->value(Q(Key(section, value, perCorpus)));
  // Invalid means that nothing is stored under the key; a stored empty text is valid and is
  // returned instead of def.
  if (!v.isValid()) {
    *out = def;
    return;
  }
  std::string text = U8(v.toString());
  // The text ends at its first NUL, even when more was stored after it.
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  *out = std::move(text);
}

std::vector<int> CPersistentData::GetIntArray(const std::string& section, const std::string& value,
                                              const std::vector<int>& defaults, bool perCorpus) const {
  const QVariant v = location_.Open(kPersistStore)->value(Q(Key(section, value, perCorpus)));
  // The defaults stand in only for an absent value. A stored array of another length, even of
  // none, is returned as it is, so callers must check the size before indexing.
  if (!v.isValid()) return defaults;
  const QByteArray bytes = v.toByteArray();
  std::vector<int> out(static_cast<std::size_t>(bytes.size()) / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + 4 * i;
    // Going through unsigned bytes avoids sign extension, which would spoil the higher bytes; FF
    // FF FF FF comes back as -1.
    out[i] = static_cast<int>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                              std::uint32_t{p[3]} << 24);
  }
  return out;
}

std::u16string CPersistentData::GetWideList(const std::string& section, const std::string& value,
                                            const std::u16string& defaultBlock, bool perCorpus) const {
  const QVariant v = location_.Open(kPersistStore)->value(Q(Key(section, value, perCorpus)));
  // The caller's default gets the same ending as a stored block, so it may be passed without its
  // NULs.
  if (!v.isValid()) return Terminated(defaultBlock);
  const QByteArray bytes = v.toByteArray();
  // An odd last byte is dropped: 5 bytes give 2 units.
  std::u16string block(static_cast<std::size_t>(bytes.size()) / 2, u'\0');
  for (std::size_t i = 0; i < block.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2 * i;
    block[i] = static_cast<char16_t>(p[0] | p[1] << 8);
  }
  return Terminated(block);
}

void CPersistentData::SetInt(const std::string& section, const std::string& value, int v, bool perCorpus) const {
  location_.Open(kPersistStore)->setValue(Q(Key(section, value, perCorpus)), v);
}

void CPersistentData::SetString(const std::string& section, const std::string& value, const std::string& v,
                                bool perCorpus) const {
  location_.Open(kPersistStore)->setValue(Q(Key(section, value, perCorpus)), Q(v));
}

void CPersistentData::SetIntArray(const std::string& section, const std::string& value,
                                  const std::vector<int>& values, bool perCorpus) const {
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(values.size() * 4));
  for (int n : values) {
    // Shifted as unsigned, so negative numbers have a plain bit pattern too; 258 is stored as 02
    // 01 00 00.
    const auto u = static_cast<std::uint32_t>(n);
    for (int shift = 0; shift < 32; shift += 8) bytes.append(static_cast<char>((u >> shift) & 0xFF));
  }
  location_.Open(kPersistStore)->setValue(Q(Key(section, value, perCorpus)), bytes);
}

void CPersistentData::SetWideList(const std::string& section, const std::string& value, const std::u16string& block,
                                  bool perCorpus) const {
  // Whatever follows the first pair of NULs is dropped before storing.
  const std::u16string whole = Terminated(block);
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(whole.size() * 2));
  for (char16_t u : whole) {
    bytes.append(static_cast<char>(u & 0xFF));
    bytes.append(static_cast<char>(u >> 8));
  }
  location_.Open(kPersistStore)->setValue(Q(Key(section, value, perCorpus)), bytes);
}

// Removing a group name removes all keys below it; values outside this group stay.
void CPersistentData::DeleteAll() const { location_.Open(kPersistStore)->remove(QString::fromLatin1(kRoot)); }

std::u16string CPersistentData::MakeWideList(const std::vector<std::u16string>& entries) {
  std::u16string block;
  for (const std::u16string& e : entries) {
    // An empty entry would put two NULs side by side and end the list early; an entry with a NUL
    // inside would come back as two.
    if (e.empty() || e.find(u'\0') != std::u16string::npos) continue;
    block += e;
    block += u'\0';
  }
  // Without entries this NUL and the next form the empty list; with "a" and "b" the block has five
  // units and only the closing NUL is added.
  if (block.empty()) block += u'\0';
  block += u'\0';
  return block;
}

std::vector<std::u16string> CPersistentData::SplitWideList(const std::u16string& block) {
  std::vector<std::u16string> out;
  std::size_t start = 0;
  // An empty string marks the end, so the loop stops at the closing NUL and gives no entry for it.
  while (start < block.size() && block[start] != u'\0') {
    const std::size_t end = block.find(u'\0', start);
    // A last string without its NUL is still returned, so a block that was never terminated loses
    // nothing.
    if (end == std::u16string::npos) {
      out.push_back(block.substr(start));
      break;
    }
    out.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace shell
