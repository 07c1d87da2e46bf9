// nuvra/shell/partition.h
//
// The partitions of the open corpus: a partition divides the corpus texts
// into classes. The corpus session makes the default partition "all"
// (texts 0 and 1, the corpus header and the bibliography, in the class
// "Header", every other text in "Text") and one partition per taxonomy of
// the corpus description. Class numbers as the server and the class boxes
// see them count from 1 in list order (class n is parts[n - 1]); 0 means
// no class.
#pragma once

#include <string>
#include <vector>

namespace shell {

// One class of a partition.
struct _part {
  std::string name;
  int texts = 0;   // texts of the partition in this class
  int words = 0;   // their words, as the server counts them
  int colour = 0;  // 0x00BBGGRR
};

// One partition.
class _scd {
 public:
  virtual ~_scd();
  std::string name;         // unique in the corpus; "all" is the default partition
  int texts = 0;            // entries of classes
  std::vector<int> classes; // per text: the position of its class in parts
  std::string description;  // shown in the partition box
  std::vector<_part> parts;
  int registered = 0;       // 1 for the default partition
  std::string filePath;     // partition file; empty for the default and taxonomy partitions
  std::string xmlPath;
};

// The class colours: a partition's first class is black, the k-th after
// it takes entry k mod 15.
inline constexpr int kClassPalette[15] = {0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00,
                                          0xFF0000, 0xFF00FF, 0xFFFFFF, 0x000080, 0x008080,
                                          0x008000, 0x808000, 0x800000, 0x800080, 0x808080};

}  // namespace shell
