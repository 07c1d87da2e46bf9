// nuvra/display/listing_save.cpp
#include "nuvra/display/listing_save.h"

#include <cctype>

#include "nuvra/shell/stored_values.h"

namespace display {

namespace {

// Both texts must end together, so "xm" does not equal "xml". The casts are needed because tolower
// is undefined for negative char values, which bytes beyond ASCII can be.
bool EqualsNoCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == '\0';
}

}  // namespace

std::string ListingSaveChoice::Separator() const {
  if (separatorKind == kSeparatorComma) return ",";
  if (separatorKind == kSeparatorTab) return "\t";
  // Reached for every kind other than comma and tab, an unknown stored number included.
  if (otherSeparator.empty()) return " ";
  // A character beyond ASCII is kept whole, not cut to its lead byte.
  std::size_t length = 1;
  // Bytes of the form 10xxxxxx continue a UTF-8 character. For "§;" (C2 A7 3B) length grows to 2
  // and stops at 3B, so "§" is returned.
  while (length < otherSeparator.size() && (static_cast<unsigned char>(otherSeparator[length]) & 0xC0) == 0x80)
    ++length;
  return otherSeparator.substr(0, length);
}

std::string AdjustListingExtension(const std::string& path, int format) {
  // The last dot may belong to a folder: in "/a.txt/list" the extension reads "txt/list", matches
  // neither word, and the path is put together again unchanged.
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return path;
  std::string extension = path.substr(dot + 1);
  if (format == kListingXml && EqualsNoCase(extension, "txt")) extension = "xml";
  else if (format != kListingXml && EqualsNoCase(extension, "xml")) extension = "txt";
  return path.substr(0, dot) + "." + extension;
}

ListingSaveChoice ReadListingSaveChoice(const shell::CPersistentData& persist, const std::string& userDir) {
  namespace st = shell::stored;
  ListingSaveChoice c;
  c.otherSeparator = shell::ReadString(persist, st::kFtSaveSeparator);
  c.separatorKind = shell::ReadInt(persist, st::kFtSaveSeparatorType);
  // The format first: the default path's extension follows it.
  c.format = shell::ReadInt(persist, st::kFtSaveFormat);
  // With userDir "/home/u" and the XML format read above, the default is "/home/u/listing.xml".
  c.path = shell::ReadString(persist, st::kFtSavePath,
                             userDir + "/listing." + (c.format == kListingXml ? "xml" : "txt"));
  return c;
}

void StoreListingSaveChoice(const shell::CPersistentData& persist, const ListingSaveChoice& c) {
  namespace st = shell::stored;
  // Writes the same four values that ReadListingSaveChoice reads, so the next dialog opens with
  // them.
  shell::WriteString(persist, st::kFtSaveSeparator, c.otherSeparator);
  shell::WriteInt(persist, st::kFtSaveSeparatorType, c.separatorKind);
  shell::WriteInt(persist, st::kFtSaveFormat, c.format);
  shell::WriteString(persist, st::kFtSavePath, c.path);
}

}  // namespace display
