// nuvra/shell/partition_file.cpp
#include "nuvra/shell/partition_file.h"

#include <system_error>

#include "nuvra/shell/archive.h"
#include "nuvra/shell/xml_writer.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/system.h"

namespace shell {

// Turns a partition into the bytes of its partition file and back, and writes a separate XML copy
// that has no reader here. PartitionFileBytes and ParsePartitionFile must list the same fields in
// the same order, because the bytes carry no tags or version that would show a mismatch. Both work
// on bytes in memory and leave the file access to the caller. PartitionXmlPath and CanReplaceFile
// deal with paths only.
std::string PartitionFileBytes(const _scd& p) {
  ArchiveWriter w;
  w.WriteTextString(p.name);
  w.WriteTextString(p.description);
  w.WriteInt32(static_cast<std::int32_t>(p.parts.size()));
  for (const _part& c : p.parts) {
    w.WriteTextString(c.name);
    w.WriteInt32(c.colour);
  }
  w.WriteInt32(static_cast<std::int32_t>(p.classes.size()));
  for (int c : p.classes) w.WriteInt32(c);
  return w.Bytes();
}

PartitionFileError ParsePartitionFile(std::string_view bytes, int corpusTexts, PartitionFileContents& out) {
  ArchiveReader in(bytes);
  // Cleared first, then filled as the bytes are read: after any result but kNone, out may hold
  // part of a partition.
  out = {};
  std::int32_t count = 0;
  if (!in.ReadString(out.name) || !in.ReadString(out.description) || !in.ReadInt32(count))
    return PartitionFileError::kTruncated;
  // Each class takes at least five bytes: no count can be larger than that.
  if (count < 0 || static_cast<std::size_t>(count) > bytes.size() / 5) return PartitionFileError::kTruncated;
  for (std::int32_t i = 0; i < count; ++i) {
    _part c;
    std::int32_t colour = 0;
    if (!in.ReadString(c.name) || !in.ReadInt32(colour)) return PartitionFileError::kTruncated;
    c.colour = colour;
    out.parts.push_back(std::move(c));
  }
  std::int32_t texts = 0;
  if (!in.ReadInt32(texts)) return PartitionFileError::kTruncated;
  // Compared before the size check, so a file made for a corpus of another size reports kTextCount
  // even when it is also cut short.
  if (texts != corpusTexts) return PartitionFileError::kTextCount;
  // A position takes four bytes: with 40 bytes left at most 10 texts fit, and a larger count fails
  // here before reserve allocates for it.
  if (texts < 0 || static_cast<std::size_t>(texts) > (bytes.size() - in.Position()) / 4)
    return PartitionFileError::kTruncated;
  out.classes.reserve(static_cast<std::size_t>(texts));
  for (std::int32_t t = 0; t < texts; ++t) {
    std::int32_t position = 0;
    if (!in.ReadInt32(position)) return PartitionFileError::kTruncated;
    // Exactly the class count is what the writer files a text of no class
    // under; anything else outside the list is damage.
    if (position < 0 || position > count) return PartitionFileError::kBadPosition;
    // With 3 classes, positions 0 to 2 raise a part's text count; position 3 has no part and is
    // only kept in classes.
    if (position < count) ++out.parts[static_cast<std::size_t>(position)].texts;
    out.classes.push_back(position);
  }
  return PartitionFileError::kNone;
}

std::string PartitionXmlPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // In "a.b/list" the last dot lies before the name, so the result is "a.b/list.nvsc";
  // "a.b/list.sc" gives the same path.
  const bool suffix = dot != std::string::npos && dot >= nameStart;
  return (suffix ? path.substr(0, dot) : path) + ".nvsc";
}

bool WritePartitionXml(const _scd& p, const std::filesystem::path& path) {
  XMLWriter w(XMLWriter::kUtf8);
  if (!w.Open(path)) return false;
  w.WriteHeader();
  w.Write("<partition>\n");
  w.Write("<name>" + XMLWriter::Escape(p.name) + "</name>\n");
  w.Write("<desc>" + XMLWriter::Escape(p.description) + "</desc>\n");
  w.Write("<classes>\n");
  for (const _part& c : p.parts) {
    w.Write("<class>\n");
    w.Write("<cname>" + XMLWriter::Escape(c.name) + "</cname>\n");
    // The mask keeps the value to six digits; a negative colour would otherwise print eight.
    w.Write(platform::format8("<rgb>%06X</rgb>\n", static_cast<unsigned>(c.colour) & 0xFFFFFFu));
    w.Write("</class>\n");
  }
  w.Write("</classes>\n");
  w.Write("<texts>\n");
  std::string texts;
  for (int c : p.classes) texts += platform::format8("<tc>%d</tc>\n", c);
  w.Write(texts);
  w.Write("</texts>\n");
  w.Write("</partition>\n");
  return static_cast<bool>(w.Close());
}

bool CanReplaceFile(const std::filesystem::path& path) {
  if (path.empty() || platform::directoryExists(path)) return false;
  std::filesystem::path dir = path.parent_path();
  // A bare file name has an empty parent path, which stands for the current directory.
  if (dir.empty()) dir = ".";
  if (!platform::directoryExists(dir)) return false;
  // A probe of a unique name beside it: nothing of the user's is touched.
  std::filesystem::path probe;
  if (!platform::makeTempDirectory(dir, ".nvsc-probe-", probe)) return false;
  std::error_code ec;
  // The error code keeps a failed removal from throwing; the answer stays true, as the folder did
  // take a new entry.
  std::filesystem::remove(probe, ec);
  return true;
}

}  // namespace shell
