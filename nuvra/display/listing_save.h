// nuvra/display/listing_save.h
//
// The choices of the listing save dialog (CFTSave) without its window:
// the path, the format (XML, or separated text with or without a header
// line) and the column separator, read from and stored in the persistent
// section "ftsave", and the rules the dialog applies to them (the path's
// extension following the format, the separator character of a kind).
// Free functions and a plain struct; thread-safe.
#pragma once

#include <string>

namespace shell {
class CPersistentData;
}

namespace display {

enum ListingFormat : int { kListingXml = 0, kListingWithHeader = 1, kListingWithoutHeader = 2 };
enum ListingSeparatorKind : int { kSeparatorComma = 0, kSeparatorTab = 1, kSeparatorOther = 2 };

struct ListingSaveChoice {
  int separatorKind = kSeparatorTab;
  std::string path;
  std::string otherSeparator = " ";  // UTF-8; only its first character counts
  int format = kListingWithoutHeader;

  // "," for the comma, a tab for the tab, and for "other" the first
  // character (UTF-8, a whole code point) of otherSeparator, or a blank
  // when it is empty.
  std::string Separator() const;
};

// The path with its extension following the format: after the last "."
// an extension "txt" (any case) becomes "xml" for the XML format, "xml"
// (any case) becomes "txt" for the separated formats; other extensions,
// and a path without a dot, stay as they are.
std::string AdjustListingExtension(const std::string& path, int format);

// The stored choices; the path defaults to userDir, "/listing." and "xml"
// for the XML format read, "txt" otherwise.
ListingSaveChoice ReadListingSaveChoice(const shell::CPersistentData& persist, const std::string& userDir);
void StoreListingSaveChoice(const shell::CPersistentData& persist, const ListingSaveChoice& choice);

}  // namespace display
