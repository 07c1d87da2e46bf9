// corpus_model/parameter_file_scan.cpp
//
// The parameter file's fast path: the open of a corpus needs the index
// directory before the XML parser library has started, so the file is read
// here by hand. What is followed is a strict subset of XML, checked as the
// parser checks it:
//   file    := BOM? decl? misc* root misc*      (UTF-8, or UTF-16 with a BOM)
//   decl    := <?xml version="1.0" (encoding=the file's own)? (standalone=yes|no)? ?>
//   misc    := white space | comment
//   root    := <corpus_parameters attrs/> | <corpus_parameters attrs> content </corpus_parameters>
//   content := (text | comment | <parameter attrs/> | <parameter attrs> text? </parameter>)*
//   text    := characters and the references &amp; &lt; &gt; &quot; &apos; &#n; &#xh;
// with ASCII names, attribute values without references, every character
// one that XML allows, comments without "--", no "]]>" in text and line ends
// read as XML reads them. Anything else declines, and the full reader
// decides.
#include "corpus_model/parameter_file.h"

#include <algorithm>
#include <cstdint>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/text.h"

namespace corpus_model {

namespace {

// A parameter file is a few hundred bytes; a larger one is not looked at.
constexpr std::size_t kMaxScanBytes = std::size_t{1} << 16;

bool isSpace(char32_t c) { return c == 0x20 || c == 0x9 || c == 0xA || c == 0xD; }

bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStart(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':'; }
bool isNameChar(char16_t c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'; }

void append(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  }
}

enum class Form { kUtf8, kUtf16 };

// The file's characters as the parser reads them, line ends made "\n";
// false for an encoding it does not follow, an ill-formed sequence or a
// character XML does not allow.
bool decode(std::string_view bytes, std::u16string& text, Form& form) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::u16string raw;
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    const bool little = byte(0) == 0xFF;
    // FF FE 00 00 begins UTF-32.
    if (bytes.size() % 2 != 0 || (bytes.size() >= 4 && byte(2) == 0 && byte(3) == 0)) return false;
    form = Form::kUtf16;
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
      const char16_t unit = static_cast<char16_t>(little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1));
      raw.push_back(unit);
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char16_t u = raw[i];
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (i + 1 >= raw.size() || raw[i + 1] < 0xDC00 || raw[i + 1] > 0xDFFF) return false;
        ++i;
      } else if ((u >= 0xDC00 && u <= 0xDFFF) || !isXmlChar(u)) {
        return false;
      }
    }
  } else {
    std::size_t i = 0;
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) i = 3;
    // Without a byte order mark the parser takes UTF-8 only from a file
    // that starts as XML does.
    if (i == 0 && (bytes.empty() || (byte(0) != '<' && !isSpace(byte(0))))) return false;
    form = Form::kUtf8;
    raw.reserve(bytes.size());
    while (i < bytes.size()) {
      char32_t c = 0;
      std::size_t length = 0;
      if (!platform::decodeUtf8At(bytes, i, c, length) || !isXmlChar(c)) return false;
      append(raw, c);
      i += length;
    }
  }
  text.clear();
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != u'\r') {
      text.push_back(raw[i]);
    } else {
      text.push_back(u'\n');
      if (i + 1 < raw.size() && raw[i + 1] == u'\n') ++i;
    }
  }
  return true;
}

class Scanner {
 public:
  Scanner(std::u16string_view text, Form form) : t_(text), form_(form) {}

  bool document(std::vector<ParameterEntry>& entries) {
    if (at(u"<?xml") && t_.size() > 5 && isSpace(t_[5])) {
      if (!declaration()) return false;
    }
    if (!misc()) return false;
    if (!rootElement(entries)) return false;
    if (!misc()) return false;
    return i_ == t_.size();
  }

 private:
  using Attributes = std::vector<std::pair<std::u16string, std::u16string>>;

  bool at(std::u16string_view s) const { return t_.substr(i_, s.size()) == s; }
  bool take(std::u16string_view s) {
    if (!at(s)) return false;
    i_ += s.size();
    return true;
  }
  bool spaces() {
    const std::size_t from = i_;
    while (i_ < t_.size() && isSpace(t_[i_])) ++i_;
    return i_ > from;
  }
  bool name(std::u16string_view& out) {
    const std::size_t from = i_;
    if (i_ >= t_.size() || !isNameStart(t_[i_])) return false;
    while (i_ < t_.size() && isNameChar(t_[i_])) ++i_;
    out = t_.substr(from, i_ - from);
    return true;
  }
  bool equals() {
    spaces();
    if (!take(u"=")) return false;
    spaces();
    return true;
  }
  // A quoted value without references or "<"; white space in it reads as
  // blanks, as the parser normalises attribute values.
  bool quoted(std::u16string& out) {
    if (i_ >= t_.size() || (t_[i_] != u'"' && t_[i_] != u'\'')) return false;
    const char16_t quote = t_[i_++];
    out.clear();
    for (; i_ < t_.size() && t_[i_] != quote; ++i_) {
      const char16_t c = t_[i_];
      if (c == u'<' || c == u'&') return false;
      out.push_back(isSpace(c) ? u' ' : c);
    }
    return take(std::u16string_view(&quote, 1));
  }

  bool declaration() {
    i_ = 5;
    std::u16string value;
    if (!spaces() || !take(u"version") || !equals() || !quoted(value) || value != u"1.0") return false;
    bool blank = spaces();
    if (blank && take(u"encoding")) {
      if (!equals() || !quoted(value)) return false;
      const std::u16string_view own = form_ == Form::kUtf8 ? u"UTF-8" : u"UTF-16";
      if (!platform::equalsIgnoreAsciiCase(value, own)) return false;
      blank = spaces();
    }
    if (blank && take(u"standalone")) {
      if (!equals() || !quoted(value) || (value != u"yes" && value != u"no")) return false;
      spaces();
    }
    return take(u"?>");
  }

  bool comment() {
    i_ += 4;  // "<!--"
    const std::size_t dashes = t_.find(u"--", i_);
    if (dashes == std::u16string_view::npos || dashes + 2 >= t_.size() || t_[dashes + 2] != u'>') return false;
    i_ = dashes + 3;
    return true;
  }

  bool misc() {
    for (;;) {
      spaces();
      if (!at(u"<!--")) return true;
      if (!comment()) return false;
    }
  }

  // Text up to the next "<" (or the end), its references read, appended to
  // out when out is given.
  bool text(std::u16string* out) {
    for (; i_ < t_.size() && t_[i_] != u'<'; ++i_) {
      const char16_t c = t_[i_];
      if (c == u']' && at(u"]]>")) return false;
      if (c != u'&') {
        if (out != nullptr) out->push_back(c);
        continue;
      }
      char32_t value = 0;
      if (!reference(value)) return false;
      if (out != nullptr) append(*out, value);
    }
    return true;
  }

  // At "&": one of the references the subset knows; i_ is left on its ";".
  bool reference(char32_t& value) {
    static constexpr struct {
      std::u16string_view name;
      char16_t value;
    } kNamed[] = {{u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
    for (const auto& n : kNamed) {
      if (at(n.name)) {
        value = n.value;
        i_ += n.name.size() - 1;
        return true;
      }
    }
    std::size_t j = i_ + 1;
    if (j >= t_.size() || t_[j] != u'#') return false;
    int base = 10;
    if (++j < t_.size() && t_[j] == u'x') base = 16, ++j;
    const std::size_t digits = j;
    std::uint32_t v = 0;
    for (; j < t_.size() && j - digits < 8; ++j) {
      const char16_t c = t_[j];
      int d = -1;
      if (c >= u'0' && c <= u'9') d = c - u'0';
      else if (base == 16 && c >= u'a' && c <= u'f') d = c - u'a' + 10;
      else if (base == 16 && c >= u'A' && c <= u'F') d = c - u'A' + 10;
      if (d < 0) break;
      v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    if (j == digits || j >= t_.size() || t_[j] != u';' || !isXmlChar(v)) return false;
    value = v;
    i_ = j;
    return true;
  }

  // After a start tag's name: its attributes, each name once, up to the
  // white space before ">" or "/>".
  bool attributes(Attributes& out) {
    out.clear();
    for (;;) {
      if (!spaces()) return true;
      if (i_ < t_.size() && !isNameStart(t_[i_])) return true;
      std::u16string_view n;
      std::u16string value;
      if (!name(n) || !equals() || !quoted(value)) return false;
      for (const auto& a : out)
        if (a.first == n) return false;
      out.emplace_back(std::u16string(n), std::move(value));
    }
  }

  bool endTag(std::u16string_view tag) {
    if (!take(u"</") || !take(tag)) return false;
    spaces();
    return take(u">");
  }

  // At "<" past the name: attributes, then "/>" (true, empty) or ">".
  bool startTagRest(Attributes& attrs, bool& empty) {
    if (!attributes(attrs)) return false;
    empty = take(u"/>");
    return empty || take(u">");
  }

  bool rootElement(std::vector<ParameterEntry>& entries) {
    std::u16string_view tag;
    Attributes attrs;
    bool empty = false;
    if (!take(u"<") || !name(tag) || tag != u"corpus_parameters" || !startTagRest(attrs, empty)) return false;
    if (empty) return true;
    for (;;) {
      if (!text(nullptr)) return false;
      if (at(u"</")) return endTag(u"corpus_parameters");
      if (at(u"<!--")) {
        if (!comment()) return false;
        continue;
      }
      if (!take(u"<") || !name(tag) || tag != u"parameter" || !startTagRest(attrs, empty)) return false;
      std::u16string value;
      if (!empty && (!text(&value) || !endTag(u"parameter"))) return false;
      const auto named = std::find_if(attrs.begin(), attrs.end(), [](const auto& a) { return a.first == u"name"; });
      // An empty element, or one with no name, gives no entry.
      if (named != attrs.end() && !value.empty()) entries.push_back({named->second, std::move(value)});
    }
  }

  std::u16string_view t_;
  Form form_;
  std::size_t i_ = 0;
};

}  // namespace

bool scanParameterBytes(std::string_view bytes, std::u16string_view path, ParameterFile& out) {
  ParameterFile file;
  file.directory = platform::directoryOf(path);
  if (file.directory.empty() || bytes.size() > kMaxScanBytes) return false;
  std::u16string text;
  Form form = Form::kUtf8;
  if (!decode(bytes, text, form)) return false;
  if (!Scanner(text, form).document(file.entries)) return false;
  for (const ParameterEntry& e : file.entries) {
    const int row = parameterRow(e.name);
    if (row >= 0 && row != kRootPath) file.values[static_cast<std::size_t>(row)] = e.value;
  }
  out = std::move(file);
  return true;
}

bool scanParameterFile(std::u16string_view path, ParameterFile& out) {
  platform::InputFile in;
  if (!in.open(platform::fsPath(path)) || in.size() > kMaxScanBytes) return false;
  std::string bytes(static_cast<std::size_t>(in.size()), '\0');
  if (!bytes.empty() && !in.readAt(0, bytes.data(), bytes.size())) return false;
  return scanParameterBytes(bytes, path, out);
}

}  // namespace corpus_model
