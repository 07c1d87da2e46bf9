// corpus_model/tarv_def_handler.h
//
// CTarvDefHandler: the SAX2 handler base of every handler that reads corpus
// texts or the corpus header. It adds one rule for entity system
// identifiers to Xerces' DefaultHandler:
//   - an absolute identifier ("/dtd/tei.dtd", or "\dtd\tei.dtd" from a
//     corpus made on the original platform) is opened as a local file, with
//     "\" read as "/";
//   - an identifier with a remote URL scheme (http:, ftp:, ...) is never
//     fetched: it is reported to the refusal sink and read as empty;
//   - everything else (relative paths, file: URLs) is left to the parser.
// Derived handlers set the sink to log refusals as errors. Not thread-safe;
// one handler serves one parser at a time.
#pragma once

#include <xercesc/sax2/DefaultHandler.hpp>

#include "platform/xml.h"

namespace corpus_model {

class CTarvDefHandler : public xercesc::DefaultHandler {
 public:
  CTarvDefHandler() = default;
  ~CTarvDefHandler() override = default;

  // Returns a new input source (owned by the parser) for an absolute or a
  // remote identifier, or null to let the parser resolve the identifier
  // itself. The public identifier is not used.
  xercesc::InputSource* resolveEntity(const XMLCh* const publicId,
                                      const XMLCh* const systemId) override;

  // Where refused remote identifiers are reported; none by default.
  void setRefusalSink(platform::RefusalSink sink) { refusalSink_ = std::move(sink); }

 protected:
  platform::RefusalSink refusalSink_;
};

}  // namespace corpus_model
