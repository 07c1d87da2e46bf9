// ext/nuvra-php/transliteration.cpp
#include "ext/nuvra-php/transliteration.h"

#include <array>

namespace nuvra_php {

namespace {

// One letter: its ASCII romanisation, its IAST spelling (one or two
// units), its independent Devanagari form and, for the vowels 1 to 13,
// the vowel sign it takes after a consonant.
struct Letter {
  std::u16string_view ascii;
  std::u16string_view iast;
  char16_t independent;
  char16_t sign;
};

constexpr std::array<Letter, 49> kLetters = {{
    {u"a", u"a", 0x0905, 0},  // the inherent vowel has no sign
    {u"aa", u"\u0101", 0x0906, 0x093E},
    {u"i", u"i", 0x0907, 0x093F},
    {u"ii", u"\u012B", 0x0908, 0x0940},
    {u"u", u"u", 0x0909, 0x0941},
    {u"uu", u"\u016B", 0x090A, 0x0942},
    {u".r", u"\u1E5B", 0x090B, 0x0943},
    {u".r.r", u"\u1E5D", 0x0960, 0x0944},
    {u".l", u"\u1E37", 0x090C, 0x0962},
    {u".l.l", u"\u1E39", 0x0961, 0x0963},
    {u"e", u"e", 0x090F, 0x0947},
    {u"ai", u"ai", 0x0910, 0x0948},
    {u"o", u"o", 0x0913, 0x094B},
    {u"au", u"au", 0x0914, 0x094C},
    {u"k", u"k", 0x0915, 0},
    {u"kh", u"kh", 0x0916, 0},
    {u"g", u"g", 0x0917, 0},
    {u"gh", u"gh", 0x0918, 0},
    {u"\"n", u"\u1E45", 0x0919, 0},
    {u"c", u"c", 0x091A, 0},
    {u"ch", u"ch", 0x091B, 0},
    {u"j", u"j", 0x091C, 0},
    {u"jh", u"jh", 0x091D, 0},
    {u"~n", u"\u00F1", 0x091E, 0},
    {u".t", u"\u1E6D", 0x091F, 0},
    {u".th", u"\u1E6Dh", 0x0920, 0},
    {u".d", u"\u1E0D", 0x0921, 0},
    {u".dh", u"\u1E0Dh", 0x0922, 0},
    {u".n", u"\u1E47", 0x0923, 0},
    {u"t", u"t", 0x0924, 0},
    {u"th", u"th", 0x0925, 0},
    {u"d", u"d", 0x0926, 0},
    {u"dh", u"dh", 0x0927, 0},
    {u"n", u"n", 0x0928, 0},
    {u"p", u"p", 0x092A, 0},
    {u"ph", u"ph", 0x092B, 0},
    {u"b", u"b", 0x092C, 0},
    {u"bh", u"bh", 0x092D, 0},
    {u"m", u"m", 0x092E, 0},
    {u"y", u"y", 0x092F, 0},
    {u"r", u"r", 0x0930, 0},
    {u"l", u"l", 0x0932, 0},
    {u"v", u"v", 0x0935, 0},
    {u"\"s", u"\u015B", 0x0936, 0},
    {u".s", u"\u1E63", 0x0937, 0},
    {u"s", u"s", 0x0938, 0},
    {u"h", u"h", 0x0939, 0},
    {u".h", u"\u1E25", 0x0903, 0},  // visarga
    {u".m", u"\u1E43", 0x0902, 0},  // anusvara
}};

constexpr int kOther = 49;  // a unit that is no letter of the table
constexpr int kAinherent = 0, kAi = 11, kAu = 13;
constexpr char16_t kVirama = 0x094D;

bool isConsonant(int x) { return x >= 14 && x <= 46; }
bool isVowel(int x) { return x >= 1 && x <= 13; }

// The consonants whose next row is their aspirate ("k" and "kh", ...).
bool takesAspirate(int x) {
  switch (x) {
    case 14: case 16: case 19: case 21: case 24: case 26: case 29: case 31: case 34: case 36:
      return true;
    default:
      return false;
  }
}

// The row whose romanisation is the longest prefix of text, the lower row
// among equally long ones; −1 when none is.
int longestRomanisation(std::u16string_view text) {
  int best = -1;
  for (int x = 0; x < static_cast<int>(kLetters.size()); ++x) {
    const std::u16string_view in = kLetters[x].ascii;
    if (text.substr(0, in.size()) == in && (best < 0 || in.size() > kLetters[best].ascii.size()))
      best = x;
  }
  return best;
}

// A capital or look-alike unit as the small IAST letter it stands for.
char16_t normalised(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
  if (c == 0x00D1) return 0x00F1;
  // The capitals whose small letter is the next code point. This list is
  // tried first, so Ē and Ō become ē and ō, which are no letters of the
  // table (the look-alike rule below is not applied to them again).
  switch (c) {
    case 0x1E24: case 0x1E42: case 0x0100: case 0x012A: case 0x016A: case 0x1E5A: case 0x1E5C:
    case 0x1E36: case 0x1E38: case 0x1E44: case 0x1E6C: case 0x1E0C: case 0x1E46: case 0x015A:
    case 0x1E62: case 0x0112: case 0x014C:
      return static_cast<char16_t>(c + 1);
    case 0x00C2: case 0x00E2:
      return 0x0101;
    case 0x00CA: case 0x00EA: case 0x0113:
      return u'e';
    case 0x00D4: case 0x00F4: case 0x014D:
      return u'o';
    default:
      return c;
  }
}

// Reads one IAST letter at text[p] and advances p past it. Only the first
// unit is normalised: the "h" of an aspirate and the second vowel of a
// diphthong are compared as they stand.
int readLetter(std::u16string_view text, std::size_t& p) {
  const char16_t c = normalised(text[p++]);
  int x = kOther;
  for (int row = 0; row < static_cast<int>(kLetters.size()); ++row) {
    if (kLetters[row].iast.front() == c) {
      x = row;
      break;
    }
  }
  const char16_t next = p < text.size() ? text[p] : 0;
  if (takesAspirate(x) && next == u'h') {
    ++p;
    return x + 1;
  }
  if (x == kAinherent && (next == u'i' || next == u'u')) {
    ++p;
    return next == u'i' ? kAi : kAu;
  }
  return x;
}

bool isDropped(char16_t c) { return c == u' ' || c == u'\'' || c == 0x2019 || c == 0x201D; }

}  // namespace

std::u16string transcode2(std::u16string_view ascii) {
  std::u16string out;
  out.reserve(ascii.size());
  for (std::size_t p = 0; p < ascii.size();) {
    const int x = longestRomanisation(ascii.substr(p));
    if (x < 0) {
      out.push_back(ascii[p++]);
    } else {
      out.append(kLetters[x].iast);
      p += kLetters[x].ascii.size();
    }
  }
  return out;
}

std::u16string transcode(std::u16string_view iast) {
  std::u16string out;
  out.reserve(iast.size() * 2);
  bool afterConsonant = false;
  for (std::size_t p = 0; p < iast.size();) {
    if (isDropped(iast[p])) {
      ++p;
      continue;
    }
    const char16_t source = iast[p];
    const int x = readLetter(iast, p);
    const char16_t form = x == kOther ? source : kLetters[x].independent;
    if (!afterConsonant) {
      out.push_back(form);
    } else if (isVowel(x)) {
      out.push_back(kLetters[x].sign);
    } else if (x != kAinherent) {
      out.push_back(kVirama);
      out.push_back(form);
    }
    afterConsonant = isConsonant(x);
  }
  if (afterConsonant) out.push_back(kVirama);
  return out;
}

}  // namespace nuvra_php
