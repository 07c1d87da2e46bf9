// nuvra/connections/description_text.cpp
#include "nuvra/connections/description_text.h"

namespace connections {

// Cuts the text at each line feed in one forward pass: "a\r\n\nb" gives "a", "" and "b", and an
// empty text gives no lines.
CStringList SplitDescriptionText(std::string_view text) {
  CStringList lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return lines;
}

}  // namespace connections
