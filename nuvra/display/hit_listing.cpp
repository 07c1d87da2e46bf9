// nuvra/display/hit_listing.cpp
#include "nuvra/display/hit_listing.h"

#include <string_view>

#include "nuvra/display/display_markup.h"
#include "nuvra/display/hit_line.h"
#include "nuvra/display/solution_filter.h"
#include "nuvra/shell/xml_writer.h"

namespace display {

namespace {

// Each input character is looked at once and the output is never scanned again, so the ampersand
// of a reference written here is not escaped a second time. In UTF-8 the bytes of longer
// characters match none of the tests and pass through unchanged.
template <typename Char>
std::basic_string<Char> Escape(std::basic_string_view<Char> text, bool attribute) {
  std::basic_string<Char> out;
  out.reserve(text.size());
  auto put = [&out](const char* s) {
    while (*s) out += static_cast<Char>(*s++);
  };
  for (Char c : text) {
    if (c == Char('&')) put("&amp;");
    else if (c == Char('<')) put("&lt;");
    else if (c == Char('>')) put("&gt;");
    else if (attribute && c == Char('"')) put("&quot;");
    else out += c;
  }
  return out;
}

// The description inside CDATA: a "]]>" in it would end the section, so
// the section is closed between "]]" and ">" and opened again.
std::u16string CdataBody(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Near the end substr returns fewer than three units, which cannot match, so no length check
    // is needed. After a match, i += 2 and the loop's own step together skip the three units.
    if (text.substr(i, 3) == u"]]>") {
      out += u"]]]]><![CDATA[>";
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Display markup text (tags already stripped) as XML character data.
std::u16string MarkupTextAsXml(std::u16string_view text) {
  // Decoding must come first: escaping an encoded ampersand directly would double it, and the
  // display markup's own name for the double quote is not one that XML predefines.
  return EscapeXmlText(DecodeDisplayEntities(text), false);
}

}  // namespace

std::string EscapeXmlText(std::string_view text, bool attribute) { return Escape(text, attribute); }
std::u16string EscapeXmlText(std::u16string_view text, bool attribute) { return Escape(text, attribute); }

std::string ListingDate(std::time_t when) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  localtime_r(&when, &t);
  char buffer[40];
  // tm counts months from 0 and years from 1900, so tm_mon 11 and tm_year 126 print as Dec and
  // 2026.
  std::snprintf(buffer, sizeof buffer, "%02d-%s-%04d %02d:%02d:%02d", t.tm_mday, kMonths[t.tm_mon % 12],
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

// Only a failed Open returns early. After that the results of single writes are not looked at, and
// the caller gets the status of Close.
platform::Status WriteHitListing(shell::XMLWriter& writer, const std::filesystem::path& path,
                                 const HitListingHeader& header, const HitListingLines& lines) {
  if (!writer.Open(path)) return platform::Status::ioError(path.string(), "the listing file cannot be created");
  writer.WriteHeader();
  writer.Write("<listHits>\n");
  writer.Write("<hdr date=\"" + EscapeXmlText(header.date, true) + "\" format=\"" +
               (header.styleKind == 0 ? "untagged" : "tagged") + "\">\n");
  writer.Write("<source>" + EscapeXmlText(header.source, false) + "</source>\n");
  writer.Write("<query><![CDATA[");
  // The query goes into a CDATA section, where references are not expanded, so it is split by
  // CdataBody and not escaped.
  writer.WriteW(CdataBody(header.query));
  writer.Write("]]></query>\n");
  if (!header.note.empty()) writer.Write("<note>" + EscapeXmlText(header.note, false) + "</note>\n");
  writer.Write("</hdr>\n");

  const bool asText = header.styleKind == 0 || header.styleKind == 3;
  CSgmlXFilter stripTags;
  for (int i = 0; i < lines.count && writer.Failure(); ++i) {
    HitLine hit = ParseHitLine(lines.formattedLine(i));
    int start = hit.start;
    int length = hit.length;
    std::u16string& text = hit.text;
    if (asText) stripTags.Apply(text, start, length);
    // Stripping tags can change the text that start and length refer to, so they are clamped
    // again; substr throws when its start lies past the end.
    ClampHit(start, length, text.size());
    // The views point into hit.text and are taken only after its last change. With 12 units, start
    // 5 and length 3, the parts are 0 to 5, 5 to 8 and 8 to 12.
    const std::u16string_view all(text);
    const std::u16string_view left = all.substr(0, start);
    const std::u16string_view kw = all.substr(start, length);
    const std::u16string_view right = all.substr(start + length);

    // TextIndex gives -1 for a word that is not a number, so textName must accept -1.
    writer.Write("<hit text=\"" + EscapeXmlText(lines.textName(hit.TextIndex()), true) + "\" n=\"");
    writer.WriteW(EscapeXmlText(hit.unit, true));
    writer.Write("\">");
    writer.WriteW(asText ? MarkupTextAsXml(left) : std::u16string(left));
    writer.Write("<kw>");
    writer.WriteW(asText ? MarkupTextAsXml(kw) : std::u16string(kw));
    writer.Write("</kw>");
    writer.WriteW(asText ? MarkupTextAsXml(right) : std::u16string(right));
    writer.Write("</hit>\n");
    // Each hit reaches the disk before the next one is fetched, so a
    // listing stopped half way keeps what was written.
    if (!writer.Flush()) break;
  }
  // Also reached after a failed Flush has ended the loop, so the end tag is still attempted and
  // the writer is closed on that path too.
  writer.Write("</listHits>\n");
  return writer.Close();
}

}  // namespace display
