// nuvra/display/xsl_generate.cpp
#include "nuvra/display/xsl_generate.h"

#include <cstdio>

#include "platform/file.h"
#include "platform/namespaces.h"
#include "platform/utf_convert.h"

namespace display {

namespace {

// Text for an XML attribute value in double quotes.
std::string AttributeText(std::string_view s) {
  // One pass over the input, so the '&' of an entity just written is not escaped again.
  // Apostrophes stay as they are, since the value stands in double quotes.
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// An XPath string literal of value, as it stands inside a double-quoted
// XML attribute.
std::string XPathLiteral(std::string_view value) {
  // XPath 1.0 literals have no escape for their own quote, so the kind that the value does not
  // hold is put around it. The value it's becomes "it's" in XPath and then &quot;it's&quot; in the
  // attribute.
  if (value.find('\'') == std::string_view::npos) return AttributeText("'" + std::string(value) + "'");
  if (value.find('"') == std::string_view::npos) return AttributeText("\"" + std::string(value) + "\"");
  // Both quotes: pieces without apostrophes joined with "'".
  std::string expr = "concat(";
  std::size_t from = 0;
  bool first = true;
  for (;;) {
    const std::size_t q = value.find('\'', from);
    const std::string_view piece = value.substr(from, q == std::string_view::npos ? std::string_view::npos : q - from);
    if (!piece.empty()) {
      expr += (first ? "" : ",") + std::string("'") + std::string(piece) + "'";
      first = false;
    }
    if (q == std::string_view::npos) break;
    // Each apostrophe becomes a piece of its own in double quotes. The value a'b"c gives
    // concat('a',"'",'b"c'). As both quote kinds occur here, concat gets the two or more arguments
    // that it needs.
    expr += (first ? "" : ",") + std::string("\"'\"");
    first = false;
    from = q + 1;
  }
  return AttributeText(expr + ")");
}

// Kind 1 becomes the value of an attribute of the matched element. Other kinds are inserted
// unescaped, so their text has to be well-formed XML or the whole stylesheet fails to parse. Null
// content gives the empty text.
std::string XslContent(const std::vector<_contelt>* content) {
  std::string out;
  if (content == nullptr) return out;
  for (const _contelt& c : *content)
    out += c.kind == 1 ? "<xsl:value-of select=\"@" + AttributeText(c.attribute) + "\"/>" : c.text;
  return out;
}

// The text goes unquoted into a positional predicate, so signs, blanks and the empty text are
// refused.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Template(const std::string& name, const AttributesW& attributes, const ComputedStyle& style) {
  int display = style.Int(kDisplay, 3);
  // From here 0 gives a DIV, 1 a SPAN and 2 an empty template, which hides the element together
  // with everything inside it.
  if (display >= 3) display = 1;  // inherit and not given count as inline
  std::string match = AttributeText(name);
  for (const auto& [attribute, value] : attributes) {
    // This value is the marker that MakeXslTemplates sets for a condition without a value. It
    // tests that the attribute exists instead of comparing it.
    if (value == u"#defined") match += "[@" + AttributeText(attribute) + "]";
    else match += "[@" + AttributeText(attribute) + "=" + XPathLiteral(platform::utf16ToUtf8(value)) + "]";
  }
  std::string line = "<xsl:template match=\"" + match + "\">";
  if (display != 2) {
    std::string css;
    std::string face;
    // A result of 0 means that the property is set. Properties that are not set are left out of
    // the CSS, so the HTML element inherits them from the one around it.
    if (style.String(kFontFamily, face) == 0) css += "font-family: " + face + ";";
    const int italic = style.Int(kFontStyle, 2);
    if (italic == 0) css += "font-style: normal;";
    else if (italic == 1) css += "font-style: italic;";
    const int bold = style.Int(kFontWeight, 2);
    if (bold == 0) css += "font-weight: normal;";
    else if (bold == 1) css += "font-weight: bold;";
    std::uint32_t colour = 0;
    std::string ref;
    if (style.Colour(kColor, colour, ref) == 0) {
      char hex[32];
      // The lowest byte is red and the third is blue, so the value 0x0000FF is written as #FF0000.
      std::snprintf(hex, sizeof hex, "color: #%02X%02X%02X;", colour & 0xFF, (colour >> 8) & 0xFF,
                    (colour >> 16) & 0xFF);
      css += hex;
    }
    const std::string tag = display == 0 ? "DIV" : "SPAN";
    const std::string flyby = XslContent(style.Content(kFlyby));
    line += "<" + tag + " ";
    if (!css.empty()) line += "STYLE=\"" + AttributeText(css) + "\"";
    line += ">" + XslContent(style.Content(kBefore));
    // The attribute has to be written before apply-templates, because XSLT does not allow adding
    // an attribute to an element that already has children.
    if (!flyby.empty()) line += "<dulp:flyby><xsl:attribute name=\"text\">" + flyby + "</xsl:attribute>";
    line += "<xsl:apply-templates/>";
    if (!flyby.empty()) line += "</dulp:flyby>";
    line += XslContent(style.Content(kAfter)) + "</" + tag + ">";
  }
  return line + "</xsl:template>";
}

platform::Status WriteXsl(const std::filesystem::path& file, const std::string& text) {
  return platform::replaceFileContents(file, text);
}

}  // namespace

XslSetting XslSetting::From(const shell::CCorpusDesc& desc, std::string fontFace) {
  XslSetting s;
  s.fontFace = std::move(fontFace);
  // MakeHitTemplate reads the two labels only when this is true.
  s.hasLabels = desc.m_nLabels > 0;
  s.firstLabel = desc.GetFirstLabel();
  s.lastLabel = desc.GetLastLabel();
  return s;
}

std::string MakeHitTemplate(const std::string& lineRef, const std::string& textRef, const XslSetting& setting) {
  if (!setting.hasLabels) return {};
  std::string textPart;
  const shell::_eltatt& f = setting.firstLabel;
  // With the "#FILE" element or an empty reference the text part stays empty, and the pattern then
  // rests on the line alone.
  if (f.element != "#FILE" && !textRef.empty()) {
    if (f.attribute != "#AUTO") {
      textPart = AttributeText(f.element) + "[@" + AttributeText(f.attribute) + "=" + XPathLiteral(textRef) + "]";
    } else {
      // Text references count from 0 and XPath positions from 1, so "4" selects element [5].
      // "header" gives position 0, which no element has.
      const long n = textRef == "header" ? 0 : std::strtol(textRef.c_str(), nullptr, 10) + 1;
      textPart = AttributeText(f.element) + "[" + std::to_string(n) + "]";
    }
  }
  std::string linePart;
  const shell::_eltatt& l = setting.lastLabel;
  if (l.element != "#LINE" && !lineRef.empty()) {
    if (l.attribute != "#AUTO") {
      linePart = AttributeText(l.element) + "[@" + AttributeText(l.attribute) + "=" + XPathLiteral(lineRef) + "]";
    } else if (AllDigits(lineRef)) {
      // An automatic line number is a position; anything else names none.
      linePart = AttributeText(l.element) + "[" + lineRef + "]";
    }
  }
  // The double slash lets the line element stand at any depth below the text element. With
  // attribute labels the result looks like text[@id='A1']//s[@n='12']; with one part empty, the
  // other stands alone.
  std::string pattern = textPart.empty() ? linePart : linePart.empty() ? textPart : textPart + "//" + linePart;
  if (pattern.empty()) return {};
  // The anchor goes in front of the element's content, and apply-templates keeps that content in
  // the output.
  return "<xsl:template match=\"" + pattern + "\"><A name=\"hit\"/><xsl:apply-templates/></xsl:template>";
}

std::vector<std::string> MakeXslTemplates(const CStyleSheet& sheet, const std::string& lineRef,
                                          const std::string& textRef, const XslSetting& setting) {
  std::vector<std::string> lines;
  // A single virtual element without ancestors is reused for every name. Its name and attributes
  // are therefore set anew each time, or conditions of an earlier rule would leak into the next
  // template.
  ElementStack stack(1);
  for (const auto& rule : sheet.Rules()) {
    if (rule->kind != CStyleRule::kNames) continue;
    for (const std::string& name : rule->names) {
      ctext& e = stack.front();
      e.name = name;
      e.attributes.Clear();
      for (const _attcond& c : rule->conditions)
        e.attributes.Set(c.name, c.hasValue != 0 ? platform::utf8ToUtf16(c.value) : std::u16string(u"#defined"));
      ComputedStyle style;
      sheet.ComputeStyle(stack, style);
      lines.push_back(Template(name, e.attributes, style));
    }
  }
  // Last on purpose: where two templates match with equal priority, an XSLT 1.0 processor that
  // recovers from the conflict takes the later one. The line may be empty, which only adds a blank
  // line to the document.
  if (!lineRef.empty() || !textRef.empty()) lines.push_back(MakeHitTemplate(lineRef, textRef, setting));
  return lines;
}

std::string XslDocument(const std::vector<std::string>& templates, const XslSetting& setting) {
  std::string out;
  const auto line = [&out](const std::string& s) { out += s + "\r\n"; };
  line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  // The dulp prefix has to be declared here, because Template writes dulp:flyby elements and an
  // undeclared prefix makes the file unreadable.
  line(std::string("<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" xmlns:dulp=\"") +
       platform::kDisplayNamespace8 + "\" version=\"1.0\">");
  line("<xsl:output method=\"html\"/>");
  line("<xsl:template match=\"/\">");
  // One PRE around the whole text keeps its line breaks and blanks, and the base font set here
  // applies wherever a template names no other.
  line("<PRE STYLE=\"font-family: " + AttributeText(setting.fontFace) + ";\"><xsl:apply-templates/></PRE>");
  line("</xsl:template>");
  for (const std::string& t : templates) line(t);
  line("</xsl:stylesheet>");
  return out;
}

platform::Status GenerateXsl(const CStyleSheet& sheet, const std::string& lineRef, const std::string& textRef,
                             const XslSetting& setting, std::filesystem::path& written) {
  written = sheet.path;
  written.replace_extension(".xsl");
  return WriteXsl(written, XslDocument(MakeXslTemplates(sheet, lineRef, textRef, setting), setting));
}

platform::Status GenerateDefaultXsl(const std::filesystem::path& userDir, const std::string& lineRef,
                                    const std::string& textRef, const XslSetting& setting,
                                    std::filesystem::path& written) {
  written = userDir / "dulp.xsl";
  std::vector<std::string> templates;
  // Without style templates the built-in XSLT rules apply, which pass the text through, so the hit
  // template is the only one that may be added.
  if (!lineRef.empty() || !textRef.empty()) templates.push_back(MakeHitTemplate(lineRef, textRef, setting));
  return WriteXsl(written, XslDocument(templates, setting));
}

}  // namespace display
