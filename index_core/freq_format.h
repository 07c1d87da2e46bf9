// index_core/freq_format.h
//
// The frequency lists that the indexer's -f option adds in the corpus's etc
// directory. Both are UTF-16LE text that begins with the byte-order mark
// FF FE; every line ends with CR LF.
//
// freqa.txt: one line per kind-0 nvdbdict entry, in dictionary order: the
// key text, then "," and the text of each key value, then "," and the
// frequency ("%s", ",%s" ... and ",%d\r\n").
//
// freq%d.txt (%d: the number of the lemma table, see lemma_format.h): one
// line per lemma, sorted by their column texts with the root-locale
// collator at tertiary strength: each column text followed by one blank,
// then the frequency and the number of forms ("%d %d\r\n").
#pragma once

#include <string>

namespace indexer {

inline constexpr char kFreqAllFileName[] = "freqa.txt";
inline std::string lemmaFrequencyFileName(int table) { return "freq" + std::to_string(table) + ".txt"; }

}  // namespace indexer
