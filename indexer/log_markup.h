// indexer/log_markup.h
//
// Building the markup that goes inside corpuslog.xml entries. Free texts
// (words, paths, parser messages) are escaped so the log stays well-formed
// whatever they hold; "stat" entries carry markup of their own, which
// StatMessage builds with its values escaped:
//
//   log.log(u"stat", StatMessage(u"rate").attribute(u"i", 3).value(1200));
//     -> <stat name="rate" i="3">1200</stat>
//   log.log(u"stat", StatMessage::derived(u"nd*sd").value(n));
//     -> <stat exp="nd*sd">...</stat>
//
// Header-only, so every part of the indexer can use it. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/format.h"

namespace indexer {

namespace log_markup_detail {
// XML 1.0 allows tab, LF, CR, U+0020..U+D7FF, U+E000..U+FFFD and paired
// surrogates; anything else becomes U+FFFD rather than break the log.
inline void appendEscaped(std::u16string& out, std::u16string_view text, bool attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    switch (c) {
      case u'&': out += u"&amp;"; continue;
      case u'<': out += u"&lt;"; continue;
      case u'>': out += u"&gt;"; continue;
      case u'"':
        if (attribute) {
          out += u"&quot;";
          continue;
        }
        break;
      default: break;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      out.push_back(c);
      out.push_back(text[++i]);
    } else if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') ||
               (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) {
      out.push_back(u'\uFFFD');
    } else {
      out.push_back(c);
    }
  }
}
}  // namespace log_markup_detail

// text made safe as element content.
inline std::u16string escapeXmlText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  log_markup_detail::appendEscaped(out, text, false);
  return out;
}

// text made safe inside a double-quoted attribute value.
inline std::u16string escapeXmlAttribute(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  log_markup_detail::appendEscaped(out, text, true);
  return out;
}

// One "stat" message: <stat name="..." more="...">value</stat>.
class StatMessage {
 public:
  explicit StatMessage(std::u16string_view name) { open(u"name", name); }
  // A derived value: <stat exp="...">.
  static StatMessage derived(std::u16string_view expression) {
    StatMessage m;
    m.open(u"exp", expression);
    return m;
  }

  StatMessage& attribute(std::u16string_view name, std::u16string_view value) {
    text_ += u' ';
    text_ += name;
    text_ += u"=\"";
    log_markup_detail::appendEscaped(text_, value, true);
    text_ += u'"';
    return *this;
  }
  StatMessage& attribute(std::u16string_view name, std::int64_t value) {
    return attribute(name, platform::decimal16(value));
  }

  // The complete message with value as content.
  std::u16string value(std::u16string_view content) const {
    std::u16string out = text_;
    out += u'>';
    log_markup_detail::appendEscaped(out, content, false);
    out += u"</stat>";
    return out;
  }
  std::u16string value(std::int64_t content) const { return value(platform::decimal16(content)); }

 private:
  StatMessage() = default;
  void open(std::u16string_view attributeName, std::u16string_view attributeValue) {
    text_ = u"<stat";
    attribute(attributeName, attributeValue);
  }
  std::u16string text_;
};

}  // namespace indexer
