// corpus_model/tarv_def_handler.cpp
#include "corpus_model/tarv_def_handler.h"

#include <string>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "platform/path.h"

namespace corpus_model {

xercesc::InputSource* CTarvDefHandler::resolveEntity(const XMLCh* const /*publicId*/,
                                                     const XMLCh* const systemId) {
  std::u16string_view id = platform::xview(systemId);
  if (platform::isAbsolutePath(id)) {
    // The original platform read a leading "\" as the root of the current
    // drive; here it is the file system root, whatever the document's own
    // directory is.
    std::u16string local = platform::normalizeSeparators(id);
    return new (xercesc::XMLPlatformUtils::fgMemoryManager)
        xercesc::LocalFileInputSource(local.c_str(), xercesc::XMLPlatformUtils::fgMemoryManager);
  }
  return platform::refuseRemote(systemId, refusalSink_);
}

}  // namespace corpus_model
