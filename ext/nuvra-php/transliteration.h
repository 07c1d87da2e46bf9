// ext/nuvra-php/transliteration.h
//
// Transliteration of romanised Sanskrit, with no corpus and no PHP: an
// ASCII romanisation (digraphs such as "aa", dotted letters such as ".r",
// "\"n" and "\"s") into IAST letters, and IAST text into Devanagari. One
// table of 49 letters drives both directions. Both work on UTF-16 units;
// units they do not know are copied. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace nuvra_php {

// ASCII romanisation to IAST: at each position the longest romanisation
// that the text starts with (the lower table row among equally long ones)
// becomes its IAST letter; any other unit is copied.
std::u16string transcode2(std::u16string_view ascii);

// IAST to Devanagari: letters after a consonant become vowel signs (the
// inherent "a" writes nothing), consonant clusters and a final consonant
// take the virama; blanks, apostrophes, U+2019 and U+201D are dropped.
// Capitals and a few look-alike letters (â, ê, ô, ē, ō) are read as their
// small IAST letters; only the first unit of a letter is normalised, so
// "AI" reads as two letters where "Ai" is the diphthong.
std::u16string transcode(std::u16string_view iast);

}  // namespace nuvra_php
