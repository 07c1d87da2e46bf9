// platform/xml.h
//
// Xerces-C for the whole system: initialisation once per process (RAII,
// nestable), and the rule that no parse ever fetches from the network.
// XMLCh is char16_t here, so Xerces texts are UTF-16 views directly.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/XercesDefs.hpp>

namespace platform {

// Holds Xerces (and the XML platform utilities) initialised while any
// instance lives. Thread-safe to construct and destroy.
class XmlPlatform {
 public:
  XmlPlatform();
  ~XmlPlatform();
  XmlPlatform(const XmlPlatform&) = delete;
  XmlPlatform& operator=(const XmlPlatform&) = delete;
};

// True when the identifier begins with a URL scheme ("http:", "ftp:", ...)
// other than "file:". A one-letter "scheme" is a drive letter, not a URL.
bool hasRemoteUrlScheme(std::u16string_view systemId);

// Where refused identifiers are reported (log them as errors).
using RefusalSink = std::function<void(std::u16string_view systemId)>;

// The input source to return from an entity resolver for an identifier
// that must not be fetched: it reads as empty, so the parser goes on
// without the entity. The caller owns the result (Xerces takes it).
xercesc::InputSource* makeRefusedInputSource(std::u16string_view systemId);

// The standard decision for a resolver: null for identifiers that the
// parser may resolve itself (relative paths, absolute paths, file: URLs);
// for a remote URL, reports it to sink and returns an empty source.
xercesc::InputSource* refuseRemote(const XMLCh* systemId, const RefusalSink& sink);

inline std::u16string_view xview(const XMLCh* s) {
  return s == nullptr ? std::u16string_view() : std::u16string_view(s);
}

}  // namespace platform
