// platform/namespaces.h
//
// The namespace URIs of the system. Only the paths are fixed by the formats;
// the host part is ours, defined once here.
#pragma once

namespace platform {

#define MF_NS_HOST u"http://www.marrowfen.org"

// The indexer's pseudo-elements and pseudo-attributes.
inline constexpr const char16_t* kCorpusNamespace = MF_NS_HOST u"/ns/1.0";
// Hit marks in hit context XML.
inline constexpr const char16_t* kHitNamespace = MF_NS_HOST u"/ns/hit/1.0";
// The bibliography file.
inline constexpr const char16_t* kBibliographyNamespace = MF_NS_HOST u"/ns/1.0/bibliography";
// The set-up tool's XSLT extension functions.
inline constexpr const char16_t* kFunctionNamespace = MF_NS_HOST u"/ns/1.0/function";

// The query client's own elements in the browse view's XSL (the fly-by
// pop-ups).
inline constexpr const char16_t* kDisplayNamespace = MF_NS_HOST u"/ns/dulp/1.0";

// 8-bit forms for code that writes UTF-8 directly.
inline constexpr const char* kCorpusNamespace8 = "http://www.marrowfen.org/ns/1.0";
inline constexpr const char* kHitNamespace8 = "http://www.marrowfen.org/ns/hit/1.0";
inline constexpr const char* kBibliographyNamespace8 = "http://www.marrowfen.org/ns/1.0/bibliography";
inline constexpr const char* kFunctionNamespace8 = "http://www.marrowfen.org/ns/1.0/function";
inline constexpr const char* kDisplayNamespace8 = "http://www.marrowfen.org/ns/dulp/1.0";

}  // namespace platform
