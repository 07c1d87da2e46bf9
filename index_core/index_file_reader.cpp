// index_core/index_file_reader.cpp
#include "index_core/index_file_reader.h"

#include "platform/path.h"

namespace server::index {

platform::Status CIndexFileReader::open(std::u16string_view path, ByteOrder order,
                                        platform::MappedFile::Access access) {
  // Stored before mapping, so that path() names the file even when opening fails.
  path_ = std::u16string(path);
  order_ = order;
  return file_.open(platform::fsPath(path), access);
}

void reportDamaged(BootReport& report, std::u16string_view path, std::string_view what) {
  // Only writes the message; the caller still has to return its own failure.
  report.reportBoot(u"The file %s is damaged: %s\n", path, what);
}

}  // namespace server::index
