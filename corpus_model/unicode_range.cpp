// corpus_model/unicode_range.cpp
#include "corpus_model/unicode_range.h"

#include <algorithm>
#include <cassert>

#include "platform/text.h"

namespace corpus_model {

namespace {

// The table as text lines, the form in which the block list has always been
// kept; parsed once into Block records.
constexpr std::string_view kBlockLines[] = {
    "0000..007F; Basic Latin",
    "0080..00FF; Latin-1 Supplement",
    "0100..017F; Latin Extended-A",
    "0180..024F; Latin Extended-B",
    "0250..02AF; IPA Extensions",
    "02B0..02FF; Spacing Modifier Letters",
    "0300..036F; Combining Diacritical Marks",
    "0370..03FF; Greek and Coptic",
    "0400..04FF; Cyrillic",
    "0500..052F; Cyrillic Supplementary",
    "0530..058F; Armenian",
    "0590..05FF; Hebrew",
    "0600..06FF; Arabic",
    "0700..074F; Syriac",
    "0780..07BF; Thaana",
    "0900..097F; Devanagari",
    "0980..09FF; Bengali",
    "0A00..0A7F; Gurmukhi",
    "0A80..0AFF; Gujarati",
    "0B00..0B7F; Oriya",
    "0B80..0BFF; Tamil",
    "0C00..0C7F; Telugu",
    "0C80..0CFF; Kannada",
    "0D00..0D7F; Malayalam",
    "0D80..0DFF; Sinhala",
    "0E00..0E7F; Thai",
    "0E80..0EFF; Lao",
    "0F00..0FFF; Tibetan",
    "1000..109F; Myanmar",
    "10A0..10FF; Georgian",
    "1100..11FF; Hangul Jamo",
    "1200..137F; Ethiopic",
    "13A0..13FF; Cherokee",
    "1400..167F; Unified Canadian Aboriginal Syllabics",
    "1680..169F; Ogham",
    "16A0..16FF; Runic",
    "1700..171F; Tagalog",
    "1720..173F; Hanunoo",
    "1740..175F; Buhid",
    "1760..177F; Tagbanwa",
    "1780..17FF; Khmer",
    "1800..18AF; Mongolian",
    "1E00..1EFF; Latin Extended Additional",
    "1F00..1FFF; Greek Extended",
    "2000..206F; General Punctuation",
    "2070..209F; Superscripts and Subscripts",
    "20A0..20CF; Currency Symbols",
    "20D0..20FF; Combining Diacritical Marks for Symbols",
    "2100..214F; Letterlike Symbols",
    "2150..218F; Number Forms",
    "2190..21FF; Arrows",
    "2200..22FF; Mathematical Operators",
    "2300..23FF; Miscellaneous Technical",
    "2400..243F; Control Pictures",
    "2440..245F; Optical Character Recognition",
    "2460..24FF; Enclosed Alphanumerics",
    "2500..257F; Box Drawing",
    "2580..259F; Block Elements",
    "25A0..25FF; Geometric Shapes",
    "2600..26FF; Miscellaneous Symbols",
    "2700..27BF; Dingbats",
    "27C0..27EF; Miscellaneous Mathematical Symbols-A",
    "27F0..27FF; Supplemental Arrows-A",
    "2800..28FF; Braille Patterns",
    "2900..297F; Supplemental Arrows-B",
    "2980..29FF; Miscellaneous Mathematical Symbols-B",
    "2A00..2AFF; Supplemental Mathematical Operators",
    "2E80..2EFF; CJK Radicals Supplement",
    "2F00..2FDF; Kangxi Radicals",
    "2FF0..2FFF; Ideographic Description Characters",
    "3000..303F; CJK Symbols and Punctuation",
    "3040..309F; Hiragana",
    "30A0..30FF; Katakana",
    "3100..312F; Bopomofo",
    "3130..318F; Hangul Compatibility Jamo",
    "3190..319F; Kanbun",
    "31A0..31BF; Bopomofo Extended",
    "31F0..31FF; Katakana Phonetic Extensions",
    "3200..32FF; Enclosed CJK Letters and Months",
    "3300..33FF; CJK Compatibility",
    "3400..4DBF; CJK Unified Ideographs Extension A",
    "4E00..9FFF; CJK Unified Ideographs",
    "A000..A48F; Yi Syllables",
    "A490..A4CF; Yi Radicals",
    "AC00..D7AF; Hangul Syllables",
    "D800..DB7F; High Surrogates",
    "DB80..DBFF; High Private Use Surrogates",
    "DC00..DFFF; Low Surrogates",
    "E000..F8FF; Private Use Area",
    "F900..FAFF; CJK Compatibility Ideographs",
    "FB00..FB4F; Alphabetic Presentation Forms",
    "FB50..FDFF; Arabic Presentation Forms-A",
    "FE00..FE0F; Variation Selectors",
    "FE20..FE2F; Combining Half Marks",
    "FE30..FE4F; CJK Compatibility Forms",
    "FE50..FE6F; Small Form Variants",
    "FE70..FEFF; Arabic Presentation Forms-B",
    "FF00..FFEF; Halfwidth and Fullwidth Forms",
    "FFF0..FFFF; Specials",
    "10300..1032F; Old Italic",
    "10330..1034F; Gothic",
    "10400..1044F; Deseret",
    "1D000..1D0FF; Byzantine Musical Symbols",
    "1D100..1D1FF; Musical Symbols",
    "1D400..1D7FF; Mathematical Alphanumeric Symbols",
    "20000..2A6DF; CJK Unified Ideographs Extension B",
    "2F800..2FA1F; CJK Compatibility Ideographs Supplement",
    "E0000..E007F; Tags",
    "F0000..FFFFF; Supplementary Private Use Area-A",
    "100000..10FFFF; Supplementary Private Use Area-B",
};

// Blocks() and GetBlockName count on this equality, so a new line in the table needs a new
// kBlockCount. The order of the lines is not checked here, though FindBlock depends on it.
static_assert(std::size(kBlockLines) == CUnicodeRange::kBlockCount);

// Reads hexadecimal digits of either case from the front of text and moves text past them.
// "0370..03FF; Greek and Coptic" gives 0x370 and leaves "..03FF; Greek and Coptic". When it
// returns false, both arguments are unchanged.
bool parseHex(std::string_view& text, char32_t& value) {
  std::size_t i = 0;
  std::uint32_t v = 0;
  // Eight digits fill 32 bits, so v cannot overflow. A ninth digit stays in text, where
  // ParseBlockLine expects ".." or ";" and therefore rejects the line.
  while (i < text.size() && i < 8) {
    char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else break;
    // For "7F": 7, then 7 * 16 + 15 = 127.
    v = v * 16 + static_cast<std::uint32_t>(d);
    ++i;
  }
  if (i == 0) return false;
  value = v;
  text.remove_prefix(i);
  return true;
}

}  // namespace

// Consumes its own copy of the view from left to right, so the caller's view does not move. The
// block is assigned only after all checks have passed; a rejected line leaves it as it was.
bool CUnicodeRange::ParseBlockLine(std::string_view line, Block& block) {
  char32_t first = 0, last = 0;
  // The order of the two operands matters: parseHex has already shortened line when substr looks
  // for the dots.
  if (!parseHex(line, first) || line.substr(0, 2) != "..") return false;
  line.remove_prefix(2);
  if (!parseHex(line, last) || line.empty() || line[0] != ';') return false;
  line.remove_prefix(1);
  while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
  // A line without a name is refused, as is a range that runs backwards. A block of a single code
  // point, first equal to last, is accepted.
  if (line.empty() || first > last) return false;
  block.first = first;
  block.last = last;
  // Only blanks in front of the name were dropped; any at its end would become part of it.
  block.name = platform::utf8ToUtf16(line);
  return true;
}

// The language runs the initialiser of a local static once, even when several threads arrive
// together. The table is const from then on, so references and name views taken from it stay valid
// while the program runs.
const std::vector<CUnicodeRange::Block>& CUnicodeRange::Blocks() {
  static const std::vector<Block> table = [] {
    std::vector<Block> t;
    t.reserve(kBlockCount);
    for (std::string_view line : kBlockLines) {
      Block b;
      // The call stands outside the assert because assert disappears when NDEBUG is defined, and
      // the parsing has to happen in that build too; ok is then unused, hence the attribute.
      [[maybe_unused]] bool ok = ParseBlockLine(line, b);
      assert(ok);
      t.push_back(std::move(b));
    }
    return t;
  }();
  return table;
}

// A binary search over the ends of the blocks. U+03B1 stops at 0370..03FF and gives index 7.
// U+0860 lies in the gap between Thaana and Devanagari: the search stops at 0900..097F, whose
// first code point is higher, so the answer is 0.
int CUnicodeRange::FindBlock(char32_t codePoint) const {
  const std::vector<Block>& t = Blocks();
  // Ascending and disjoint: the first block whose end is not below the
  // code point is the only one that can hold it.
  auto it = std::lower_bound(t.begin(), t.end(), codePoint,
                             [](const Block& b, char32_t c) { return b.last < c; });
  // The end test must come first, since a code point above the last block leaves no element to
  // look at.
  if (it == t.end() || it->first > codePoint) return 0;
  return static_cast<int>(it - t.begin());
}

// The view points into the shared table and needs no copy. Passing on FindBlock's 0 for "no block"
// yields "Basic Latin", not an empty name, so the caller has to tell the two apart beforehand.
std::u16string_view CUnicodeRange::GetBlockName(int index) const {
  if (index < 0 || index >= kBlockCount) return {};
  return Blocks()[index].name;
}

}  // namespace corpus_model
