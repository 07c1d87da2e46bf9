// index_core/thread_format.h
//
// nvdbthread, the thread file: a split file (split_file_format.h) of one
// signed 32-bit nvdbdict entry number per location, in location order, so
// that entry n is the dictionary entry of location n. A full block inflates
// to 120000 bytes. Its blocks are always compressed at level 5 and header
// field 4 is 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "index_core/split_file_format.h"

namespace indexer {

inline constexpr char kThreadFileName[] = "nvdbthread";
inline constexpr std::size_t kThreadEntrySize = 4;
inline constexpr std::size_t kThreadBlockBytes = kThreadEntrySize * kBlockRecords;  // 120000
inline constexpr int kThreadCompressionLevel = 5;

}  // namespace indexer
