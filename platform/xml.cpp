// platform/xml.cpp
#include "platform/xml.h"

#include <mutex>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>

namespace platform {

namespace {
// Guards the count together with the Initialize and Terminate calls it decides on, so a thread
// that finds the count above zero also finds an initialisation that has finished.
std::mutex g_xmlMutex;
int g_xmlUsers = 0;
// Sources point at this one blank without adopting it (the last argument below is false), so it
// must stay in static storage.
const XMLByte kEmpty[] = {0x20};
}  // namespace

XmlPlatform::XmlPlatform() {
  std::lock_guard<std::mutex> lock(g_xmlMutex);
  if (g_xmlUsers++ == 0) xercesc::XMLPlatformUtils::Initialize();
}

XmlPlatform::~XmlPlatform() {
  std::lock_guard<std::mutex> lock(g_xmlMutex);
  // Xerces objects must be gone before the last instance is.
  if (--g_xmlUsers == 0) xercesc::XMLPlatformUtils::Terminate();
}

bool hasRemoteUrlScheme(std::u16string_view id) {
  std::size_t i = 0;
  auto isAlpha = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  auto isSchemeChar = [&](char16_t c) {
    return isAlpha(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
  };
  if (id.empty() || !isAlpha(id[0])) return false;
  while (i < id.size() && isSchemeChar(id[i])) ++i;
  // "dtd/a:b" stops at the slash, so it counts as a path.
  if (i >= id.size() || id[i] != u':') return false;
  if (i < 2) return false;  // "C:" is a drive letter
  std::u16string scheme(id.substr(0, i));
  // Schemes ignore case, so "FILE:" must pass like "file:".
  for (auto& c : scheme)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return scheme != u"file";
}

xercesc::InputSource* makeRefusedInputSource(std::u16string_view systemId) {
  auto* src = new xercesc::MemBufInputSource(kEmpty, 1, std::u16string(systemId).c_str(), false);
  return src;
}

xercesc::InputSource* refuseRemote(const XMLCh* systemId, const RefusalSink& sink) {
  std::u16string_view id = xview(systemId);
  if (!hasRemoteUrlScheme(id)) return nullptr;
  if (sink) sink(id);
  return makeRefusedInputSource(id);
}

}  // namespace platform
