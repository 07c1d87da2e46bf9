// index_core/block_inflater.cpp
#include "index_core/block_inflater.h"

#include <zlib.h>

#include <cstdint>
#include <optional>

#ifdef NUVRA_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#ifdef NUVRA_HAVE_ISAL
#include <dlfcn.h>
#include <isa-l/igzip_lib.h>
#endif

namespace server::index {

namespace {

// One call of zlib's inflate from the start of in into out: its result,
// or nothing when zlib cannot start; left is what out has left.
std::optional<int> inflateOnce(std::span<const unsigned char> in, std::span<unsigned char> out, int flush,
                               std::size_t& left) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int r = ::inflate(&z, flush);
  left = z.avail_out;
  inflateEnd(&z);
  return r;
}

}  // namespace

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
  std::size_t left = 0;
  const std::optional<int> r = inflateOnce(in, out, Z_FINISH, left);
  if (!r) {
    why = "cannot start zlib";
    return false;
  }
  const std::size_t produced = out.size() - left;
  if (*r == Z_STREAM_END && produced == out.size()) return true;
  if (*r == Z_STREAM_END)
    why = "inflates to " + std::to_string(produced) + " bytes, expected " +
          std::to_string(out.size());
  else if (*r == Z_BUF_ERROR && left == 0)
    why = "inflates to more than " + std::to_string(out.size()) + " bytes";
  else
    why = "is not a sound zlib stream";
  return false;
}

#ifdef NUVRA_HAVE_ISAL
namespace {

// ISA-L's inflater, loaded when first needed: linked, it cost every
// process its loading at the start, and only reads of the starts of
// blocks use it. Null when the library cannot be loaded (the reads fall back on zlib).
struct Isal {
  decltype(&isal_inflate_init) init = nullptr;
  decltype(&isal_inflate) inflate = nullptr;
};

const Isal* loadIsal() {
  static const Isal* const loaded = []() -> const Isal* {
    void* library = dlopen(NUVRA_ISAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static Isal isal;
    isal.init = reinterpret_cast<decltype(&isal_inflate_init)>(dlsym(library, "isal_inflate_init"));
    isal.inflate = reinterpret_cast<decltype(&isal_inflate)>(dlsym(library, "isal_inflate"));
    if (isal.init == nullptr || isal.inflate == nullptr) return nullptr;
    return &isal;
  }();
  return loaded;
}

}  // namespace

struct BlockInflater::PrefixState {
  inflate_state state;
};
#else
struct BlockInflater::PrefixState {};
#endif

void BlockInflater::PrefixStateFree::operator()(PrefixState* p) const noexcept { delete p; }

void BlockInflater::preparePrefixes() noexcept {
#ifdef NUVRA_HAVE_ISAL
  (void)loadIsal();
#endif
}

bool BlockInflater::fastPrefixes() const {
#ifdef NUVRA_HAVE_ISAL
  return engine_ != Engine::kZlib && loadIsal() != nullptr;
#else
  return false;
#endif
}

bool BlockInflater::prefixPays(std::size_t need, std::size_t whole) const {
  if (need >= whole) return false;
  // ISA-L inflates at libdeflate's speed, give or take a tenth.
  if (fastPrefixes()) return need < whole / 10 * 9;
  // zlib against libdeflate, about 2.2 times as slow on occurrence blocks.
  if (engine_ == Engine::kLibdeflate) return need < whole / 5 * 2;
  return true;
}

bool BlockInflater::inflatePrefix(std::span<const unsigned char> in, std::span<unsigned char> out,
                                  std::string& why) {
  if (out.empty()) return true;
  const auto shortBy = [&](std::size_t produced) {
    why = "inflates to " + std::to_string(produced) + " bytes, expected at least " + std::to_string(out.size());
    return false;
  };
#ifdef NUVRA_HAVE_ISAL
  if (fastPrefixes()) {
    const Isal& isal = *loadIsal();
    // The zlib header checked here and the deflate stream after it
    // inflated raw: the Adler-32 is not checked, since computing it as
    // ISA-L's zlib mode does was a measurable share of a pattern's CPU.
    if (in.size() < 2 || (in[0] & 0x0f) != 8 || (in[0] >> 4) > 7 || ((in[0] << 8) | in[1]) % 31 != 0 ||
        (in[1] & 0x20) != 0) {
      why = "is not a sound zlib stream";
      return false;
    }
    if (!prefix_) prefix_.reset(new PrefixState);
    inflate_state& s = prefix_->state;
    isal.init(&s);
    s.crc_flag = ISAL_DEFLATE;
    s.next_in = const_cast<std::uint8_t*>(in.data() + 2);
    s.avail_in = static_cast<std::uint32_t>(in.size() - 2);
    s.next_out = out.data();
    s.avail_out = static_cast<std::uint32_t>(out.size());
    const int r = isal.inflate(&s);
    if (r == ISAL_DECOMP_OK && s.avail_out == 0) return true;
    if (r == ISAL_DECOMP_OK && s.block_state == ISAL_BLOCK_FINISH) return shortBy(out.size() - s.avail_out);
    why = "is not a sound zlib stream";
    return false;
  }
#endif
  // Without Z_FINISH inflate stops where the output is full.
  std::size_t left = 0;
  const std::optional<int> r = inflateOnce(in, out, Z_NO_FLUSH, left);
  if (!r) {
    why = "cannot start zlib";
    return false;
  }
  if ((*r == Z_OK || *r == Z_STREAM_END) && left == 0) return true;
  if (*r == Z_STREAM_END) return shortBy(out.size() - left);
  why = "is not a sound zlib stream";
  return false;
}

}  // namespace server::index
