// nuvra/display/style_sheet_file.cpp
//
// The ".tvy" file: an archive (nuvra/shell/archive.h) holding one object of
// class "CStyleSheet" (schema 0):
//   name (string), rule count (int32), the rules, each an object of class
//   "CStyleRule" (schema 2; 0x8003 before every rule after the first).
// Rule body:
//   selector kind (int32: 0 every element, 1 names, 2 path), path text
//   (string), first-child (int32), page-mode only and line-mode only (int32
//   each, schema 2 and above), name count (int32) and the names (strings),
//   condition count (int32) and per condition the attribute name (string),
//   has-value (int32) and the value (string); then the properties display,
//   ws, font-family, font-style, font-weight, color, before, after, flyby
//   and hot (schema 2 and above).
// Property: set (byte), inherit (byte), value type (int32), then by type:
//   0 and 2 an int32; 1 a string; 3 the colour (uint32 0x00BBGGRR) and its
//   colour-book reference (string); 4 an element count (int32) and per
//   element its kind (int32), text (string) and attribute name (string);
//   5, and any type above 5 when reading, nothing.
// Only the value is stored; the default is the constructor's. Strings are
// written narrow when ASCII, else in the UTF-16 form; both are read.
//
// Nothing read is trusted: every count is checked against the bytes left
// (each counted item takes at least its smallest size) and every flag and
// kind against its values, so a damaged file loads as no sheet.
#include "nuvra/display/style_sheet.h"

#include "nuvra/shell/archive.h"
#include "platform/file.h"

namespace display {

namespace {

constexpr char kSheetClass[] = "CStyleSheet";
constexpr char kRuleClass[] = "CStyleRule";
constexpr std::uint16_t kSheetSchema = 0;
constexpr std::uint16_t kRuleSchema = 2;
// A style sheet is a few kilobytes; anything near this is no sheet.
constexpr std::uint64_t kMaxFileBytes = 16u << 20;

// The file's order of a rule's properties.
constexpr PropId kFileOrder[] = {kDisplay, kWs, kFontFamily, kFontStyle, kFontWeight,
                                 kColor,   kBefore, kAfter, kFlyby, kHot};

void WriteProperty(shell::ArchiveWriter& w, const _styleprop& p) {
  w.WriteU8(p.set ? 1 : 0);
  w.WriteU8(p.inherit ? 1 : 0);
  const _propvalue& v = p.value;
  w.WriteInt32(v.type);
  switch (v.type) {
    case kTypeInt:
    case kTypeBool: w.WriteInt32(v.integer); break;
    case kTypeText: w.WriteTextString(v.text); break;
    case kTypeColour:
      w.WriteInt32(static_cast<std::int32_t>(v.colour));
      w.WriteTextString(v.colourRef);
      break;
    case kTypeContent:
      w.WriteInt32(static_cast<std::int32_t>(v.content.size()));
      for (const _contelt& c : v.content) {
        w.WriteInt32(c.kind);
        w.WriteTextString(c.text);
        w.WriteTextString(c.attribute);
      }
      break;
    default: break;
  }
}

void WriteRule(shell::ArchiveWriter& w, const CStyleRule& r) {
  w.WriteObjectTag(kRuleClass, kRuleSchema);
  w.WriteInt32(r.kind);
  w.WriteTextString(r.pathText);
  w.WriteInt32(r.firstChild);
  w.WriteInt32(r.pageOnly);
  w.WriteInt32(r.lineOnly);
  w.WriteInt32(static_cast<std::int32_t>(r.names.size()));
  for (const std::string& n : r.names) w.WriteTextString(n);
  w.WriteInt32(static_cast<std::int32_t>(r.conditions.size()));
  for (const _attcond& c : r.conditions) {
    w.WriteTextString(c.name);
    w.WriteInt32(c.hasValue);
    w.WriteTextString(c.value);
  }
  for (PropId id : kFileOrder) WriteProperty(w, r.Prop(id));
}

// Reads a count whose items take at least minBytes each.
bool ReadCount(shell::ArchiveReader& in, std::size_t minBytes, std::size_t& count) {
  std::int32_t n = 0;
  if (!in.ReadInt32(n) || n < 0) return false;
  count = static_cast<std::size_t>(n);
  return count <= in.Remaining() / minBytes;
}

bool ReadFlag(shell::ArchiveReader& in, int& flag) {
  std::int32_t v = 0;
  if (!in.ReadInt32(v) || (v != 0 && v != 1)) return false;
  flag = v;
  return true;
}

bool ReadByteFlag(shell::ArchiveReader& in, bool& flag) {
  std::uint8_t v = 0;
  if (!in.ReadU8(v) || v > 1) return false;
  flag = v != 0;
  return true;
}

bool ReadProperty(shell::ArchiveReader& in, _styleprop& p) {
  if (!ReadByteFlag(in, p.set) || !ReadByteFlag(in, p.inherit)) return false;
  std::int32_t type = 0;
  if (!in.ReadInt32(type) || type < 0) return false;
  _propvalue v;
  v.type = type > kTypeNone ? kTypeNone : type;
  switch (type) {
    case kTypeInt:
    case kTypeBool:
      if (!in.ReadInt32(v.integer)) return false;
      break;
    case kTypeText:
      if (!in.ReadString(v.text)) return false;
      break;
    case kTypeColour: {
      std::int32_t colour = 0;
      if (!in.ReadInt32(colour) || !in.ReadString(v.colourRef)) return false;
      v.colour = static_cast<std::uint32_t>(colour);
      break;
    }
    case kTypeContent: {
      std::size_t count = 0;
      // kind (4) and two empty strings (1 each)
      if (!ReadCount(in, 6, count)) return false;
      v.content.resize(count);
      for (_contelt& c : v.content) {
        if (!ReadFlag(in, c.kind) || !in.ReadString(c.text) || !in.ReadString(c.attribute)) return false;
      }
      break;
    }
    default: break;
  }
  p.value = std::move(v);
  return true;
}

bool ReadRuleBody(shell::ArchiveReader& in, std::uint16_t schema, CStyleRule& r) {
  std::int32_t kind = 0;
  if (!in.ReadInt32(kind)) return false;
  if (kind != CStyleRule::kEvery && kind != CStyleRule::kNames && kind != CStyleRule::kPath &&
      kind != CStyleRule::kUnchosen)
    return false;
  r.kind = kind;
  if (!in.ReadString(r.pathText) || !ReadFlag(in, r.firstChild)) return false;
  if (schema >= 2 && (!ReadFlag(in, r.pageOnly) || !ReadFlag(in, r.lineOnly))) return false;
  std::size_t count = 0;
  if (!ReadCount(in, 1, count)) return false;
  r.names.resize(count);
  for (std::string& n : r.names)
    if (!in.ReadString(n)) return false;
  // name (1), has-value (4), value (1)
  if (!ReadCount(in, 6, count)) return false;
  r.conditions.resize(count);
  for (_attcond& c : r.conditions)
    if (!in.ReadString(c.name) || !ReadFlag(in, c.hasValue) || !in.ReadString(c.value)) return false;
  for (PropId id : kFileOrder) {
    if (id == kHot && schema < 2) break;
    if (!ReadProperty(in, r.Prop(id))) return false;
  }
  r.CompilePath();  // a path that does not parse leaves the rule matching nothing
  return true;
}

}  // namespace

std::string CStyleSheet::Serialize() const {
  shell::ArchiveWriter w;
  w.WriteObjectTag(kSheetClass, kSheetSchema);
  w.WriteTextString(name);
  w.WriteInt32(static_cast<std::int32_t>(rules_.size()));
  for (const auto& r : rules_) WriteRule(w, *r);
  return w.Bytes();
}

std::unique_ptr<CStyleSheet> CStyleSheet::Deserialize(std::string_view bytes) {
  shell::ArchiveReader in(bytes);
  std::string cls;
  std::uint16_t schema = 0;
  if (in.ReadObjectTag(cls, schema) != shell::ArchiveReader::Tag::kObject || cls != kSheetClass ||
      schema != kSheetSchema)
    return nullptr;
  auto sheet = std::make_unique<CStyleSheet>();
  std::size_t count = 0;
  // Each rule takes its tag (2) at least.
  if (!in.ReadString(sheet->name) || !ReadCount(in, 2, count)) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (in.ReadObjectTag(cls, schema) != shell::ArchiveReader::Tag::kObject || cls != kRuleClass) return nullptr;
    auto rule = std::make_unique<CStyleRule>();
    if (!ReadRuleBody(in, schema, *rule)) return nullptr;
    sheet->rules_.push_back(std::move(rule));
  }
  return sheet;
}

std::unique_ptr<CStyleSheet> CStyleSheet::LoadFile(const std::filesystem::path& file) {
  std::uint64_t size = 0;
  if (!platform::fileSize(file, size).isOk() || size > kMaxFileBytes) return nullptr;
  std::string bytes;
  if (!platform::readWholeFile(file, bytes).isOk()) return nullptr;
  std::unique_ptr<CStyleSheet> sheet = Deserialize(bytes);
  if (sheet) sheet->path = file;
  return sheet;
}

platform::Status CStyleSheet::SaveFile(const std::filesystem::path& file) {
  platform::Status st = platform::replaceFileContents(file, Serialize());
  if (st.isOk()) path = file;
  return st;
}

}  // namespace display
