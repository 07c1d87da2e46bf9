// index_core/block_inflater.cpp
#include "index_core/block_inflater.h"

#include <zlib.h>

#ifdef NUVRA_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace server::index {

BlockInflater::Engine BlockInflater::defaultEngine() {
#ifdef NUVRA_HAVE_LIBDEFLATE
  return Engine::kLibdeflate;
#else
  return Engine::kZlib;
#endif
}

BlockInflater::BlockInflater(Engine engine) : engine_(engine) {
#ifdef NUVRA_HAVE_LIBDEFLATE
  if (engine_ == Engine::kLibdeflate) {
    deflate_ = libdeflate_alloc_decompressor();
    if (deflate_ == nullptr) engine_ = Engine::kZlib;
  }
#else
  engine_ = Engine::kZlib;
#endif
}

BlockInflater::~BlockInflater() {
#ifdef NUVRA_HAVE_LIBDEFLATE
  if (deflate_ != nullptr) libdeflate_free_decompressor(deflate_);
#endif
}

bool BlockInflater::inflateExactly(std::span<const unsigned char> in,
                                   std::span<unsigned char> out, std::string& why) {
#ifdef NUVRA_HAVE_LIBDEFLATE
  if (engine_ == Engine::kLibdeflate) {
    std::size_t produced = 0;
    // A stream that holds more than out.size() bytes fails with
    // INSUFFICIENT_SPACE; one that holds less gives a smaller produced.
    libdeflate_result r =
        libdeflate_zlib_decompress(deflate_, in.data(), in.size(), out.data(), out.size(), &produced);
    if (r == LIBDEFLATE_SUCCESS && produced == out.size()) return true;
    if (r == LIBDEFLATE_SUCCESS)
      why = "inflates to " + std::to_string(produced) + " bytes, expected " +
            std::to_string(out.size());
    else if (r == LIBDEFLATE_INSUFFICIENT_SPACE)
      why = "inflates to more than " + std::to_string(out.size()) + " bytes";
    else
      why = "is not a sound zlib stream";
    return false;
  }
#endif
  // uncompress would accept a stream with trailing garbage and cannot tell
  // "longer than expected" from "damaged"; inflate with an exact budget.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    why = "cannot start zlib";
    return false;
  }
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int r = ::inflate(&z, Z_FINISH);
  std::size_t produced = out.size() - z.avail_out;
  inflateEnd(&z);
  if (r == Z_STREAM_END && produced == out.size()) return true;
  if (r == Z_STREAM_END)
    why = "inflates to " + std::to_string(produced) + " bytes, expected " +
          std::to_string(out.size());
  else if (r == Z_BUF_ERROR && z.avail_out == 0)
    why = "inflates to more than " + std::to_string(out.size()) + " bytes";
  else
    why = "is not a sound zlib stream";
  return false;
}

}  // namespace server::index
