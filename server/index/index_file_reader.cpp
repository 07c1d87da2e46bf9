// server/index/index_file_reader.cpp
#include "server/index/index_file_reader.h"

#include "platform/path.h"
#include "server/server_context.h"

namespace server::index {

// Maps an index file into memory, remembering its path and byte order for the reader built on it,
// and gives damage found at start-up one common wording.
platform::Status CIndexFileReader::open(std::u16string_view path, ByteOrder order,
                                        platform::MappedFile::Access access) {
  // Set before the mapping is tried, so the path is known even when opening fails.
  path_ = std::u16string(path);
  order_ = order;
  return file_.open(platform::fsPath(path), access);
}

void reportDamaged(ServerContext& context, std::u16string_view path, std::string_view what) {
  context.reportBoot(u"The file %s is damaged: %s\n", path, what);
}

}  // namespace server::index
