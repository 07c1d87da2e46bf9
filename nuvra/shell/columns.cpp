// nuvra/shell/columns.cpp
//
// The two per-user settings that live with the corpus description: the
// columns of the corpus text list, stored per corpus as one text of
// comma-separated lines ("%s,%s,%d,%s,%s,%s,%d\n": heading, source, width,
// element, attribute, prefix ("-" when empty), flags), and the colours of
// coded attribute values, stored in the archive file dulp.cols in the
// user directory:
//   int32   number of attributes that have a menu
//   then per such attribute, in declaration order:
//     string  element
//     string  attribute name
//     int32   number of items in the menu's own item list
//     then per item:  string value, int32 colour (0 = none)
// (strings and integers in the archive form of archive.h).
#include <charconv>
#include <string_view>

#include "nuvra/connections/client_ui.h"
#include "nuvra/shell/archive.h"
#include "nuvra/shell/corpus_desc.h"
#include "nuvra/shell/list_sink.h"
#include "platform/file.h"

namespace shell {

namespace {

// A field the stored line can carry: not empty, no comma, no line end.
bool Storable(const std::string& s) { return !s.empty() && s.find_first_of(",\r\n") == std::string::npos; }

// Reads one stored column line as "%[^,],%[^,],%d,%[^,],%[^,],%[^,],%d"
// reads it: fields up to the first that does not match are set.
class ColumnLine {
 public:
  explicit ColumnLine(std::string_view line) : line_(line) {}
  bool Field(std::string& out) {
    const std::size_t comma = line_.find(',', pos_);
    const std::size_t end = comma == std::string_view::npos ? line_.size() : comma;
    if (end == pos_) return false;
    out.assign(line_.substr(pos_, end - pos_));
    pos_ = end;
    return true;
  }
  bool Comma() {
    if (pos_ >= line_.size() || line_[pos_] != ',') return false;
    ++pos_;
    return true;
  }
  bool Int(int& out) {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
    std::size_t start = pos_;
    if (start < line_.size() && line_[start] == '+') ++start;
    int v = 0;
    const auto [end, ec] = std::from_chars(line_.data() + start, line_.data() + line_.size(), v);
    if (ec != std::errc()) return false;
    out = v;
    pos_ = static_cast<std::size_t>(end - line_.data());
    return true;
  }

 private:
  std::string_view line_;
  std::size_t pos_ = 0;
};

}  // namespace

std::string CCorpusDesc::FormatColumns() const {
  std::string text;
  // Joined byte for byte: the fields are stored as they are.
  for (const _col& c : m_columns)
    text += c.heading + "," + c.source + "," + std::to_string(c.width) + "," + c.element + "," + c.attribute + "," +
            (c.prefix.empty() ? std::string("-") : c.prefix) + "," + std::to_string(c.flags) + "\n";
  return text;
}

void CCorpusDesc::ParseColumns(const std::string& text) {
  m_columns.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos) break;  // a last piece without its line feed is not read
    ColumnLine r(std::string_view(text).substr(start, lf - start));
    start = lf + 1;
    _col c;
    c.width = 100;
    c.flags = 0;
    r.Field(c.heading) && r.Comma() && r.Field(c.source) && r.Comma() && r.Int(c.width) && r.Comma() &&
        r.Field(c.element) && r.Comma() && r.Field(c.attribute) && r.Comma() && r.Field(c.prefix) && r.Comma() &&
        r.Int(c.flags);
    if (c.prefix == "-") c.prefix.clear();
    m_columns.push_back(std::move(c));
  }
}

bool CCorpusDesc::AddColumn(const std::string& heading, const std::string& source, const std::string& element,
                            const std::string& attribute, const std::string& prefix) {
  if (!Storable(heading) || !Storable(source) || !Storable(element) || !Storable(attribute)) return false;
  if (!prefix.empty() && !Storable(prefix)) return false;
  _col c;
  c.heading = heading;
  c.source = source;
  c.width = 100;
  c.element = element;
  c.attribute = attribute;
  c.prefix = prefix;
  c.flags = 0;
  m_columns.push_back(std::move(c));
  return true;
}

void CCorpusDesc::RemoveColumn(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= m_columns.size()) return;
  m_columns.erase(m_columns.begin() + i);
}

bool CCorpusDesc::RenameColumn(int i, const std::string& heading) {
  if (i < 0 || static_cast<std::size_t>(i) >= m_columns.size() || !Storable(heading)) return false;
  m_columns[static_cast<std::size_t>(i)].heading = heading;
  return true;
}

void CCorpusDesc::FillColumnList(ListCtrlSink& list) const {
  list.DeleteAllItems();
  for (const _col& c : m_columns) {
    const int row = list.AppendItem(c.heading, 0, std::u16string());
    list.SetItemText(row, 1, c.element);
    list.SetItemText(row, 2, c.source);
  }
}

bool CCorpusDesc::SaveColours() const {
  ArchiveWriter out;
  out.WriteInt32(GetColouredAttCount());
  for (const auto& a : m_pAttributes) {
    if (!a->menu) continue;
    out.WriteString(a->element);
    out.WriteString(a->name);
    out.WriteInt32(static_cast<std::int32_t>(a->menu->items.size()));
    for (const itemdesc& item : a->menu->items) {
      out.WriteString(item.value);
      out.WriteInt32(item.colour);
    }
  }
  // Written beside the old file and renamed over it, so a failed save
  // keeps the colours saved before.
  if (!platform::replaceFileContents(ColourFile(), out.Bytes())) {
    ui_.MessageBox("Cannot create path", connections::ClientUi::Buttons::kOk, 0);
    return false;
  }
  return true;
}

void CCorpusDesc::LoadColours() {
  std::string bytes;
  if (!platform::readWholeFile(ColourFile(), bytes)) return;
  ArchiveReader in(bytes);
  std::int32_t attributes = 0;
  if (!in.ReadInt32(attributes)) return;
  // A file cut short ends the load where it ends; what was read stays.
  for (std::int32_t n = 0; n < attributes && !in.AtEnd(); ++n) {
    std::string element, name;
    std::int32_t items = 0;
    if (!in.ReadString(element) || !in.ReadString(name) || !in.ReadInt32(items)) return;
    attdesc* target = nullptr;
    for (const auto& a : m_pAttributes) {
      if (a->element == element && a->name == name && a->menu) {
        target = a.get();
        break;
      }
    }
    for (std::int32_t k = 0; k < items; ++k) {
      std::string value;
      std::int32_t colour = 0;
      if (!in.ReadString(value) || !in.ReadInt32(colour)) return;
      if (target == nullptr) continue;
      for (itemdesc& item : target->menu->items)
        if (item.value == value) item.colour = colour;
    }
  }
}

}  // namespace shell
